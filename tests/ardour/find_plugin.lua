-- Says whether Ardour lists a plug-in, as it read its search paths at start. Ardour's plug-in
-- list is only there once a session is.
--
-- ardour7-lua find_plugin.lua SESSION_DIR PLUGIN_NAME PLUGIN_TYPE
--   PLUGIN_TYPE  VST3 or LXVST

local session_dir, plugin_name, plugin_type = arg[1], arg[2], arg[3]

local s = create_session(session_dir, "probe", 48000)
if not s then report("FAIL", "session not created"); os.exit(2) end

local info = ARDOUR.LuaAPI.new_plugin_info(plugin_name, ARDOUR.PluginType[plugin_type])
if info:isnil() then
    report("ABSENT", plugin_name)
else
    report("LISTED", info.name, info.path)
end
close_session()
report("DONE")
