// Shared pieces of the host-level tests: the two built modules, loading them through the test
// host's library, the expected parameter table read from the fixture, and the arithmetic a host
// needs to check what it sees (range mapping, snapping, texts, IDs), written from the published
// rules rather than taken from the plug-in.
#pragma once

#include <velmora_host/PluginHost.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::hosttest
{
using host::ModuleFormat;

juce::File moduleFor (ModuleFormat);
std::string formatLabel (ModuleFormat);

/** Loads a fresh instance; fails the current test when the module cannot be loaded. */
std::unique_ptr<juce::AudioPluginInstance> load (ModuleFormat, double sampleRate = 44100.0, int blockSize = 512);

enum class TextKind
{
    plain,
    onOff,
    normalInverted
};

struct ExpectedParameter
{
    int hostIndex = 0;
    juce::String id;
    juce::String name;
    juce::String label;
    float start = 0, end = 1, interval = 0, skew = 1, defaultValue = 0;
    TextKind text = TextKind::plain;

    float toNormalised (float plain) const;
    float toPlain (float normalised) const; // mapped, snapped to the interval and limited
    int expectedSteps() const;              // what a VST3 host reports
    juce::String expectedText (float normalised) const; // for the on/off and normal/inverted kinds
};

/** The 202 parameters in host index order, composed from the fixture's two tables. */
const std::vector<ExpectedParameter>& expectedParameters();

constexpr int numParameters = 202;

/** Index of a parameter by its composed ID; -1 when there is none. */
int hostIndexOf (const juce::String& id);

/** The plug-in's initial value of a parameter: its default, except tab 0's on/off switch. */
float initialPlainValue (const ExpectedParameter&);

/** The VST3 parameter ID the framework's wrapper derives from a parameter's string ID. */
juce::uint32 vst3ParameterId (const juce::String& id);

/** Decimal text with up to 20 significant digits, as the state blob writes a value. */
juce::String blobValueText (float value);

//==============================================================================
// Audio measurements.

float peak (const juce::AudioBuffer<float>&, int channel, double fromSeconds, double toSeconds, double sampleRate);
float rms (const juce::AudioBuffer<float>&, int channel, double fromSeconds, double toSeconds, double sampleRate);

/** Fundamental in Hz from rising zero crossings (interpolated) over a stretch of one channel;
    0 when fewer than two crossings are found. */
double zeroCrossingFrequency (const juce::AudioBuffer<float>&, int channel, double fromSeconds, double toSeconds,
                              double sampleRate);

/** Largest absolute sample difference over all channels; infinity when the shapes differ. */
float maxDifference (const juce::AudioBuffer<float>&, const juce::AudioBuffer<float>&);

/** One note held from 0 to noteSeconds, then silence to the end of the render. */
juce::MidiMessageSequence heldNote (int note, double noteSeconds, float velocity = 0.8f);

/** Renders through a fresh preparation at the given settings; fails the test on error. */
juce::AudioBuffer<float> renderOrFail (juce::AudioPluginInstance&, const juce::MidiMessageSequence&,
                                       const host::RenderSettings&);

/** Number of this process's threads whose name starts with the prefix. */
int countThreadsNamed (const juce::String& prefix);

/** Waits (up to a few seconds) until that number reaches the expected one, since a new thread
    names itself once it runs and a stopped one leaves the list once it has exited. Returns the
    number last seen. */
int awaitThreadsNamed (const juce::String& prefix, int expected);

//==============================================================================

/** Test suites parameterised over the two modules. */
class EachModule : public ::testing::TestWithParam<ModuleFormat>
{
};

std::string moduleName (const ::testing::TestParamInfo<ModuleFormat>&);

#define VELMORA_FOR_BOTH_MODULES(suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P (Modules, suite,                                                             \
                              ::testing::Values (velmora::host::ModuleFormat::vst3,                       \
                                                 velmora::host::ModuleFormat::vst2),                      \
                              velmora::hosttest::moduleName)

} // namespace velmora::hosttest
