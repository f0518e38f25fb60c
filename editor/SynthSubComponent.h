#pragma once

#include "ConnectedComponent.h"
#include "CustomSlider.h"
#include "ObjectAndLabelContainer.h"

#include <memory>

/** The base of the page sections: makes each control, binds it to its parameter and wraps it
    with its caption in a container that the section lays out. The tab forms append the
    section's tab digit to the base ID; main-page sections use the IDs unchanged. */
class SynthSubComponent : public ConnectedComponent
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using Container = std::unique_ptr<ObjectAndLabelContainer>;

    SynthSubComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int pageIndex);
    ~SynthSubComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The section's title; the editor shows none. */
    virtual juce::String getTitle() const = 0;

    int getPageIndex() const noexcept { return pageIndex; }

protected:
    void attachComboBox (juce::ComboBox&, std::unique_ptr<ComboBoxAttachment>&, const juce::String& parameterID,
                         const juce::StringArray& items);

    Container addComboBox (juce::ComboBox&, std::unique_ptr<ComboBoxAttachment>&, const juce::String& parameterID,
                           const juce::String& caption, int placement, const juce::StringArray& items);
    Container addToggle (juce::Button&, std::unique_ptr<ButtonAttachment>&, const juce::String& parameterID,
                         const juce::String& text, int placement);
    Container addSlider (CustomSlider&, std::unique_ptr<SliderAttachment>&, const juce::String& parameterID,
                         const juce::String& caption, juce::Slider::SliderStyle, int placement,
                         CustomSlider::TextFunction textFunction, double doubleClickValue);

    Container addTabComboBox (juce::ComboBox&, std::unique_ptr<ComboBoxAttachment>&, const juce::String& baseID,
                              const juce::String& caption, int placement, const juce::StringArray& items);
    Container addTabToggle (juce::Button&, std::unique_ptr<ButtonAttachment>&, const juce::String& baseID,
                            const juce::String& text);
    Container addTabSlider (CustomSlider&, std::unique_ptr<SliderAttachment>&, const juce::String& baseID,
                            const juce::String& caption, juce::Slider::SliderStyle, int placement,
                            CustomSlider::TextFunction textFunction, double doubleClickValue);

    /** Sections lay out in whole units of their size: k units of u pixels, truncated. */
    static int units (float unit, float multiple) noexcept { return (int) (unit * multiple); }

    const int pageIndex;

private:
    juce::String tabID (const juce::String& baseID) const { return baseID + juce::String (pageIndex); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthSubComponent)
};
