/*
 * Builds the whole editor on a real processor and checks its pages from outside: which sections
 * they hold, in what order and place, and how their controls and the parameters follow each other.
 * Pages and sections are found by type among direct children, so the order of children is part of
 * what is tested. The second test loads a state that changes a tab's controls while the main page
 * is the one shown.
 */
#include "SectionTestSupport.h"

#include "MainComponent.h"
#include "SynthComponent.h"
#include "VoiceComponent.h"

#include <gtest/gtest.h>

using namespace sectiontest;

namespace
{
// Looks one level deep and keeps the children's order, back to front. The pointers are not owned
// and last only as long as the parent's children do.
template <typename T>
std::vector<T*> childrenOf (juce::Component& parent)
{
    std::vector<T*> found;

    for (auto* c : parent.getChildren())
        if (auto* t = dynamic_cast<T*> (c))
            found.push_back (t);

    return found;
}

struct Placed
{
    std::string title;
    juce::Rectangle<int> bounds;
};

std::vector<Placed> sectionsOf (juce::Component& page)
{
    std::vector<Placed> placed;

    for (auto* s : childrenOf<SynthSubComponent> (page))
        placed.push_back ({ s->getTitle().toStdString(), s->getBounds() });

    return placed;
}

// Lets whole vectors be compared at once, so a missing, extra or reordered section fails.
bool operator== (const Placed& a, const Placed& b) { return a.title == b.title && a.bounds == b.bounds; }

// GoogleTest uses this to print the sections of a failed comparison.
std::ostream& operator<< (std::ostream& o, const Placed& p)
{
    return o << p.title << " " << p.bounds.toString();
}
} // namespace

TEST (Pages, EachPageHoldsItsSectionsInOrderOnItsGrid)
{
    MorvellAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    // at() throws if no such child exists, which fails the test instead of reading past the end.
    auto& synth = *childrenOf<SynthComponent> (*editor).at (0);

    const std::vector<Placed> tabPage {
        { "Oscillators", { 0, 0, 300, 480 } }, { "Filter", { 300, 0, 120, 480 } },
        { "Volume ADSR", { 420, 240, 240, 240 } }, { "Mod ADSR", { 660, 240, 360, 240 } },
        { "LFO", { 420, 0, 360, 240 } }, { "Control", { 780, 0, 240, 240 } },
    };
    const std::vector<Placed> mainPage {
        { "Mod/Pitch Wheel Settings", { 0, 0, 120, 300 } }, { "Main Filter", { 120, 0, 120, 480 } },
        { "Copy Section", { 0, 300, 120, 180 } }, { "Preset Browser", { 240, 0, 600, 480 } },
        { "Master Control", { 840, 0, 180, 480 } },
    };

    const auto voices = childrenOf<VoiceComponent> (synth);
    // Must stop the test on failure, since the loop indexes four pages.
    ASSERT_EQ (voices.size(), 4u);

    for (int tab = 0; tab < 4; ++tab)
    {
        auto& page = *voices[(size_t) tab];
        EXPECT_EQ (sectionsOf (page), tabPage) << "tab " << tab;

        // The background lies behind every section, and each section belongs to its tab.
        EXPECT_EQ (dynamic_cast<SynthSubComponent*> (page.getChildren().getFirst()), nullptr);

        for (auto* s : childrenOf<SynthSubComponent> (page))
            EXPECT_EQ (s->getPageIndex(), tab);
    }

    auto& main = *childrenOf<MainComponent> (synth).at (0);
    EXPECT_EQ (sectionsOf (main), mainPage);

    for (auto* s : childrenOf<SynthSubComponent> (main))
        EXPECT_EQ (s->getPageIndex(), 4);

    // A control on the page of tab 3 moves tab 3's parameter.
    auto& osc = *childrenOf<SynthSubComponent> (*voices[3]).at (0);
    EXPECT_EQ (parametersMovedBy (processor, container (osc, "Wave Shape L")), std::vector<std::string> { "waveShapeL3" });
}

TEST (Pages, LoadingAPresetKeepsThePageAndMovesTheHiddenPagesControls)
{
    MorvellAudioProcessor processor;
    processor.setCurrentDisplay (4);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& synth = *childrenOf<SynthComponent> (*editor).at (0);
    // Index 4 is the LFO in the order of tabPage above. The reference is taken before the load, so
    // the same control must be updated.
    auto& lfo = *childrenOf<SynthSubComponent> (*childrenOf<VoiceComponent> (synth).at (1)).at (4);
    auto& frequency = control<CustomSlider> (lfo, "Frequency");

    // A state with tab 1's LFO in "Tempo" at 200 Hz, read while the main page shows.
    setPlainValue (processor, "LFOFrequency1", 200.0f);
    setPlainValue (processor, "LFOSyncDropdown1", 2.0f);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    setPlainValue (processor, "LFOSyncDropdown1", 0.0f);
    setPlainValue (processor, "LFOFrequency1", 3.0f);
    // Confirms the wide range is back, so that the 15 seen after loading comes from the load.
    ASSERT_EQ (frequency.getMaximum(), 400.0);

    processor.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (processor.getCurrentDisplay(), 4);
    EXPECT_EQ (frequency.getMaximum(), 15.0);
    // The slider is limited to its new maximum, 15, while the parameter below keeps the loaded
    // 200: the limit must not be written back.
    EXPECT_EQ (frequency.getValue(), 15.0);
    EXPECT_FLOAT_EQ (plainValue (processor, "LFOFrequency1"), 200.0f);
}
