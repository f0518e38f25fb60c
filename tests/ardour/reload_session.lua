-- Loads the saved test session in a fresh process, reports the instrument and the values
-- of the given parameters as the plug-in restored them, and saves the session as a new
-- snapshot, so that the next render uses the state that the restored plug-in wrote itself.
--
-- ardour7-lua reload_session.lua SESSION_DIR NAME NEW_SNAPSHOT PARAM_INDICES
--   PARAM_INDICES  "index,index,..."

local session_dir, session_name, snapshot, index_spec = arg[1], arg[2], arg[3], arg[4]

local s, inst = open_test_session(session_dir, session_name)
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
