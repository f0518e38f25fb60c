# Makes a new Wine prefix for the run's tests, once the cross build's programs are there.
# Run with -DWINE=... -DPREFIX=... -DWINDOWS_BUILD=...

foreach(program tools/host/velmora-host.exe tests/windows/velmora-editor-window.exe
        plugin/Velmora_artefacts/Release/VST3/Velmora.vst3/Contents/x86_64-win/Velmora.vst3
        plugin/Velmora_artefacts/Release/VST/Velmora.dll)
    if(NOT EXISTS "${WINDOWS_BUILD}/${program}")
        message(FATAL_ERROR "no ${WINDOWS_BUILD}/${program}: run scripts/build-windows.sh first")
    endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
set(ENV{WINEPREFIX} "${PREFIX}")
set(ENV{WINEARCH} win64)
set(ENV{WINEDEBUG} -all)
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
unset(ENV{DISPLAY})

execute_process(COMMAND "${WINE}" wineboot --init
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
if(NOT rc EQUAL 0 OR NOT EXISTS "${PREFIX}/system.reg")
    message(FATAL_ERROR "wineboot --init for ${PREFIX} failed (${rc}):\n${out}\n${err}")
endif()
