/*
 * Starts JUCE and one plug-in host for the whole test program, loads module instances through that
 * host, and supplies the expected values and audio measurements that tests compare against. The
 * parameter table is read from a fixture on first use and then kept; lookups by ID search it, and
 * each entry carries its own range mapping and texts. Loading works only between the environment's
 * SetUp and TearDown, so it belongs inside running tests. Problems are recorded as test failures
 * without stopping the caller, which still receives whatever result there is.
 */
#include "HostTestSupport.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace velmora::hosttest
{
namespace
{
// The framework and the format manager live for the whole test program, on the main thread,
// which is the message thread for every test.
class HostEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        host = std::make_unique<host::PluginHost>();
    }

    // Releases in the reverse order of SetUp, so the host is gone before the framework it runs on
    // shuts down.
    void TearDown() override
    {
        host.reset();
        framework.reset();
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    std::unique_ptr<host::PluginHost> host;
};

// GoogleTest owns the object and deletes it, so this pointer must never be deleted. Registration
// happens during static initialisation, but host stays null until GoogleTest calls SetUp.
HostEnvironment* environment = static_cast<HostEnvironment*> (
    ::testing::AddGlobalTestEnvironment (new HostEnvironment()));

// Reads the rows into two lists, then repeats the tab rows for four tabs and adds the main rows
// once: 4 * 47 + 14 = 202 parameters.
std::vector<ExpectedParameter> readFixture()
{
    const auto file = juce::File (VELMORA_HOST_FIXTURES).getChildFile ("parameters.tsv");
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    struct Row
    {
        juce::String id, name;
        float start, end, interval, skew, defaultValue;
        TextKind text;
    };

    std::vector<Row> tab, main;

    for (auto& line : lines)
    {
        if (line.startsWith ("#") || line.trim().isEmpty())
            continue;

        juce::StringArray c;
        c.addTokens (line, "\t", {});

        // Adjacent tabs yield an empty token, so an empty column still counts. A malformed line is
        // reported and skipped, which lets one run name all of them.
        if (c.size() != 10)
        {
            ADD_FAILURE() << "malformed fixture line: " << line;
            continue;
        }

        Row r;
        r.id = c[2];
        r.name = c[3];
        r.start = c[4].getFloatValue();
        r.end = c[5].getFloatValue();
        r.interval = c[6].getFloatValue();
        r.defaultValue = c[8].getFloatValue();

        if (c[7].startsWith ("centre:"))
        {
            // The skew that puts the centre value in the middle of the range: ln 0.5 over the
            // logarithm of the centre's share of the range, share and logarithm in single
            // precision, the quotient in double, stored as single.
            const auto centre = c[7].fromFirstOccurrenceOf (":", false, false).getFloatValue();
            // With a range of 0 to 100 and a centre of 25 the share is 0.25 and the skew ln 0.5 /
            // ln 0.25 = 0.5, so toNormalised (25) gives 0.25 ^ 0.5 = 0.5. The centre must lie
            // strictly between the two ends.
            const float share = (centre - r.start) / (r.end - r.start);
            const float logShare = std::log (share);
            r.skew = (float) (std::log (0.5) / (double) logShare);
        }
        else
        {
            r.skew = c[7].getFloatValue();
        }

        // An unknown text word counts as plain, and a first column other than "tab" puts the row
        // in the main list.
        r.text = c[9] == "onoff" ? TextKind::onOff : c[9] == "normalinverted" ? TextKind::normalInverted : TextKind::plain;
        (c[0] == "tab" ? tab : main).push_back (r);
    }

    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_EQ (tab.size(), 47u);
    EXPECT_EQ (main.size(), 14u);

    std::vector<ExpectedParameter> all;

    // The index is the table's size before the push, so the order of the calls below is the host
    // order. The label keeps the bare name without a suffix.
    auto add = [&all] (const Row& r, const juce::String& suffix, const juce::String& nameSuffix) {
        ExpectedParameter p;
        p.hostIndex = (int) all.size();
        p.id = r.id + suffix;
        p.name = r.name + nameSuffix;
        p.label = r.name;
        p.start = r.start;
        p.end = r.end;
        p.interval = r.interval;
        p.skew = r.skew;
        p.defaultValue = r.defaultValue;
        p.text = r.text;
        all.push_back (p);
    };

    // Row k of tab t lands at index 47 * t + k, counting from 0, so row 2 of tab 2 is 96 and the
    // main rows start at 188.
    for (int t = 0; t < 4; ++t)
        for (auto& r : tab)
            add (r, juce::String (t), juce::String (t));

    for (auto& r : main)
        add (r, {}, "M");

    return all;
}
} // namespace

juce::File moduleFor (ModuleFormat format)
{
    if (format == ModuleFormat::vst2)
        return juce::File (VELMORA_VST2_MODULE);

    // The VST3 target's file lies in Velmora.vst3/Contents/<arch>-linux; hosts load the bundle.
    return juce::File (VELMORA_VST3_MODULE_DIR).getParentDirectory().getParentDirectory();
}

std::string formatLabel (ModuleFormat format)
{
    return format == ModuleFormat::vst3 ? "VST3" : "VST2";
}

// GoogleTest appends this to the test names, so it must be unique per format and hold only
// letters, digits and underscores.
std::string moduleName (const ::testing::TestParamInfo<ModuleFormat>& info)
{
    return formatLabel (info.param);
}

// Returns null after recording the failure, and the test runs on, so callers must check the
// pointer before using it.
std::unique_ptr<juce::AudioPluginInstance> load (ModuleFormat format, double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = environment->host->createInstance (moduleFor (format), sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << formatLabel (format) << " module did not load: " << error;

    return instance;
}

// Limits the share to 0 to 1, so a value outside the range maps to an end. Unlike toPlain it does
// not snap to the interval.
float ExpectedParameter::toNormalised (float plain) const
{
    const auto share = ((double) plain - start) / ((double) end - start);
    return (float) std::pow (juce::jlimit (0.0, 1.0, share), (double) skew);
}

float ExpectedParameter::toPlain (float normalised) const
{
    double v = start + ((double) end - start) * std::pow ((double) normalised, 1.0 / skew);

    // Steps are counted from start, with halves rounded up. The limit comes last because snapping
    // can overshoot: for 0 to 10 with interval 4, the value 10 snaps to 12 and is brought back to
    // 10.
    if (interval > 0)
        v = start + interval * std::floor ((v - start) / interval + 0.5);

    return (float) juce::jlimit ((double) start, (double) end, v);
}

// Both ends count as steps, so a range of 0 to 1 with interval 1 has two.
int ExpectedParameter::expectedSteps() const
{
    return interval > 0 ? (int) std::lround ((end - start) / interval) + 1
                        : juce::AudioProcessor::getDefaultNumParameterSteps();
}

juce::String ExpectedParameter::expectedText (float normalised) const
{
    const auto plain = toPlain (normalised);

    switch (text)
    {
        case TextKind::onOff:          return plain < 0.5f ? "OFF" : "ON";
        case TextKind::normalInverted: return plain < 0.5f ? "NORMAL" : "INVERTED";
        case TextKind::plain:          break;
    }

    // A plain parameter with an interval shows a whole number, one without shows seven decimals,
    // such as 0.5000000.
    return interval > 0 ? juce::String ((int) std::lround (plain)) : juce::String (plain, 7);
}

// The fixture is read in the first call only, so its failures are charged to the test that happens
// to make that call. The reference stays valid until the program ends.
const std::vector<ExpectedParameter>& expectedParameters()
{
    static const auto parameters = readFixture();
    return parameters;
}

int hostIndexOf (const juce::String& id)
{
    for (auto& p : expectedParameters())
        if (p.id == id)
            return p.hostIndex;

    return -1;
}

float initialPlainValue (const ExpectedParameter& p)
{
    return p.id == "tabOnOff0" ? 1.0f : p.defaultValue;
}

juce::uint32 vst3ParameterId (const juce::String& id)
{
    // 31-based string hash over the characters, top bit cleared for hosts that dislike
    // negative IDs.
    juce::uint32 hash = 0;

    // The unsigned arithmetic wraps on overflow by definition, and the top bit is cleared only
    // after the last character. "ab" gives 31 * 97 + 98 = 3105.
    for (auto c = id.getCharPointer(); ! c.isEmpty();)
        hash = 31u * hash + (juce::uint32) c.getAndAdvance();

    return hash & 0x7fffffffu;
}

juce::String blobValueText (float value)
{
    char text[64];
    // Widening to double exposes the float's exact value: 0.1f becomes 0.10000000149011611938,
    // while 0.5f stays 0.5.
    std::snprintf (text, sizeof (text), "%.20g", (double) value);
    return text;
}

//==============================================================================

namespace
{
// Both ends are clamped to the buffer and end never falls before start. The range excludes its
// end, so adjoining stretches share no sample: 0.1 to 0.2 s at 44100 Hz covers 4410 up to but not
// including 8820.
juce::Range<int> sampleRange (const juce::AudioBuffer<float>& b, double from, double to, double rate)
{
    const auto start = juce::jlimit (0, b.getNumSamples(), (int) std::lround (from * rate));
    const auto end = juce::jlimit (start, b.getNumSamples(), (int) std::lround (to * rate));
    return { start, end };
}
} // namespace

// A stretch wholly outside the buffer gives 0, just as silence does, so the render must be long
// enough for the result to mean anything.
float peak (const juce::AudioBuffer<float>& b, int channel, double from, double to, double rate)
{
    const auto r = sampleRange (b, from, to, rate);
    return r.isEmpty() ? 0.0f : b.getMagnitude (channel, r.getStart(), r.getLength());
}

float rms (const juce::AudioBuffer<float>& b, int channel, double from, double to, double rate)
{
    const auto r = sampleRange (b, from, to, rate);
    return r.isEmpty() ? 0.0f : b.getRMSLevel (channel, r.getStart(), r.getLength());
}

double zeroCrossingFrequency (const juce::AudioBuffer<float>& b, int channel, double from, double to, double rate)
{
    const auto r = sampleRange (b, from, to, rate);
    const auto* x = b.getReadPointer (channel);
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = r.getStart() + 1; i < r.getEnd(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Position on the straight line between the two samples: -0.25 followed by 0.75
            // crosses a quarter of a sample after the first. The signs tested above keep the
            // divisor above zero.
            const double at = (i - 1) + (double) -x[i - 1] / ((double) x[i] - x[i - 1]);

            if (crossings == 0)
                first = at;

            last = at;
            ++crossings;
        }
    }

    // n crossings enclose n - 1 periods: crossings at 100, 200 and 300 at 44100 Hz give 2 * 44100
    // / 200 = 441 Hz. A wave that rises through zero more than once per cycle reads too high.
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();

    float worst = 0.0f;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

    return worst;
}

juce::MidiMessageSequence heldNote (int note, double noteSeconds, float velocity)
{
    juce::MidiMessageSequence s;
    s.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0.0);
    s.addEvent (juce::MidiMessage::noteOff (1, note), noteSeconds);
    s.updateMatchedPairs();
    return s;
}

// After a failed render the test goes on with whatever the buffer holds, so check its size before
// reading samples.
juce::AudioBuffer<float> renderOrFail (juce::AudioPluginInstance& instance, const juce::MidiMessageSequence& midi,
                                       const host::RenderSettings& settings)
{
    juce::AudioBuffer<float> out;
    juce::String error;

    if (! host::render (instance, midi, settings, out, error))
        ADD_FAILURE() << "render failed: " << error;

    return out;
}

// Linux lists each thread as a folder here, with its name in "comm". The kernel keeps only 15
// characters of a name, so a longer prefix never matches.
int countThreadsNamed (const juce::String& prefix)
{
    int count = 0;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().startsWith (prefix))
            ++count;

    return count;
}

// Returns as soon as the count matches, without checking that it stays there. After 5 seconds it
// gives up and returns the last count, so the caller must still compare it with the expected one.
int awaitThreadsNamed (const juce::String& prefix, int expected)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + 5000;
    auto seen = countThreadsNamed (prefix);

    while (seen != expected && juce::Time::getMillisecondCounter() < giveUp)
    {
        juce::Thread::sleep (1);
        seen = countThreadsNamed (prefix);
    }

    return seen;
}

} // namespace velmora::hosttest
