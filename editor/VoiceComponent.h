#pragma once

#include "TabComponent.h"

/** The page of one tab (0 to 3). */
class VoiceComponent : public TabComponent
{
public:
    VoiceComponent (MorvellAudioProcessor&, juce::AudioProcessorValueTreeState&, int tab);
    ~VoiceComponent() override;

    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceComponent)
};
