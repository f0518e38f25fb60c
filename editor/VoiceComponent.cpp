#include "VoiceComponent.h"

VoiceComponent::VoiceComponent (MorvellAudioProcessor& p, juce::AudioProcessorValueTreeState& tree, int tab)
    : TabComponent (p, tree, tab)
{
    backgroundName = "backgroundTab";
    loadBackground();
}

VoiceComponent::~VoiceComponent() = default;

void VoiceComponent::resized()
{
    TabComponent::resized();
}
