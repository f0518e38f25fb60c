// The look and feel's geometry, on art whose every image is a block of solid colour at a known
// extent, so that the rendered pixels show each fit, transform, offset and opacity exactly.
// The LookAndFeelChild tests run in a module folder holding that art; LookAndFeel.Geometry
// prepares one and runs each of them there.
#include "CustomLookAndFeel.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
// Each of these is opaque with its channels at 0 or 255, so two different ones are 255 apart in at
// least one channel, far beyond the tolerance of 4 in shows().
const juce::Colour red (0xffff0000), green (0xff00ff00), blue (0xff0000ff), yellow (0xffffff00),
                   magenta (0xffff00ff);

// The view box has the same numbers as the width and height, so one unit in the shapes is one unit
// of the image and a shape's coordinates give its drawn extent directly.
juce::String svg (int width, int height, const juce::String& shapes)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + juce::String (width) + "\" height=\"" + juce::String (height)
           + "\" viewBox=\"0 0 " + juce::String (width) + " " + juce::String (height) + "\">" + shapes + "</svg>";
}

// The rectangle fills the whole view box, so where its colour begins and ends in a rendering is
// where the image itself was placed.
juce::String block (int width, int height, const char* colour)
{
    return svg (width, height, "<rect x=\"0\" y=\"0\" width=\"" + juce::String (width) + "\" height=\"" + juce::String (height)
                                   + "\" fill=\"" + colour + "\"/>");
}

// The pointer: its upper half red, its lower half green, so its turn shows.
const juce::String pointer = svg (10, 10, "<rect x=\"0\" y=\"0\" width=\"10\" height=\"5\" fill=\"#ff0000\"/>"
                                          "<rect x=\"0\" y=\"5\" width=\"10\" height=\"5\" fill=\"#00ff00\"/>");

// Pairs a file name with the SVG text that Geometry writes under that name before it starts a
// child.
struct SyntheticImage { const char* file; juce::String content; };

// The on images: the same shapes in other colours, so that only the pointer-over tests see them.
const juce::Colour cyan (0xff00ffff), white (0xffffffff), grey (0xff808080);
const juce::String pointerOn = svg (10, 10, "<rect x=\"0\" y=\"0\" width=\"10\" height=\"5\" fill=\"#00ffff\"/>"
                                            "<rect x=\"0\" y=\"5\" width=\"10\" height=\"5\" fill=\"#ffffff\"/>");

// The strings are copied in when the table is initialised. Globals in one file are initialised in
// the order they stand, so pointer and pointerOn must stay above it. Vertical and horizontal
// tracks differ in colour as well as shape, so a track drawn from the wrong file fails the colour
// checks rather than passing as a stretched copy.
const SyntheticImage syntheticArt[] = {
    { "rotaryOff.svg", pointer },
    { "rotaryOn.svg", pointerOn },
    { "rotaryBackground.svg", block (10, 10, "#0000ff") },
    { "sliderKnobOff.svg", block (10, 10, "#ff0000") },
    { "sliderKnobOn.svg", block (10, 10, "#00ffff") },
    { "sliderBackgroundOff.svg", block (10, 41, "#00ff00") },
    { "sliderBackgroundOn.svg", block (10, 41, "#ffffff") },
    { "sliderBackgroundOffRotated.svg", block (41, 10, "#0000ff") },
    { "sliderBackgroundOnRotated.svg", block (41, 10, "#808080") },
    { "toggleUnticked.svg", block (10, 10, "#ffff00") },
    { "toggleTicked.svg", block (10, 10, "#ff00ff") },
};

/** A control painted with a look and feel made in this module folder. */
class LookAndFeelChild : public ::testing::Test
{
protected:
    // Skipping here keeps the test body from running in an ordinary run of the whole program,
    // where the art is absent. The fixture and its lookAndFeel member are already constructed by
    // then.
    void SetUp() override
    {
        if (! runsInTemporaryModuleFolder())
            GTEST_SKIP() << "needs the synthetic art beside the program";
    }

    // Renders one control at the given size with the fixture's look and feel and returns the
    // picture; sample positions in the tests are relative to the control's own top left corner.
    template <typename ComponentType>
    juce::Image paint (ComponentType& c, juce::Rectangle<int> bounds)
    {
        // The look and feel goes on before the bounds, so that the layout made on resizing already
        // comes from it. It comes off once the picture exists, so the caller's control keeps no
        // link to it.
        c.setLookAndFeel (&lookAndFeel);
        c.setBounds (bounds);
        auto image = snapshot (c);
        c.setLookAndFeel (nullptr);
        return image;
    }

    // With the range 0 to 1 the value is also the proportion of travel, so 0.5 is the middle. The
    // slider asks for a text box below, so tests that find the track on the bottom row also show
    // that no room was set aside for the box.
    juce::Image paintSlider (juce::Slider::SliderStyle style, juce::Rectangle<int> bounds, double value, bool enabled = true)
    {
        juce::Slider slider (style, juce::Slider::TextBoxBelow);
        slider.setRange (0.0, 1.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setEnabled (enabled);
        return paint (slider, bounds);
    }

    // Made anew for each test, and it outlives the sliders and buttons that are local to a test
    // body.
    CustomLookAndFeel lookAndFeel;
};

// For checks of coverage alone: an edge that covers half a pixel gives about 128 there, and a
// pixel nothing was drawn on gives 0.
juce::uint8 alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha(); }

// Edges land on pixel boundaries up to rounding in the transforms: a pixel one off is a
// different colour, one a hair off is within this.
::testing::AssertionResult shows (const juce::Image& image, int x, int y, juce::Colour expected)
{
    // The colour read back is not premultiplied, so a half transparent green compares as full
    // green with alpha 128, not as a darker green.
    const auto seen = image.getPixelAt (x, y);
    // Each channel must match on its own. Red blended half and half with green is near (128, 128,
    // 0), about 127 away from either, so a blurred or misplaced edge fails.
    const auto close = [] (int a, int b) { return std::abs (a - b) <= 4; };

    if (close (seen.getAlpha(), expected.getAlpha()) && close (seen.getRed(), expected.getRed())
        && close (seen.getGreen(), expected.getGreen()) && close (seen.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << argb (seen) << ", not " << argb (expected);
}

/** A top-level component on the desktop without a display: the pointer events handed to it
    reach its children as the framework delivers a window's events, so the framework's
    pointer sources see what is under them. */
class PointerWindow : public juce::Component
{
public:
    // Adding to the desktop calls the virtual createNewPeer(). That reaches the override below
    // because this constructor's body already runs as a PointerWindow; no native window is opened.
    explicit PointerWindow (juce::Rectangle<int> bounds)
    {
        setBounds (bounds);
        setVisible (true);
        addToDesktop (0);
    }

    // Taking the window off the desktop destroys its Peer, here while the object is still a
    // complete PointerWindow.
    ~PointerWindow() override { removeFromDesktop(); }

    // The position is relative to the window. Only the present button state is passed; the
    // framework's source compares it with the last event. So a pressed event after an unpressed
    // one is a press, a second pressed one a drag, and the next unpressed one a release.
    void pointer (juce::MouseInputSource::InputSourceType type, juce::Point<int> at, bool pressed)
    {
        getPeer()->handleMouseEvent (type, at.toFloat(), pressed ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::Time::currentTimeMillis());
    }

private:
    // Stands in for a native window. The bounds and the coordinate conversions do real work, since
    // the framework needs them to find the component under a pointer; the rest are empty answers
    // to calls that have no meaning without a display.
    class Peer : public juce::ComponentPeer
    {
    public:
        Peer (juce::Component& c, int styleFlags) : ComponentPeer (c, styleFlags) {}

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        // The bounds are just remembered, for the conversions and the hit test below.
        void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
        juce::Rectangle<int> getBounds() const override { return bounds; }
        // This and globalToLocal() must stay exact inverses, or an event would land on a different
        // spot from the one given. With a window at (10, 20), local (5, 5) is global (15, 25) and
        // back.
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
        void setMinimised (bool) override {}
        bool isMinimised() const override { return false; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        // The point arrives relative to the window, so the position is dropped before the test.
        // For 300 x 300 the point (250, 250) is inside and (300, 0) is not.
        bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return false; }
        void toFront (bool) override {}
        void toBehind (juce::ComponentPeer*) override {}
        bool isFocused() const override { return false; }
        void grabFocus() override {}
        void repaint (const juce::Rectangle<int>&) override {}
        void performAnyPendingRepaintsNow() override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return {}; }
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

    private:
        juce::Rectangle<int> bounds;
    };

    // The framework takes over the returned peer and deletes it when the window leaves the
    // desktop.
    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new Peer (*this, styleFlags); }
};
} // namespace

TEST_F (LookAndFeelChild, VerticalKnobOffsets)
{
    // 60 x 180: the knob, 10 units, is drawn 60 x 60 at the top edge given; the track fills all.
    struct Case { double value; int knobTop; };

    // The knob has 180 - 60 = 120 pixels of travel and its top lies at (1 - value) x 120, so 0.5
    // gives 60 and a larger value lies higher.
    for (const auto c : { Case { 0.0, 120 }, Case { 0.5, 60 }, Case { 1.0, 0 } })
    {
        SCOPED_TRACE (c.value);
        const auto image = paintSlider (juce::Slider::LinearVertical, { 60, 180 }, c.value);

        // The first, middle and last columns together show that the knob and track span the full
        // width.
        for (int x : { 0, 30, 59 })
        {
            EXPECT_TRUE (shows (image, x, c.knobTop, red));
            EXPECT_TRUE (shows (image, x, c.knobTop + 59, red));

            // At value 1 the knob touches the top, so there is no row above it to sample.
            if (c.knobTop > 0)
            {
                EXPECT_TRUE (shows (image, x, c.knobTop - 1, green));
            }

            // At value 0 the knob ends at 120 + 60 = 180, the bottom of the picture, so there is
            // no row below it either.
            if (c.knobTop + 60 < 180)
            {
                EXPECT_TRUE (shows (image, x, c.knobTop + 60, green));
            }
        }

        // Opposite corners: each shows the knob when it rests at that end and otherwise the track,
        // which must therefore reach the very edge.
        EXPECT_TRUE (shows (image, 0, 0, c.knobTop == 0 ? red : green));
        EXPECT_TRUE (shows (image, 59, 179, c.knobTop == 120 ? red : green));
    }
}

TEST_F (LookAndFeelChild, HorizontalKnobOffsets)
{
    // 120 x 30: the knob is 30 x 30 and its left edge runs from 0 to 90.
    struct Case { double value; int knobLeft; };

    // The left edge lies at value x (120 - 30), so 0.5 gives 45. Here the value grows along the
    // axis, unlike in the vertical case.
    for (const auto c : { Case { 0.0, 0 }, Case { 0.5, 45 }, Case { 1.0, 90 } })
    {
        SCOPED_TRACE (c.value);
        const auto image = paintSlider (juce::Slider::LinearHorizontal, { 120, 30 }, c.value);

        for (int y : { 0, 15, 29 })
        {
            EXPECT_TRUE (shows (image, c.knobLeft, y, red));
            EXPECT_TRUE (shows (image, c.knobLeft + 29, y, red));

            if (c.knobLeft > 0)
            {
                // Blue is the colour of the rotated track image; green here would mean that the
                // upright one had been drawn.
                EXPECT_TRUE (shows (image, c.knobLeft - 1, y, blue));
            }

            // With the knob at 90 its right edge is 90 + 30 = 120, the end of the picture, so
            // nothing is left to sample.
            if (c.knobLeft + 30 < 120)
            {
                EXPECT_TRUE (shows (image, c.knobLeft + 30, y, blue));
            }
        }
    }
}

TEST_F (LookAndFeelChild, SliderTakesItsWholeAreaWithoutTextBox)
{
    // The slider asks for a text box, yet the layout is expected to give it no area. Only the size
    // matters here, so the layout is requested directly and nothing is painted.
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::TextBoxBelow);
    slider.setSize (60, 180);
    const auto layout = lookAndFeel.getSliderLayout (slider);
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 60, 180));
    EXPECT_TRUE (layout.textBoxBounds.isEmpty());
}

TEST_F (LookAndFeelChild, DisabledLinearSliderAtHalfOpacityRotaryUnchanged)
{
    // Disabled itself, or through its parent.
    for (const bool throughParent : { false, true })
    {
        SCOPED_TRACE (throughParent ? "parent disabled" : "slider disabled");
        // The parent is declared before the slider and so destroyed after it. The slider is a
        // child in both rounds; they differ only in which of the two is disabled. A component
        // inside a disabled parent also reports itself as disabled.
        juce::Component parent;
        juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        parent.addAndMakeVisible (slider);
        slider.setRange (0.0, 1.0);
        // Value 1 puts the knob on rows 0 to 59, so row 120 shows the track alone and row 30 the
        // knob over it.
        slider.setValue (1.0, juce::dontSendNotification);
        (throughParent ? static_cast<juce::Component&> (parent) : slider).setEnabled (false);

        const auto image = paint (slider, { 60, 180 });
        EXPECT_NEAR (alphaAt (image, 30, 120), 128, 2) << "track alone";
        EXPECT_TRUE (shows (image, 30, 120, green.withAlpha ((juce::uint8) 128)));
        // Two layers at half opacity let a quarter through: 255 x (1 - 0.5 x 0.5) is about 191.
        // Fading the finished drawing as a whole would give 128 here instead.
        EXPECT_NEAR (alphaAt (image, 30, 30), 191, 2) << "knob over the track, each at half opacity";
    }

    // The same disabled state on a rotary: shows() also compares alpha, so these two samples
    // demand full opacity.
    const auto rotary = paintSlider (juce::Slider::RotaryHorizontalVerticalDrag, { 90, 90 }, 0.5, false);
    EXPECT_TRUE (shows (rotary, 45, 20, red));
    EXPECT_TRUE (shows (rotary, 45, 70, green));
}

TEST_F (LookAndFeelChild, RotaryScaledAndCentredInItsArea)
{
    // 120 x 90: body and pointer scaled by 9 to 90 x 90, 15 pixels in from the left.
    const auto upright = paintSlider (juce::Slider::RotaryHorizontalVerticalDrag, { 120, 90 }, 0.5);

    // Rows 0 and 44 are the first and last of the pointer's red half, which is 5 x 9 = 45 rows
    // high.
    for (int y : { 0, 44 })
    {
        // Columns 14 and 105 lie just outside the square, which covers 15 to 104, and must stay
        // empty rather than show a stretched image.
        EXPECT_LE (alphaAt (upright, 14, y), 4);
        EXPECT_TRUE (shows (upright, 15, y, red));
        EXPECT_TRUE (shows (upright, 104, y, red));
        EXPECT_LE (alphaAt (upright, 105, y), 4);
    }

    // Row 45 is the first of the green half. The upright pointer covers the body completely, so no
    // blue is expected here.
    EXPECT_TRUE (shows (upright, 60, 45, green));
    EXPECT_TRUE (shows (upright, 15, 89, green));
    EXPECT_TRUE (shows (upright, 104, 89, green));
}

TEST_F (LookAndFeelChild, RotaryTurnsClockwiseFromStraightUp)
{
    // Angle = 1.2 pi + proportion x 1.6 pi: the pointer's red half points that way from the centre.
    struct Case { double proportion; float angle; };

    // Worked for 0.1875: 1.2 + 0.1875 x 1.6 = 1.5, so 1.5 pi, which points left. 2.0 points
    // straight up and 2.5 right; the two ends point down to the left and down to the right.
    for (const auto c : { Case { 0.0, 1.2f }, Case { 0.1875, 1.5f }, Case { 0.5, 2.0f }, Case { 0.8125, 2.5f }, Case { 1.0, 2.8f } })
    {
        SCOPED_TRACE (c.proportion);
        const auto image = paintSlider (juce::Slider::RotaryHorizontalVerticalDrag, { 120, 90 }, c.proportion);
        const float a = c.angle * juce::MathConstants<float>::pi;
        // Angles run clockwise from straight up while y grows downwards, hence the minus sign. At
        // 1.5 pi the direction is (-1, 0).
        const juce::Point<float> centre (60.0f, 45.0f), towards (std::sin (a), -std::cos (a));

        // Both distances stay below 45, half the side of the square, so the samples fall on the
        // pointer at whatever angle it stands.
        for (const float distance : { 10.0f, 30.0f })
        {
            const auto ahead = (centre + towards * distance).roundToInt();
            const auto behind = (centre - towards * distance).roundToInt();
            EXPECT_TRUE (shows (image, ahead.x, ahead.y, red)) << ahead.toString();
            EXPECT_TRUE (shows (image, behind.x, behind.y, green)) << behind.toString();
        }
    }

    // Turned an eighth, the pointer leaves the body's corners showing.
    const auto diagonal = paintSlider (juce::Slider::RotaryHorizontalVerticalDrag, { 120, 90 }, 0.65625);
    // The turned pointer reaches only as far as |dx| + |dy| = 45 x 1.414, about 64, from the
    // centre (60, 45). The sample (17, 2) is 43 + 43 = 86 away in that measure, so the body shows
    // there.
    EXPECT_TRUE (shows (diagonal, 17, 2, blue));
    EXPECT_TRUE (shows (diagonal, 102, 87, blue));
}

TEST_F (LookAndFeelChild, RotarySmallerThanItsImagesOverflowsCentred)
{
    // A 6 x 6 rotary draws its 10-unit images 10 x 10, centred: (-2, -2) to (8, 8).
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);
    slider.setBounds (0, 0, 6, 6);

    // The picture starts transparent and leaves a margin round the control. With the origin at (3,
    // 3) the expected extent of -2 to 8 becomes pixels 1 to 10, which leaves pixels 0 and 11 to
    // prove that it ends there.
    juce::Image image (juce::Image::ARGB, 12, 12, true);
    juce::Graphics g (image);
    g.setOrigin ({ 3, 3 });
    // Called directly because a component's own painting is clipped to its bounds, and a snapshot
    // of 6 x 6 could not show the overflow.
    lookAndFeel.drawRotarySlider (g, 0, 0, 6, 6, 0.5f, slider.getRotaryParameters().startAngleRadians,
                                  slider.getRotaryParameters().endAngleRadians, slider);

    EXPECT_LE (alphaAt (image, 0, 5), 4);
    EXPECT_TRUE (shows (image, 1, 1, red));
    EXPECT_TRUE (shows (image, 10, 5, red));
    EXPECT_LE (alphaAt (image, 11, 5), 4);
    EXPECT_TRUE (shows (image, 5, 10, green));
    EXPECT_LE (alphaAt (image, 5, 11), 4);
}

TEST_F (LookAndFeelChild, SliderUnderAPointerShowsItsOnImages)
{
    // On while a mouse or pen is over the slider itself or drags it. (Touch sources, on only
    // while they press, are not made on Linux.)
    using Source = juce::MouseInputSource::InputSourceType;
    // Declared before the sliders, so they are destroyed first and leave the window while it still
    // exists.
    PointerWindow window ({ 0, 0, 300, 300 });
    // The sliders are given no look and feel of their own and so take the window's.
    window.setLookAndFeel (&lookAndFeel);

    juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    juce::Slider horizontal (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // The three areas do not overlap and leave (250, 250) free, the point used below for a pointer
    // over no slider.
    const std::pair<juce::Slider*, juce::Rectangle<int>> sliders[] = { { &vertical, { 0, 0, 60, 180 } },
                                                                       { &horizontal, { 100, 0, 120, 30 } },
                                                                       { &rotary, { 100, 100, 90, 90 } } };

    for (const auto& [slider, bounds] : sliders)
    {
        slider->setRange (0.0, 1.0);
        window.addAndMakeVisible (*slider);
        slider->setBounds (bounds);
    }


    // The steps build on each other, since the framework remembers where each pointer is and
    // whether it is pressed: press, drag off and release must stay in this order. The mouse is
    // left at (250, 250) before the pen steps, so a slider that turns on there does so because of
    // the pen.
    struct Step { const char* what; Source source; juce::Point<int> at; bool pressed; bool verticalOn, horizontalOn, rotaryOn; };
    const Step steps[] = {
        { "mouse over the vertical slider", Source::mouse, { 30, 90 }, false, true, false, false },
        { "mouse over the rotary slider", Source::mouse, { 145, 145 }, false, false, false, true },
        { "mouse over no slider", Source::mouse, { 250, 250 }, false, false, false, false },
        { "mouse pressing the vertical slider's knob", Source::mouse, { 30, 30 }, true, true, false, false },
        { "mouse dragged off the vertical slider", Source::mouse, { 250, 250 }, true, true, false, false },
        { "mouse released off it", Source::mouse, { 250, 250 }, false, false, false, false },
        // The framework makes its pen source at the first pen event and drops that event.
        { "pen arriving", Source::pen, { 250, 250 }, false, false, false, false },
        { "pen over the horizontal slider", Source::pen, { 160, 15 }, false, false, true, false },
        { "pen over no slider", Source::pen, { 250, 250 }, false, false, false, false },
    };

    // Sets known values, then compares a track or pointer half and a knob of each slider with the
    // colours of its off or on images. Both parts are sampled because each comes from its own
    // image file.
    const auto expectOn = [&] (bool verticalOn, bool horizontalOn, bool rotaryOn)
    {
        // Where a drag has left them: the samples below need these values.
        vertical.setValue (1.0, juce::dontSendNotification);   // knob 0 to 60 from the top
        horizontal.setValue (0.0, juce::dontSendNotification); // knob 0 to 30 from the left
        rotary.setValue (0.5, juce::dontSendNotification);     // pointer upright

        // Plain snapshots rather than paint(), which would move the sliders and replace the look
        // and feel they take from the window.
        const auto v = snapshot (vertical), h = snapshot (horizontal), r = snapshot (rotary);
        EXPECT_TRUE (shows (v, 30, 120, verticalOn ? white : green)) << "vertical track";
        EXPECT_TRUE (shows (v, 30, 30, verticalOn ? cyan : red)) << "vertical knob";
        EXPECT_TRUE (shows (h, 90, 15, horizontalOn ? grey : blue)) << "horizontal track";
        EXPECT_TRUE (shows (h, 15, 15, horizontalOn ? cyan : red)) << "horizontal knob";
        EXPECT_TRUE (shows (r, 45, 20, rotaryOn ? cyan : red)) << "rotary pointer";
        EXPECT_TRUE (shows (r, 45, 70, rotaryOn ? white : green)) << "rotary pointer";
    };

    // The state before a first event, so that the on images seen later are known to come from the
    // pointer.
    expectOn (false, false, false);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        window.pointer (step.source, step.at, step.pressed);
        expectOn (step.verticalOn, step.horizontalOn, step.rotaryOn);
    }

    window.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelChild, ControlsSmallerThanTheirImagesDrawThemAtFullSize)
{
    // 6-pixel controls drawn into 12 x 12 (or 12 x 66) with the origin at (3, 3): each 10-unit
    // image covers (-2, -2) to (8, 8) of the control, pixels 1 to 10 of the picture.
    const auto picture = [] (int height) { return juce::Image (juce::Image::ARGB, 12, height, true); };

    {
        SCOPED_TRACE ("rotary body, the pointer turned an eighth off its corners");
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setBounds (0, 0, 6, 6);
        auto image = picture (12);
        juce::Graphics g (image);
        g.setOrigin ({ 3, 3 });
        lookAndFeel.drawRotarySlider (g, 0, 0, 6, 6, 0.65625f, slider.getRotaryParameters().startAngleRadians,
                                      slider.getRotaryParameters().endAngleRadians, slider);
        // The body's corners show because the turned pointer reaches about 7.1 pixels from the
        // centre (6, 6) in |dx| + |dy|, while the middle of pixel (1, 1) is 4.5 + 4.5 = 9 away.
        EXPECT_TRUE (shows (image, 1, 1, blue));
        EXPECT_TRUE (shows (image, 10, 10, blue));
        EXPECT_LE (alphaAt (image, 0, 0), 4);
    }

    {
        SCOPED_TRACE ("linear knob at the top of a vertical slider 6 wide");
        juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        slider.setBounds (0, 0, 6, 60);
        // 66 is the slider's 60 rows with a margin of 3 at both ends.
        auto image = picture (66);
        juce::Graphics g (image);
        g.setOrigin ({ 3, 3 });
        // The knob's place is given by the position argument, 0, with the minimum at 60 and the
        // maximum at 0, so it belongs at the top.
        lookAndFeel.drawLinearSlider (g, 0, 0, 6, 60, 0.0f, 60.0f, 0.0f, juce::Slider::LinearVertical, slider);
        EXPECT_LE (alphaAt (image, 0, 6), 4);
        EXPECT_TRUE (shows (image, 1, 6, red));
        EXPECT_TRUE (shows (image, 10, 6, red));
        EXPECT_LE (alphaAt (image, 11, 6), 4);
        // Row 10 is the last of the knob, which ends at 8 in the slider, and row 11 is the first
        // below it.
        EXPECT_TRUE (shows (image, 6, 10, red));
        EXPECT_TRUE (shows (image, 6, 11, green)) << "the track, stretched to the slider";
    }

    {
        SCOPED_TRACE ("tick box of a switch without text");
        juce::ToggleButton button;
        button.setBounds (0, 0, 6, 6);
        auto image = picture (12);
        juce::Graphics g (image);
        g.setOrigin ({ 3, 3 });
        // The button is unticked, hence yellow; the two flags say that no pointer is over it or
        // pressing it.
        lookAndFeel.drawToggleButton (g, button, false, false);
        EXPECT_LE (alphaAt (image, 0, 6), 4);
        EXPECT_TRUE (shows (image, 1, 6, yellow));
        EXPECT_TRUE (shows (image, 10, 6, yellow));
        EXPECT_LE (alphaAt (image, 11, 6), 4);
        EXPECT_TRUE (shows (image, 6, 1, yellow));
        EXPECT_TRUE (shows (image, 6, 10, yellow));
    }
}

TEST_F (LookAndFeelChild, SwitchWithTextHasItsTickBoxBesideTheText)
{
    // 60 high: font 15, tick 16.5 at (4, 21.75); the text starts at 4 + 16 + 10 - 4 = 26.
    for (const bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        juce::ToggleButton button ("Sync");
        button.setEnabled (enabled);
        const auto image = paint (button, { 120, 60 });
        // The alpha of a fully covered pixel. Partly covered ones below are fractions of it, so
        // one set of checks serves both rounds.
        const int full = enabled ? 255 : 128;

        EXPECT_LE (alphaAt (image, 3, 30), 4);
        EXPECT_NEAR (alphaAt (image, 4, 30), full, 2);
        EXPECT_NEAR (alphaAt (image, 19, 30), full, 2);
        // The box runs from 4 to 4 + 16.5 = 20.5, so column 20 is half covered.
        EXPECT_NEAR (alphaAt (image, 20, 30), full / 2, 3) << "half of the last column is covered";
        // Vertically the box runs from 21.75 to 38.25, so rows 21 and 38 are each covered by a
        // quarter.
        EXPECT_NEAR (alphaAt (image, 10, 21), full / 4, 3) << "a quarter of the top row";
        EXPECT_NEAR (alphaAt (image, 10, 22), full, 2);
        EXPECT_NEAR (alphaAt (image, 10, 37), full, 2);
        EXPECT_NEAR (alphaAt (image, 10, 38), full / 4, 3);
        EXPECT_TRUE (shows (image, 10, 30, yellow.withAlpha ((juce::uint8) full)));

        // Stays -1 if no text is drawn at all, which then fails the lower limit below.
        int firstTextColumn = -1, strongestText = 0;

        // Starts just right of the box, which ends inside column 20, so that whatever has alpha
        // from here on belongs to the text.
        for (int x = 21; x < 120; ++x)
        {
            for (int y = 0; y < 60; ++y)
            {
                const int alpha = alphaAt (image, x, y);
                strongestText = std::max (strongestText, alpha);

                if (alpha > 0 && firstTextColumn < 0)
                    firstTextColumn = x;
            }
        }

        // The text area starts at 26; two more columns are allowed for the blank space before the
        // first letter's outline.
        EXPECT_GE (firstTextColumn, 26);
        EXPECT_LE (firstTextColumn, 28);
        // Somewhere a stroke covers a whole pixel and so has the text's own opacity. For the
        // disabled button this is 128; fading the text twice would leave about 64.
        EXPECT_NEAR (strongestText, full, 3);
    }
}

TEST_F (LookAndFeelChild, SwitchWithoutTextIsAllTickBox)
{
    // 15 x 30: the 10-unit box scaled by 1.5 and centred, y 7.5 to 22.5.
    for (const bool ticked : { false, true })
    {
        SCOPED_TRACE (ticked ? "ticked" : "unticked");
        juce::ToggleButton button;
        button.setToggleState (ticked, juce::dontSendNotification);
        const auto image = paint (button, { 15, 30 });

        EXPECT_TRUE (shows (image, 0, 15, ticked ? magenta : yellow));
        EXPECT_TRUE (shows (image, 14, 15, ticked ? magenta : yellow));
        EXPECT_LE (alphaAt (image, 7, 6), 4);
        // The box's edges at 7.5 and 22.5 cut rows 7 and 22 in half. The equal alphas show that it
        // is centred and not rounded to whole pixels.
        EXPECT_NEAR (alphaAt (image, 7, 7), 128, 2);
        EXPECT_GE (alphaAt (image, 7, 8), 251);
        EXPECT_GE (alphaAt (image, 7, 21), 251);
        EXPECT_NEAR (alphaAt (image, 7, 22), 128, 2);
        EXPECT_LE (alphaAt (image, 7, 23), 4);
    }
}

TEST_F (LookAndFeelChild, OtherSliderStylesKeepTheFrameworkDrawing)
{
    const auto bar = paintSlider (juce::Slider::LinearBar, { 120, 30 }, 0.5);
    // Comes first because a picture with nothing drawn on it would pass the colour checks below.
    EXPECT_NE (digest (bar), "empty");

    // Sparse sampling is enough, since the knob image would be 30 x 30 and the track would fill
    // the bar: steps of 7 and 5 cannot miss either. The comparison is exact, without the tolerance
    // of shows().
    for (int x = 0; x < 120; x += 7)
        for (int y = 0; y < 30; y += 5)
            EXPECT_TRUE (bar.getPixelAt (x, y) != red && bar.getPixelAt (x, y) != blue) << x << ", " << y;
}

namespace
{
// The parameter is the name of one LookAndFeelChild test.
class LookAndFeel : public ::testing::TestWithParam<const char*>
{
};

// These must match the names of the child tests. A new child test needs an entry here as well,
// otherwise it is merely skipped in an ordinary run.
const char* const childTests[] = { "VerticalKnobOffsets", "HorizontalKnobOffsets", "SliderTakesItsWholeAreaWithoutTextBox",
                                   "DisabledLinearSliderAtHalfOpacityRotaryUnchanged", "RotaryScaledAndCentredInItsArea",
                                   "RotaryTurnsClockwiseFromStraightUp", "RotarySmallerThanItsImagesOverflowsCentred",
                                   "ControlsSmallerThanTheirImagesDrawThemAtFullSize", "SliderUnderAPointerShowsItsOnImages",
                                   "SwitchWithTextHasItsTickBoxBesideTheText", "SwitchWithoutTextIsAllTickBox",
                                   "OtherSliderStylesKeepTheFrameworkDrawing" };
} // namespace

TEST_P (LookAndFeel, Geometry)
{
    TemporaryModuleFolder folder;

    // A file that cannot be written ends the test here, before a child runs with incomplete art.
    for (const auto& image : syntheticArt)
        ASSERT_TRUE (folder.writeArt (image.file, image.content));

    const auto run = folder.run (juce::String ("LookAndFeelChild.") + GetParam());
    // The child's output becomes the failure message, since its own failed checks are reported
    // there and not in this process.
    EXPECT_TRUE (run.passed (1)) << run.output;
}

// The child's name becomes the last part of the test's name, as in
// InSyntheticArt/LookAndFeel.Geometry/VerticalKnobOffsets, so a failing case can be picked out by
// filter.
INSTANTIATE_TEST_SUITE_P (InSyntheticArt, LookAndFeel, ::testing::ValuesIn (childTests),
                          [] (const auto& info) { return std::string (info.param); });
