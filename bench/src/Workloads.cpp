/*
 * Defines the fixed workloads, builds the MIDI they play and applies their parameters to an
 * instance. Settings hold plain values; applySettings finds each parameter by its composed name,
 * looks its range up by base name and sets the normalised value. runSeconds, makeMidi and
 * segmentAt share the tail constants, so a length from runSeconds holds whole cycles and blocks
 * are labelled by the same boundaries the notes follow. The workload list is built on first use
 * and constant afterwards, so pointers from findWorkload stay valid while the program runs.
 */
#include "Workloads.h"

#include <cmath>
#include <map>

namespace velmora::bench
{
namespace
{
// Range and skew of every parameter a workload sets, to turn its plain value into the
// normalised one a host sends: ((v - start) / (end - start)) ^ skew.
struct Range
{
    // A skew of 0.5 spreads out the low end: 1200 in the range 16..20000 is a share of about 0.059
    // and is sent as its square root, about 0.243.
    float start, end, skew;
};

const std::map<juce::String, Range>& ranges()
{
    // Keyed by base name without the tab suffix, so one entry serves the four tabs and the main
    // section. A base name used in a Setting needs an entry here, because applySettings reads the
    // range it finds.
    static const std::map<juce::String, Range> table {
        { "Wave Shape L", { 0.0f, 1.0f, 1.0f } },
        { "Wave Shape R", { 0.0f, 1.0f, 1.0f } },
        { "Percent L", { -0.5f, 0.5f, 1.0f } },
        { "Oscillator Modulation Selection", { 0.0f, 2.0f, 1.0f } },
        { "Modulation", { 0.0f, 1.0f, 1.0f } },
        { "Filter Type", { 0.0f, 3.0f, 1.0f } },
        { "Filter Frequency", { 16.0f, 20000.0f, 0.5f } },
        { "Filter Resonance", { 0.0f, 1.0f, 1.0f } },
        { "Filter Keyboard Tracking", { 0.0f, 1.0f, 1.0f } },
        { "Filter On/Off", { 0.0f, 1.0f, 1.0f } },
        { "Volume Release", { 4.0f, 5000.0f, 0.5f } },
        { "Mod Attack", { 4.0f, 5000.0f, 0.5f } },
        { "Mod Decay", { 4.0f, 5000.0f, 0.5f } },
        { "Mod Sustain", { 0.0f, 1.0f, 1.0f } },
        { "Mod ADSR Amount", { 0.0f, 1.0f, 1.0f } },
        { "Mod ADSR Selection", { 0.0f, 11.0f, 1.0f } },
        { "LFO Target Selection", { 0.0f, 11.0f, 1.0f } },
        { "LFO Amount", { 0.0f, 1.0f, 1.0f } },
        { "LFO Shape", { 0.0f, 1.0f, 1.0f } },
        { "LFO Frequency", { 0.1f, 400.0f, 0.5f } },
        { "Tab On/Off", { 0.0f, 1.0f, 1.0f } },
        { "Portamento Time", { 4.0f, 2000.0f, 0.5f } },
        // main section
        { "Filter Dropdown", { 0.0f, 7.0f, 1.0f } },
    };
    return table;
}

std::vector<Setting> allTabsOn()
{
    return { { "Tab On/Off", 0, 1.0f }, { "Tab On/Off", 1, 1.0f }, { "Tab On/Off", 2, 1.0f }, { "Tab On/Off", 3, 1.0f } };
}

// Everything that costs per sample at once: the tab filter with its coefficients recomputed at
// every sample (LFO and modulation envelope both on filter targets), portamento glides over
// overlapping notes (periods recomputed at every sample), FM between the oscillators, morphing
// wave shapes (two table reads per oscillator), an LFO read twice per sample on both shapes,
// and the main filter on.
std::vector<Setting> worstCase()
{
    auto s = allTabsOn();
    // Paired by tab with the next array: 1 and 2, 2 and 3, 3 and 1, 6 and 1, so the LFO and the
    // modulation envelope of a tab have different targets.
    const int lfoTargets[] = { 1, 2, 3, 6 }; // tab 3: "Oscillators L+R Wave"
    const int modTargets[] = { 2, 3, 1, 1 };

    for (int t = 0; t < 4; ++t)
    {
        s.push_back ({ "Filter On/Off", t, 1.0f });
        // The tab number doubles as the filter type, so types 0 to 3 are each used once.
        s.push_back ({ "Filter Type", t, (float) t });
        s.push_back ({ "Filter Frequency", t, 1200.0f + 600.0f * (float) t });
        s.push_back ({ "Filter Resonance", t, 0.6f });
        s.push_back ({ "Filter Keyboard Tracking", t, 0.5f });
        s.push_back ({ "LFO Target Selection", t, (float) lfoTargets[t] });
        s.push_back ({ "LFO Amount", t, 0.5f });
        s.push_back ({ "LFO Shape", t, 0.3f });
        s.push_back ({ "LFO Frequency", t, 5.0f + (float) t });
        s.push_back ({ "Mod ADSR Selection", t, (float) modTargets[t] });
        s.push_back ({ "Mod ADSR Amount", t, 0.7f });
        s.push_back ({ "Mod Attack", t, 120.0f });
        s.push_back ({ "Mod Decay", t, 300.0f });
        s.push_back ({ "Mod Sustain", t, 0.4f });
        s.push_back ({ "Portamento Time", t, 200.0f });
        s.push_back ({ "Oscillator Modulation Selection", t, 1.0f }); // FM
        s.push_back ({ "Modulation", t, 0.6f });
        s.push_back ({ "Wave Shape L", t, 0.4f });
        s.push_back ({ "Wave Shape R", t, 0.7f });
        s.push_back ({ "Percent L", t, 0.1f });
    }

    // Tab -1 addresses the main section, whose parameter names end in M instead of a tab number.
    s.push_back ({ "Filter On/Off", -1, 1.0f });
    s.push_back ({ "Filter Dropdown", -1, 0.0f }); // lowpass
    s.push_back ({ "Filter Frequency", -1, 3000.0f });
    s.push_back ({ "Filter Resonance", -1, 0.7f });
    return s;
}

std::vector<Setting> tailCase()
{
    // With the last note-off at 1.0 s, a 500 ms release ends at 1.5 s, before tailSilenceStart at
    // 1.6 s. A longer release needs a later silence start, or release blocks would count as
    // silence.
    auto s = worstCase();

    for (int t = 0; t < 4; ++t)
        s.push_back ({ "Volume Release", t, 500.0f });

    return s;
}

juce::String composedName (const Setting& s)
{
    // Tab 2 turns "Filter Type" into "Filter Type2"; the main section turns "Filter Frequency"
    // into "Filter FrequencyM".
    return juce::String (s.baseName) + (s.tab < 0 ? juce::String ("M") : juce::String (s.tab));
}

void addNote (juce::MidiMessageSequence& sequence, int note, double start, double end)
{
    sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), start);
    sequence.addEvent (juce::MidiMessage::noteOff (1, note), end);
}

// A line that moves every 250 ms, each note held 50 ms into the next: the voices never fall
// silent, and a glide starts at every note.
void addPhrase (juce::MidiMessageSequence& sequence, double from, double to)
{
    // Neighbouring notes differ, also where the list wraps from 55 to 48. Because of the overlap,
    // a repeated pitch would be cut off by the note-off of the note before it.
    static const int notes[] = { 48, 55, 60, 64, 67, 72, 67, 64, 60, 55 };
    constexpr double step = 0.25, overlap = 0.05;
    int i = 0;

    // From 0 to 1 s the notes start at 0, 0.25, 0.5 and 0.75 and end at 0.3, 0.55, 0.8 and 1.0,
    // the last one clipped to the end. The small tolerance keeps rounding in t from starting
    // another note at the very end.
    for (double t = from; t < to - 1.0e-9; t += step, ++i)
        addNote (sequence, notes[i % (int) std::size (notes)], t, std::min (to, t + step + overlap));
}
// A four-note chord (major seventh on middle C) held for the whole run: four voices sounding
// throughout, as four tabs sound.
void addChord (juce::MidiMessageSequence& sequence, double from, double to)
{
    for (auto note : { 60, 64, 67, 71 })
        addNote (sequence, note, from, to);
}
} // namespace

juce::String midiName (Midi midi)
{
    switch (midi)
    {
        case Midi::none: return "none";
        case Midi::phrase: return "phrase";
        case Midi::tail: return "tail";
        case Midi::chord: return "chord";
    }

    return {};
}

juce::String segmentName (Segment segment)
{
    switch (segment)
    {
        case Segment::playing: return "playing";
        case Segment::release: return "release";
        case Segment::silence: return "silence";
    }

    return {};
}

const std::vector<Workload>& workloads()
{
    // The names are also what --workloads accepts and what the target rows look up, so a rename
    // has to be made there as well.
    static const std::vector<Workload> list {
        { "idle", "tab 0 on, no note", Midi::none, {} },
        { "one-tab", "tab 0 at its defaults, playing", Midi::phrase, {} },
        { "four-tabs", "all four tabs on at their defaults, playing", Midi::phrase, allTabsOn() },
        { "four-tabs-worst", "all four tabs: filter with LFO and mod envelope on it, glide, FM, LFO on wave shapes, main filter",
          Midi::phrase, worstCase() },
        { "tail", "the worst case with a 500 ms release: notes released into silence", Midi::tail, tailCase() },
    };
    return list;
}

const Workload* findWorkload (const juce::String& name)
{
    for (auto& w : workloads())
        if (w.name == name)
            return &w;

    return nullptr;
}

double runSeconds (Midi midi, double atLeastSeconds)
{
    if (midi != Midi::tail)
        return atLeastSeconds;

    // 8 s becomes 9 s, three cycles of 3 s. The tolerance keeps a length that is a rounding error
    // above 9 s from growing to 12 s.
    return std::ceil (atLeastSeconds / tailCycleSeconds - 1.0e-9) * tailCycleSeconds;
}

juce::MidiMessageSequence makeMidi (Midi midi, double seconds)
{
    juce::MidiMessageSequence sequence;

    if (midi == Midi::phrase)
        addPhrase (sequence, 0.0, seconds);

    if (midi == Midi::chord)
        addChord (sequence, 0.0, seconds);

    // A cycle that does not fit whole is left out. For 9 s the phrases start at 0, 3 and 6 s and
    // each lasts one second.
    if (midi == Midi::tail)
        for (double cycle = 0.0; cycle + tailCycleSeconds <= seconds + 1.0e-9; cycle += tailCycleSeconds)
            addPhrase (sequence, cycle, cycle + tailReleaseStart);

    sequence.updateMatchedPairs();
    return sequence;
}

Segment segmentAt (Midi midi, double seconds)
{
    if (midi != Midi::tail)
        return Segment::playing;

    // 4.2 s lies 1.2 s into the second cycle and counts as release; 5 s lies 2 s into it and
    // counts as silence.
    const auto inCycle = std::fmod (seconds, tailCycleSeconds);
    return inCycle < tailReleaseStart ? Segment::playing
                                      : inCycle < tailSilenceStart ? Segment::release : Segment::silence;
}

bool applySettings (juce::AudioPluginInstance& instance, const Workload& workload, juce::String& error)
{
    std::map<juce::String, juce::AudioProcessorParameter*> byName;

    for (auto* p : instance.getParameters())
        byName[p->getName (256)] = p;

    for (auto& s : workload.settings)
    {
        const auto name = composedName (s);
        const auto parameter = byName.find (name);
        const auto range = ranges().find (s.baseName);

        // Settings before this one have already been applied, so after false the instance is half
        // configured and the caller should discard it.
        if (parameter == byName.end())
        {
            error = "the plug-in has no parameter named '" + name + "'";
            return false;
        }

        jassert (range != ranges().end());
        const auto& r = range->second;
        // Clamping also keeps a negative share away from pow, which would give NaN for a skew of
        // 0.5.
        const auto share = juce::jlimit (0.0, 1.0, ((double) s.plain - r.start) / ((double) r.end - r.start));
        parameter->second->setValue ((float) std::pow (share, (double) r.skew));
    }

    return true;
}

} // namespace velmora::bench
