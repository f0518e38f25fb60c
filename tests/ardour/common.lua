-- Shared by the session scripts; the driver runs each script with this file in front of it.
-- Every result line starts with "E2E " so the driver can tell it from Ardour's own output.

local function report(...) print("E2E " .. table.concat({...}, "\t")) end

local function fail(msg)
    report("FAIL", msg)
    if Session then close_session() end
    os.exit(2)
end

AudioEngine:set_backend("None (Dummy)", "", "")

-- A saved session and its track's instrument. A session whose plug-in is missing still
-- loads and renders, silently: say so instead.
local function open_test_session(dir, name)
    local s = load_session(dir, name)
    if not s then report("FAIL", "session not loaded"); os.exit(2) end

    local track = s:route_by_name("Synth")
    if track:isnil() then fail("track Synth missing") end
    local inst = track:the_instrument()
    if inst:isnil() then fail("track Synth has no instrument after loading: plug-in missing") end
    return s, inst
end

