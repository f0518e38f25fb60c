#pragma once

#include "TabComponent.h"

/** The main page (page 4): the master settings, tab copy and presets. */
class MainComponent : public TabComponent
{
public:
    static constexpr int mainPageIndex = 4;

    MainComponent (MorvellAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~MainComponent() override;

    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
