// The 202 automatable parameters as a host sees them, checked against the fixture's tables.

#include "HostTestSupport.h"

#include <regex>

using namespace velmora;
using namespace velmora::hosttest;

namespace
{
// A fresh instance's report, read once per test.
struct ReportOf
{
    void read (ModuleFormat format)
    {
        instance = load (format);
        ASSERT_NE (instance, nullptr);
        report = host::inspect (*instance, host::defaultProbeValues());
        ASSERT_GE (report.parameters.size(), (size_t) numParameters);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    host::PluginReport report;
};

class Parameters : public EachModule, protected ReportOf
{
protected:
    void SetUp() override { read (GetParam()); }

    bool isVst3() const { return GetParam() == ModuleFormat::vst3; }
};

// What only VST3 carries from plug-in to host: step counts and the plug-in's own text parsing.
class Vst3Parameters : public ::testing::Test, protected ReportOf
{
protected:
    void SetUp() override { read (ModuleFormat::vst3); }
};

// A VST2 host reads labels through a 24-character field.
juce::String labelAsSeen (const ExpectedParameter& e, ModuleFormat format)
{
    return format == ModuleFormat::vst2 ? e.label.substring (0, 24) : e.label;
}

TEST_P (Parameters, NamesLabelsAndIdsInHostOrder)
{
    for (auto& e : expectedParameters())
    {
        const auto& seen = report.parameters[(size_t) e.hostIndex];
        SCOPED_TRACE (e.id.toStdString() + " at index " + std::to_string (e.hostIndex));

        EXPECT_EQ (seen.index, e.hostIndex);
        EXPECT_EQ (seen.name, e.name);
        EXPECT_EQ (seen.label, labelAsSeen (e, GetParam()));
        EXPECT_TRUE (seen.automatable);

        // A VST3 host knows a parameter by the number its wrapper derives from the string ID;
        // a VST2 host only by its index (the string IDs reach it in the state, see the state tests).
        if (isVst3())
            EXPECT_EQ (seen.id, juce::String (vst3ParameterId (e.id)));
        else
            EXPECT_EQ (seen.id, juce::String (e.hostIndex));
    }
}

TEST_P (Parameters, SpotChecksOfComposedNames)
{
    struct Case
    {
        int index;
        const char* name;
        const char* label;
    };

    // Written out in full, independent of the fixture.
    const Case cases[] { { 0, "Wave Shape L0", "Wave Shape L" },
                         { 47, "Wave Shape L1", "Wave Shape L" },
                         { 187, "Portamento Time3", "Portamento Time" },
                         { 188, "Mod Wheel TargetM", "Mod Wheel Target" },
                         { 192, "Filter FrequencyM", "Filter Frequency" },
                         { 201, "On/OffM", "On/Off" } };

    for (auto& c : cases)
    {
        EXPECT_EQ (report.parameters[(size_t) c.index].name, c.name);
        EXPECT_EQ (report.parameters[(size_t) c.index].label, c.label);
    }

    if (isVst3())
    {
        EXPECT_EQ (report.parameters[0].id, juce::String (vst3ParameterId ("waveShapeL0")));
        EXPECT_EQ (report.parameters[47].id, juce::String (vst3ParameterId ("waveShapeL1")));
        EXPECT_EQ (report.parameters[188].id, juce::String (vst3ParameterId ("modTarget")));
        EXPECT_EQ (report.parameters[201].id, juce::String (vst3ParameterId ("onOff")));
    }
}

TEST_P (Parameters, ValuesAfterConstructionAreTheDefaultsWithTabZeroOn)
{
    for (auto& e : expectedParameters())
    {
        const auto& seen = report.parameters[(size_t) e.hostIndex];
        SCOPED_TRACE (e.id.toStdString());
        EXPECT_NEAR (seen.value, e.toNormalised (initialPlainValue (e)), 1.0e-6);

        // VST2 has no way to report a default.
        if (isVst3())
            EXPECT_NEAR (seen.defaultValue, e.toNormalised (e.defaultValue), 1.0e-6);
    }

    const int tabSwitches[] { 42, 89, 136, 183 };
    EXPECT_EQ (report.parameters[42].value, 1.0f);

    for (int i = 1; i < 4; ++i)
        EXPECT_EQ (report.parameters[(size_t) tabSwitches[i]].value, 0.0f);

    if (isVst3())
        for (auto i : tabSwitches)
            EXPECT_EQ (report.parameters[(size_t) i].defaultValue, 0.0f);
}

TEST_F (Vst3Parameters, StepCounts)
{
    for (auto& e : expectedParameters())
    {
        const auto& seen = report.parameters[(size_t) e.hostIndex];
        EXPECT_EQ (seen.numSteps, e.expectedSteps()) << e.id;
    }

    EXPECT_EQ (report.parameters[11].numSteps, 3);   // oscModDropdown0
    EXPECT_EQ (report.parameters[40].numSteps, 128); // topNote0
}

TEST_P (Parameters, HostTextsOfChosenValues)
{
    const std::regex plainDecimal (R"(-?[0-9]+(\.[0-9]*[1-9])?)");

    for (auto& e : expectedParameters())
    {
        const auto& seen = report.parameters[(size_t) e.hostIndex];
        ASSERT_EQ (seen.probes.size(), host::defaultProbeValues().size());

        for (auto& probe : seen.probes)
        {
            SCOPED_TRACE (e.id.toStdString() + " at " + std::to_string (probe.normalised));

            if (e.text != TextKind::plain || e.interval > 0)
            {
                EXPECT_EQ (probe.text, e.expectedText (probe.normalised));
                continue;
            }

            // A continuous parameter shows its plain value as a decimal of at most seven
            // significant digits, without trailing zeros.
            EXPECT_TRUE (std::regex_match (probe.text.toStdString(), plainDecimal)) << probe.text;
            EXPECT_LE (probe.text.retainCharacters ("0123456789").trimCharactersAtStart ("0").length(), 7) << probe.text;
            const double plain = e.toPlain (probe.normalised);
            EXPECT_NEAR (probe.text.getDoubleValue(), plain, 1.0e-6 * std::max (1.0, std::abs (plain)));
        }
    }
}

TEST_P (Parameters, TextEdgeCases)
{
    auto& parameters = instance->getParameters();
    auto text = [&] (int index, float v) { return host::hostTextFor (*instance, *parameters[index], v); };
    const float e38Default = expectedParameters()[38].toNormalised (1.0f);
    const float e194Default = expectedParameters()[194].toNormalised (1.0f);

    EXPECT_EQ (text (15, 0.49999f), "OFF"); // keyboardTrackingL0, continuous
    EXPECT_EQ (text (15, 0.5f), "ON");
    EXPECT_EQ (text (30, 0.0f), "NORMAL"); // modInverse0
    EXPECT_EQ (text (30, 0.5f), "INVERTED");
    EXPECT_EQ (text (18, 1.0f), "20000");         // filterFrequency0 at its default
    EXPECT_EQ (text (18, 0.5f), "5012");          // a quarter of the span above the start
    EXPECT_EQ (text (38, e38Default), "1");       // LFOFrequency0's default, not 1.0000001
    EXPECT_EQ (text (194, e194Default), "1");     // filterGainFactor's default, not 0.9999999
    EXPECT_EQ (text (40, 1.0f), "127");           // topNote0
    EXPECT_EQ (text (6, 0.0f), "-24");            // semitoneL0
    EXPECT_NEAR (text (194, 0.5f).getDoubleValue(), 1.0, 1.0e-5); // filterGainFactor centres on 1
    EXPECT_NEAR (text (194, 0.0f).getDoubleValue(), 0.125, 1.0e-6);
    EXPECT_NEAR (text (194, 1.0f).getDoubleValue(), 4.0, 1.0e-6);
}

TEST_F (Vst3Parameters, TextsReadBackAsTheirValues)
{
    auto& parameters = instance->getParameters();

    for (auto& e : expectedParameters())
    {
        auto* p = parameters[e.hostIndex];

        for (auto n : host::defaultProbeValues())
        {
            const auto shown = p->getText (n, 1024);
            // A switch's word reads back as the switch fully off or on.
            const auto plain = e.toPlain (n);
            const auto expected = e.text == TextKind::plain ? e.toNormalised (plain) : (plain < 0.5f ? 0.0f : 1.0f);
            EXPECT_NEAR (p->getValueForText (shown), expected, 2.0e-6) << e.id << " shown as " << shown;
        }
    }

    // Only the exact upper-case words switch: a host typing "1" or "on" turns the switch off.
    auto* filterOnOff = parameters[21];
    EXPECT_EQ (filterOnOff->getValueForText ("ON"), 1.0f);
    EXPECT_EQ (filterOnOff->getValueForText ("on"), 0.0f);
    EXPECT_EQ (filterOnOff->getValueForText ("1"), 0.0f);
    EXPECT_EQ (filterOnOff->getValueForText (" ON"), 0.0f);
    EXPECT_EQ (parameters[30]->getValueForText ("INVERTED"), 1.0f);
    EXPECT_EQ (parameters[30]->getValueForText ("inverted"), 0.0f);
}

TEST_P (Parameters, WhatTheWrapperAddsComesAfterTheLast)
{
    if (! isVst3())
    {
        EXPECT_EQ (report.parameters.size(), (size_t) numParameters);
        return;
    }

    // The VST3 wrapper adds its bypass switch (and hidden MIDI controller parameters) after 201.
    bool bypassFound = false;

    for (size_t i = numParameters; i < report.parameters.size(); ++i)
        bypassFound = bypassFound || report.parameters[i].name == "Bypass";

    EXPECT_TRUE (bypassFound);
}

VELMORA_FOR_BOTH_MODULES (Parameters);
} // namespace
