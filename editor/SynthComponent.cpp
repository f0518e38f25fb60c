#include "SynthComponent.h"

#include "MorvellAudioProcessor.h"

SynthComponent::SynthComponent (MorvellAudioProcessor& p, juce::AudioProcessorValueTreeState& tree)
    : ConnectedComponent (p, tree)
{
    TabSelectionComponent::PageListeners listeners {};

    for (int i = 0; i < numPages; ++i)
        listeners[(size_t) i] = (displayListeners[(size_t) i] = std::make_unique<displayListener> (*this, i)).get();

    tabSelection = std::make_unique<TabSelectionComponent> (pluginProcessor, valueTreeState, listeners);

    // The listener hears this click while its button is not pressed, so it changes nothing more.
    const int page = pluginProcessor.getCurrentDisplay();

    if (page >= 0 && page < TabSelectionComponent::numButtons)
        tabSelection->getPageButton (page).setToggleState (true, juce::sendNotification);

    addAndMakeVisible (*tabSelection);

    for (int t = 0; t < TabSelectionComponent::numTabs; ++t)
    {
        voiceComponents[(size_t) t] = std::make_unique<VoiceComponent> (pluginProcessor, valueTreeState, t);
        addChildComponent (*voiceComponents[(size_t) t]);
    }

    mainComponent = std::make_unique<MainComponent> (pluginProcessor, valueTreeState);
    addChildComponent (*mainComponent);
}

SynthComponent::~SynthComponent()
{
    // Buttons go before the listeners they call.
    tabSelection.reset();

    for (auto& listener : displayListeners)
        listener.reset();

    for (auto& page : voiceComponents)
        page.reset();

    mainComponent.reset();
}

void SynthComponent::paint (juce::Graphics&)
{
}

TabComponent* SynthComponent::getPage (int pageIndex) const
{
    if (pageIndex < TabSelectionComponent::numTabs)
        return voiceComponents[(size_t) pageIndex].get();

    return mainComponent.get();
}

void SynthComponent::resized()
{
    auto r = getLocalBounds();

    if (tabSelection != nullptr)
        tabSelection->setBounds (r.removeFromLeft (selectorWidth));

    const int shown = pluginProcessor.getCurrentDisplay();

    for (int i = 0; i < numPages; ++i)
    {
        if (auto* page = getPage (i))
        {
            page->setBounds (r);
            page->setVisible (i == shown);
        }
    }
}

void SynthComponent::showDisplay (int pageIndex)
{
    pluginProcessor.setCurrentDisplay (pageIndex);
    resized();
}

SynthComponent::displayListener::displayListener (SynthComponent& o, int page)
    : owner (&o), pageIndex (page)
{
}

void SynthComponent::displayListener::buttonClicked (juce::Button* button)
{
    switchPage (*button);
}

void SynthComponent::displayListener::buttonStateChanged (juce::Button* button)
{
    switchPage (*button);
}

void SynthComponent::displayListener::switchPage (juce::Button& button)
{
    if (button.getState() != juce::Button::buttonDown)
        return;

    owner->showDisplay (pageIndex);

    // Turns the other buttons of the radio group off. The click this sends comes back here
    // while the button is still down, and repeats the same switch with the button already on.
    button.setToggleState (true, juce::sendNotification);
}
