#pragma once

#include "ConnectedComponent.h"

#include <memory>

/** A page of the editor: its index and its SVG background, stretched to the page. */
class TabComponent : public ConnectedComponent
{
public:
    TabComponent (MorvellAudioProcessor&, juce::AudioProcessorValueTreeState&, int pageIndex);
    ~TabComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

protected:
    /** Makes the background from `backgroundName`: the art folder's file when there is one
        (even when it does not parse), otherwise the embedded document. */
    void loadBackground();

    bool backgroundLoaded = false;
    juce::String backgroundName;
    std::unique_ptr<juce::XmlElement> backgroundSvg;
    std::unique_ptr<juce::Drawable> background;
    const int pageIndex;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabComponent)
};
