# Removes the installed modules, Velmora.vst3 and Velmora.so, and nothing beside them (the
# velmo_presets and velmo_art_resources folders stay):
#
#     cmake -P cmake/UninstallModules.cmake                      # from ~/.vst3 and ~/.vst
#     sudo cmake -P cmake/UninstallModules.cmake --prefix /usr   # from /usr/lib/vst3 and /usr/lib/lxvst

include("${CMAKE_CURRENT_LIST_DIR}/InstallDestinations.cmake")

set(usage "usage: cmake -P ${CMAKE_CURRENT_LIST_FILE} [--prefix DIR]")
set(prefix "")
# The script's own arguments follow "-P FILE" (and an optional "--").
set(i 0)
while(i LESS CMAKE_ARGC AND NOT CMAKE_ARGV${i} STREQUAL "-P")
    math(EXPR i "${i} + 1")
endwhile()
math(EXPR i "${i} + 2")
if(i LESS CMAKE_ARGC AND CMAKE_ARGV${i} STREQUAL "--")
    math(EXPR i "${i} + 1")
endif()
while(i LESS CMAKE_ARGC)
    set(arg "${CMAKE_ARGV${i}}")
    math(EXPR i "${i} + 1")
    if(arg STREQUAL "--prefix" AND i LESS CMAKE_ARGC)
        set(prefix "${CMAKE_ARGV${i}}")
        math(EXPR i "${i} + 1")
        if(prefix STREQUAL "")
            message(FATAL_ERROR "--prefix needs a folder\n${usage}")
        endif()
    elseif(arg STREQUAL "--prefix")
        message(FATAL_ERROR "--prefix needs a folder\n${usage}")
    else()
        message(FATAL_ERROR "unknown argument '${arg}'\n${usage}")
    endif()
endwhile()

velmora_install_destinations("${prefix}" vst3_dir vst2_dir)

foreach(module "${vst3_dir}/Velmora.vst3" "${vst2_dir}/Velmora.so")
    if(EXISTS "${module}" OR IS_SYMLINK "${module}")
        file(REMOVE_RECURSE "${module}")
        message(STATUS "Removed: ${module}")
    else()
        message(STATUS "Not installed: ${module}")
    endif()
endforeach()
