/*
 * Declares the plug-in's top window, which owns the look and feel and one content component and
 * passes the processor and the parameter tree on to that content.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/* Forward declarations are enough for the pointers and references below, but the destructor has to
   be defined where the owned types are complete. */
class MorvellAudioProcessor;
class CustomLookAndFeel;
class SynthComponent;

/** The plug-in's window, 1095 x 480: the SVG look and feel and the synth component filling it. */
class MorvellAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int editorWidth = 1095;
    static constexpr int editorHeight = 480;

    MorvellAudioProcessorEditor (MorvellAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~MorvellAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    /* Must outlive the content component that draws with it, hence its place ahead of
       synthComponent. */
    std::unique_ptr<CustomLookAndFeel> customLookAndFeel;
    std::unique_ptr<SynthComponent> synthComponent;
    MorvellAudioProcessor& pluginProcessor;
    juce::AudioProcessorValueTreeState& valueTreeState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvellAudioProcessorEditor)
};
