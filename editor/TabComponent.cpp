#include "TabComponent.h"

#include "ArtLoading.h"

TabComponent::TabComponent (MorvellAudioProcessor& p, juce::AudioProcessorValueTreeState& tree, int page)
    : ConnectedComponent (p, tree), pageIndex (page)
{
}

TabComponent::~TabComponent()
{
    background.reset();
    backgroundSvg.reset();
}

void TabComponent::loadBackground()
{
    const auto file = velmora::getArtFolder().getChildFile (backgroundName + ".svg");

    // Unlike a control image, a page whose art file does not parse stays without background.
    if (file.existsAsFile())
        backgroundSvg = velmora::parseArtFile (file);
    else
        backgroundSvg = velmora::parseEmbeddedArt (backgroundName + "_svg");

    if (backgroundSvg == nullptr)
        return;

    background = juce::Drawable::createFromSVG (*backgroundSvg);

    if (background == nullptr)
        return;

    addAndMakeVisible (*background);
    backgroundLoaded = true;
}

void TabComponent::paint (juce::Graphics&)
{
}

void TabComponent::resized()
{
    const auto b = getLocalBounds();

    if (! backgroundLoaded || b.getWidth() < 1 || b.getHeight() < 1
        || background->getWidth() < 1 || background->getHeight() < 1)
        return;

    // Stretched, not kept in proportion: the art is drawn to the page's size.
    background->setTransformToFit (b.toFloat(), juce::RectanglePlacement::stretchToFit);
}
