#include "MasterSection.h"

#include "EngineMaths.h"
#include "FastMaths.h"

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
    : filterLeft (std::make_unique<ChannelFilter>()),
      filterRight (std::make_unique<ChannelFilter>())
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

    // The marks are taken once per block, with a plain load first: the exchange, a locked
    // instruction, only when a setter has marked them. A mark set meanwhile counts next block.
    bool marked = coefficientsDirty.load (std::memory_order_relaxed) && coefficientsDirty.exchange (false);

    if (numSamples <= 0)
    {
        if (marked)
            coefficientsDirty.store (true);
        return;
    }

    const int numChannels = buffer.getNumChannels();
    const bool filtering = numChannels > 0 && filterOn.load();
    const int end = startSample + numSamples;

    // Silence into a filter at rest comes out as silence, sample for sample; so does the
    // signal of a filter that is off. Then only the cutoff's walk matters, and the
    // coefficients for where it ends the block, computed once.
    if (! filtering || (buffer.hasBeenCleared() && filterLeft->isAtRest() && filterRight->isAtRest()))
    {
        for (int i = startSample; i < end && activeGlide != nullptr; ++i)
        {
            stepGlide();
            marked = true;
        }

        if (marked)
            updateFilterCoefficients (true);

        return;
    }

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    int i = startSample;

    // While the cutoff glides, new coefficients at every sample; the polynomial tangent keeps
    // that cheap, and the last step, onto the target itself, gets the makers' exact ones.
    for (; i < end && activeGlide != nullptr; ++i)
    {
        const bool arrived = ! stepGlide();
        updateFilterCoefficients (arrived);
        marked = false;

        left[i] = filterLeft->step (left[i]);

        if (right != nullptr)
            right[i] = filterRight->step (right[i]);
    }

    if (marked)
        updateFilterCoefficients (true);

    // The rest of the block with the coefficients in force.
    for (int j = i; j < end; ++j)
        left[j] = filterLeft->step (left[j]);

    if (right != nullptr)
        for (int j = i; j < end; ++j)
            right[j] = filterRight->step (right[j]);
}

bool MasterSection::stepGlide() noexcept
{
    cutoffCurrent = (float) activeGlide->next();

    if (! activeGlide->isFinished())
        return true;

    activeGlide = nullptr;
    glideStepper = nullptr;
    return false;
}

void MasterSection::updateFilterCoefficients (bool exact) noexcept
{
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
    const int type = filterType.load();

    // Any other type keeps the coefficients in force.
    if (type >= 0 && type <= 7)
        coefficients = exact ? makeCoefficients (type, sr, f, passQ, bandQ, gain)
                             : makeCoefficientsQuickly (type, sr, f, passQ, bandQ, gain);

    filterLeft->takeCoefficients (coefficients);
    filterRight->takeCoefficients (coefficients);

    if (filterResetPending.load (std::memory_order_relaxed) && filterResetPending.exchange (false))
    {
        filterLeft->reset();
        filterRight->reset();
    }
}

juce::IIRCoefficients MasterSection::makeCoefficients (int type, double sr, double f, double passQ, double bandQ,
                                                        float gain) noexcept
{
    using C = juce::IIRCoefficients;

    switch (type)
    {
        case 0:  return C::makeLowPass (sr, f, passQ);
        case 1:  return C::makeLowShelf (sr, f, passQ, gain);
        case 2:  return C::makeHighPass (sr, f, passQ);
        case 3:  return C::makeHighShelf (sr, f, passQ, gain);
        case 4:  return C::makeBandPass (sr, f, bandQ);
        case 5:  return C::makeAllPass (sr, f);
        case 6:  return C::makeNotchFilter (sr, f, bandQ);
        default: return C::makePeakFilter (sr, f, bandQ, gain);
    }
}

juce::IIRCoefficients MasterSection::makeCoefficientsQuickly (int type, double sr, double f, double passQ, double bandQ,
                                                               float gain) noexcept
{
    using C = juce::IIRCoefficients;

    // The framework makers' formulas term for term, with the polynomial tangent, sine and
    // cosine in place of the library's.
    if (type == 0 || type == 2 || type == 4 || type == 5 || type == 6)
    {
        const double t = velmora::fastTan (juce::MathConstants<double>::pi * f / sr);

        if (type == 2)
        {
            const auto Q = passQ;
            const auto nSquared = t * t;
            const auto c1 = 1.0 / (1.0 + 1.0 / Q * t + nSquared);
            return C (c1, c1 * -2.0, c1, 1.0, c1 * 2.0 * (nSquared - 1.0), c1 * (1.0 - 1.0 / Q * t + nSquared));
        }

        const auto n = 1.0 / t;
        const auto nSquared = n * n;

        switch (type)
        {
            case 0:
            {
                const auto Q = passQ;
                const auto c1 = 1.0 / (1.0 + 1.0 / Q * n + nSquared);
                return C (c1, c1 * 2.0, c1, 1.0, c1 * 2.0 * (1.0 - nSquared), c1 * (1.0 - 1.0 / Q * n + nSquared));
            }
            case 4:
            {
                const auto Q = bandQ;
                const auto c1 = 1.0 / (1.0 + 1.0 / Q * n + nSquared);
                return C (c1 * n / Q, 0.0, -c1 * n / Q, 1.0, c1 * 2.0 * (1.0 - nSquared), c1 * (1.0 - 1.0 / Q * n + nSquared));
            }
            case 5:
            {
                const auto Q = 1.0 / juce::MathConstants<double>::sqrt2;
                const auto c1 = 1.0 / (1.0 + 1.0 / Q * n + nSquared);
                return C (c1 * (1.0 - n / Q + nSquared), c1 * 2.0 * (1.0 - nSquared), 1.0, 1.0,
                          c1 * 2.0 * (1.0 - nSquared), c1 * (1.0 - n / Q + nSquared));
            }
            default:
            {
                const auto Q = bandQ;
                const auto c1 = 1.0 / (1.0 + n / Q + nSquared);
                return C (c1 * (1.0 + nSquared), 2.0 * c1 * (1.0 - nSquared), c1 * (1.0 + nSquared), 1.0,
                          c1 * 2.0 * (1.0 - nSquared), c1 * (1.0 - n / Q + nSquared));
            }
        }
    }

    const auto A = juce::jmax (0.0f, std::sqrt (gain));
    const auto omega = (juce::MathConstants<double>::twoPi * juce::jmax (f, 2.0)) / sr;
    double sino = 0.0, coso = 0.0;
    velmora::fastSinCos (omega, sino, coso);

    if (type == 7)
    {
        const auto alpha = 0.5 * sino / bandQ;
        const auto c2 = -2.0 * coso;
        const auto alphaTimesA = alpha * A;
        const auto alphaOverA = alpha / A;
        return C (1.0 + alphaTimesA, c2, 1.0 - alphaTimesA, 1.0 + alphaOverA, c2, 1.0 - alphaOverA);
    }

    const auto aminus1 = A - 1.0;
    const auto aplus1 = A + 1.0;
    const auto beta = sino * std::sqrt (A) / passQ;
    const auto aminus1TimesCoso = aminus1 * coso;

    if (type == 1)
        return C (A * (aplus1 - aminus1TimesCoso + beta), A * 2.0 * (aminus1 - aplus1 * coso),
                  A * (aplus1 - aminus1TimesCoso - beta), aplus1 + aminus1TimesCoso + beta,
                  -2.0 * (aminus1 + aplus1 * coso), aplus1 + aminus1TimesCoso - beta);

    return C (A * (aplus1 + aminus1TimesCoso + beta), A * -2.0 * (aminus1 + aplus1 * coso),
              A * (aplus1 + aminus1TimesCoso - beta), aplus1 - aminus1TimesCoso + beta,
              2.0 * (aminus1 - aplus1 * coso), aplus1 - aminus1TimesCoso - beta);
}

float MasterSection::gainOf (float decibels) noexcept
{
    for (int i = 0; i < 2; ++i)
        if (gainLevels[i] == decibels)
            return gains[i];

    const int slot = nextGainSlot;
    nextGainSlot = 1 - slot;
    gainLevels[slot] = decibels;
    gains[slot] = decibelsToGain (decibels);
    return gains[slot];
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

    auto channelGain = [this] (int channel, float volume, float bal) noexcept
    {
        return gainOf (volume) * (channel == 0 ? 1.0f - bal : 1.0f + bal);
    };

    auto applySteady = [&buffer, numChannels, &channelGain] (float volume, float bal, int start, int num) noexcept
    {
        if (num <= 0)
            return;

        // Silence stays silence: no gain to work out.
        if (buffer.hasBeenCleared())
            return;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float gain = channelGain (ch, volume, bal);

            if (gain == 1.0f)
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
