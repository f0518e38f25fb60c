#pragma once

#include "SynthSubComponent.h"

/** The tab copy: "copyLocation", "copyButton", "copyTarget". The button only sets
    "copyButton"; the engine copies at its next block and switches the button off again. */
class CopyComponent : public SynthSubComponent
{
public:
    CopyComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int pageIndex);
    ~CopyComponent() override;

    void resized() override;
    juce::String getTitle() const override { return "Copy Section"; }

    /** "Copy:" or "Paste To:", a line feed, "Tab " and the tab digit, for tabs 0..3. */
    static void fillTabItems (juce::StringArray& items, bool isTarget);

private:
    juce::ComboBox source;
    std::unique_ptr<ComboBoxAttachment> sourceAttachment;
    Container sourceContainer;
    juce::TextButton copyButton;
    std::unique_ptr<ButtonAttachment> copyButtonAttachment;
    Container copyButtonContainer;
    juce::ComboBox target;
    std::unique_ptr<ComboBoxAttachment> targetAttachment;
    Container targetContainer;
    juce::StringArray sourceItems;
    juce::StringArray targetItems;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CopyComponent)
};
