/*
 * Assembles the main page from five sections in front of a background and lays them out in
 * columns. The constructor creates the sections once and the page owns them; resized depends on
 * them existing.
 */
#include "MainComponent.h"

MainComponent::MainComponent (MorvellAudioProcessor& p, juce::AudioProcessorValueTreeState& tree)
    : TabComponent (p, tree, mainPageIndex)
{
    // Set first, because loadBackground is given no name as an argument.
    backgroundName = "backgroundMain";
    loadBackground();

    // After the background, so that every section lies in front of it.
    modComponent = std::make_unique<ModComponent> (p, tree, pageIndex);
    addAndMakeVisible (modComponent.get());
    mainFilterComponent = std::make_unique<MainFilterComponent> (p, tree, pageIndex);
    addAndMakeVisible (mainFilterComponent.get());
    copyComponent = std::make_unique<CopyComponent> (p, tree, pageIndex);
    addAndMakeVisible (copyComponent.get());
    browserComponent = std::make_unique<BrowserComponent> (p, tree, pageIndex);
    addAndMakeVisible (browserComponent.get());
    volComponent = std::make_unique<VolComponent> (p, tree, pageIndex);
    addAndMakeVisible (volComponent.get());
}

MainComponent::~MainComponent() = default;

void MainComponent::resized()
{
    TabComponent::resized();

    // A grid of 17 by 8 units; the full-height columns take the page's own height.
    const int u = getWidth() / 17;
    const int v = getHeight() / 8;
    const int h = getHeight();

    // Each getRight reads bounds set earlier here, so the columns must be placed from left to
    // right. Their widths 2, 2, 10 and 3 make 17: at width 1705, u is 100, the columns start at 0,
    // 200, 400 and 1400, and 5 pixels stay free at the right.
    modComponent->setBounds (0, 0, 2 * u, 5 * v);
    copyComponent->setBounds (0, 5 * v, 2 * u, 3 * v);
    mainFilterComponent->setBounds (modComponent->getRight(), 0, 2 * u, h);
    browserComponent->setBounds (mainFilterComponent->getRight(), 0, 10 * u, h);
    volComponent->setBounds (browserComponent->getRight(), 0, 3 * u, h);
}
