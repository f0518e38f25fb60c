// Direct VST2 dispatcher calls for what the framework's hosting classes do not ask a plug-in.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::host::detail
{
/** Offers the plug-in a main output arrangement with effSetSpeakerArrangement (no input) and
    returns its answer. A plug-in keeps an arrangement it accepts, so the caller offers the one
    it wants to keep last. False as well for a channel set with no VST2 arrangement here. */
bool offerVst2OutputArrangement (juce::AudioPluginInstance&, const juce::AudioChannelSet&);
/** Sends the sample rate and a resume (effMainsChanged 1) to a VST2 plug-in. */
bool resumeVst2 (juce::AudioPluginInstance&, double sampleRate);
} // namespace velmora::host::detail
