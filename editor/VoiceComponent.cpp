/*
 * Assembles one tab's page from six sections over a stretched background. The constructor hands
 * the same processor, tree and page index to each section, and resized() places them in two
 * columns of full height and two rows to their right.
 */
#include "VoiceComponent.h"

VoiceComponent::VoiceComponent (MorvellAudioProcessor& p, juce::AudioProcessorValueTreeState& tree, int tab)
    : TabComponent (p, tree, tab)
{
    // The name must be set first, since loadBackground() builds both the file name and the
    // embedded name from it.
    backgroundName = "backgroundTab";
    loadBackground();

    // After the background, so that every section lies in front of it.
    oscComponent = std::make_unique<OscComponent> (p, tree, pageIndex);
    addAndMakeVisible (oscComponent.get());
    filterComponent = std::make_unique<FilterComponent> (p, tree, pageIndex);
    addAndMakeVisible (filterComponent.get());
    adsrComponent = std::make_unique<ADSRComponent> (p, tree, pageIndex);
    addAndMakeVisible (adsrComponent.get());
    modAdsrComponent = std::make_unique<modADSRComponent> (p, tree, pageIndex);
    addAndMakeVisible (modAdsrComponent.get());
    lfoComponent = std::make_unique<LFOComponent> (p, tree, pageIndex);
    addAndMakeVisible (lfoComponent.get());
    controlComponent = std::make_unique<ControlComponent> (p, tree, pageIndex);
    addAndMakeVisible (controlComponent.get());
}

VoiceComponent::~VoiceComponent() = default;

void VoiceComponent::resized()
{
    // The base class fits the background to the new size; without this call it would keep its old
    // scale.
    TabComponent::resized();

    // A grid of 17 by 8 units; each section goes right of or below the one placed before it.
    const int u = getWidth() / 17;
    // Whole-pixel units: a width of 1710 gives u = 100, so the sections end at 1700 and 10 pixels
    // stay free at the right.
    const int v = getHeight() / 8;

    oscComponent->setBounds (0, 0, 5 * u, 8 * v);
    filterComponent->setBounds (oscComponent->getRight(), 0, 2 * u, 8 * v);
    lfoComponent->setBounds (filterComponent->getRight(), 0, 6 * u, 4 * v);
    controlComponent->setBounds (lfoComponent->getRight(), 0, 4 * u, 4 * v);
    // Reads the new bounds of the filter and LFO sections, so those must be set before this line.
    adsrComponent->setBounds (filterComponent->getRight(), lfoComponent->getBottom(), 4 * u, 4 * v);
    modAdsrComponent->setBounds (adsrComponent->getRight(), lfoComponent->getBottom(), 6 * u, 4 * v);
}
