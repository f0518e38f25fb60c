#include "MasterSection.h"

#include "EngineMaths.h"

#include <cmath>

using velmora::clampSetting;

namespace
{
    constexpr float minCutoff = 16.0f;
    constexpr float maxCutoff = 20000.0f;
    constexpr double maxCutoffToRate = 0.49;

    float clampf (float v, float lo, float hi) noexcept { return (float) velmora::clampValue (v, lo, hi); }
}

float decibelsToGain (float decibels) noexcept
{
    if (decibels <= -60.0f)
        return 0.0f;

    return (float) std::pow (10.0, (double) (decibels / 20.0f));
}

MasterSection::MasterSection()
    : filterLeft (std::make_unique<juce::IIRFilter>()),
      filterRight (std::make_unique<juce::IIRFilter>())
{
}

MasterSection::~MasterSection() = default;

//==============================================================================
void MasterSection::setModWheelTarget (float v) noexcept
{
    const int target = velmora::truncateToInt (clampSetting (v, 0.0f, 6.0f));
    modWheelTarget.store (target);

    const bool targetsFilter = target >= 1 && target <= 3;
    modWheelTargetsFilter.store (targetsFilter);

    // Leaving a filter target marks nothing: its effect stays until the next computation.
    if (targetsFilter)
        coefficientsDirty.store (true);
}

void MasterSection::setModWheelAmount (float v) noexcept
{
    modWheelAmount.store (clampSetting (v, -1.0f, 1.0f));
}

void MasterSection::setModWheel (int controllerValue) noexcept
{
    const int value = controllerValue <= 0 ? 0 : (controllerValue < 127 ? controllerValue : 127);
    modWheelValue.store (value);
    modWheelPosition.store (velmora::midiValueToUnit (value));

    if (modWheelTargetsFilter.load())
        coefficientsDirty.store (true);
}

void MasterSection::setPitchBendRange (float v) noexcept
{
    pitchBendRange.store (velmora::truncateToInt (clampSetting (v, 0.0f, 12.0f)));
}

void MasterSection::setFilterType (float v) noexcept
{
    filterType.store (velmora::truncateToInt (clampSetting (v, 0.0f, 8.0f)));

    // The reset mark goes first so that whoever takes the coefficient mark also sees it.
    filterResetPending.store (true);
    coefficientsDirty.store (true);
}

void MasterSection::setFilterFrequency (float v) noexcept
{
    filterFrequency.store ((float) velmora::wrapIntoRange (v, minCutoff, maxCutoff));
    coefficientsDirty.store (true);
}

void MasterSection::setFilterResonance (float v) noexcept
{
    filterResonance.store (clampSetting (v, 0.0f, 1.0f));
    coefficientsDirty.store (true);
}

void MasterSection::setFilterGainFactor (float v) noexcept
{
    filterGainFactor.store (clampSetting (v, 0.125f, 4.0f));
    coefficientsDirty.store (true);
}

void MasterSection::setFilterOn (float v) noexcept
{
    filterOn.store (velmora::isOn (v));
    coefficientsDirty.store (true);
}

void MasterSection::setBalance (float v) noexcept
{
    balance.store (clampSetting (v, -1.0f, 1.0f));
}

void MasterSection::setVolume (float v) noexcept
{
    volumeDb.store (clampSetting (v, -60.0f, 6.0f));
    volumeChanged.store (true);
}

void MasterSection::setOnOff (float v) noexcept
{
    masterOn.store (velmora::isOn (v));
    volumeChanged.store (true);
}

//==============================================================================
void MasterSection::prepare (double newSampleRate)
{
    if (newSampleRate <= 0.0 || newSampleRate == sampleRate)
        return;

    sampleRate = newSampleRate;
    downGlideSamples = (int) (newSampleRate * 25.0 / 1000.0);
    upGlideSamples = (int) (newSampleRate * 12.0 / 1000.0);

    // Any walk in progress belongs to the old tables; the next block starts a new one.
    activeGlide = nullptr;
    glideStepper = nullptr;
    downStepper = std::make_unique<RangeStepper> (minCutoff, maxCutoff, downGlideSamples, 4);
    upStepper = std::make_unique<RangeStepper> (minCutoff, maxCutoff, upGlideSamples, 2);
}

void MasterSection::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (sampleRate <= 0.0)
        return;

    applyFilter (buffer, startSample, numSamples);
    applyVolumeAndBalance (buffer, startSample, numSamples);
}

//==============================================================================
void MasterSection::startGlideTowards (float target) noexcept
{
    auto* stepper = cutoffCurrent > target ? downStepper.get() : upStepper.get();
    RangeStepper::SubRangeStepper* walk = nullptr;

    // A walk on the same table goes on from the step it has reached: the cutoff in use is a
    // float copy of that step, and its index recomputed from it may fall one step short.
    if (stepper != nullptr && activeGlide != nullptr && glideStepper == stepper)
        walk = stepper->getStepperFromIndex (activeGlide->getIndex(), target);
    else if (stepper != nullptr)
        walk = static_cast<RangeStepper::SubRangeStepper*> (stepper->getStepper (cutoffCurrent, target));

    if (walk != nullptr)
    {
        activeGlide = walk;
        glideStepper = stepper;
        return;
    }

    // A rate too low for a table has no glide: the cutoff moves at once.
    activeGlide = nullptr;
    glideStepper = nullptr;
    cutoffCurrent = target;
    coefficientsDirty.store (true);
}

void MasterSection::applyFilter (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    float target = filterFrequency.load();

    if (modWheelTarget.load() == 1)
        target = (float) velmora::wrapIntoRange ((double) target * (double) modWheelPosition.load(),
                                                 minCutoff, maxCutoff);

    // A walk toward this very target carries on across blocks, so it takes the same samples
    // whatever the block size; a new target starts a new walk from the cutoff reached.
    if (cutoffCurrent != target && ! (activeGlide != nullptr && (float) activeGlide->getTarget() == target))
        startGlideTowards (target);

    const int numChannels = buffer.getNumChannels();

    // Fetched only once filtering starts, so an unfiltered buffer keeps its clear flag.
    float* left = nullptr;
    float* right = nullptr;

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        if (activeGlide != nullptr)
        {
            cutoffCurrent = (float) activeGlide->next();
            coefficientsDirty.store (true);

            if (activeGlide->isFinished())
            {
                activeGlide = nullptr;
                glideStepper = nullptr;
            }
        }

        updateFilterCoefficients();

        if (numChannels > 0 && filterOn.load())
        {
            if (left == nullptr)
            {
                left = buffer.getWritePointer (0);
                right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
            }

            left[i] = filterLeft->processSingleSampleRaw (left[i]);

            if (right != nullptr)
                right[i] = filterRight->processSingleSampleRaw (right[i]);
        }
    }
}

void MasterSection::updateFilterCoefficients() noexcept
{
    // Taken before the settings are read, so a change made meanwhile marks them again.
    if (! coefficientsDirty.exchange (false))
        return;

    const int wheelTarget = modWheelTarget.load();
    const float position = modWheelPosition.load();
    const float amount = modWheelAmount.load();

    float resonance = filterResonance.load();
    if (wheelTarget == 2)
        resonance = clampf (position * amount + resonance, 0.0f, 1.0f);

    float gain = filterGainFactor.load();
    if (wheelTarget == 3)
        gain = clampf (amount * 3.875f * position + gain, 0.125f, 4.0f);

    // Above the Nyquist frequency the biquad makers give unstable filters, which a cutoff of
    // up to 20 kHz reaches at rates below 40 kHz.
    const double sr = sampleRate;
    const double f = juce::jmin ((double) cutoffCurrent, sr * maxCutoffToRate);
    const double passQ = velmora::passFilterQ (resonance);
    const double bandQ = velmora::bandFilterQ (resonance);

    switch (filterType.load())
    {
        case 0: coefficients = juce::IIRCoefficients::makeLowPass (sr, f, passQ); break;
        case 1: coefficients = juce::IIRCoefficients::makeLowShelf (sr, f, passQ, gain); break;
        case 2: coefficients = juce::IIRCoefficients::makeHighPass (sr, f, passQ); break;
        case 3: coefficients = juce::IIRCoefficients::makeHighShelf (sr, f, passQ, gain); break;
        case 4: coefficients = juce::IIRCoefficients::makeBandPass (sr, f, bandQ); break;
        case 5: coefficients = juce::IIRCoefficients::makeAllPass (sr, f); break;
        case 6: coefficients = juce::IIRCoefficients::makeNotchFilter (sr, f, bandQ); break;
        case 7: coefficients = juce::IIRCoefficients::makePeakFilter (sr, f, bandQ, gain); break;
        default: break; // the coefficients in force stay in force
    }

    filterLeft->setCoefficients (coefficients);
    filterRight->setCoefficients (coefficients);

    if (filterResetPending.exchange (false))
    {
        filterLeft->reset();
        filterRight->reset();
    }
}

void MasterSection::applyVolumeAndBalance (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const int wheelTarget = modWheelTarget.load();
    const float position = modWheelPosition.load();
    const float amount = modWheelAmount.load();

    float newBalance = balance.load();
    if (wheelTarget == 4)
        newBalance = clampf (2.0f * amount * position + newBalance, -1.0f, 1.0f);

    float newVolume = volumeDb.load();
    if (wheelTarget == 5)
        newVolume = clampf (amount * 66.0f * position + newVolume, -60.0f, 6.0f);

    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);

    auto channelGain = [] (int channel, float volume, float bal) noexcept
    {
        return decibelsToGain (volume) * (channel == 0 ? 1.0f - bal : 1.0f + bal);
    };

    auto applySteady = [&buffer, numChannels, &channelGain] (float volume, float bal, int start, int num) noexcept
    {
        if (num <= 0)
            return;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float gain = channelGain (ch, volume, bal);

            if (gain == 1.0f || buffer.hasBeenCleared())
                continue;

            if (gain == 0.0f)
                buffer.clear (ch, start, num);
            else
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch, start), gain, num);
        }
    };

    auto applyRamp = [&buffer, numChannels, &channelGain, this] (float volume, float bal, int start, int num) noexcept
    {
        if (num <= 0)
            return;

        for (int ch = 0; ch < numChannels; ++ch)
            buffer.applyGainRamp (ch, start, num,
                                  channelGain (ch, appliedVolumeDb, appliedBalance),
                                  channelGain (ch, volume, bal));
    };

    if (newVolume == appliedVolumeDb && newBalance == appliedBalance)
    {
        applySteady (newVolume, newBalance, startSample, numSamples);
        return;
    }

    if (volumeChanged.load())
        rampSamples = (int) (sampleRate / 1000.0);

    if (numSamples <= rampSamples)
    {
        // The whole block lies inside the ramp: it covers its share of the remaining distance.
        float endVolume = newVolume, endBalance = newBalance;

        if (numSamples < rampSamples)
        {
            endVolume = appliedVolumeDb + (newVolume - appliedVolumeDb) * (float) numSamples / (float) rampSamples;
            endBalance = appliedBalance + (newBalance - appliedBalance) * (float) numSamples / (float) rampSamples;
        }

        applyRamp (endVolume, endBalance, startSample, numSamples);
        rampSamples -= numSamples;
        appliedVolumeDb = endVolume;
        appliedBalance = endBalance;
        return;
    }

    applyRamp (newVolume, newBalance, startSample, rampSamples);
    applySteady (newVolume, newBalance, startSample + rampSamples, numSamples - rampSamples);
    rampSamples = 0;
    appliedVolumeDb = newVolume;
    appliedBalance = newBalance;
}
