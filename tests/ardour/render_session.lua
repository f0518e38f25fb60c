-- Loads a saved session snapshot in a fresh process and renders its session range through
-- Ardour's export (the given export preset) into OUT_DIR/OUT_NAME.wav.
--
-- ardour7-lua render_session.lua SESSION_DIR SNAPSHOT OUT_DIR OUT_NAME PRESET_ID

local session_dir, snapshot, out_dir, out_name, preset = arg[1], arg[2], arg[3], arg[4], arg[5]

local s, inst = open_test_session(session_dir, snapshot)
report("INSTANCE", inst:to_insert():plugin(0):name())

local export = s:simple_export()
export:set_name(out_name)
export:set_folder(out_dir)
export:set_range(s:current_start_sample(), s:current_end_sample())
if not export:set_preset(preset) then fail("export preset " .. preset .. " not found") end
if not export:check_outputs() then fail("nothing to export: no master outputs") end
report("RANGE", s:current_start_sample(), s:current_end_sample())
if not export:run_export() then fail("export failed") end
close_session()
report("DONE")
