/*
 * Builds the column of page buttons and tab switches and lays it out. The constructor gives each
 * button the caller's listener, so clicks go straight there, and ties each switch to its tab's
 * parameter through an attachment. Layout places MAIN at the foot and stacks the tab strips from
 * the top.
 */
#include "TabSelectionComponent.h"

juce::Colour selectedPageButtonColour()
{
    return juce::Colour::fromHSV (0.0f, 0.0f, 46.0f / 255.0f, 1.0f);
}

TabSelectionComponent::TabSelectionComponent (MorvellAudioProcessor& p, juce::AudioProcessorValueTreeState& tree,
                                              const PageListeners& listeners)
    : ConnectedComponent (p, tree), pageListeners (listeners)
{
    for (int i = 0; i < numButtons; ++i)
    {
        auto& button = *(pageButtons[(size_t) i] = std::make_unique<juce::TextButton> (juce::String()));
        // Buttons with the same parent and group turn each other off, so at most one page shows as
        // selected.
        button.setRadioGroupId (1);
        addAndMakeVisible (button);

        if (auto* listener = pageListeners[(size_t) i])
            button.addListener (listener);

        button.setButtonText (i == numButtons - 1 ? juce::String ("MAIN") : " TAB " + juce::String (i));
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
        button.setColour (juce::TextButton::buttonOnColourId, selectedPageButtonColour());
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::darkgrey);
    }

    // Added after the buttons, so each switch lies in front of its tab's button.
    for (int t = 0; t < numTabs; ++t)
    {
        tabToggleAttachments[(size_t) t] = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            valueTreeState, "tabOnOff" + juce::String (t), tabToggles[(size_t) t]);
        addAndMakeVisible (tabToggles[(size_t) t]);
    }
}

TabSelectionComponent::~TabSelectionComponent()
{
    for (auto& button : pageButtons)
        button.reset();

    // An attachment refers to its toggle, so it has to go while the toggle still exists.
    for (auto& attachment : tabToggleAttachments)
        attachment.reset();
}

void TabSelectionComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void TabSelectionComponent::resized()
{
    auto r = getLocalBounds();
    int divisor = 16;

    if (numButtons > 0)
    {
        pageButtons[numButtons - 1]->setBounds (r.removeFromBottom (r.getHeight() / 16));
        divisor = 15;
    }

    for (int i = 0; i < numButtons - 1 && divisor >= 1; ++i, --divisor)
    {
        // The divisor falls as the rest shrinks, which keeps the strips equal: of 1600 pixels MAIN
        // takes 100, then the tabs take 1500 / 15, 1400 / 14 and so on, 100 each.
        const auto strip = r.removeFromTop (r.getHeight() / divisor);
        pageButtons[(size_t) i]->setBounds (strip);
        tabToggles[(size_t) i].setBounds (strip.withWidth (strip.getWidth() / 5));
    }
}
