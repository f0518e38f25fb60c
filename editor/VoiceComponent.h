/*
 * Declares the page that owns a tab's six sections and places them over the background it inherits
 * from TabComponent.
 */
#pragma once

#include "TabComponent.h"

#include "ADSRComponent.h"
#include "ControlComponent.h"
#include "FilterComponent.h"
#include "LFOComponent.h"
#include "OscComponent.h"
#include "modADSRComponent.h"

/** The page of one tab (0 to 3). */
class VoiceComponent : public TabComponent
{
public:
    // `tab` becomes the inherited pageIndex, which each section receives as well; its tab controls
    // append it to their parameter IDs, as in "attackMod2" for tab 2.
    VoiceComponent (MorvellAudioProcessor&, juce::AudioProcessorValueTreeState&, int tab);
    ~VoiceComponent() override;

    void resized() override;

private:
    // Destroyed in reverse: the control section first, the oscillators last.
    std::unique_ptr<OscComponent> oscComponent;
    std::unique_ptr<FilterComponent> filterComponent;
    std::unique_ptr<ADSRComponent> adsrComponent;
    std::unique_ptr<modADSRComponent> modAdsrComponent;
    std::unique_ptr<LFOComponent> lfoComponent;
    std::unique_ptr<ControlComponent> controlComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceComponent)
};
