# The test host's command line: the main job's render through both modules, the machine-readable
# listing, and clear failures for bad arguments and bad files.
# Run with -DHOST=... -DVST3=... -DVST2=... -DFIXTURES=... -DWORK=...

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures 0)

# expect(<exit code> <text expected on stderr, or "">  args...)
function(expect code pattern)
    execute_process(COMMAND "${HOST}" ${ARGN}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
    set(ok TRUE)
    if(NOT rc STREQUAL "${code}")
        set(ok FALSE)
    endif()
    if(NOT code STREQUAL "0" AND NOT err MATCHES "^velmora-host: ")
        set(ok FALSE)
    endif()
    if(NOT pattern STREQUAL "" AND NOT err MATCHES "${pattern}")
        set(ok FALSE)
    endif()
    if(NOT ok)
        string(JOIN " " shown ${ARGN})
        message(SEND_ERROR "velmora-host ${shown}\n  wanted exit ${code} and stderr matching '${pattern}'\n  got exit ${rc}\n  stdout: ${out}\n  stderr: ${err}")
    endif()
    set(last_stdout "${out}" PARENT_SCOPE)
endfunction()

# The main job: a phrase into a WAV file through each module.
foreach(module IN ITEMS "${VST3}" "${VST2}")
    get_filename_component(name "${module}" NAME_WE)
    get_filename_component(ext "${module}" EXT)
    set(wav "${WORK}/demo${ext}.wav")
    expect(0 "" render --plugin "${module}" --out "${wav}" --phrase demo --rate 48000 --block 480 --seconds 0.5)
    file(SIZE "${wav}" size)
    # 0.5 s at 48 kHz, two 32-bit channels, after the header.
    math(EXPR data "24000 * 2 * 4")
    math(EXPR most "${data} + 200")
    if(size LESS data OR size GREATER most)
        message(SEND_ERROR "${wav} has ${size} bytes; wanted ${data} of samples and a header")
    endif()

    expect(0 "" list --plugin "${module}")
    string(JSON plugin_name GET "${last_stdout}" name)
    string(JSON parameter_count LENGTH "${last_stdout}" parameters)
    string(JSON last_id GET "${last_stdout}" parameters 201 name)
    if(NOT plugin_name STREQUAL "Velmora" OR parameter_count LESS 202 OR NOT last_id STREQUAL "On/OffM")
        message(SEND_ERROR "list through ${module}: name '${plugin_name}', ${parameter_count} parameters, index 201 '${last_id}'")
    endif()

    expect(0 "" list --plugin "${module}" --format tsv)
    string(REGEX MATCHALL "\n" lines "${last_stdout}")
    list(LENGTH lines line_count)
    if(line_count LESS 203)
        message(SEND_ERROR "TSV listing through ${module} has ${line_count} lines")
    endif()

    # A continuous, a switch and skewed ranges (tab and main filter frequency, LFO frequency),
    # whose normalised values the plug-in cannot always give back bit for bit.
    expect(0 "" copy-state --plugin "${module}" --set 0=0.25 --set 42=0 --set 18=0.3 --set 38=0.77 --set 192=0.3)
    string(JSON copied GET "${last_stdout}" parameters)
    string(JSON differing LENGTH "${last_stdout}" differences)
    if(copied LESS 202 OR NOT differing EQUAL 0)
        message(SEND_ERROR "copy-state through ${module} compared ${copied} parameters, ${differing} differ: ${last_stdout}")
    endif()
    expect(0 "" save-state --plugin "${module}" --out "${WORK}/state${ext}.bin")
    expect(0 "" save-state --plugin "${module}" --raw --out "${WORK}/blob${ext}.bin")
    expect(0 "" render --plugin "${module}" --out "${WORK}/restored${ext}.wav" --state "${WORK}/state${ext}.bin" --seconds 0.1)
    expect(0 "" render --plugin "${module}" --out "${WORK}/blob${ext}.wav" --blob "${WORK}/blob${ext}.bin" --seconds 0.1)
endforeach()

# Usage errors: exit 2 and the usage text.
expect(2 "no command given")
expect(2 "unknown command 'play'" play --plugin "${VST2}")
expect(2 "--plugin MODULE is required" list)
expect(2 "unknown option --colour" list --plugin "${VST2}" --colour red)
expect(2 "needs a value" render --plugin "${VST2}" --out "${WORK}/x.wav" --rate)
expect(2 "--rate is not a number: 'fast'" render --plugin "${VST2}" --out "${WORK}/x.wav" --rate fast)
expect(2 "--block must lie between" render --plugin "${VST2}" --out "${WORK}/x.wav" --block 0)
expect(2 "--channels is 1 or 2" render --plugin "${VST2}" --out "${WORK}/x.wav" --channels 6)
expect(2 "unknown phrase 'fugue'" render --plugin "${VST2}" --out "${WORK}/x.wav" --phrase fugue)
expect(2 "not both" render --plugin "${VST2}" --out "${WORK}/x.wav" --phrase demo --midi "${WORK}/x.mid")
expect(2 "render needs --out" render --plugin "${VST2}")
expect(2 "normalised value from 0 to 1" render --plugin "${VST2}" --out "${WORK}/x.wav" --set 3=1.5)
expect(2 "INDEX@SECONDS=VALUE" render --plugin "${VST2}" --out "${WORK}/x.wav" --automate 3=0.5)
expect(2 "--format is json or tsv" list --plugin "${VST2}" --format xml)
expect(2 "unknown option --out for window" window --plugin "${VST2}" --out "${WORK}/x.wav")
expect(2 "--block must lie between" window --plugin "${VST2}" --block 0)
expect(2 "normalised value from 0 to 1" window --plugin "${VST2}" --set 3=2)

# Failures: exit 1 and what went wrong.
expect(1 "no plug-in module at" list --plugin "${WORK}/missing.so")
expect(1 "could be loaded" list --plugin "${FIXTURES}/parameters.tsv")
expect(1 "could be loaded" list --plugin "${WORK}")
expect(1 "no MIDI file at" render --plugin "${VST2}" --out "${WORK}/x.wav" --midi "${WORK}/missing.mid")
expect(1 "not a readable standard MIDI file" render --plugin "${VST2}" --out "${WORK}/x.wav" --midi "${FIXTURES}/parameters.tsv")
expect(1 "no parameter with index 999" render --plugin "${VST2}" --out "${WORK}/x.wav" --set 999=0.5)
expect(1 "cannot read" render --plugin "${VST2}" --out "${WORK}/x.wav" --state "${WORK}/missing.bin")
if(EXISTS "${WORK}/x.wav")
    message(SEND_ERROR "a failed render left ${WORK}/x.wav behind")
endif()

# The window command needs a display and says so, before loading anything.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY "${HOST}" window --plugin "${VST2}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc STREQUAL "1" OR NOT err MATCHES "^velmora-host: no X display to open a window on \\(DISPLAY is not set\\)")
    message(SEND_ERROR "window without DISPLAY: exit ${rc}\n  stdout: ${out}\n  stderr: ${err}")
endif()
