-- Loads a saved session snapshot in a fresh process and renders its session range through
-- Ardour's export (the given export preset) into OUT_DIR/OUT_NAME.wav.
--
-- ardour7-lua render_session.lua SESSION_DIR SNAPSHOT OUT_DIR OUT_NAME PRESET_ID

local session_dir, snapshot, out_dir, out_name, preset = arg[1], arg[2], arg[3], arg[4], arg[5]

local function report(...) print("E2E " .. table.concat({...}, "\t")) end
local function fail(msg)
    report("FAIL", msg)
    if Session then close_session() end
    os.exit(2)
end

AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session(session_dir, snapshot)
if not s then report("FAIL", "session not loaded"); os.exit(2) end

-- A session whose plug-in is missing still renders, silently: say so instead.
local track = s:route_by_name("Synth")
if track:isnil() then fail("track Synth missing") end
local inst = track:the_instrument()
if inst:isnil() then fail("track Synth has no instrument after loading: plug-in missing") end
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
