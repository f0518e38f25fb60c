# Run by `cmake --install`: puts Velmora.vst3 and Velmora.so where hosts look for them.
# The caller sets VELMORA_VST3_BUNDLE and VELMORA_VST2_MODULE to the built modules.
#
# An older install is removed first, so no stale file stays inside the bundle and a host that
# still has the old library mapped keeps its (unlinked) copy. Only the modules are replaced:
# the velmo_presets and velmo_art_resources folders beside them are the user's.

include("${CMAKE_CURRENT_LIST_DIR}/InstallDestinations.cmake")

foreach(module "${VELMORA_VST3_BUNDLE}" "${VELMORA_VST2_MODULE}")
    if(NOT EXISTS "${module}")
        message(FATAL_ERROR "${module} is not built; build the plug-ins first"
                            " (cmake --build build/release).")
    endif()
endforeach()

# Only a prefix given to `cmake --install --prefix` (or -DCMAKE_INSTALL_PREFIX to this script)
# arrives as a cache entry; the configured default /usr/local does not choose a system-wide
# install, so one build installs for the user or, with --prefix, for everyone.
if(DEFINED CACHE{CMAKE_INSTALL_PREFIX})
    velmora_install_destinations("$CACHE{CMAKE_INSTALL_PREFIX}" velmora_vst3_dir velmora_vst2_dir)
else()
    velmora_install_destinations("" velmora_vst3_dir velmora_vst2_dir)
endif()

# file(INSTALL) puts DESTDIR in front of an absolute destination; the removals must too.
file(REMOVE_RECURSE "$ENV{DESTDIR}${velmora_vst3_dir}/Velmora.vst3")
file(INSTALL DESTINATION "${velmora_vst3_dir}" TYPE DIRECTORY FILES "${VELMORA_VST3_BUNDLE}"
     USE_SOURCE_PERMISSIONS)

file(REMOVE "$ENV{DESTDIR}${velmora_vst2_dir}/Velmora.so")
file(INSTALL DESTINATION "${velmora_vst2_dir}" TYPE SHARED_LIBRARY FILES "${VELMORA_VST2_MODULE}")
