#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A control and its caption. The container splits its area between the two by the kind of
    control, the slider style and a caption placement 0..6; the control belongs to the section. */
class ObjectAndLabelContainer : public juce::Component
{
public:
    enum ControlKind
    {
        sliderControl = 0,
        comboBoxControl = 1,
        buttonControl = 2
    };

    ObjectAndLabelContainer (juce::Slider& control, const juce::String& captionText, int placement);
    ObjectAndLabelContainer (juce::ComboBox& control, const juce::String& captionText, int placement);
    ObjectAndLabelContainer (juce::Button& control, const juce::String& captionText, int placement);
    ~ObjectAndLabelContainer() override;

    void resized() override;

    int getControlKind() const noexcept { return controlKind; }
    int getLabelPlacement() const noexcept { return labelPlacement; }
    juce::Component& getControl() const noexcept { return *control; }
    juce::Label& getCaption() const noexcept { return *caption; }

private:
    ObjectAndLabelContainer (juce::Component& control, const juce::String& captionText, int placement, int kind);
    void showChildren();

    int controlKind;
    int labelPlacement;
    std::unique_ptr<juce::Label> caption;
    juce::Component* control;

    // Caption height as a share of the area, by placement; 0.16667f is the float nearest 0.16667.
    static constexpr float rotaryCaptionShare[6] { 0.0f, 0.25f, 0.25f, 0.25f, 0.2f, 0.16667f };
    static constexpr float verticalCaptionShare[6] { 0.0f, 0.25f, 0.16667f, 0.125f, 0.2f, 0.16667f };
    static constexpr float halfCaptionShare = 0.5f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ObjectAndLabelContainer)
};
