#pragma once

#include "ConnectedComponent.h"

#include <array>
#include <memory>

/** The page selector at the editor's left edge: a button per page ("MAIN" at the foot) and,
    in front of each tab's button, a switch bound to that tab's "tabOnOff". */
class TabSelectionComponent : public ConnectedComponent
{
public:
    static constexpr int numButtons = 5;
    static constexpr int numTabs = numButtons - 1;

    /** One listener per button; a null entry is skipped. */
    using PageListeners = std::array<juce::Button::Listener*, numButtons>;

    TabSelectionComponent (MorvellAudioProcessor&, juce::AudioProcessorValueTreeState&, const PageListeners&);
    ~TabSelectionComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The page button of page 0..4 (the last one is "MAIN"). */
    juce::TextButton& getPageButton (int page) const { return *pageButtons[(size_t) page]; }

private:
    std::array<std::unique_ptr<juce::TextButton>, numButtons> pageButtons;
    PageListeners pageListeners;
    std::array<juce::ToggleButton, numTabs> tabToggles;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, numTabs> tabToggleAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabSelectionComponent)
};

/** The background of the selected page's button. */
juce::Colour selectedPageButtonColour();
