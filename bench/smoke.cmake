# Runs velmora-bench briefly and checks that it works as a program: a quick run succeeds and
# writes JSON with a row for every workload, each row holding numbers in the order a
# distribution's figures must have (median <= p99 <= max); a TSV run writes every section;
# bad arguments fail with a message; the editor's figures, dragged knobs included, come out under
# a private Xvfb. Nothing here looks at how fast anything is.
#
#   cmake -DBENCH=path/to/velmora-bench -DWORK_DIR=dir -P smoke.cmake

if(NOT BENCH OR NOT WORK_DIR)
    message(FATAL_ERROR "give -DBENCH=... and -DWORK_DIR=...")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(check condition_text)
    if(NOT (${ARGN}))
        message(FATAL_ERROR "velmora-bench smoke: ${condition_text}")
    endif()
endfunction()

# A quick JSON run, comparison instruments included where they are installed.
execute_process(COMMAND ${BENCH} --quick --out ${WORK_DIR}/quick.json --chart ${WORK_DIR}/quick.png
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
check("--quick exited with ${status}:\n${out}\n${err}" status EQUAL 0)
check("the table on stdout lacks Velmora's runs:\n${out}" out MATCHES "Velmora \\(VST3\\)")

file(READ ${WORK_DIR}/quick.json json)
string(JSON format GET "${json}" meta format)
check("format is '${format}'" format STREQUAL "velmora-bench/1")
string(JSON mode GET "${json}" meta mode)
check("mode is '${mode}'" mode STREQUAL "quick")

foreach(table instruments runs memory tails ratios targets)
    string(JSON kind ERROR_VARIABLE missing TYPE "${json}" tables ${table})
    check("table ${table} is missing (${missing})" kind STREQUAL "ARRAY")
endforeach()

# Velmora: every workload at 48000 Hz and blocks 64 and 512, and a tail row per configuration.
string(JSON runs LENGTH "${json}" tables runs)
set(seen "")
math(EXPR last "${runs} - 1")
foreach(i RANGE ${last})
    string(JSON instrument GET "${json}" tables runs ${i} instrument)
    string(JSON workload GET "${json}" tables runs ${i} workload)
    string(JSON block GET "${json}" tables runs ${i} block)
    string(JSON rate GET "${json}" tables runs ${i} rate)
    foreach(field median p99 max rtf cpu_per_s audio_s median_lowest_run median_highest_run)
        string(JSON type TYPE "${json}" tables runs ${i} ${field})
        check("runs[${i}].${field} is ${type}, not a number" type STREQUAL "NUMBER")
        string(JSON ${field} GET "${json}" tables runs ${i} ${field})
    endforeach()
    check("runs[${i}] has a negative figure" NOT median LESS 0 AND NOT rtf LESS 0 AND NOT cpu_per_s LESS 0)
    # Order, not speed: a distribution's median cannot exceed its p99, nor its p99 its max.
    check("runs[${i}]: median ${median}, p99 ${p99}, max ${max} out of order"
          NOT median GREATER p99 AND NOT p99 GREATER max)
    check("runs[${i}]: the runs' medians ${median_lowest_run}..${median_highest_run} out of order"
          NOT median_lowest_run GREATER median_highest_run)
    if(instrument STREQUAL "Velmora")
        check("runs[${i}] is at ${rate} Hz" rate EQUAL 48000)
        list(APPEND seen "${workload}@${block}")
    endif()
endforeach()

foreach(workload idle one-tab four-tabs four-tabs-worst tail)
    foreach(block 64 512)
        list(FIND seen "${workload}@${block}" found)
        check("no Velmora run of ${workload} at block ${block}" NOT found EQUAL -1)
    endforeach()
endforeach()

# The chart is a PNG image.
check("no chart was written" EXISTS ${WORK_DIR}/quick.png)
file(READ ${WORK_DIR}/quick.png signature LIMIT 8 HEX)
check("the chart is not a PNG image (${signature})" signature STREQUAL "89504e470d0a1a0a")

# The audio thread's and the voice threads' scheduling are recorded.
string(JSON audio_scheduling GET "${json}" meta audio_thread_scheduling)
check("the audio thread's scheduling is missing" audio_scheduling MATCHES "^(fifo|rr|ordinary)")
string(JSON voice_scheduling GET "${json}" meta voice_thread_scheduling)
check("the voice threads' scheduling is missing" voice_scheduling MATCHES "x4")

string(JSON tails LENGTH "${json}" tables tails)
check("${tails} tail rows" NOT tails LESS 2)
string(JSON memories LENGTH "${json}" tables memory)
check("no memory rows" memories GREATER 0)
string(JSON rss GET "${json}" tables memory 0 rss_next)
check("memory row 0 holds '${rss}'" rss MATCHES "^-?[0-9]+$")

# TSV: two short passes pooled, without comparisons; every section present with a header.
execute_process(COMMAND ${BENCH} --quick --no-compare --repeat 2 --workloads idle,tail --blocks 256 --out ${WORK_DIR}/quick.tsv
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
check("the TSV run exited with ${status}:\n${err}" status EQUAL 0)
file(READ ${WORK_DIR}/quick.tsv tsv)
foreach(section instruments runs memory tails ratios targets)
    check("the TSV lacks [${section}]" tsv MATCHES "\n\\[${section}\\]\n")
endforeach()
check("the TSV runs header" tsv MATCHES "\ninstrument\tworkload\trate\tblock\truns\tblocks\t")
check("the TSV has no idle row at block 256" tsv MATCHES "\nVelmora\tidle\t48000\t256\t")

# The editor's row: measured where there is a display, otherwise saying why not.
function(check_editor json display)
    string(JSON status GET "${json}" tables editor 0 status)
    if(NOT display)
        check("the editor's status without a display is '${status}'" status STREQUAL "no display")
        return()
    endif()
    check("the editor was not measured: ${status}" status STREQUAL "ok")
    foreach(field first_open_ms reopen_min_ms reopen_median_ms reopen_max_ms idle_s idle_cpu_per_s
                  idle_message_thread_cpu_per_s empty_window_cpu_per_s)
        string(JSON type TYPE "${json}" tables editor 0 ${field})
        check("editor.${field} is ${type}, not a number" type STREQUAL "NUMBER")
        string(JSON ${field} GET "${json}" tables editor 0 ${field})
        check("editor.${field} is negative" NOT ${field} LESS 0)
    endforeach()
    check("the editor opened in ${first_open_ms} ms" first_open_ms GREATER 0)
    check("editor reopens ${reopen_min_ms} / ${reopen_median_ms} / ${reopen_max_ms} ms out of order"
          NOT reopen_min_ms GREATER reopen_median_ms AND NOT reopen_median_ms GREATER reopen_max_ms)
    # Each dragged knob moved its parameter as the host heard it; a drag that moved nothing
    # gives no figures.
    string(JSON drags LENGTH "${json}" tables editor_drags)
    check("${drags} knobs dragged" drags EQUAL 2)
    math(EXPR last "${drags} - 1")
    foreach(i RANGE ${last})
        string(JSON knob GET "${json}" tables editor_drags ${i} knob)
        string(JSON status GET "${json}" tables editor_drags ${i} status)
        check("dragging ${knob} gave no figures: ${status}" status STREQUAL "ok")
        foreach(field drag_s steps cpu_per_s message_thread_cpu_per_s parameter_changes)
            string(JSON type TYPE "${json}" tables editor_drags ${i} ${field})
            check("editor_drags[${i}].${field} is ${type}, not a number" type STREQUAL "NUMBER")
            string(JSON ${field} GET "${json}" tables editor_drags ${i} ${field})
            check("editor_drags[${i}].${field} is negative" NOT ${field} LESS 0)
        endforeach()
        check("dragging ${knob} for ${drag_s} s changed its parameter ${parameter_changes} times"
              parameter_changes GREATER 0)
    endforeach()
endfunction()

if(DEFINED ENV{DISPLAY} AND NOT "$ENV{DISPLAY}" STREQUAL "")
    check_editor("${json}" TRUE)
else()
    check_editor("${json}" FALSE)
endif()

# And in a private Xvfb, as scripts/bench.sh runs it without a display.
find_program(XVFB_RUN xvfb-run)
check("xvfb-run is not installed (the test command installs the package xvfb)" XVFB_RUN)
execute_process(COMMAND ${XVFB_RUN} -a --server-args=-screen\ 0\ 1280x800x24\ -nolisten\ tcp
        ${BENCH} --quick --no-compare --workloads idle --blocks 512 --editor-seconds 0.5 --out ${WORK_DIR}/editor.json
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
check("the run under xvfb-run exited with ${status}:\n${out}\n${err}" status EQUAL 0)
check("the table on stdout lacks the editor's figures:\n${out}" out MATCHES "first open")
file(READ ${WORK_DIR}/editor.json editor_json)
check_editor("${editor_json}" TRUE)

# Bad arguments: a message and exit status 2, no figures.
foreach(bad "--blocks;0" "--rates;fast" "--workloads;nothing" "--format;xml;--out;x" "--frobnicate" "--seconds"
            "--editor-seconds;0")
    execute_process(COMMAND ${BENCH} ${bad} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    check("'${bad}' exited with ${status}" status EQUAL 2)
    check("'${bad}' gave no message" err MATCHES "velmora-bench: ")
endforeach()

message(STATUS "velmora-bench smoke: ${runs} runs, ${tails} tail rows")
