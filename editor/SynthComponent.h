#pragma once

#include "ConnectedComponent.h"
#include "MainComponent.h"
#include "TabSelectionComponent.h"
#include "VoiceComponent.h"

#include <array>
#include <memory>

/** The editor's content: the page selector at the left and the five pages beside it, of which
    only the one of the processor's page index is visible. */
class SynthComponent : public ConnectedComponent
{
public:
    static constexpr int numPages = TabSelectionComponent::numButtons;
    static constexpr int selectorWidth = 75;

    SynthComponent (MorvellAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~SynthComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Makes a page the processor's page index and shows it. */
    void showDisplay (int pageIndex);

    /** Switches the page while its button is pressed: pages change on mouse press. */
    class displayListener : public juce::Button::Listener
    {
    public:
        displayListener (SynthComponent& owner, int pageIndex);

        void buttonClicked (juce::Button*) override;
        void buttonStateChanged (juce::Button*) override;

    private:
        void switchPage (juce::Button&);

        SynthComponent* owner;
        int pageIndex;
    };

private:
    TabComponent* getPage (int pageIndex) const;

    std::unique_ptr<TabSelectionComponent> tabSelection;
    std::array<std::unique_ptr<VoiceComponent>, TabSelectionComponent::numTabs> voiceComponents;
    std::unique_ptr<MainComponent> mainComponent;
    std::array<std::unique_ptr<displayListener>, numPages> displayListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthComponent)
};
