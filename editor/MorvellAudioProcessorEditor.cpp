#include "MorvellAudioProcessorEditor.h"

#include "CustomLookAndFeel.h"
#include "MorvellAudioProcessor.h"
#include "SynthComponent.h"

MorvellAudioProcessorEditor::MorvellAudioProcessorEditor (MorvellAudioProcessor& p, juce::AudioProcessorValueTreeState& tree)
    : AudioProcessorEditor (p), pluginProcessor (p), valueTreeState (tree)
{
    customLookAndFeel = std::make_unique<CustomLookAndFeel>();
    setLookAndFeel (customLookAndFeel.get());

    synthComponent = std::make_unique<SynthComponent> (pluginProcessor, valueTreeState);
    addAndMakeVisible (*synthComponent);

    setSize (editorWidth, editorHeight);
}

MorvellAudioProcessorEditor::~MorvellAudioProcessorEditor()
{
    // Every component that draws with the look and feel goes first; the framework wants the
    // look and feel unset before it is deleted.
    synthComponent.reset();
    setLookAndFeel (nullptr);
    customLookAndFeel.reset();
}

void MorvellAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
}

void MorvellAudioProcessorEditor::resized()
{
    if (synthComponent != nullptr)
        synthComponent->setBounds (getLocalBounds());
}
