-- Loads the saved test session in a fresh process, reports the instrument and the values
-- of the given parameters as the plug-in restored them, and saves the session as a new
-- snapshot, so that the next render uses the state that the restored plug-in wrote itself.
--
-- ardour7-lua reload_session.lua SESSION_DIR NAME NEW_SNAPSHOT PARAM_INDICES
--   PARAM_INDICES  "index,index,..."

local session_dir, session_name, snapshot, index_spec = arg[1], arg[2], arg[3], arg[4]

local function report(...) print("E2E " .. table.concat({...}, "\t")) end
local function fail(msg)
    report("FAIL", msg)
    if Session then close_session() end
    os.exit(2)
end

AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session(session_dir, session_name)
if not s then report("FAIL", "session not loaded"); os.exit(2) end

local track = s:route_by_name("Synth")
if track:isnil() then fail("track Synth missing") end
local inst = track:the_instrument()
if inst:isnil() then fail("track Synth has no instrument after loading: plug-in missing") end
local insert = inst:to_insert()
local plugin = insert:plugin(0)
report("INSTANCE", plugin:name(), inst:display_name(), insert:type())
report("PARAMCOUNT", plugin:parameter_count())

for idx in string.gmatch(index_spec, "%d+") do
    local value = ARDOUR.LuaAPI.get_processor_param(inst, tonumber(idx))
    report("VALUE", idx, value)
end

if s:save_state(snapshot, false, false, false, false, false) ~= 0 then fail("snapshot not saved") end
close_session()
report("DONE")
