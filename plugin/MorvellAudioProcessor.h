#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterScheme.h"

#include <array>
#include <atomic>
#include <memory>

class TabSynth;
class TabParameterListener;
class MainParameterListener;

/** The plug-in object: parameter tree, host state, and the synthesiser while prepared. */
class MorvellAudioProcessor : public juce::AudioProcessor
{
public:
    MorvellAudioProcessor();
    ~MorvellAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    // Host state and preset content: defined in StateBlob.cpp, with the blob they read and write.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The editor page shown, kept here so a reopened editor shows the same page. */
    int getCurrentDisplay() const noexcept { return currentDisplay; }
    void setCurrentDisplay (int page) noexcept { currentDisplay = page; }

    /** Carries out a latched tab copy; called at the start of every block. */
    void performPendingTabCopy();

    /** Hands every parameter's current value to a freshly built synthesiser. */
    void pushAllParametersToSynth();

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }

    /** The parameter at a host index 0..201. */
    juce::AudioParameterFloat& getParameterAt (int hostIndex) const noexcept { return *parameterObjects[(size_t) hostIndex]; }
    juce::AudioParameterFloat& getTabParameter (int tab, int parameterIndex) const noexcept
    {
        return getParameterAt (tab * velmora::numTabParameters + parameterIndex);
    }
    juce::AudioParameterFloat& getMainParameter (int parameterIndex) const noexcept
    {
        return getParameterAt (velmora::numTabs * velmora::numTabParameters + parameterIndex);
    }

    bool isPrepared() const noexcept { return prepared; }
    TabSynth* getTabSynth() const noexcept { return tabSynth.get(); }

    /** The forwarder that the last preparation made for a parameter (host index 0..201); it
        stays in its slot, detached, after a release. Null before the first preparation. */
    juce::AudioProcessorValueTreeState::Listener* getParameterListener (int hostIndex) const noexcept;

    /** Latches a tab copy when "copyButton" is pressed with two different tabs chosen. */
    class CopyListener : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        CopyListener (MorvellAudioProcessor& processor, const juce::String& targetParameterID,
                      const juce::String& locationParameterID);

        void parameterChanged (const juce::String& parameterID, float newValue) override;

    private:
        MorvellAudioProcessor& processor;
        juce::String targetParameterID, locationParameterID;
        juce::AudioParameterFloat* target = nullptr;
        juce::AudioParameterFloat* location = nullptr;
    };

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void detachListeners();

    bool prepared = false;
    juce::AudioPlayHead::PositionInfo positionInfo;
    juce::AudioProcessorValueTreeState parameters;
    std::array<juce::AudioParameterFloat*, velmora::numParameters> parameterObjects {};

    std::unique_ptr<TabSynth> tabSynth;
    std::array<std::unique_ptr<TabParameterListener>, velmora::numTabs * velmora::numTabParameters> tabParameterListeners;
    std::array<std::unique_ptr<MainParameterListener>, velmora::numMainParameters> mainParameterListeners;

    std::atomic<bool> copyPending { false };
    // Source tab in the low byte, target tab in the next: one atomic, so a copy never
    // mixes the tabs of two presses.
    std::atomic<int> copyTabs { 0 };
    std::unique_ptr<CopyListener> copyListener;

    int currentDisplay = 0;

    // The one document the state blob is written from and read into: the root "Velmora", one
    // element per parameter in host order (or in the order of the blob last read), and
    // whatever else a read blob carried along. The parameter tree's own state tree
    // (`parameters.state`) is not used for the blob: the framework appends its children in
    // the order of the IDs, mirrors values only on its timer, and of a repeated ID takes the
    // last element where the state takes the first. readNormalisedValues
    // holds, per parameter, the value it had right after the last read (NaN once the read
    // moved it), so that an untouched value keeps the text it came with. parameterElements
    // holds each parameter's element in the document (the first one of its ID).
    juce::ValueTree stateDocument;
    std::array<juce::ValueTree, velmora::numParameters> parameterElements;
    std::array<float, velmora::numParameters> readNormalisedValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvellAudioProcessor)
};
