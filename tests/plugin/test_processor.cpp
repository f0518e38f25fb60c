/*
 * Drives a MorvellAudioProcessor as a host would: it sets parameters, renders blocks and loads
 * state, then checks the output, the parameter values and what the voices report. Host indexes run
 * through four tabs of 47 parameters and then 14 main ones, so the main parameters start at 188.
 * Parameter changes reach the engine that getTabSynth returns, which exists only between
 * prepareToPlay and releaseResources, while a tab copy waits for the next block. Each test builds
 * its own processor, but voice threads are counted over the whole process, so those tests compare
 * with a count taken first.
 */
#include "MasterSection.h"
#include "MorvellAudioProcessor.h"
#include "NoteStack.h"
#include "TabSynth.h"
#include "WavetableVoice.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <functional>

using namespace velmora;

namespace
{
// Plays three kinds of host: one that delivers nothing, one that delivers a position without a
// tempo, and one that delivers both. The processor holds a pointer to the stub, so a test can
// change the fields between two blocks.
struct PlayHeadStub : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        // An empty Optional is a different answer from a PositionInfo whose tempo is unset, and
        // the tempo test needs both.
        if (! delivers)
            return {};

        PositionInfo info;
        if (hasTempo)
            info.setBpm (bpm);
        return info;
    }

    bool delivers = true;
    bool hasTempo = true;
    double bpm = 90.0;
};

// Returns the largest absolute sample over all channels. Silence gives exactly 0, so tests may
// compare it without a tolerance.
float peak (const juce::AudioBuffer<float>& b)
{
    float m = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        m = std::max (m, b.getMagnitude (c, 0, b.getNumSamples()));
    return m;
}

// Runs one block and returns its output. The MIDI comes by value because processBlock takes a
// non-const reference, so the caller's buffer stays as it was. A block the processor left
// untouched would come back with a peak of 0.7.
juce::AudioBuffer<float> render (MorvellAudioProcessor& p, juce::MidiBuffer midi = {}, int samples = 512)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.7f, samples); // must be cleared
    p.processBlock (buffer, midi);
    return buffer;
}

juce::MidiBuffer noteOn (int note, int channel = 1)
{
    juce::MidiBuffer m;
    // The cast picks the overload that takes a velocity from 0 to 127; a float would be read as 0
    // to 1. The event sits at sample 0, so the note can sound within the same block.
    m.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), 0);
    return m;
}

// Linux lists each thread of the process as a directory here, with its name in the file comm. The
// system cuts that name to 15 characters, so only the prefix is compared.
int countVoiceThreads()
{
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        if (entry.getFile().getChildFile ("comm").loadFileAsString().startsWith ("Voice: "))
            ++count;
    return count;
}

// AudioParameterFloat declares getText, getValueForText, getNumSteps and its other overrides
// private. They are public in the base class, so the tests call them through this reference.
juce::AudioProcessorParameter& host (juce::AudioParameterFloat& p) { return p; }

// A new thread names itself once it runs, and a stopped one leaves the list only once it has
// exited, so give either a moment.
int voiceThreadsOnceSettled (int expected)
{
    // Polls up to 200 times, 10 ms apart, so it gives up after about two seconds. It then returns
    // the last count instead of failing, and the caller's EXPECT_EQ shows the wrong number.
    int count = countVoiceThreads();
    for (int i = 0; i < 200 && count != expected; ++i)
    {
        juce::Thread::sleep (10);
        count = countVoiceThreads();
    }
    return count;
}

// Takes the plain value, such as -7 semitones, and converts it, since setValueNotifyingHost
// expects 0 to 1. The value passes through the parameter's range and its listeners are told, as
// with a change made by the host.
void set (juce::AudioParameterFloat& p, float plain) { p.setValueNotifyingHost (p.convertTo0to1 (plain)); }
} // namespace

TEST (Processor, HostOrderNamesLabelsAndDefaults)
{
    MorvellAudioProcessor p;
    const auto& all = static_cast<juce::AudioProcessor&> (p).getParameters();
    // Four tabs of 47 parameters and 14 main ones: 4 * 47 + 14 = 202.
    ASSERT_EQ (all.size(), 202);

    // The cases sit at the edges of the blocks: 187 = 3 * 47 + 46 is the last parameter of the
    // last tab and 188 the first main one. Names end in the tab number or in M, while labels carry
    // no suffix.
    struct Case { int index; const char* id; const char* name; const char* label; };
    const Case cases[] = {
        { 0, "waveShapeL0", "Wave Shape L0", "Wave Shape L" },
        { 47, "waveShapeL1", "Wave Shape L1", "Wave Shape L" },
        { 187, "portamentoTime3", "Portamento Time3", "Portamento Time" },
        { 188, "modTarget", "Mod Wheel TargetM", "Mod Wheel Target" },
        { 192, "filterFrequency", "Filter FrequencyM", "Filter Frequency" },
        { 201, "onOff", "On/OffM", "On/Off" },
    };

    for (const auto& c : cases)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (all[c.index]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->paramID, c.id);
        EXPECT_EQ (parameter->getName (100), c.name);
        EXPECT_EQ (parameter->getLabel(), c.label);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
    }

    // Only tab 0 starts switched on, yet its reported default is 0 like that of the others. A
    // reset to defaults therefore turns tab 0 off, so the starting value and the default must not
    // be merged.
    for (int t = 0; t < 4; ++t)
    {
        auto& tabOn = p.getTabParameter (t, tabOnOffIndex);
        EXPECT_EQ (tabOn.get(), t == 0 ? 1.0f : 0.0f);
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (tabOn).getDefaultValue(), 0.0f);
    }

    EXPECT_EQ (host (p.getTabParameter (0, oscModDropdownIndex)).getNumSteps(), 3);
    // Notes 0 to 127 in whole steps make 128 positions.
    EXPECT_EQ (host (p.getTabParameter (0, topNoteIndex)).getNumSteps(), 128);

    // The range is skewed to put a gain of 1 at the middle of the control. On a straight line from
    // 0.125 to 4 it would sit at 0.875 / 3.875, about 0.23.
    auto& gain = p.getMainParameter (filterGainFactorIndex);
    EXPECT_NEAR (gain.convertTo0to1 (1.0f), 0.5f, 1e-6f);
    EXPECT_EQ (gain.convertTo0to1 (0.125f), 0.0f);
    EXPECT_EQ (gain.convertTo0to1 (4.0f), 1.0f);
    // The frequency grows with the square of the control: half way gives 16 + 19984 * 0.25 = 5012.
    EXPECT_NEAR (p.getTabParameter (0, filterFrequencyIndex).convertFrom0to1 (0.5f), 16.0f + 19984.0f / 4.0f, 0.01f);
    EXPECT_EQ (p.getCurrentDisplay(), 0);
}

TEST (Processor, ParameterTextsRoundTrip)
{
    MorvellAudioProcessor p;

    auto& onOff = host (p.getTabParameter (1, filterOnOffIndex));
    EXPECT_EQ (onOff.getText (0.0f, 0), "OFF");
    EXPECT_EQ (onOff.getText (1.0f, 0), "ON");
    EXPECT_EQ (onOff.getValueForText ("ON"), 1.0f);
    // The switch is read by its word, so the digit 1 counts as off.
    EXPECT_EQ (onOff.getValueForText ("1"), 0.0f);

    auto& invert = host (p.getTabParameter (2, lfoInverseIndex));
    EXPECT_EQ (invert.getText (1.0f, 0), "INVERTED");
    EXPECT_EQ (invert.getValueForText ("INVERTED"), 1.0f);

    // Plain-value text reads back to the value it shows.
    for (int index : { 18, 38, 188 + volumeIndex, 188 + filterGainFactorIndex, 46 })
    {
        // Indexes 18, 38 and 46 are tab 0's filter frequency, LFO frequency and portamento time.
        auto& parameter = p.getParameterAt (index);
        auto& h = host (parameter);
        for (float normalised : { 0.0f, 0.3f, 0.5f, 1.0f })
        {
            const auto text = h.getText (normalised, 0);
            EXPECT_NEAR (h.getValueForText (text), normalised, 1e-5f) << parameter.paramID << " " << text;
        }
    }

    EXPECT_TRUE (host (p.getTabParameter (0, filterFrequencyIndex)).getText (1.0f, 0).startsWith ("20000"));
}

TEST (Processor, ContinuousTextsAreTheShortestDecimalThatReadsBack)
{
    MorvellAudioProcessor p;

    // What a host shows and, typed back, sets: the plain value a parameter holds after the
    // host's normalised value went through its range.
    auto shown = [] (juce::AudioParameterFloat& parameter, float plain)
    {
        auto& h = host (parameter);
        const float normalised = parameter.convertTo0to1 (plain);
        const auto text = h.getText (normalised, 0);
        // The pair holds the shown text and the plain value that typing this text back would set.
        return std::make_pair (text, parameter.convertFrom0to1 (h.getValueForText (text)));
    };

    // Every parameter's default reads back as itself; a continuous one shows the table's text.
    for (int i = 0; i < numParameters; ++i)
    {
        auto& parameter = p.getParameterAt (i);
        // Splits the host index into table and row: 65 is below 188, so it is row 65 % 47 = 18 of
        // the tab table, while 200 is row 12 of the main table.
        const bool tab = i < numTabs * numTabParameters;
        const int index = tab ? i % numTabParameters : i - numTabs * numTabParameters;
        const float defaultValue = tab ? tabParameterDefaults[index] : mainParameterDefaults[index];
        const int kind = tab ? tabParameterTextKinds[index] : mainParameterTextKinds[index];
        // The default after one trip through the range. A skewed range may move it by a rounding
        // error, so the text is held to this value and not to the table's number.
        const auto held = parameter.convertFrom0to1 (parameter.convertTo0to1 (defaultValue));
        const auto [text, readBack] = shown (parameter, defaultValue);

        EXPECT_EQ (readBack, held) << parameter.paramID << " shown as " << text;

        // Parameters of the other kinds have texts of their own, such as OFF and ON, and are
        // checked only by reading them back.
        if (kind == frameworkText)
        {
            char shortest[32];
            // Without a precision, to_chars writes the shortest text that reads back as the same
            // float. It adds no terminator, so the length comes from the end pointer. For 20000
            // the forms 20000 and 2e+04 are equally long, and the standard then prefers the plain
            // one.
            const auto end = std::to_chars (shortest, shortest + sizeof (shortest), defaultValue).ptr;
            EXPECT_EQ (text, juce::String (shortest, (size_t) (end - shortest))) << parameter.paramID;
        }
    }

    struct Case { int hostIndex; float plain; const char* text; };
    const Case cases[] = {
        { filterFrequencyIndex, 440.0f, "440" },          { filterFrequencyIndex, 1234.5f, "1234.5" },
        { filterFrequencyIndex, 16.0f, "16" },            { filterFrequencyIndex, 19999.9f, "19999.9" },
        { lfoFrequencyIndex, 0.1f, "0.1" },               { lfoFrequencyIndex, 2.5f, "2.5" },
        { lfoFrequencyIndex, 399.9f, "399.9" },           { lfoFrequencyIndex, 1.0f, "1" },
        { portamentoTimeIndex, 100.0f, "100" },           { portamentoTimeIndex, 4.0f, "4" },
        { crossfadeIndex, -0.25f, "-0.25" },              { percentLIndex, 0.001f, "0.001" },
        { tabBalanceIndex, 0.3f, "0.3" },                 { lfoPhaseIndex, 0.75f, "0.75" },
        { 188 + filterGainFactorIndex, 1.0f, "1" },       { 188 + filterGainFactorIndex, 0.125f, "0.125" },
        { 188 + filterGainFactorIndex, 2.0f, "2" },       { 188 + filterGainFactorIndex, 4.0f, "4" },
        { 188 + volumeIndex, -6.5f, "-6.5" },             { 188 + volumeIndex, -60.0f, "-60" },
        { 188 + mainFilterFrequencyIndex, 5012.0f, "5012" },
    };

    for (const auto& c : cases)
    {
        auto& parameter = p.getParameterAt (c.hostIndex);
        const auto [text, readBack] = shown (parameter, c.plain);
        EXPECT_EQ (text, c.text) << parameter.paramID;
        // Compared exactly: the typed text must set the very float the parameter would hold from
        // the host's own value.
        EXPECT_EQ (readBack, parameter.convertFrom0to1 (parameter.convertTo0to1 (c.plain))) << parameter.paramID << " " << text;
    }

    // Values no host typed: never more than seven significant digits, and as near as those get.
    auto& lfo = p.getTabParameter (1, lfoFrequencyIndex);
    for (float normalised = 0.0f; normalised <= 1.0f; normalised += 0.0137f)
    {
        const auto text = host (lfo).getText (normalised, 0);
        // Keeps only the digits and drops the leading zeros, which leaves the significant ones:
        // 0.0123 becomes 00123, then 123, which counts as three.
        EXPECT_LE (text.retainCharacters ("0123456789").trimCharactersAtStart ("0").length(), 7) << text;
        const float plain = lfo.convertFrom0to1 (normalised);
        // Rounding to seven significant digits is off by at most half a unit in the seventh.
        // Relative to the value that is largest just above a power of ten, where it comes to 5e-7.
        EXPECT_NEAR (text.getFloatValue(), plain, 5.0e-7f * plain) << text;
    }
}

TEST (Processor, FixedAnswers)
{
    MorvellAudioProcessor p;
    EXPECT_EQ (p.getName(), "Velmora");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Selecting any number, in range or not, must leave program 0 current, which is checked after
    // the loop. Only program 0 has a name.
    for (int i : { -1, 0, 1, 99 })
    {
        p.setCurrentProgram (i);
        EXPECT_EQ (p.getProgramName (i), i == 0 ? "Default" : "");
    }
    // Renaming is ignored; the single program keeps its name.
    p.changeProgramName (0, "Mine");
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());

    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());

    // Builds a layout with one output bus and no inputs, matching the processor's own buses.
    auto layoutWith = [] (const juce::AudioChannelSet& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        return layout;
    };

    EXPECT_TRUE (p.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::mono())));
    EXPECT_TRUE (p.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::quadraphonic())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::create5point1())));
    // A disabled output is refused as well, so an accepted layout has one or two channels.
    EXPECT_FALSE (p.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::disabled())));
}

TEST (Processor, PrepareTwiceKeepsOneEngine)
{
    MorvellAudioProcessor p;
    EXPECT_EQ (p.getTabSynth(), nullptr);
    p.releaseResources(); // never prepared: nothing happens

    p.prepareToPlay (44100.0, 512);
    auto* first = p.getTabSynth();
    ASSERT_NE (first, nullptr);
    p.prepareToPlay (48000.0, 256);
    // The second preparation keeps the engine and changes its sample rate. A pointer from
    // getTabSynth thus survives another prepareToPlay, but not releaseResources.
    EXPECT_EQ (p.getTabSynth(), first);
    EXPECT_EQ (first->getSampleRate(), 48000.0);

    // The parameter must still reach the voice after the second preparation.
    set (p.getTabParameter (1, waveShapeLIndex), 0.625f);
    EXPECT_EQ (first->getTabVoice (1)->getWaveShape (true), 0.625f);
}

TEST (Processor, PrepareTwiceLeavesOneListenerOnEachParameter)
{
    MorvellAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    p.prepareToPlay (48000.0, 256);
    auto& tree = p.getParameterTree();
    auto* synth = p.getTabSynth();

    // Taking the slot's own listener off must leave nothing that still forwards the parameter;
    // putting it back must forward to the engine of today.
    struct Watched { int index; float a, b; std::function<float (TabSynth&, int)> read; };
    // The first value of each row differs from the parameter's default, so a listener left behind
    // would visibly change the voice. All readers return float so that one loop can compare whole
    // numbers, switches and continuous values alike.
    const Watched watched[] = {
        { waveShapeLIndex, 0.25f, 0.75f, [] (TabSynth& s, int t) { return s.getTabVoice (t)->getWaveShape (true); } },
        { waveShapeRIndex, 0.25f, 0.75f, [] (TabSynth& s, int t) { return s.getTabVoice (t)->getWaveShape (false); } },
        { semitoneLIndex, 5.0f, -7.0f, [] (TabSynth& s, int t) { return (float) s.getTabVoice (t)->getSemitone (true); } },
        { semitoneRIndex, 5.0f, -7.0f, [] (TabSynth& s, int t) { return (float) s.getTabVoice (t)->getSemitone (false); } },
        { octaveIndex, 1.0f, -2.0f, [] (TabSynth& s, int t) { return (float) s.getTabVoice (t)->getOctave(); } },
        { crossfadeIndex, -0.5f, 0.5f, [] (TabSynth& s, int t) { return s.getTabVoice (t)->getCrossfade(); } },
        { filterOnOffIndex, 1.0f, 0.0f, [] (TabSynth& s, int t) { return s.getTabVoice (t)->isFilterOn() ? 1.0f : 0.0f; } },
        { topNoteIndex, 100.0f, 90.0f, [] (TabSynth& s, int t) { return (float) s.getTabVoice (t)->getNoteLimit (true); } },
        { bottomNoteIndex, 10.0f, 20.0f, [] (TabSynth& s, int t) { return (float) s.getTabVoice (t)->getNoteLimit (false); } },
    };

    for (int t = 0; t < numTabs; ++t)
    {
        for (const auto& w : watched)
        {
            // The tree finds a parameter by its ID, such as octave2, and getParameterListener
            // finds it by host index. For tab 2 that index is 2 * 47 + 10 = 104, and both must
            // name the same parameter.
            const auto id = tabParameterID (w.index, t);
            auto* listener = p.getParameterListener (t * numTabParameters + w.index);
            ASSERT_NE (listener, nullptr);
            const float before = w.read (*synth, t);

            tree.removeParameterListener (id, listener);
            set (p.getTabParameter (t, w.index), w.a);
            EXPECT_EQ (w.read (*synth, t), before) << id;

            tree.addParameterListener (id, listener);
            set (p.getTabParameter (t, w.index), w.b);
            EXPECT_EQ (w.read (*synth, t), w.b) << id;
        }
    }

    // The same check for a main parameter, whose ID has no tab number. The engine stays at the
    // default of 2 while 7 is set with the listener off, and takes 9 once it is back.
    auto* bend = p.getParameterListener (188 + pitchbendSemisIndex);
    tree.removeParameterListener ("pitchbendSemis", bend);
    set (p.getMainParameter (pitchbendSemisIndex), 7.0f);
    EXPECT_EQ (synth->getMasterSection().getPitchBendRange(), 2);
    tree.addParameterListener ("pitchbendSemis", bend);
    set (p.getMainParameter (pitchbendSemisIndex), 9.0f);
    EXPECT_EQ (synth->getMasterSection().getPitchBendRange(), 9);
}

TEST (Processor, ValuesChangedWhileReleasedReachTheNextEngine)
{
    MorvellAudioProcessor p;
    // No voice exists yet to hear this change, so prepareToPlay has to read the current parameter
    // values itself and not wait for a notification.
    set (p.getTabParameter (3, octaveIndex), -2.0f); // before the first preparation
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.getTabSynth()->getTabVoice (3)->getOctave(), -2);

    p.releaseResources();
    EXPECT_EQ (p.getTabSynth(), nullptr);
    set (p.getTabParameter (2, semitoneRIndex), 7.0f);
    set (p.getMainParameter (pitchbendSemisIndex), 9.0f);

    p.prepareToPlay (44100.0, 512);
    auto* synth = p.getTabSynth();
    EXPECT_EQ (synth->getTabVoice (2)->getSemitone (false), 7);
    EXPECT_EQ (synth->getTabVoice (3)->getOctave(), -2);
    EXPECT_EQ (synth->getMasterSection().getPitchBendRange(), 9);
    // One main parameter feeds the master section and the voice of each tab, so a new engine must
    // bring all five up to date.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ (synth->getTabVoice (t)->getPitchBendRange(), 9);

    // Changes reach the new engine, not through listeners left on the old one.
    set (p.getTabParameter (0, crossfadeIndex), -0.5f);
    EXPECT_EQ (synth->getTabVoice (0)->getCrossfade(), -0.5f);
}

TEST (Processor, DeletingWhilePreparedStopsTheVoiceThreads)
{
    // Taken first because the count covers the whole process; only the difference of four, one
    // thread per tab, belongs to this processor.
    const int before = countVoiceThreads();
    auto p = std::make_unique<MorvellAudioProcessor>();
    p->prepareToPlay (44100.0, 512);
    EXPECT_EQ (voiceThreadsOnceSettled (before + 4), before + 4);
    // The note is still held when the processor is deleted, so the threads must also end while a
    // voice is in use.
    render (*p, noteOn (60));
    p.reset();
    EXPECT_EQ (voiceThreadsOnceSettled (before), before);
}

TEST (Processor, ReleaseStopsTheVoiceThreads)
{
    const int before = countVoiceThreads();
    MorvellAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    p.releaseResources();
    EXPECT_EQ (voiceThreadsOnceSettled (before), before);
    // Releasing is not final: a later preparation starts four new threads.
    p.prepareToPlay (96000.0, 64);
    EXPECT_EQ (voiceThreadsOnceSettled (before + 4), before + 4);
}

TEST (Processor, BlocksStartCleared)
{
    MorvellAudioProcessor p;
    EXPECT_EQ (peak (render (p)), 0.0f); // not prepared: still cleared

    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (peak (render (p)), 0.0f);
    // Shows that the engine can sound at all; without it a processor that is always silent would
    // pass the checks above.
    EXPECT_GT (peak (render (p, noteOn (69))), 0.0f);
}

TEST (Processor, TempoFollowsThePlayHead)
{
    MorvellAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    auto* voice = p.getTabSynth()->getTabVoice (0);

    render (p);
    EXPECT_EQ (voice->getBPM(), 120.0); // no play head

    PlayHeadStub head;
    head.delivers = false;
    // The stub stays attached from here on, so the steps below only change its fields.
    p.setPlayHead (&head);
    render (p);
    EXPECT_EQ (voice->getBPM(), 120.0); // declines before delivering anything

    head.delivers = true;
    render (p);
    EXPECT_EQ (voice->getBPM(), 90.0);

    head.delivers = false;
    // The stub's tempo changes while it delivers nothing, so a voice still at 90 proves that the
    // old value was kept. The 140 arrives only once a position carries a tempo again.
    head.bpm = 140.0;
    render (p);
    EXPECT_EQ (voice->getBPM(), 90.0); // the last delivered tempo stays

    head.delivers = true;
    head.hasTempo = false;
    render (p);
    EXPECT_EQ (voice->getBPM(), 90.0); // a position without a tempo keeps it too

    head.hasTempo = true;
    render (p);
    EXPECT_EQ (voice->getBPM(), 140.0);

    // Having no play head differs from having one that declines: the tempo falls back to 120 and
    // the last delivered one is not kept.
    p.setPlayHead (nullptr);
    render (p);
    EXPECT_EQ (voice->getBPM(), 120.0);
}

TEST (Processor, MasterSwitchOffDropsTheBlocksMidi)
{
    MorvellAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    set (p.getMainParameter (onOffIndex), 0.0f);

    EXPECT_EQ (peak (render (p, noteOn (60))), 0.0f);
    // A note that had been stored while the switch was off would start sounding here, as no
    // note-off was ever sent.
    set (p.getMainParameter (onOffIndex), 1.0f);
    EXPECT_EQ (peak (render (p)), 0.0f); // the note was never handled
    EXPECT_FALSE (p.getTabSynth()->getTabVoice (0)->isVoiceActive());
}

//==============================================================================
namespace
{
// The button comes last because the press latches the request from the two locations as they stand
// at that moment. The copy itself is left to the next processBlock.
void pressCopy (MorvellAudioProcessor& p, int from, int to)
{
    set (p.getMainParameter (copyLocationIndex), (float) from);
    set (p.getMainParameter (copyTargetIndex), (float) to);
    set (p.getMainParameter (copyButtonIndex), 1.0f);
}

// Plain values in table order, so two tabs can be compared index by index.
std::vector<float> tabValues (MorvellAudioProcessor& p, int tab)
{
    std::vector<float> v;
    for (int i = 0; i < numTabParameters; ++i)
        v.push_back (p.getTabParameter (tab, i).get());
    return v;
}

juce::String stateText (const juce::MemoryBlock& blob)
{
    // Skips the 8 header bytes and leaves out the closing zero byte, hence 9 less than the blob's
    // size.
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

void setDistinctValues (MorvellAudioProcessor& p, int tab)
{
    // Normalised values from 0.11 up to 0.11 + 0.017 * 46 = 0.892, inside 0 to 1 for the whole
    // table. Switches and lists snap to their nearest step, so the tab's own switch, at 0.824,
    // ends up on.
    for (int i = 0; i < numTabParameters; ++i)
        p.getTabParameter (tab, i).setValueNotifyingHost (0.11f + 0.017f * (float) i);
}
} // namespace

TEST (TabCopy, CopiesAllParametersBeforeTheBlockRenders)
{
    MorvellAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    setDistinctValues (p, 0);
    set (p.getTabParameter (0, tabOnOffIndex), 1.0f);
    // 0.75 has an exact float form, which lets the voice's copy be compared without a tolerance
    // below.
    set (p.getTabParameter (0, waveShapeLIndex), 0.75f);
    const auto source = tabValues (p, 0);

    pressCopy (p, 0, 2);
    EXPECT_NE (tabValues (p, 2), source); // nothing happens until a block runs
    EXPECT_EQ (p.getMainParameter (copyButtonIndex).get(), 1.0f);

    render (p);
    const auto copied = tabValues (p, 2);
    // Values travel through their normalised form and may be rounded. The tolerance is one
    // thousandth of the value plus a small constant, which still leaves room when the source is 0.
    for (int i = 0; i < numTabParameters; ++i)
        EXPECT_NEAR (copied[(size_t) i], source[(size_t) i], 1e-3f * std::abs (source[(size_t) i]) + 1e-6f) << tabParameterIDs[i];

    // The button goes back to 0 once the copy is done, so the next press is a change again.
    EXPECT_EQ (p.getMainParameter (copyButtonIndex).get(), 0.0f);
    auto* voice = p.getTabSynth()->getTabVoice (2);
    // The copied values must also reach the engine, not just the parameters.
    EXPECT_EQ (voice->getWaveShape (true), 0.75f);
    EXPECT_TRUE (voice->isTabOn());
}

TEST (TabCopy, EqualTabsRequestNothing)
{
    MorvellAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    setDistinctValues (p, 1);
    const auto before = tabValues (p, 1);
    const auto tab0 = tabValues (p, 0);

    // Had the press used the old target, tab 1 would have been copied over tab 0, which is why
    // both tabs are compared.
    pressCopy (p, 1, 1);
    render (p);
    EXPECT_EQ (tabValues (p, 1), before);
    EXPECT_EQ (tabValues (p, 0), tab0); // the target chosen before the press was 0
    EXPECT_EQ (p.getMainParameter (copyButtonIndex).get(), 1.0f); // stays on
}

TEST (TabCopy, TheLastLatchedRequestWins)
{
    MorvellAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    setDistinctValues (p, 2);
    const auto tab1 = tabValues (p, 1);
    const auto tab2 = tabValues (p, 2);

    pressCopy (p, 0, 1);
    // Switching the button off first makes the second press a real change from 0 to 1. Both
    // presses fall before the same block, and only the later one may take effect.
    set (p.getMainParameter (copyButtonIndex), 0.0f);
    pressCopy (p, 2, 3);
    render (p);

    EXPECT_EQ (tabValues (p, 1), tab1);
    const auto tab3 = tabValues (p, 3);
    for (int i = 0; i < numTabParameters; ++i)
        EXPECT_NEAR (tab3[(size_t) i], tab2[(size_t) i], 1e-3f * std::abs (tab2[(size_t) i]) + 1e-6f);
}

TEST (TabCopy, RequestsWhileNotPreparedAreDropped)
{
    MorvellAudioProcessor p;
    setDistinctValues (p, 0);
    const auto target = tabValues (p, 3);

    // With no engine prepared the press is discarded; were it kept, the first block after
    // preparation would overwrite tab 3.
    pressCopy (p, 0, 3);
    p.prepareToPlay (44100.0, 512);
    render (p);
    EXPECT_EQ (tabValues (p, 3), target);
}

TEST (TabCopy, CopyingAnOffTabSilencesTheTarget)
{
    MorvellAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    // Nothing releases this note, so the silence below can only come from the copied off switch.
    ASSERT_GT (peak (render (p, noteOn (69))), 0.0f);

    pressCopy (p, 1, 0); // tab 1 is off
    set (p.getMainParameter (onOffIndex), 0.0f);
    render (p);          // performed even with the master switch off
    set (p.getMainParameter (onOffIndex), 1.0f);

    EXPECT_EQ (p.getTabParameter (0, tabOnOffIndex).get(), 0.0f);
    EXPECT_EQ (peak (render (p)), 0.0f);
    // -1 means that no note is held: switching the tab off also empties its note stack.
    EXPECT_EQ (p.getTabSynth()->getNoteStack (0).getCurrentNote(), -1);
}

TEST (TabCopy, StateRestoreNeverCopiesATab)
{
    // Saved while "COPY" was on: equal tabs leave it on, so the blob holds copyButton 1 and a
    // "Copy From" that differs from the "Copy To" of the instance it is loaded into.
    MorvellAudioProcessor source;
    set (source.getMainParameter (copyLocationIndex), 1.0f);
    set (source.getMainParameter (copyTargetIndex), 1.0f);
    set (source.getMainParameter (copyButtonIndex), 1.0f);
    setDistinctValues (source, 1);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    // Confirms the setup: with the button saved as 0, the rest of the test would prove nothing.
    ASSERT_TRUE (stateText (blob).contains ("id=\"copyButton\" value=\"1\""));

    MorvellAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    // In host order "Copy From" and the button come before "Copy To". Treated as a press, the
    // restored button would see source 1 and the old target 0, and tab 1 would overwrite tab 0.
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    const auto tab0 = tabValues (p, 0);
    render (p);

    EXPECT_EQ (tabValues (p, 0), tab0);
    // The button is the one restored value that is changed: it reads 0 and is saved as 0, while
    // the location from the blob is kept.
    EXPECT_EQ (p.getMainParameter (copyButtonIndex).get(), 0.0f);
    EXPECT_EQ (p.getMainParameter (copyLocationIndex).get(), 1.0f);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    EXPECT_TRUE (stateText (saved).contains ("id=\"copyButton\" value=\"0\""));

    // A copy latched before the restore does not run over the state either.
    MorvellAudioProcessor q;
    q.prepareToPlay (44100.0, 512);
    setDistinctValues (q, 0);
    pressCopy (q, 0, 2);
    juce::MemoryBlock fresh;
    MorvellAudioProcessor().getStateInformation (fresh);
    q.setStateInformation (fresh.getData(), (int) fresh.getSize());
    // Taken after the restore, so a difference can only come from the block that follows.
    const auto tab2 = tabValues (q, 2);
    render (q);
    EXPECT_EQ (tabValues (q, 2), tab2);
}
