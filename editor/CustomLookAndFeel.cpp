/*
 * Loads one SVG drawable per image slot at construction and paints sliders, switches and tick
 * boxes with them. One index ties the name lists, the parsed documents and the drawables together,
 * so they all follow the Image enum. Each slot tries the art folder first and the embedded
 * resource second; if neither yields an image it stays null, and a drawing that needs it paints
 * nothing. Drawing picks a slot from the control's state, then refits that shared drawable to the
 * control, which changes the drawable itself.
 */
#include "CustomLookAndFeel.h"

#include "ArtLoading.h"

#include <iterator>

namespace
{
// The order must match the Image enum; the assertion below checks only the count, so two swapped
// names would compile and show the wrong pictures.
const char* const imageNames[] = { "rotaryOff", "rotaryOn", "rotaryBackground",
                                   "sliderKnobOff", "sliderKnobOn",
                                   "sliderBackgroundOff", "sliderBackgroundOn",
                                   "sliderBackgroundOffRotated", "sliderBackgroundOnRotated",
                                   "toggleUnticked", "toggleTicked" };

static_assert (std::size (imageNames) == CustomLookAndFeel::numImages);

const juce::RectanglePlacement enlargeOnly (juce::RectanglePlacement::onlyIncreaseInSize);
const juce::RectanglePlacement stretched (juce::RectanglePlacement::stretchToFit);

// The drawables are shared by every control of the editor, so each drawing refits the one it
// uses to the control at hand.
void fitAndDraw (juce::Graphics& g, juce::Drawable& image, juce::Rectangle<float> area,
                 juce::RectanglePlacement placement, float opacity,
                 const juce::AffineTransform& extra = {})
{
    image.setTransformToFit (area, placement);
    // The extra transform applies after the fit, so its offsets and pivot are in the control's
    // pixels, not in SVG units.
    image.draw (g, opacity, extra);
}
} // namespace

CustomLookAndFeel::CustomLookAndFeel()
{
    for (const auto* name : imageNames)
    {
        resourceNames.add (juce::String (name) + "_svg");
        fileNames.add (juce::String (name) + ".svg");
    }

    // Needs both name lists complete, since it looks the names up by slot index.
    loadImages();
}

CustomLookAndFeel::~CustomLookAndFeel() = default;

std::unique_ptr<juce::XmlElement> CustomLookAndFeel::loadImageFromArtFolder (int index) const
{
    const auto file = velmora::getArtFolder().getChildFile (fileNames[index]);

    if (! file.existsAsFile())
        return {};

    return velmora::parseArtFile (file);
}

std::unique_ptr<juce::XmlElement> CustomLookAndFeel::loadImageFromResources (int index) const
{
    return velmora::parseEmbeddedArt (resourceNames[index]);
}

void CustomLookAndFeel::loadImages()
{
    for (int i = 0; i < numImages; ++i)
    {
        // An art file that does not parse falls back to the embedded image.
        auto document = loadImageFromArtFolder (i);

        if (document == nullptr)
            document = loadImageFromResources (i);

        if (document == nullptr)
            continue;

        // Must precede the move below, which leaves document null.
        images[(size_t) i] = juce::Drawable::createFromSVG (*document); // null for a non-SVG root
        imageSvgs[(size_t) i] = std::move (document);
    }
}

juce::Slider::SliderLayout CustomLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = slider.getLocalBounds();
    return layout;
}

void CustomLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle,
                                          float rotaryEndAngle, juce::Slider& slider)
{
    // Linear between the end angles: from 1.2 pi to 2.8 pi, a position of 0.5 gives 2 pi, a full
    // turn that leaves the pointer as the SVG has it.
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    auto* pointer = images[slider.isMouseOverOrDragging() ? rotaryOn : rotaryOff].get();
    auto* body = images[rotaryBackground].get();

    // An empty area has nothing to draw into; drawing would only reuse another control's fit.
    if (pointer == nullptr || body == nullptr || width <= 0 || height <= 0)
        return;

    fitAndDraw (g, *body, juce::Rectangle<int> (x, y, width, height).toFloat(), enlargeOnly, 1.0f);

    const float size = (float) juce::jmin (width, height);
    // Turns the pointer about the centre of its square, then centres the square: for 100 by 60 the
    // pivot is (30, 30) and the shift (20, 0). The pivot leaves out x and y, which are 0 because
    // getSliderLayout returns the local bounds.
    const auto turn = juce::AffineTransform::rotation (angle, size / 2.0f, size / 2.0f)
                          .translated (((float) width - size) / 2.0f, ((float) height - size) / 2.0f);
    fitAndDraw (g, *pointer, { (float) x, (float) y, size, size }, enlargeOnly, 1.0f, turn);
}

void CustomLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float minSliderPos, float maxSliderPos,
                                          juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const bool vertical = style == juce::Slider::LinearVertical;

    if (! vertical && style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const bool on = slider.isMouseOverOrDragging();
    auto* knob = images[on ? sliderKnobOn : sliderKnobOff].get();
    auto* track = images[vertical ? (on ? sliderBackgroundOn : sliderBackgroundOff)
                                  : (on ? sliderBackgroundOnRotated : sliderBackgroundOffRotated)].get();

    if (knob == nullptr || track == nullptr || width <= 0 || height <= 0)
        return;

    const float size = (float) juce::jmin (width, height);
    // Scales the position to the travel that the knob's own size leaves, so the knob stays inside
    // the track: with height 100 and size 20, position 50 gives 80 * 50 / 100 = 40 and position
    // 100 gives 80.
    const auto knobOffset = vertical
        ? juce::AffineTransform::translation (0.0f, ((float) height - size) * sliderPos / (float) height)
        : juce::AffineTransform::translation (((float) width - size) * sliderPos / (float) width, 0.0f);
    const float opacity = slider.isEnabled() ? 1.0f : 0.5f;

    // The track goes first, or it would cover the knob.
    fitAndDraw (g, *track, juce::Rectangle<int> (x, y, width, height).toFloat(), stretched, opacity);
    fitAndDraw (g, *knob, { 0.0f, 0.0f, size, size }, enlargeOnly, opacity, knobOffset);
}

void CustomLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The V4 switch calls back into drawTickBox for its box.
    if (button.getButtonText().isNotEmpty())
    {
        LookAndFeel_V4::drawToggleButton (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    // Without a label the box takes the whole button.
    drawTickBox (g, button, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(),
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void CustomLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                     bool ticked, bool isEnabled, bool, bool)
{
    auto* box = images[ticked ? toggleTicked : toggleUnticked].get();

    if (box == nullptr || w <= 0.0f || h <= 0.0f)
        return;

    fitAndDraw (g, *box, { x, y, w, h }, enlargeOnly, isEnabled ? 1.0f : 0.5f);
}
