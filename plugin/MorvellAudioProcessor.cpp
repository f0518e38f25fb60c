#include "MorvellAudioProcessor.h"
#include "MorvellAudioProcessorEditor.h"
#include "ParameterListeners.h"
#include "TabSynth.h"

using namespace velmora;

namespace
{
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const juce::String& id, const juce::String& name,
                                                          const juce::String& label, float start, float end,
                                                          float interval, float skew, float defaultValue, int textKind)
{
    // The tree's own parameter class reports (end - start) / interval + 1 steps to hosts.
    using Parameter = juce::AudioProcessorValueTreeState::Parameter;
    auto attributes = juce::AudioProcessorValueTreeStateParameterAttributes().withLabel (label);

    if (textKind == onOffText)
        attributes = attributes.withStringFromValueFunction ([] (float v, int) { return onOffValueToText (v); })
                               .withValueFromStringFunction ([] (const juce::String& t) { return onOffTextToValue (t); });
    else if (textKind == normalInvertedText)
        attributes = attributes.withStringFromValueFunction ([] (float v, int) { return normalInvertedValueToText (v); })
                               .withValueFromStringFunction ([] (const juce::String& t) { return normalInvertedTextToValue (t); });

    return std::make_unique<Parameter> (juce::ParameterID { id },
                                        name,
                                        juce::NormalisableRange<float> (start, end, interval, skew, false),
                                        defaultValue,
                                        attributes);
}

const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout MorvellAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int t = 0; t < numTabs; ++t)
        for (int p = 0; p < numTabParameters; ++p)
            layout.add (makeParameter (tabParameterID (p, t), tabParameterName (p, t), tabParameterNames[p],
                                       tabParameterStarts[p], tabParameterEnds[p], tabParameterIntervals[p],
                                       tabParameterSkews[p], tabParameterDefaults[p], tabParameterTextKinds[p]));

    for (int i = 0; i < numMainParameters; ++i)
        layout.add (makeParameter (mainParameterIDs[i], mainParameterName (i), mainParameterNames[i],
                                   mainParameterStarts[i], mainParameterEnds[i], mainParameterIntervals[i],
                                   mainParameterSkews[i], mainParameterDefaults[i], mainParameterTextKinds[i]));

    return layout;
}

MorvellAudioProcessor::MorvellAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("Velmora"), createParameterLayout())
{
    positionInfo.setBpm (120.0);

    const auto& all = AudioProcessor::getParameters();
    jassert (all.size() == numParameters);

    for (int i = 0; i < numParameters; ++i)
        parameterObjects[(size_t) i] = dynamic_cast<juce::AudioParameterFloat*> (all[i]);

    // The document lists the parameters in host order; the framework's own tree is sorted by ID.
    stateDocument = juce::ValueTree { juce::Identifier (getName()) };

    for (auto* p : parameterObjects)
        stateDocument.appendChild (juce::ValueTree (paramType, { { idProperty, p->paramID } }), nullptr);

    getTabParameter (0, tabOnOffIndex).setValueNotifyingHost (1.0f);
    currentDisplay = 0;
}

MorvellAudioProcessor::~MorvellAudioProcessor()
{
    if (prepared)
        releaseResources();

    copyListener.reset();

    for (auto& l : mainParameterListeners)
        l.reset();

    for (auto& l : tabParameterListeners)
        l.reset();
}

const juce::String MorvellAudioProcessor::getName() const { return "Velmora"; }

void MorvellAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int numChannels = getTotalNumOutputChannels();

    if (prepared)
    {
        tabSynth->prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock, numChannels);
        return;
    }

    tabSynth = std::make_unique<TabSynth> ("Synth");
    tabSynth->initialise();
    tabSynth->prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock, numChannels);

    for (int t = 0; t < numTabs; ++t)
    {
        for (int p = 0; p < numTabParameters; ++p)
        {
            auto& slot = tabParameterListeners[(size_t) (t * numTabParameters + p)];
            slot = std::make_unique<TabParameterListener> (tabSynth.get(), p, t);
            parameters.addParameterListener (tabParameterID (p, t), slot.get());
        }
    }

    for (int i = 0; i < numMainParameters; ++i)
    {
        mainParameterListeners[(size_t) i] = std::make_unique<MainParameterListener> (tabSynth.get(), i);
        parameters.addParameterListener (mainParameterIDs[i], mainParameterListeners[(size_t) i].get());
    }

    copyListener = std::make_unique<CopyListener> (*this, "copyTarget", "copyLocation");
    parameters.addParameterListener ("copyButton", copyListener.get());

    copyPending.store (false);
    pushAllParametersToSynth();
    prepared = true;
}

void MorvellAudioProcessor::detachListeners()
{
    for (int t = 0; t < numTabs; ++t)
        for (int p = 0; p < numTabParameters; ++p)
            if (auto* l = tabParameterListeners[(size_t) (t * numTabParameters + p)].get())
                parameters.removeParameterListener (tabParameterID (p, t), l);

    if (copyListener != nullptr)
        parameters.removeParameterListener ("copyButton", copyListener.get());

    for (int i = 0; i < numMainParameters; ++i)
        if (auto* l = mainParameterListeners[(size_t) i].get())
            parameters.removeParameterListener (mainParameterIDs[i], l);
}

void MorvellAudioProcessor::releaseResources()
{
    if (! prepared)
        return;

    detachListeners();
    tabSynth.reset();
    prepared = false;
}

void MorvellAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();

    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    performPendingTabCopy();

    double tempo = 120.0;

    if (auto* playHead = getPlayHead())
    {
        // A play head that declines keeps the tempo it last delivered.
        if (auto position = playHead->getPosition())
            if (position->getBpm().hasValue())
                positionInfo = *position;

        tempo = positionInfo.getBpm().orFallback (120.0);
    }

    if (tabSynth == nullptr)
        return;

    tabSynth->setBPM (tempo);
    tabSynth->renderBlock (buffer, midi, 0, numSamples);
}

double MorvellAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool MorvellAudioProcessor::acceptsMidi() const { return true; }
bool MorvellAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* MorvellAudioProcessor::createEditor()
{
    return new MorvellAudioProcessorEditor (*this, parameters);
}

bool MorvellAudioProcessor::hasEditor() const { return true; }

int MorvellAudioProcessor::getNumPrograms() { return 1; }
int MorvellAudioProcessor::getCurrentProgram() { return 0; }
void MorvellAudioProcessor::setCurrentProgram (int) {}
const juce::String MorvellAudioProcessor::getProgramName (int) { return {}; }
void MorvellAudioProcessor::changeProgramName (int, const juce::String&) {}

bool MorvellAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

//==============================================================================
MorvellAudioProcessor::CopyListener::CopyListener (MorvellAudioProcessor& p, const juce::String& targetID,
                                                   const juce::String& locationID)
    : processor (p), targetParameterID (targetID), locationParameterID (locationID)
{
    target = dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter (targetParameterID));
    location = dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter (locationParameterID));
}

void MorvellAudioProcessor::CopyListener::parameterChanged (const juce::String&, float newValue)
{
    if (newValue < 0.5f || target == nullptr || location == nullptr)
        return;

    const int source = (int) location->get();
    const int destination = (int) target->get();

    processor.copyTabs.store ((source & 0xff) | ((destination & 0xff) << 8), std::memory_order_relaxed);

    if (source != destination)
        processor.copyPending.store (true, std::memory_order_release);
}

void MorvellAudioProcessor::performPendingTabCopy()
{
    if (! copyPending.load (std::memory_order_acquire))
        return;

    const int tabs = copyTabs.load (std::memory_order_relaxed);
    const int source = juce::jlimit (0, numTabs - 1, tabs & 0xff);
    const int destination = juce::jlimit (0, numTabs - 1, (tabs >> 8) & 0xff);

    for (int p = 0; p < numTabParameters; ++p)
        getTabParameter (destination, p).setValueNotifyingHost (static_cast<juce::AudioProcessorParameter&> (getTabParameter (source, p)).getValue());

    copyPending.store (false, std::memory_order_release);
    getMainParameter (copyButtonIndex).setValueNotifyingHost (0.0f);
}

void MorvellAudioProcessor::pushAllParametersToSynth()
{
    if (tabSynth == nullptr)
        return;

    for (int t = 0; t < numTabs; ++t)
        for (int p = 0; p < numTabParameters; ++p)
            tabSynth->setTabParameter (t, p, getTabParameter (t, p).get());

    for (int i = 0; i < numMainParameters; ++i)
        tabSynth->setMainParameter (i, getMainParameter (i).get());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvellAudioProcessor();
}
