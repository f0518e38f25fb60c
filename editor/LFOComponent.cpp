#include "LFOComponent.h"

#include <cmath>

using namespace velmora;

LFOComponent::LFOComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int tabIndex)
    : SynthSubComponent (processor, tree, tabIndex)
{
    constexpr auto rotary = juce::Slider::RotaryVerticalDrag;

    targetContainer = addTabComboBox (target, targetAttachment, "LFODropdown", "LFO Target", 1, targetItems);
    syncTypeContainer = addTabComboBox (syncType, syncTypeAttachment, "LFOSyncDropdown", "Sync Type", 1, syncTypeItems);
    // The LFO's phase spans a whole cycle.
    phaseContainer = addTabSlider (phase, phaseAttachment, "LFOPhase", "Phase", juce::Slider::LinearHorizontal, 5, textFromLfoDegrees, 0.0);
    amountContainer = addTabSlider (amount, amountAttachment, "LFOAmount", "Amount", rotary, 1, textFromPercent, 0.0);
    shapeContainer = addTabSlider (shape, shapeAttachment, "LFOShape", "Wave Shape", rotary, 1, textFromWaveShape, 0.0);
    frequencyContainer = addTabSlider (frequency, frequencyAttachment, "LFOFrequency", "Frequency", rotary, 1, {}, 1.0);
    frequency.setTextValueSuffix (" Hz");
    invertedContainer = addTabToggle (inverted, invertedAttachment, "LFOInverse", "Inverted");

    frequencyParameter = dynamic_cast<juce::AudioParameterFloat*> (valueTreeState.getParameter ("LFOFrequency" + juce::String (pageIndex)));
    const auto& range = frequencyParameter->getNormalisableRange();
    freeFrequencyRange = { (double) range.start, (double) range.end, (double) range.interval, (double) range.skew,
                           range.symmetricSkew };

    // Both run after the attachments have heard the change: the sync type's change may come
    // from the user, the host or a preset, and the range follows it whether the page shows or not.
    syncType.onChange = [this] { updateFrequencyRange(); };
    frequency.onValueChange = [this] { keepDivisionWhole(); };

    syncTargetListener = std::make_unique<SyncTargetListener> (*this);
    syncType.addMouseListener (syncTargetListener.get(), true);

    updateFrequencyRange();
}

LFOComponent::~LFOComponent()
{
    syncType.removeMouseListener (syncTargetListener.get());
    syncType.onChange = nullptr;
    frequency.onValueChange = nullptr;
    syncTargetListener.reset();
}

void LFOComponent::updateFrequencyRange()
{
    const int sync = syncType.getSelectedItemIndex();
    const bool tempo = sync == 2 || sync == 3;

    // The framework's setRange clamps the slider's value even when the range is unchanged, so
    // the range changes only with the kind of sync.
    if (tempo != frequencyRangeIsTempo)
    {
        if (tempo)
        {
            frequency.setRange (1.0, 15.0, 1.0);
            frequency.setSkewFactor (1.0, false);
            frequency.setTextFunction (textFromLfoDivision);
        }
        else
        {
            frequency.setNormalisableRange (freeFrequencyRange);
            frequency.setTextFunction ({});
        }

        frequencyRangeIsTempo = tempo;
    }

    // The slider shows the parameter's value within its range; the parameter keeps its own.
    frequency.setValue (frequencyParameter->get(), juce::dontSendNotification);
}

void LFOComponent::keepDivisionWhole()
{
    if (! frequencyRangeIsTempo)
        return;

    // The attachment writes the division through the parameter's skewed 0..1 scale, which
    // brings 4 back as 3.9999995; the engine truncates that to division 3. Nudge the written
    // value up to the nearest one that reads back as the division chosen.
    const auto division = (int) frequency.getValue();
    auto& parameter = *frequencyParameter;

    if (parameter.get() != parameter.convertFrom0to1 (parameter.convertTo0to1 ((float) division)))
        return; // not the value that the slider wrote: the parameter came from the host

    if ((int) parameter.get() >= division)
        return;

    auto normalised = parameter.convertTo0to1 ((float) division);

    for (int i = 0; i < 64 && (int) parameter.convertFrom0to1 (normalised) < division; ++i)
        normalised = std::nextafter (normalised, 1.0f);

    if ((int) parameter.convertFrom0to1 (normalised) == division)
        parameter.setValueNotifyingHost (normalised);
}

void LFOComponent::resized()
{
    const auto a = (float) (getWidth() / 6);
    const auto b = (float) (getHeight() / 4);

    targetContainer->setBounds (0, 0, units (a, 2), units (b, 1));
    syncTypeContainer->setBounds (units (a, 2), 0, units (a, 2), units (b, 1));
    invertedContainer->setBounds (units (a, 4), 0, units (a, 2), units (b, 1));
    amountContainer->setBounds (0, units (b, 1), units (a, 2), units (b, 2));
    shapeContainer->setBounds (units (a, 2), units (b, 1), units (a, 2), units (b, 2));
    frequencyContainer->setBounds (units (a, 4), units (b, 1), units (a, 2), units (b, 2));
    phaseContainer->setBounds (0, units (b, 3), units (a, 6), units (b, 1));
}

//==============================================================================
LFOComponent::SyncTargetListener::SyncTargetListener (LFOComponent& o) : owner (&o) {}

LFOComponent::SyncTargetListener::~SyncTargetListener() = default;

void LFOComponent::SyncTargetListener::mouseDown (const juce::MouseEvent&)
{
    owner->repaint();
}
