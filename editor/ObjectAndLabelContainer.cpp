/*
 * Pairs a control with a caption label and divides one rectangle between them. The three public
 * constructors record which kind of control was given, and resized() uses that kind, the slider
 * style and the placement to cut the caption's strip from the bottom. What is left goes to the
 * control.
 */
#include "ObjectAndLabelContainer.h"

ObjectAndLabelContainer::ObjectAndLabelContainer (juce::Slider& s, const juce::String& text, int placement)
    : ObjectAndLabelContainer (s, text, placement, sliderControl)
{
}

ObjectAndLabelContainer::ObjectAndLabelContainer (juce::ComboBox& c, const juce::String& text, int placement)
    : ObjectAndLabelContainer (c, text, placement, comboBoxControl)
{
}

ObjectAndLabelContainer::ObjectAndLabelContainer (juce::Button& b, const juce::String& text, int placement)
    : ObjectAndLabelContainer (b, text, placement, buttonControl)
{
}

// Keeps a plain pointer to the control, so the control has to live as long as the container is
// laid out. The caption must exist before showChildren(), which reads its text.
ObjectAndLabelContainer::ObjectAndLabelContainer (juce::Component& c, const juce::String& text, int placement, int kind)
    : controlKind (kind), labelPlacement (placement), control (&c)
{
    caption = std::make_unique<juce::Label> (text, text);
    caption->setJustificationType (juce::Justification::centred);
    showChildren();
}

ObjectAndLabelContainer::~ObjectAndLabelContainer() = default;

void ObjectAndLabelContainer::showChildren()
{
    addAndMakeVisible (control);

    // A label without text never becomes a child, so it is not drawn whatever bounds it gets.
    if (caption->getText().isNotEmpty())
        addAndMakeVisible (caption.get());
}

void ObjectAndLabelContainer::resized()
{
    auto r = getLocalBounds();
    juce::Rectangle<int> c;

    const bool hasCaption = caption->getText().isNotEmpty();

    // A captioned area gets a margin of 3 pixels on each side: 100 by 80 becomes 94 by 74. At a
    // width of 4 or 5 the subtraction would go negative, so jmax stops it at 0.
    if (r.getWidth() >= 4 && r.getHeight() >= 4 && hasCaption)
        r = { 3, 3, juce::jmax (r.getWidth() - 6, 0), juce::jmax (r.getHeight() - 6, 0) };

    // Taken before the kind is looked at, so this is the one placement that gives a combo box or a
    // button a caption strip; at others the caption's bounds stay empty.
    if (labelPlacement == 6)
        c = r.removeFromBottom ((int) ((float) r.getHeight() * halfCaptionShare));

    // Keeps the index inside the six-entry share tables for any placement.
    const int shareIndex = juce::jlimit (0, 5, labelPlacement);
    const bool placementBelowHalf = labelPlacement != 6;

    if (controlKind == sliderControl)
    {
        // The cast holds because sliderControl is set only by the constructor that takes a
        // juce::Slider.
        const auto style = static_cast<juce::Slider*> (control)->getSliderStyle();

        switch (style)
        {
            case juce::Slider::LinearHorizontal:
                // A horizontal slider gives half its height to the caption at every placement but
                // 6, where the half is already gone.
                if (placementBelowHalf)
                    c = r.removeFromBottom (r.getHeight() / 2);
                break;

            case juce::Slider::LinearVertical:
            {
                const float share = placementBelowHalf ? verticalCaptionShare[shareIndex] : 0.0f;
                c = r.removeFromBottom ((int) ((float) r.getHeight() * share));
                // The right cut is a third of the width left after the first cut, so about a
                // quarter goes from each side and the slider stays centred. From 94, 23 and then
                // 23 pixels go, leaving 48.
                r.removeFromLeft ((int) (r.getWidth() * 0.25));
                r.removeFromRight ((int) (r.getWidth() * 0.333333));
                break;
            }

            case juce::Slider::Rotary:
            case juce::Slider::RotaryHorizontalDrag:
            case juce::Slider::RotaryVerticalDrag:
            case juce::Slider::RotaryHorizontalVerticalDrag:
                // At placement 0 the caption shares the knob's full rectangle and lies over it. At
                // placement 1 a height of 74 gives the caption 18 pixels and the knob 56.
                if (labelPlacement == 0)
                    c = r;
                else if (placementBelowHalf)
                    c = r.removeFromBottom ((int) ((float) r.getHeight() * rotaryCaptionShare[shareIndex]));
                break;

            // No section makes another style; it gets the area as a combo box does.
            case juce::Slider::LinearBar:
            case juce::Slider::LinearBarVertical:
            case juce::Slider::IncDecButtons:
            case juce::Slider::TwoValueHorizontal:
            case juce::Slider::TwoValueVertical:
            case juce::Slider::ThreeValueHorizontal:
            case juce::Slider::ThreeValueVertical:
            default:
                break;
        }
    }

    control->setBounds (r);
    caption->setBounds (c);

    // Clicks on a caption laid over a knob reach the knob; the caption takes no focus, so a
    // re-layout never pulls it out of a text box.
    caption->setInterceptsMouseClicks (false, true);

    if (hasCaption)
        caption->toFront (false);
}
