/*
 * Checks how a container divides its area between one control and a caption, and what happens
 * where the two overlap. A table gives kind, placement, size and caption together with the two
 * rectangles expected; make builds the control and its container from a row, and setting the size
 * last runs the layout that the test then reads back. A second test covers placement 0 on a knob,
 * where both share one rectangle and clicks must still reach the knob.
 */
#include "ObjectAndLabelContainer.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using R = juce::Rectangle<int>;

enum Kind
{
    rotary,
    vertical,
    horizontal,
    comboBox,
    button
};

struct GeometryCase
{
    Kind kind;
    int placement, width, height;
    const char* caption;
    R controlArea, captionArea;
};

// Where there is a margin it is 3 on each side. A 60 by 240 vertical fader with placement 3 has a
// height of 234 left inside; an eighth, 29 after rounding down, goes to the caption and 205 to the
// fader. Placement 2 gives the caption a sixth and placement 1 a quarter, while a horizontal fader
// gives it half. A vertical fader also loses a quarter of its width on both sides: 54 - 2 * 13 =
// 28.
const GeometryCase geometryCases[] {
    { rotary, 1, 120, 120, "Resonance", { 3, 3, 114, 86 }, { 3, 89, 114, 28 } },
    { rotary, 1, 60, 60, "Bal", { 3, 3, 54, 41 }, { 3, 44, 54, 13 } },
    { rotary, 0, 60, 60, "8va", { 3, 3, 54, 54 }, { 3, 3, 54, 54 } },
    { vertical, 3, 60, 240, "A", { 16, 3, 28, 205 }, { 3, 208, 54, 29 } },
    { vertical, 2, 60, 180, "Vol", { 16, 3, 28, 145 }, { 3, 148, 54, 29 } },
    { vertical, 1, 60, 120, "Osc Mod.", { 16, 3, 28, 86 }, { 3, 89, 54, 28 } },
    { horizontal, 1, 120, 60, "Phase L", { 3, 3, 114, 27 }, { 3, 30, 114, 27 } },
    { comboBox, 1, 120, 60, "Filter Type", { 3, 3, 114, 54 }, {} },
    { button, 0, 120, 60, "", { 0, 0, 120, 60 }, {} },
    // Placement 6 gives the caption the lower half, except beside a vertical fader.
    { rotary, 6, 60, 60, "Bal", { 3, 3, 54, 27 }, { 3, 30, 54, 27 } },
    { horizontal, 6, 120, 60, "Phase L", { 3, 3, 114, 27 }, { 3, 30, 114, 27 } },
    { vertical, 6, 60, 120, "Vol", { 16, 3, 28, 57 }, { 3, 60, 54, 0 } },
    { comboBox, 6, 120, 60, "Filter Type", { 3, 3, 114, 27 }, { 3, 30, 114, 27 } },
    { horizontal, 5, 360, 60, "Phase", { 3, 3, 354, 27 }, { 3, 30, 354, 27 } },
    // No caption: no margin. Too small for a margin: the whole area.
    { rotary, 1, 60, 60, "", { 0, 0, 60, 45 }, { 0, 45, 60, 15 } },
    { rotary, 1, 3, 60, "Bal", { 0, 0, 3, 45 }, { 0, 45, 3, 15 } },
    { comboBox, 1, 120, 3, "Filter Type", { 0, 0, 120, 3 }, {} },
    // A switch's caption is its own text; the container's caption gets no area.
    { button, 1, 120, 60, "Filter On/Off", { 3, 3, 114, 54 }, {} },
};

// The container refers to the control without owning it, so the control is declared first and
// destroyed last.
struct Made
{
    std::unique_ptr<juce::Component> control;
    std::unique_ptr<ObjectAndLabelContainer> container;
};

Made make (const GeometryCase& c)
{
    Made m;

    if (c.kind == comboBox)
    {
        auto box = std::make_unique<juce::ComboBox>();
        m.container = std::make_unique<ObjectAndLabelContainer> (*box, c.caption, c.placement);
        m.control = std::move (box);
    }
    else if (c.kind == button)
    {
        auto toggle = std::make_unique<juce::ToggleButton> (c.caption);
        m.container = std::make_unique<ObjectAndLabelContainer> (*toggle, c.caption, c.placement);
        m.control = std::move (toggle);
    }
    else
    {
        auto slider = std::make_unique<juce::Slider>();
        slider->setSliderStyle (c.kind == rotary ? juce::Slider::RotaryVerticalDrag
                                : c.kind == vertical ? juce::Slider::LinearVertical
                                                     : juce::Slider::LinearHorizontal);
        m.container = std::make_unique<ObjectAndLabelContainer> (*slider, c.caption, c.placement);
        m.control = std::move (slider);
    }

    m.container->setSize (c.width, c.height);
    return m;
}
} // namespace

TEST (ObjectAndLabelContainer, SplitsItsAreaBetweenControlAndCaption)
{
    for (const auto& c : geometryCases)
    {
        const auto m = make (c);
        const auto where = testing::Message() << "kind " << c.kind << ", placement " << c.placement << ", "
                                              << c.width << " x " << c.height << ", \"" << c.caption << "\"";

        EXPECT_EQ (m.control->getBounds(), c.controlArea) << where;

        const auto& caption = m.container->getCaption();
        EXPECT_EQ (caption.getBounds(), c.captionArea) << where;
        // The caption is a child of the container exactly when it has text, even where its area is
        // empty, as with a switch.
        EXPECT_EQ (caption.getParentComponent() == m.container.get(), juce::String (c.caption).isNotEmpty()) << where;
    }
}

TEST (ObjectAndLabelContainer, CaptionOverAKnobLiesInFrontAndPassesClicksToIt)
{
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    ObjectAndLabelContainer container (knob, "1/2", 0);
    container.setSize (60, 60);
    // getComponentAt skips invisible components, and a new component starts invisible.
    container.setVisible (true);

    EXPECT_EQ (container.getComponentAt (30, 30), &knob);
    EXPECT_EQ (container.getChildren().getLast(), &container.getCaption());
    EXPECT_EQ (container.getCaption().getJustificationType(), juce::Justification::centred);
}
