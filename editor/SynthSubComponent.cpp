/*
 * Gives the sections of the editor their common way to create controls. An add method connects a
 * control to its parameter, wraps it in an ObjectAndLabelContainer, shows the wrapper in the
 * section and returns it to the caller. The addTab methods do the same after turning a base ID
 * into the ID of the section's tab. The control and the attachment belong to the derived section,
 * which passes them in by reference and must keep them, and the returned container, for as long as
 * it is shown.
 */
#include "SynthSubComponent.h"

SynthSubComponent::SynthSubComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree,
                                      int page)
    : ConnectedComponent (processor, tree), pageIndex (page)
{
}

SynthSubComponent::~SynthSubComponent() = default;

void SynthSubComponent::paint (juce::Graphics& g)
{
    // The page's background shows through every section.
    g.fillAll (juce::Colours::transparentBlack);
    g.setColour (juce::Colours::white);
}

// Does nothing, since only a derived section knows its containers; each one overrides this with
// its own grid.
void SynthSubComponent::resized()
{
}

// The items go in before the attachment is made, because the attachment selects the item for the
// parameter's current value at once and would find an empty box otherwise.
void SynthSubComponent::attachComboBox (juce::ComboBox& box, std::unique_ptr<ComboBoxAttachment>& attachment,
                                        const juce::String& parameterID, const juce::StringArray& items)
{
    // Item IDs start at 1, so the item at position i stands for the parameter value i.
    box.addItemList (items, 1);
    attachment = std::make_unique<ComboBoxAttachment> (valueTreeState, parameterID, box);
}

// The section's child list doesn't own the container. The caller has to store the returned
// pointer, or the container is deleted and the control disappears with it; moving the pointer
// leaves the container's address unchanged.
SynthSubComponent::Container SynthSubComponent::addComboBox (juce::ComboBox& box,
                                                             std::unique_ptr<ComboBoxAttachment>& attachment,
                                                             const juce::String& parameterID,
                                                             const juce::String& caption, int placement,
                                                             const juce::StringArray& items)
{
    attachComboBox (box, attachment, parameterID, items);

    auto container = std::make_unique<ObjectAndLabelContainer> (box, caption, placement);
    addAndMakeVisible (container.get());
    return container;
}

SynthSubComponent::Container SynthSubComponent::addToggle (juce::Button& button,
                                                           std::unique_ptr<ButtonAttachment>& attachment,
                                                           const juce::String& parameterID, const juce::String& text,
                                                           int placement)
{
    // An empty text leaves the button's own text as it was. Otherwise the same words become both
    // button text and caption, but they show once, since below placement 6 a button's caption gets
    // empty bounds.
    if (text.isNotEmpty())
        button.setButtonText (text);

    attachment = std::make_unique<ButtonAttachment> (valueTreeState, parameterID, button);

    auto container = std::make_unique<ObjectAndLabelContainer> (button, text, placement);
    addAndMakeVisible (container.get());
    return container;
}

// Every slider is set up here, so a change to the popup or the text box reaches all sections. The
// text function is optional; an empty one leaves the slider's text as it is.
SynthSubComponent::Container SynthSubComponent::addSlider (CustomSlider& slider,
                                                           std::unique_ptr<SliderAttachment>& attachment,
                                                           const juce::String& parameterID,
                                                           const juce::String& caption,
                                                           juce::Slider::SliderStyle style, int placement,
                                                           CustomSlider::TextFunction textFunction,
                                                           double doubleClickValue)
{
    // The attachment gives the slider the parameter's range and value, and sets the
    // double-click value to the parameter's default; the section's own value comes after it.
    attachment = std::make_unique<SliderAttachment> (valueTreeState, parameterID, slider);
    slider.setDoubleClickReturnValue (true, doubleClickValue);
    // The container reads the style when it is laid out, so the style has to be in place before
    // the section sets the container's bounds.
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // Without a text box the popup is where the value can be read: it appears during a drag but
    // not on hovering, and the null parent makes it a desktop window of its own.
    slider.setPopupDisplayEnabled (true, false, nullptr);

    if (textFunction)
        slider.setTextFunction (std::move (textFunction));

    auto container = std::make_unique<ObjectAndLabelContainer> (slider, caption, placement);
    addAndMakeVisible (container.get());
    return container;
}

// Differs from addComboBox only in the ID; the caption, placement and items pass through
// unchanged.
SynthSubComponent::Container SynthSubComponent::addTabComboBox (juce::ComboBox& box,
                                                                std::unique_ptr<ComboBoxAttachment>& attachment,
                                                                const juce::String& baseID,
                                                                const juce::String& caption, int placement,
                                                                const juce::StringArray& items)
{
    return addComboBox (box, attachment, tabID (baseID), caption, placement, items);
}

SynthSubComponent::Container SynthSubComponent::addTabToggle (juce::Button& button,
                                                              std::unique_ptr<ButtonAttachment>& attachment,
                                                              const juce::String& baseID, const juce::String& text)
{
    // Placement 1 is fixed here because a button fills its container at any placement but 6, so
    // the callers have nothing to choose.
    return addToggle (button, attachment, tabID (baseID), text, 1);
}

SynthSubComponent::Container SynthSubComponent::addTabSlider (CustomSlider& slider,
                                                              std::unique_ptr<SliderAttachment>& attachment,
                                                              const juce::String& baseID,
                                                              const juce::String& caption,
                                                              juce::Slider::SliderStyle style, int placement,
                                                              CustomSlider::TextFunction textFunction,
                                                              double doubleClickValue)
{
    // The text function was taken by value, so it can be moved on without another copy. It must
    // not be used after this call.
    return addSlider (slider, attachment, tabID (baseID), caption, style, placement, std::move (textFunction),
                      doubleClickValue);
}
