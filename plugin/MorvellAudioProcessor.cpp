/*
 * Builds a JUCE synthesiser plugin around a TabSynth: it declares the host parameters, forwards
 * their values to the synth and renders audio from MIDI. The parameters form a grid of tabs, laid
 * out tab by tab, followed by the main ones, and listener slots and state elements use that same
 * order. prepareToPlay creates the synth, attaches a listener to each parameter and then pushes
 * the current values across; releaseResources detaches the listeners before the synth they point
 * to is destroyed. Copying one tab to another is requested by a parameter callback through two
 * atomics and carried out at the start of the next processBlock.
 */
#include "MorvellAudioProcessor.h"
#include "MorvellAudioProcessorEditor.h"
#include "ParameterListeners.h"
#include "TabSynth.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

using namespace velmora;

namespace
{
// The decimal text of `mantissa` x 10^exponent, without an exponent or trailing zeros.
std::string decimalText (bool negative, std::uint64_t mantissa, int exponent)
{
    // Starts from the bare digits and places the point by exponent: 15 with -1 becomes "1.5", 5
    // with -3 becomes "0.005", and 5 with 2 becomes "500".
    auto digits = std::to_string (mantissa);

    if (exponent >= 0)
        digits.append ((size_t) exponent, '0');
    else if ((int) digits.size() + exponent > 0)
        digits.insert (digits.size() - (size_t) -exponent, ".");
    else
        digits = "0." + std::string ((size_t) (-exponent - (int) digits.size()), '0') + digits;

    // Zeros are stripped only behind a decimal point, otherwise "500" would shrink to "5". A point
    // left bare goes too, so 10 with exponent -1 passes through "1.0" and "1." to end as "1".
    if (digits.find ('.') != std::string::npos)
    {
        digits.erase (digits.find_last_not_of ('0') + 1);

        if (digits.back() == '.')
            digits.pop_back();
    }

    return (negative ? "-" : "") + digits;
}

// What a continuous parameter shows: the shortest decimal of at most seven significant digits
// that, typed back into the host, gives the parameter this very value (the normalised round
// trip leaves the default 1 of a skewed range at 1.0000001, which should still show as "1").
// A value no such decimal reaches shows its seven-digit rounding.
juce::String continuousValueText (const juce::NormalisableRange<float>& range, float value)
{
    // Zero has to leave early: its mantissa would be 0, and the unsigned mantissa - 1 below would
    // wrap round to a huge number. Negative zero compares equal and also shows as "0".
    if (value == 0.0f)
        return "0";

    // Infinity and NaN have no digits or exponent to split, so std::stoull below would throw on
    // them.
    if (! std::isfinite (value))
        return juce::String (value);

    // A host that reads the text back: the parameter's own parsing, then its storing. A text
    // outside the range only reaches an end by being limited to it, so it does not count.
    auto readsBack = [&] (const std::string& text)
    {
        const float typed = juce::String (text).getFloatValue();

        if (typed < range.start || typed > range.end)
            return false;

        // Snapping happens both before and after the normalised round trip, and the comparison is
        // exact, so a text counts only if it restores the same float.
        const float normalised = range.convertTo0to1 (range.snapToLegalValue (typed));
        return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised))) == value;
    };

    std::string nearest;

    for (int significant = 1; significant <= 7; ++significant)
    {
        // The value rounded to this many digits, and its neighbours at that precision, since the
        // range's mapping may reach the value from just beside it.
        char text[32];
        // The magnitude alone is formatted, as the sign is handed to decimalText separately. Seven
        // digits with an exponent fit easily in the 32 characters.
        const auto end = std::to_chars (text, text + sizeof (text), std::abs ((double) value), std::chars_format::scientific, significant - 1).ptr;
        const std::string scientific (text, end);
        const auto e = scientific.find ('e');
        auto mantissaDigits = scientific.substr (0, e);
        mantissaDigits.erase (std::remove (mantissaDigits.begin(), mantissaDigits.end(), '.'), mantissaDigits.end());
        const auto mantissa = (std::uint64_t) std::stoull (mantissaDigits);
        // The exponent is shifted because the mantissa is now a whole number. At two digits 0.25
        // prints as "2.5e-01", giving mantissa 25 and exponent -1 - 1 = -2.
        const int exponent = std::stoi (scientific.substr (e + 1)) - (significant - 1);

        // Overwritten on each pass, so after the loop it holds the seven-digit rounding.
        nearest = decimalText (value < 0.0f, mantissa, exponent);

        // The plain rounding is tried first, then the neighbour below and the one above. A carry
        // needs no special case: 9 + 1 gives 10 at the same exponent, which decimalText still
        // writes correctly.
        for (const auto candidate : { mantissa, mantissa - 1, mantissa + 1 })
            if (const auto candidateText = decimalText (value < 0.0f, candidate, exponent); readsBack (candidateText))
                return candidateText;
    }

    return nearest;
}

// The text kind is tested before the interval, so an on/off or normal/inverted parameter keeps its
// words whatever its interval. A stepped parameter of another kind gets no text functions here and
// uses JUCE's defaults. The range is captured by value because the lambda outlives this call.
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
    else if (interval == 0.0f)
        attributes = attributes.withStringFromValueFunction ([range = juce::NormalisableRange<float> (start, end, interval, skew, false)] (float v, int length)
                                                             {
                                                                 const auto text = continuousValueText (range, v);
                                                                 // A length of zero or less means no limit; a
                                                                 // positive one cuts the text, which may then no
                                                                 // longer read back to the same value.
                                                                 return length > 0 ? text.substring (0, length) : text;
                                                             });

    return std::make_unique<Parameter> (juce::ParameterID { id },
                                        name,
                                        juce::NormalisableRange<float> (start, end, interval, skew, false),
                                        defaultValue,
                                        attributes);
}

const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
} // namespace

// The order of the add calls fixes each host index: t * numTabParameters + p for a tab parameter,
// then the main parameters. The constructor, the listener slots and getParameterListener depend on
// it, so reordering here means changing them as well.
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

    // Caches typed pointers in host order. The cast succeeds because the tree's Parameter class
    // derives from AudioParameterFloat.
    for (int i = 0; i < numParameters; ++i)
        parameterObjects[(size_t) i] = dynamic_cast<juce::AudioParameterFloat*> (all[i]);

    stateDocument = juce::ValueTree { juce::Identifier (getName()) };

    for (int i = 0; i < numParameters; ++i)
    {
        // A ValueTree is a shared handle, so each stored element and the child inside
        // stateDocument are the same node, and a property set through one shows in the other.
        parameterElements[(size_t) i] = juce::ValueTree (paramType, { { idProperty, parameterObjects[(size_t) i]->paramID } });
        stateDocument.appendChild (parameterElements[(size_t) i], nullptr);
    }

    // Switches the first tab on, over its table default. No synth or listener exists yet; the
    // value reaches the synth when prepareToPlay pushes all parameters.
    getTabParameter (0, tabOnOffIndex).setValueNotifyingHost (1.0f);
    currentDisplay = 0;
}

// Listeners must be unregistered before they are destroyed, so releaseResources, which detaches
// them, comes ahead of the resets.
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

    // A repeated call only passes the new rate and block size on. Running the full setup again
    // would destroy listeners that the parameter tree still has registered.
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

    // The location parameter names the tab copied from, the target parameter the tab copied to.
    copyListener = std::make_unique<CopyListener> (*this, "copyTarget", "copyLocation");
    parameters.addParameterListener ("copyButton", copyListener.get());

    // Discards a copy request left over from before the last release.
    copyPending.store (false);
    // Pushed after the listeners are attached, so a change arriving during setup is not lost
    // between the push and the registration.
    pushAllParametersToSynth();
    prepared = true;
}

// Unregisters the listeners but leaves the objects alive; the next full prepareToPlay replaces
// them. Empty slots are skipped.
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

// Maps a host index to its listener slot. The result is null for an index out of range and before
// the first prepareToPlay, and copyListener is never returned.
juce::AudioProcessorValueTreeState::Listener* MorvellAudioProcessor::getParameterListener (int hostIndex) const noexcept
{
    constexpr int numTabListeners = numTabs * numTabParameters;

    if (hostIndex >= 0 && hostIndex < numTabListeners)
        return tabParameterListeners[(size_t) hostIndex].get();

    if (hostIndex >= numTabListeners && hostIndex < numParameters)
        return mainParameterListeners[(size_t) (hostIndex - numTabListeners)].get();

    return nullptr;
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

    // Output channels without a matching input may arrive holding stale data, so they are silenced
    // even when there is no synth to render.
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    // Done ahead of rendering, so the parameters of the destination tab have changed before this
    // block is produced.
    performPendingTabCopy();

    double tempo = 120.0;

    if (auto* playHead = getPlayHead())
    {
        // A play head that declines keeps the tempo it last delivered.
        if (auto position = playHead->getPosition())
            if (position->getBpm().hasValue())
                positionInfo = *position;

        // If the host reports 90 and then a position without a tempo, 90 stays in use. Without a
        // play head the block runs at 120.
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
// Nothing stores program names; the one program has a name so that hosts (and the VST3
// validator's program scan) do not meet an empty one.
const juce::String MorvellAudioProcessor::getProgramName (int index) { return index == 0 ? "Default" : juce::String(); }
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
    // An unknown ID or a parameter of another type leaves a null pointer, and parameterChanged
    // then ignores the button.
    target = dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter (targetParameterID));
    location = dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter (locationParameterID));
}

void MorvellAudioProcessor::CopyListener::parameterChanged (const juce::String&, float newValue)
{
    // Setting the button back to 0 after a copy calls this again, and the threshold stops that
    // from requesting another one.
    if (newValue < 0.5f || target == nullptr || location == nullptr)
        return;

    const int source = (int) location->get();
    const int destination = (int) target->get();

    // Both tab numbers share one atomic, so the reader can't see half of a pair. Source 1 and
    // destination 3 pack to 1 + 3 * 256 = 769. The release store of the flag afterwards makes the
    // pair visible to the acquiring reader.
    processor.copyTabs.store ((source & 0xff) | ((destination & 0xff) << 8), std::memory_order_relaxed);

    if (source != destination)
        processor.copyPending.store (true, std::memory_order_release);
}

void MorvellAudioProcessor::performPendingTabCopy()
{
    if (! copyPending.load (std::memory_order_acquire))
        return;

    const int tabs = copyTabs.load (std::memory_order_relaxed);
    // Keeps both unpacked numbers valid as tab indices, whatever values the parameters held.
    const int source = juce::jlimit (0, numTabs - 1, tabs & 0xff);
    const int destination = juce::jlimit (0, numTabs - 1, (tabs >> 8) & 0xff);

    // Normalised values can be carried over directly because a given parameter has the same range
    // and skew in each tab. The cast to the base class is needed since AudioParameterFloat makes
    // getValue private.
    for (int p = 0; p < numTabParameters; ++p)
        getTabParameter (destination, p).setValueNotifyingHost (static_cast<juce::AudioProcessorParameter&> (getTabParameter (source, p)).getValue());

    // The flag is cleared before the button is reset, so a new press that follows the reset is not
    // wiped out. The reset lets that press count as a change again.
    copyPending.store (false, std::memory_order_release);
    getMainParameter (copyButtonIndex).setValueNotifyingHost (0.0f);
}

// Sends plain values, not normalised ones, and does nothing without a synth. Mind the argument
// order: the tab comes first here, while tabParameterID and TabParameterListener take the
// parameter first.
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
    // The caller takes ownership of the returned processor.
    return new MorvellAudioProcessor();
}
