-- Builds the test session: one MIDI track whose instrument is the plug-in under test,
-- a MIDI region with the given notes, parameter values set through Ardour's automation
-- controls, a session range covering the region, saved and closed.
--
-- ardour7-lua create_session.lua SESSION_DIR NAME PLUGIN_NAME PLUGIN_TYPE END_BEATS PARAMS NOTES
--   PLUGIN_TYPE  VST3 or LXVST
--   PARAMS       "index=normalised,index=normalised,..."
--   NOTES        "startBeats:lengthBeats:note:velocity,..."

local session_dir, session_name, plugin_name, plugin_type, end_beats, param_spec, note_spec =
    arg[1], arg[2], arg[3], arg[4], tonumber(arg[5]), arg[6], arg[7]

local function split(text, sep)
    local out = {}
    for item in string.gmatch(text, "[^" .. sep .. "]+") do out[#out + 1] = item end
    return out
end

-- Beats as Ardour's (beats, ticks) pair.
local function beats(b)
    local whole = math.floor(b)
    return Temporal.Beats(whole, math.floor((b - whole) * Temporal.ticks_per_beat + 0.5))
end

local s = create_session(session_dir, session_name, 48000)
if not s then report("FAIL", "session not created"); os.exit(2) end

local ptype = ARDOUR.PluginType[plugin_type]
local info = ARDOUR.LuaAPI.new_plugin_info(plugin_name, ptype)
if info:isnil() then fail("plug-in " .. plugin_name .. " (" .. plugin_type .. ") not in Ardour's plug-in list") end
report("FOUND", info.name, info.path)

local tracks = s:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
                                ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
                                false, info, nil, nil, 1, "Synth",
                                ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
if tracks:size() ~= 1 then fail("MIDI track not created") end
local track = tracks:front()
local inst = track:the_instrument()
if inst:isnil() then fail("track has no instrument: the plug-in did not instantiate") end
local plugin = inst:to_insert():plugin(0)
report("INSTANCE", plugin:name(), inst:display_name())

local count = plugin:parameter_count()
for i = 0, count - 1 do
    report("PARAM", i, plugin:parameter_is_input(i) and 1 or 0, plugin:parameter_label(i))
end
report("PARAMCOUNT", count)

for _, item in ipairs(split(param_spec, ",")) do
    local idx, value = item:match("^(%d+)=([-%d.eE]+)$")
    idx, value = tonumber(idx), tonumber(value)
    if not ARDOUR.LuaAPI.set_processor_param(inst, idx, value) then fail("cannot set parameter " .. idx) end
    local now = ARDOUR.LuaAPI.get_processor_param(inst, idx)
    report("SET", idx, value, now)
end

-- An empty MIDI region: bounce the track's (silent) MIDI input, stopping before the instrument.
local tempo = Temporal.TempoMap.read():tempo_at(Temporal.timepos_t(0)):note_types_per_minute()
report("TEMPO", tempo)
local rate = s:nominal_sample_rate()
local length = math.floor(end_beats * 60 / tempo * rate + 0.5)
local region = track:bounce_range(0, length, ARDOUR.InterThreadInfo(), inst, false, "notes")
if region:isnil() or region:data_type():to_string() ~= "midi" then fail("bounce gave no MIDI region") end

-- Adding a region under this operation name is what lets Ardour set the session range.
local playlist = track:playlist()
s:begin_reversible_command("insert region")
playlist:to_stateful():clear_changes()
playlist:add_region(region, Temporal.timepos_t(0), 1, false)
s:add_stateful_diff_command(playlist:to_statefuldestructible())
s:commit_reversible_command(nil)

local model = region:to_midiregion():midi_source(0):model()
local diff = model:new_note_diff_command("notes")
local n = 0
for _, item in ipairs(split(note_spec, ",")) do
    local f = split(item, ":")
    diff:add(ARDOUR.LuaAPI.new_noteptr(1, beats(tonumber(f[1])), beats(tonumber(f[2])), tonumber(f[3]), tonumber(f[4])))
    n = n + 1
end
model:apply_command(s, diff)
report("NOTES", n)
report("RANGE", rate, s:current_start_sample(), s:current_end_sample())
if s:current_end_sample() ~= length then fail("session range not set to the region") end

if s:save_state("", false, false, false, false, false) ~= 0 then fail("session not saved") end
close_session()
report("DONE")
