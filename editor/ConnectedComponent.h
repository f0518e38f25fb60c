#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

class MorvellAudioProcessor;

/** The base of every editor component: the processor and its parameter tree, not owned. */
class ConnectedComponent : public juce::Component
{
public:
    ConnectedComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree)
        : pluginProcessor (processor), valueTreeState (tree)
    {
    }

protected:
    MorvellAudioProcessor& pluginProcessor;
    juce::AudioProcessorValueTreeState& valueTreeState;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectedComponent)
};
