#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The editor's skin: rotary and linear sliders, switches and their tick boxes drawn from SVG
    images (the art folder's or the embedded ones); everything else is the V4 look. */
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The images, in the order of their slots. */
    enum Image
    {
        rotaryOff,
        rotaryOn,
        rotaryBackground,
        sliderKnobOff,
        sliderKnobOn,
        sliderBackgroundOff,
        sliderBackgroundOn,
        sliderBackgroundOffRotated,
        sliderBackgroundOnRotated,
        toggleUnticked,
        toggleTicked,
        numImages
    };

    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    /** The whole slider is the slider: no text box, no inset for the thumb. */
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    /** The art folder's document for an image, or null when there is no such file or it does
        not parse. */
    std::unique_ptr<juce::XmlElement> loadImageFromArtFolder (int index) const;

    /** The embedded document for an image, or null. */
    std::unique_ptr<juce::XmlElement> loadImageFromResources (int index) const;

private:
    void loadImages();

    std::array<std::unique_ptr<juce::XmlElement>, numImages> imageSvgs;
    std::array<std::unique_ptr<juce::Drawable>, numImages> images;
    juce::StringArray resourceNames, fileNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
