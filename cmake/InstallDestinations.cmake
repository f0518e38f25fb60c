# Where the modules go, shared by the install and the uninstall step. Resolved when they run,
# not when the build is configured, so HOME is that of the user who installs.
#
# No prefix: the per-user folders Linux hosts scan, ~/.vst3 and ~/.vst.
# A prefix (/usr): the system-wide ones, PREFIX/lib/vst3 and PREFIX/lib/lxvst.
function(velmora_install_destinations prefix vst3_var vst2_var)
    if(prefix STREQUAL "")
        if("$ENV{HOME}" STREQUAL "")
            message(FATAL_ERROR "HOME is not set, so there is no per-user plug-in folder;"
                                " give --prefix for a system-wide install (--prefix /usr).")
        endif()
        set(vst3 "$ENV{HOME}/.vst3")
        set(vst2 "$ENV{HOME}/.vst")
    else()
        if(NOT IS_ABSOLUTE "${prefix}")
            message(FATAL_ERROR "The prefix '${prefix}' is not an absolute folder (as in --prefix /usr).")
        endif()
        string(REGEX REPLACE "/+$" "" prefix "${prefix}")
        set(vst3 "${prefix}/lib/vst3")
        set(vst2 "${prefix}/lib/lxvst")
    endif()
    set(${vst3_var} "${vst3}" PARENT_SCOPE)
    set(${vst2_var} "${vst2}" PARENT_SCOPE)
endfunction()
