#include "MainComponent.h"

MainComponent::MainComponent (MorvellAudioProcessor& p, juce::AudioProcessorValueTreeState& tree)
    : TabComponent (p, tree, mainPageIndex)
{
    backgroundName = "backgroundMain";
    loadBackground();
}

MainComponent::~MainComponent() = default;

void MainComponent::resized()
{
    TabComponent::resized();
}
