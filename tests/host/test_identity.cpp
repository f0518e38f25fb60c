// What a host sees of the plug-in before it plays: identity, programs, MIDI, tail and buses.

#include "HostTestSupport.h"

#include <map>

using namespace velmora;
using namespace velmora::hosttest;

namespace
{
juce::String hexOf (const char* text)
{
    juce::String hex;

    for (auto* c = text; *c != 0; ++c)
        hex << juce::String::toHexString ((int) (unsigned char) *c).paddedLeft ('0', 2);

    return hex.toUpperCase();
}

class Identity : public EachModule
{
};

TEST_P (Identity, NameMakerVersionAndCategory)
{
    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);
    const auto report = host::inspect (*instance, {});

    EXPECT_EQ (report.name, "Velmora");
    EXPECT_EQ (report.maker, "Tandrell");
    EXPECT_TRUE (report.isInstrument);

    if (GetParam() == ModuleFormat::vst3)
    {
        EXPECT_EQ (report.version, "1.1.4c");
        EXPECT_EQ (report.category, "Instrument|Synth");
    }
    else
    {
        // VST2 carries the version as a number only (1.1.4, which the host shows in four parts)
        // and a category code: synth.
        EXPECT_EQ (report.version, "1.1.4.0");
        EXPECT_EQ (report.category, "Synth");
        EXPECT_EQ ((juce::uint32) report.uniqueId, (juce::uint32) juce::ByteOrder::bigEndianInt ("Kzpw"));
    }
}

TEST (Vst3Identity, ClassIdIsDerivedFromTheVst2Identity)
{
    auto instance = load (ModuleFormat::vst3);
    ASSERT_NE (instance, nullptr);

    // 'VST', the VST2 plug-in code, then the plug-in name in lower case, padded with zeros.
    const auto classId = host::vst3ClassId (*instance).toUpperCase();
    const auto expected = (hexOf ("VST") + hexOf ("Kzpw") + hexOf ("velmora")).paddedRight ('0', 32);

    EXPECT_EQ (classId.length(), 32);
    EXPECT_EQ (classId, expected);
}

TEST_P (Identity, OneProgramNamedDefaultNoTailMidiInOnly)
{
    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);
    const auto report = host::inspect (*instance, {});

    if (GetParam() == ModuleFormat::vst2)
    {
        EXPECT_EQ (report.numPrograms, 1);
        EXPECT_EQ (report.programNames, juce::StringArray ("Default"));
        EXPECT_TRUE (report.programListNames.isEmpty());
    }
    else
    {
        // The component's one program list, which Steinberg's validator scans for names; the
        // framework's hosting offers no program of its own without a program-change parameter.
        EXPECT_EQ (report.programListNames, juce::StringArray ("Default"));
        EXPECT_LE (report.numPrograms, 1);
        for (auto& name : report.programNames)
            EXPECT_EQ (name, "Default");
    }

    // Choosing a program changes nothing, whatever the index.
    EXPECT_EQ (report.currentProgram, 0);
    const auto before = host::parameterValues (*instance);

    for (int program : { 0, 1, 5 })
    {
        instance->setCurrentProgram (program);
        EXPECT_EQ (instance->getCurrentProgram(), 0);
    }

    EXPECT_EQ (host::parameterValues (*instance), before);

    EXPECT_EQ (report.tailSeconds, 0.0);
    EXPECT_TRUE (report.acceptsMidi);
    EXPECT_FALSE (report.producesMidi);
    EXPECT_TRUE (report.hasEditor);
}

TEST_P (Identity, OneStereoOutputNamedOutputNoInput)
{
    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);
    const auto report = host::inspect (*instance, {});

    EXPECT_EQ (report.numInputBuses, 0);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ (report.numOutputChannels, 2);
    ASSERT_EQ (report.numOutputBuses, 1);
    EXPECT_EQ (report.defaultOutputChannels, 2);
    EXPECT_EQ (report.defaultOutputLayout, juce::AudioChannelSet::stereo().getDescription());

    // VST2 has no bus names; the host names the pins' bus itself.
    if (GetParam() == ModuleFormat::vst3)
        EXPECT_EQ (report.outputBusNames, juce::StringArray ("Output"));
}

TEST_P (Identity, OnlyMonoAndStereoOutputsAreAccepted)
{
    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);
    const auto report = host::inspect (*instance, {});

    // Switching the bus off is the format's business (VST3 hosts may always deactivate a bus),
    // so only layouts with channels are checked.
    const std::map<int, bool> acceptedByChannels { { 1, true }, { 2, true }, { 3, false },
                                                   { 4, false }, { 6, false }, { 8, false } };
    size_t checked = 0;

    for (auto& check : report.outputLayouts)
    {
        if (check.numChannels == 0)
            continue;

        EXPECT_EQ (check.accepted, acceptedByChannels.at (check.numChannels)) << check.name;
        ++checked;
    }

    EXPECT_EQ (checked, acceptedByChannels.size());
}

VELMORA_FOR_BOTH_MODULES (Identity);
} // namespace
