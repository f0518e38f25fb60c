/*
 * Finds the AEffect behind a hosted VST2 instance and calls its dispatcher directly. Both entry
 * points first send a visitor through the instance's extensions, and return false when it comes
 * back without an effect, as it does for another plug-in format.
 */
#include "Vst2Calls.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

namespace velmora::host::detail
{
namespace
{
struct EffectFinder final : juce::ExtensionsVisitor
{
    // Called for VST2 instances only, so effect stays null for the others.
    void visitVSTClient (const VSTClient& client) override { effect = client.getAEffectPtr(); }

    AEffect* effect = nullptr;
};

// Sets type only when it returns true.
bool arrangementFor (const juce::AudioChannelSet& set, int& type)
{
    using Set = juce::AudioChannelSet;

    if (set == Set::disabled())            type = kSpeakerArrEmpty;
    else if (set == Set::mono())           type = kSpeakerArrMono;
    else if (set == Set::stereo())         type = kSpeakerArrStereo;
    else if (set == Set::createLCR())      type = kSpeakerArr30Cine;
    else if (set == Set::quadraphonic())   type = kSpeakerArr40Music;
    else if (set == Set::create5point1())  type = kSpeakerArr51;
    else if (set == Set::create7point1())  type = kSpeakerArr71Music;
    else return false;

    return true;
}
} // namespace

bool resumeVst2 (juce::AudioPluginInstance& instance, double sampleRate)
{
    EffectFinder finder;
    instance.getExtensions (finder);

    if (finder.effect == nullptr)
        return false;

    // The rate goes first, so that the plug-in already knows it when it resumes. Neither reply is
    // looked at.
    finder.effect->dispatcher (finder.effect, effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
    finder.effect->dispatcher (finder.effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    return true;
}

bool offerVst2OutputArrangement (juce::AudioPluginInstance& instance, const juce::AudioChannelSet& set)
{
    EffectFinder finder;
    instance.getExtensions (finder);

    int type = 0;

    // VstSpeakerArrangement has room for 8 speakers.
    if (finder.effect == nullptr || ! arrangementFor (set, type) || set.size() > 8)
        return false;

    VstSpeakerArrangement input {};
    input.type = kSpeakerArrEmpty;
    input.numChannels = 0;

    VstSpeakerArrangement output {};
    output.type = type;
    output.numChannels = set.size();

    // The input arrangement travels in the value argument and the output in the pointer argument.
    return finder.effect->dispatcher (finder.effect, effSetSpeakerArrangement, 0, (VstIntPtr) &input, &output, 0.0f) != 0;
}
} // namespace velmora::host::detail
