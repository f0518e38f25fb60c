#include "WavetableVoice.h"

#include "EngineMaths.h"
#include "FastMaths.h"
#include "VoiceScheduling.h"
#include "Wavetable.h"

#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

using velmora::isOn;
using velmora::truncateToInt;

bool targetsFilter (int target) noexcept { return target >= 1 && target <= 3; }

} // namespace

//==============================================================================
WavetableVoice::WavetableVoice (int voiceIndex)
    : juce::Thread ("Voice: " + juce::String (voiceIndex)),
      voiceBuffer (std::make_unique<juce::AudioBuffer<float>>())
{
    // The framework's topology-preserving filter is deprecated in favour of a class with a
    // different coefficient layout; the voice writes these coefficients directly.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    filter = std::make_unique<Filter>();
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    auto& p = *filter->parameters;
    p.type = FilterParameters::Type::lowPass;
    p.g = std::tan (juce::MathConstants<double>::pi * 20000.0 / 44100.0);
    p.R2 = std::sqrt (2.0);
    p.h = 1.0 / (p.g * p.R2 + 1.0 + p.g * p.g);
    filter->reset();

    initialiseDefaults();

    // Started in the ordinary class: from its first request on, the synthesiser gives the
    // thread the scheduling of the thread that requests its renders.
    startThread (juce::Thread::Priority::highest);
}

WavetableVoice::~WavetableVoice()
{
    stopThread (-1);
}

void WavetableVoice::initialiseDefaults()
{
    renderPending.store (false);
    phaseCounterL = phaseCounterR = 0.0;

    lfo = std::make_unique<LFO>();
    lfo->setSampleRate (getSampleRate());
    lfo->setFrequency (0.1f);

    pitchWheelValue.store (0);
    pitchBendRange.store (2);
    pitchWheelPosition.store (0.0);
    periodsDirty.store (true);
    waveShapeL.store (0.0f);
    waveShapeR.store (0.0f);
    declickLength = declickCounter = 0;

    attackVol.store (4);
    decayVol.store (4);
    sustainVol.store (1.0f);
    releaseLevelVol = releaseStartLevelVol = 1.0f;
    releaseVol.store (4);
    attackMod.store (4);
    decayMod.store (4);
    sustainMod.store (1.0f);
    releaseLevelMod = 1.0f;
    releaseMod.store (4);
    resetEnvelopeCounters();

    modSign.store (1);
    modAmount.store (1.0f);
    topNote.store (127);
    bottomNote.store (0);
    targetNote = glideStartNote = currentNote = -1.0f;
    tabVolume.store (1.0f);
    retriggerLegato.store (0);

    smoothedBalance = 0.0f;
    balanceSmoothingSteps.store (0);
    tabBalance.store (0.0f);
    portamentoTime.store (0.0f);
    balanceSmoothingLength.store (0);

    pendingWork.store (0);
}

//==============================================================================
// Render hand-over and thread.

void WavetableVoice::prepareBuffer (int numChannels, int maximumBlockSize)
{
    voiceBuffer->setSize (numChannels, maximumBlockSize, false, true, true);
}

void WavetableVoice::requestRender (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    // Within the prepared room the buffer is reshaped in place; only a block beyond it allocates.
    if (voiceBuffer->getNumChannels() != outputBuffer.getNumChannels()
        || voiceBuffer->getNumSamples() != outputBuffer.getNumSamples())
        voiceBuffer->setSize (outputBuffer.getNumChannels(), outputBuffer.getNumSamples(), false, false, true);

    voiceBuffer->clear();
    renderStart = startSample;
    renderCount = numSamples;
    renderPending.store (true, std::memory_order_release);
    notify();
}

void WavetableVoice::run()
{
    kernelThreadId.store (velmora::callingKernelThreadId(), std::memory_order_release);

    while (! threadShouldExit())
    {
        if (renderPending.load (std::memory_order_acquire))
        {
            {
                juce::ScopedNoDenormals noDenormals;
                renderNextBlock (*voiceBuffer, renderStart, renderCount);
            }

            renderPending.store (false, std::memory_order_release);
        }
        else
        {
            wait (-1);
        }
    }
}

//==============================================================================
// Notes.

bool WavetableVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<WavetableSound*> (sound) != nullptr;
}

bool WavetableVoice::acceptsNote (int midiNoteNumber) const noexcept
{
    return bottomNote.load (relaxed) <= midiNoteNumber && midiNoteNumber <= topNote.load (relaxed)
        && tabOn.load (relaxed);
}

void WavetableVoice::startNote (int midiNoteNumber, float noteVelocity, juce::SynthesiserSound* sound, int)
{
    if (canPlaySound (sound) && acceptsNote (midiNoteNumber))
    {
        velocity = noteVelocity / 127.0f;

        glideLength = 0;
        glideCounter = 0;
        declickCounter = 0;
        targetNote = (float) midiNoteNumber;

        const bool retrigger = retriggerLegato.load (relaxed) == 0;
        const bool hasGlideOrigin = glideStartNote > -1.0f;

        if (hasGlideOrigin)
        {
            currentNote = glideStartNote;
            const float time = portamentoTime.load (relaxed);
            glideLength = time > 0.0f ? velmora::msToSamples ((int) time, getSampleRate()) : 0;

            if (retrigger)
                declickCounter = declickLength;
        }

        if (! hasGlideOrigin || glideLength == 0)
            currentNote = glideStartNote = (float) midiNoteNumber;

        const int sync = lfoSyncType.load (relaxed);

        if (sync == 3 || (sync == 1 && (! hasGlideOrigin || retrigger)))
            lfo->resetPhase();

        // This glide was computed with the current portamento time; a restart flagged
        // before it belongs to the previous note.
        pendingWork.fetch_and (~(unsigned) restartGlide, std::memory_order_acq_rel);
    }

    markPeriodsDirty();
}

void WavetableVoice::stopNote (float, bool allowTailOff)
{
    releaseLevelVol = nextEnvelopeValue (true);

    if (allowTailOff)
    {
        releaseStartLevelVol = releaseLevelVol;
        volumeEnvelopeCounter = 0;
        volumeEnvelopeStage = releaseStage;

        // The rest of a running glide carries on from the pitch reached at its own pace;
        // moving only the origin would slow it down and then jump to the target.
        if (glideCounter < glideLength)
        {
            glideLength -= glideCounter;
            glideCounter = 0;
        }

        glideStartNote = currentNote;
    }
    else
    {
        clearCurrentNote();
    }
}

void WavetableVoice::continueWithNewNote()
{
    updateOscillatorPeriods();

    if (retriggerLegato.load (relaxed) != 1)
    {
        resetEnvelopeCounters();
    }
    else if (volumeEnvelopeStage == releaseStage)
    {
        const float level = nextEnvelopeValue (true);
        volumeEnvelopeCounter = (int) (level * (float) msToSamples (attackVol.load (relaxed)));
        volumeEnvelopeStage = attackStage;
    }
    else if (volumeEnvelopeStage == doneStage)
    {
        // The restart's own tick ended the release: resume the attack from silence rather
        // than lose a note whose key is held.
        volumeEnvelopeCounter = 0;
        volumeEnvelopeStage = attackStage;
    }
}

void WavetableVoice::resetPhasesAndEnvelopes()
{
    phaseCounterL = phaseCounterR = 0.0;
    resetEnvelopeCounters();
}

void WavetableVoice::pitchWheelMoved (int newPitchWheelValue)
{
    pitchWheelValue.store (newPitchWheelValue, relaxed);
    pitchWheelPosition.store (velmora::pitchWheelToBend (newPitchWheelValue), relaxed);
    markPeriodsDirty();
}

void WavetableVoice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);

    if (newRate != lfo->getSampleRate() && newRate >= 0.0)
        lfo->setSampleRate (newRate);

    balanceSmoothingLength.store ((int) (newRate * 4.0 / 1000.0), relaxed);
    declickLength = (int) (newRate * 2.0 / 1000.0);
}

void WavetableVoice::setBPM (double newBpm) noexcept
{
    if (newBpm > 0.0)
    {
        bpm.store (newBpm, relaxed);
        lfo->setBPM (newBpm);
    }
}

//==============================================================================
// Pitch.

double WavetableVoice::computePeriod (bool left) const noexcept
{
    const bool tracking = (left ? keyboardTrackingL : keyboardTrackingR).load (relaxed);
    const double note = tracking ? (double) currentNote : 60.0;
    const double semitones = (double) ((left ? semitoneL : semitoneR).load (relaxed) + 12 * octave.load (relaxed))
                           + (double) pitchBendRange.load (relaxed) * pitchWheelPosition.load (relaxed);
    const double detune = (double) (left ? percentL : percentR).load (relaxed);
    return velmora::cycleSamplesForNote (note, semitones, detune, getSampleRate());
}

double WavetableVoice::rescalePhase (double counter, double oldPeriod, double newPeriod) noexcept
{
    return counter / (oldPeriod <= 0.0 ? 1.0 : oldPeriod) * newPeriod;
}

void WavetableVoice::updateOscillatorPeriods() noexcept
{
    const double newL = computePeriod (true);
    const double newR = computePeriod (false);
    phaseCounterL = rescalePhase (phaseCounterL, periodL, newL);
    phaseCounterR = rescalePhase (phaseCounterR, periodR, newR);

    // The render recomputes the same periods at its first sample; keeping them here as
    // well means the counters and the stored periods agree, so it has nothing to rescale.
    periodL = newL;
    periodR = newR;
}

void WavetableVoice::followPeriods() noexcept
{
    // Whatever moved a period (a glide step, the wheel, a setter), the counter keeps its
    // phase in the cycle; an unchanged period leaves the counter exactly as it is.
    const double newL = computePeriod (true);
    const double newR = computePeriod (false);

    if (newL != periodL)
    {
        phaseCounterL = rescalePhase (phaseCounterL, periodL, newL);
        periodL = newL;
    }

    if (newR != periodR)
    {
        phaseCounterR = rescalePhase (phaseCounterR, periodR, newR);
        periodR = newR;
    }
}

void WavetableVoice::raisePending (unsigned work) noexcept
{
    pendingWork.fetch_or (work, std::memory_order_release);
}

void WavetableVoice::applyPendingWork() noexcept
{
    // A plain load first: the exchange, a locked instruction, only when there is work.
    if (pendingWork.load (relaxed) == 0)
        return;

    const unsigned work = pendingWork.exchange (0, std::memory_order_acquire);

    if (work == 0)
        return;

    if ((work & restartGlide) != 0)
        restartGlideFromCurrentPitch();
}

void WavetableVoice::restartGlideFromCurrentPitch() noexcept
{
    const double time = (double) portamentoTime.load (relaxed);
    const double rate = getSampleRate();

    if (glideLength < 1)
    {
        glideCounter = 0;
        glideLength = (int) (time / 1000.0 * rate);
        return;
    }

    const double elapsed = (double) glideCounter / (double) glideLength;
    glideLength = (int) (elapsed * time / 1000.0 * rate);
    glideCounter = 0;
    glideStartNote = currentNote;

    // A restart that leaves no sample to glide in would leave the pitch between the notes.
    if (glideLength < 1)
    {
        currentNote = glideStartNote = targetNote;
        markPeriodsDirty();
    }
}

//==============================================================================
// Setters.

void WavetableVoice::setWaveShape (float value, bool left) noexcept
{
    (left ? waveShapeL : waveShapeR).store (velmora::clampSetting (value, 0.0f, 1.0f), relaxed);
}

void WavetableVoice::setAmount (float value, bool left) noexcept
{
    (left ? amountL : amountR).store (velmora::clampSetting (value, 0.0f, 1.0f), relaxed);
}

void WavetableVoice::setPhase (float value, bool left) noexcept
{
    (left ? phaseL : phaseR).store (velmora::clampSetting (value, 0.0f, 1.0f), relaxed);
}

void WavetableVoice::setSemitone (float value, bool left) noexcept
{
    (left ? semitoneL : semitoneR).store ((int) velmora::clampSetting (value, -24.0f, 24.0f), relaxed);
    markPeriodsDirty();
}

void WavetableVoice::setDetunePercent (float value, bool left) noexcept
{
    (left ? percentL : percentR).store (velmora::clampSetting (value, -0.5f, 0.5f), relaxed);
    markPeriodsDirty();
}

void WavetableVoice::setOctave (float value) noexcept
{
    octave.store ((int) velmora::clampSetting (value, -2.0f, 2.0f), relaxed);
    markPeriodsDirty();
}

void WavetableVoice::setKeyboardTracking (float value, bool left) noexcept
{
    // The render follows the new period at its next block, keeping the counter's phase.
    (left ? keyboardTrackingL : keyboardTrackingR).store (isOn (value), relaxed);
}

void WavetableVoice::setOscModulationMode (float value) noexcept
{
    oscModulationMode.store ((int) velmora::clampSetting (value, 0.0f, 2.0f), relaxed);
}

void WavetableVoice::setModulationAmount (float value) noexcept
{
    oscModulationAmount.store (velmora::clampSetting (value, 0.0f, 1.0f), relaxed);
}

void WavetableVoice::setCrossfade (float value) noexcept
{
    crossfade.store (velmora::clampSetting (value, -1.0f, 1.0f), relaxed);
}

void WavetableVoice::setVelocitySensitivity (float value) noexcept
{
    velocitySensitivity.store (velmora::clampSetting (value, 0.0f, 1.0f), relaxed);
}

void WavetableVoice::setFilterType (float value) noexcept
{
    filterType.store ((int) velmora::clampSetting (value, 0.0f, 3.0f), relaxed);
}

void WavetableVoice::setFilterFrequency (float value) noexcept { filterFrequency.store (value, relaxed); }
void WavetableVoice::setFilterResonance (float value) noexcept { filterResonance.store (value, relaxed); }
void WavetableVoice::setFilterKeyboardTracking (float value) noexcept { filterKeyboardTracking.store (value, relaxed); }
void WavetableVoice::setFilterOn (float value) noexcept { filterOn.store (isOn (value), relaxed); }

void WavetableVoice::setAttackTime (float milliseconds, bool volume) noexcept
{
    (volume ? attackVol : attackMod).store ((int) velmora::clampSetting (milliseconds, 4.0f, 5000.0f), relaxed);
}

void WavetableVoice::setDecayTime (float milliseconds, bool volume) noexcept
{
    (volume ? decayVol : decayMod).store ((int) velmora::clampSetting (milliseconds, 4.0f, 5000.0f), relaxed);
}

void WavetableVoice::setSustainLevel (float value, bool volume) noexcept
{
    (volume ? sustainVol : sustainMod).store (velmora::clampSetting (value, 0.0f, 1.0f), relaxed);
}

void WavetableVoice::setReleaseTime (float milliseconds, bool volume) noexcept
{
    (volume ? releaseVol : releaseMod).store ((int) velmora::clampSetting (milliseconds, 4.0f, 5000.0f), relaxed);
}

void WavetableVoice::setModEnvelopeInverse (float value) noexcept { modSign.store (value < 0.5f ? 1 : -1, relaxed); }
void WavetableVoice::setModEnvelopeAmount (float value) noexcept { modAmount.store (value, relaxed); }
void WavetableVoice::setModEnvelopeTarget (float value) noexcept { modEnvelopeTarget.store (truncateToInt (value), relaxed); }
void WavetableVoice::setLfoTarget (float value) noexcept { lfoTarget.store (truncateToInt (value), relaxed); }
void WavetableVoice::setLfoInverse (float value) noexcept { lfoInverse.store (isOn (value), relaxed); }

void WavetableVoice::setLfoSyncType (float value) noexcept
{
    const int type = truncateToInt (value);
    lfoSyncType.store (type, relaxed);

    if (type == 0 || type == 1)
        lfo->setTempoSync (false);
    else if (type == 2 || type == 3)
        lfo->setTempoSync (true);
}

void WavetableVoice::setLfoFrequency (float value) noexcept
{
    const int type = lfoSyncType.load (relaxed);

    if (type == 0 || type == 1)
    {
        lfo->setFrequency (value);
    }
    else if (type == 2 || type == 3)
    {
        int group = 0, variant = 0;
        LFO::divisionToNoteLength (value, group, variant);
        lfo->setNoteLength (group, variant);
    }
}

void WavetableVoice::setLfoPhase (float value) noexcept { lfo->setPhaseOffset (value); }
void WavetableVoice::setLfoAmount (float value) noexcept { lfo->setAmount (value); }
void WavetableVoice::setLfoShape (float value) noexcept { lfo->setShape (value); }

void WavetableVoice::setNoteLimit (float value, bool top) noexcept
{
    (top ? topNote : bottomNote).store ((int) velmora::clampSetting (value, 0.0f, 127.0f), relaxed);
}

void WavetableVoice::setTabOn (float value)
{
    const bool on = isOn (value);
    tabOn.store (on, relaxed);

    if (! on)
        stopNote (0.0f, false);
}

void WavetableVoice::setRetriggerLegato (float value) noexcept
{
    retriggerLegato.store ((int) velmora::clampSetting (value, 0.0f, 1.0f), relaxed);
}

void WavetableVoice::setTabVolume (float value) noexcept
{
    tabVolume.store (velmora::clampSetting (value, 0.0f, 1.0f), relaxed);
}

void WavetableVoice::setTabBalance (float value) noexcept
{
    tabBalance.store (velmora::clampSetting (value, -1.0f, 1.0f), relaxed);
    balanceSmoothingSteps.store (balanceSmoothingLength.load (relaxed), relaxed);
}

void WavetableVoice::setPortamentoTime (float milliseconds) noexcept
{
    portamentoTime.store (velmora::clampSetting (milliseconds, 0.0f, 400.0f), relaxed);
    raisePending (restartGlide);
}

//==============================================================================
// Envelopes.

int WavetableVoice::msToSamples (int milliseconds) const noexcept
{
    const int n = velmora::msToSamples (milliseconds, getSampleRate());
    return n < 1 ? 1 : n;
}

void WavetableVoice::resetEnvelopeCounters() noexcept
{
    volumeEnvelopeCounter = volumeEnvelopeStage = 0;
    modEnvelopeCounter = modEnvelopeStage = 0;
}

WavetableVoice::EnvelopeShape WavetableVoice::readEnvelopeShape (bool volume) const noexcept
{
    EnvelopeShape shape;
    shape.attack = msToSamples ((volume ? attackVol : attackMod).load (relaxed));
    shape.decay = msToSamples ((volume ? decayVol : decayMod).load (relaxed));
    shape.release = msToSamples ((volume ? releaseVol : releaseMod).load (relaxed));
    shape.sustain = (volume ? sustainVol : sustainMod).load (relaxed);
    return shape;
}

float WavetableVoice::nextEnvelopeValue (bool volume) noexcept
{
    return volume ? tickEnvelope (volumeEnvelopeCounter, volumeEnvelopeStage, readEnvelopeShape (true), releaseStartLevelVol)
                  : tickEnvelope (modEnvelopeCounter, modEnvelopeStage, readEnvelopeShape (false), releaseLevelMod);
}

float WavetableVoice::nextDeclickLevel() noexcept
{
    if (declickCounter <= 0)
        return 0.0f;

    const int k = declickCounter--;

    if (declickLength < 1)
        return 0.0f;

    return (float) k / (float) declickLength * releaseLevelVol;
}

//==============================================================================
// Filter.

const WavetableVoice::FilterParameters& WavetableVoice::getFilterParameters() const noexcept
{
    return *filter->parameters;
}

bool WavetableVoice::modEnvelopeTargetsFilter() const noexcept { return targetsFilter (modEnvelopeTarget.load (relaxed)); }
bool WavetableVoice::lfoTargetsFilter() const noexcept { return targetsFilter (lfoTarget.load (relaxed)); }

WavetableVoice::FilterSettings WavetableVoice::readFilterSettings() const noexcept
{
    FilterSettings f;
    f.type = filterType.load (relaxed);
    f.frequency = filterFrequency.load (relaxed);
    f.resonance = filterResonance.load (relaxed);
    f.keyboardTracking = filterKeyboardTracking.load (relaxed);
    f.on = filterOn.load (relaxed);
    f.modTarget = modEnvelopeTarget.load (relaxed);
    f.lfoTarget = lfoTarget.load (relaxed);
    f.lfoInverse = lfoInverse.load (relaxed);
    f.modSign = modSign.load (relaxed);
    f.modAmount = modAmount.load (relaxed);
    return f;
}

double WavetableVoice::filterSample (double x, float modEnvelopeValue) noexcept
{
    // One read of each setting, so the coefficients and the snapshot agree even while a
    // setter writes from another thread.
    const auto settings = readFilterSettings();
    bool stale = true;
    filterEnvelopeValueValid = false;
    return filterWith (settings, stale, lfo->readBlock(), x, modEnvelopeValue);
}

double WavetableVoice::filterWith (const FilterSettings& f, bool& stale, const LFO::Block& lfoBlock,
                                   double x, float modEnvelopeValue) noexcept
{
    if (stale)
        stale = (double) f.type != filterSnapshot.type || (double) f.frequency != filterSnapshot.frequency
             || (double) f.resonance != filterSnapshot.resonance
             || (double) f.keyboardTracking != filterSnapshot.keyboardTracking || f.on != filterSnapshot.on;

    const bool lfoOnFilter = targetsFilter (f.lfoTarget);
    const bool envelopeOnFilter = targetsFilter (f.modTarget);

    // With only the envelope on the filter, an envelope value that has not moved since the
    // last computation in this render gives the same coefficients again.
    const bool sameAsLast = ! stale && ! lfoOnFilter && filterEnvelopeValueValid && modEnvelopeValue == filterEnvelopeValue;

    if ((stale || lfoOnFilter || envelopeOnFilter) && ! sameAsLast)
    {
        double kt = (double) f.keyboardTracking;

        if (f.lfoTarget == targetFilterKeyboardTracking)
            kt = lfo->modulate (lfoBlock, kt, 1.0, f.lfoInverse);

        const float a = (float) f.modSign * f.modAmount;
        const double e = (double) modEnvelopeValue;
        const double k = (double) (getCurrentlyPlayingNote() - 60);
        const float frequency = f.frequency;
        const float resonance = f.resonance;

        double fc = 0.0;
        double r = (double) resonance;

        switch (f.modTarget)
        {
            case targetFilterFrequency:
                fc = velmora::fastExp2 (k * kt / 12.0) * (double) (frequency + modEnvelopeValue * 19984.0f * a);
                break;

            case targetFilterResonance:
                fc = velmora::fastExp2 (k * kt / 12.0) * (double) frequency;
                r = (double) resonance + (1.0 - (double) resonance) * e * (double) a;
                break;

            case targetFilterKeyboardTracking:
                fc = velmora::fastExp2 (((1.0 - kt) * e * (double) a + kt) * k / 12.0) * (double) frequency;
                break;

            default:
                fc = velmora::fastExp2 (k * kt / 12.0) * (double) frequency;
                break;
        }

        if (f.lfoTarget == targetFilterFrequency)
            fc = lfo->modulate (lfoBlock, fc, 20000.0 - 16.0, f.lfoInverse);

        fc = velmora::clampValue (fc, 16.0, 20000.0);

        // Below about 40 kHz the top of the range lies above the Nyquist frequency, where
        // the tangent turns negative and the filter runs away to infinity.
        const double rate = getSampleRate();
        if (rate > 0.0 && fc > 0.49 * rate)
            fc = 0.49 * rate;

        if (f.lfoTarget == targetFilterResonance)
            r = lfo->modulate (lfoBlock, r, 1.0, f.lfoInverse);

        r = velmora::clampValue (r, 0.0, 1.0);

        auto& p = *filter->parameters;
        p.g = velmora::fastTan (juce::MathConstants<double>::pi * fc / rate);
        const double q = f.type <= 1 ? velmora::passFilterQ (r) : velmora::bandFilterQ (r);

        // A cutoff that moves with the resonance standing still keeps its damping term.
        if (q != filterQ)
        {
            filterQ = q;
            filterDamping = 1.0 / q;
        }

        p.R2 = filterDamping;
        p.h = 1.0 / (p.g * p.R2 + 1.0 + p.g * p.g);
        p.type = f.type == 0 ? FilterParameters::Type::lowPass
               : f.type == 1 ? FilterParameters::Type::highPass
                             : FilterParameters::Type::bandPass;

        filterSnapshot.type = (double) f.type;
        filterSnapshot.frequency = (double) frequency;
        filterSnapshot.resonance = (double) resonance;
        filterSnapshot.keyboardTracking = (double) f.keyboardTracking;
        filterSnapshot.on = f.on;
        stale = false;
        filterEnvelopeValue = modEnvelopeValue;
        filterEnvelopeValueValid = true;
    }

    const double y = filter->processSample (x);
    return f.type == 3 ? x - y : y;
}

//==============================================================================
// Render.

double WavetableVoice::readModulatedOscillator (float counter, float period, float phaseOffset, double modulator,
                                                float shape, int mode, float amount, const WavetableSet* set) noexcept
{
    if (set == nullptr)
        return 0.0;

    return readModulated (counter, period, phaseOffset, modulator, WavetableSet::morphFor ((double) shape), mode, amount, *set);
}

WavetableVoice::RenderSettings WavetableVoice::readRenderSettings() const noexcept
{
    RenderSettings r;
    r.waveShapeL = waveShapeL.load (relaxed);
    r.waveShapeR = waveShapeR.load (relaxed);
    r.amountL = amountL.load (relaxed);
    r.amountR = amountR.load (relaxed);
    r.phaseL = phaseL.load (relaxed);
    r.phaseR = phaseR.load (relaxed);
    r.oscModulationMode = oscModulationMode.load (relaxed);
    r.oscModulationAmount = oscModulationAmount.load (relaxed);
    r.crossfade = crossfade.load (relaxed);
    r.tabVolume = tabVolume.load (relaxed);
    r.tabBalance = tabBalance.load (relaxed);
    r.balanceSmoothingSteps = balanceSmoothingSteps.load (relaxed);
    r.filter = readFilterSettings();
    r.volume = readEnvelopeShape (true);
    r.modulation = readEnvelopeShape (false);
    return r;
}

void WavetableVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (! tabOn.load (relaxed))
        return;

    // The synthesiser holds only WavetableSounds, and startNote takes no other.
    const auto* sound = static_cast<const WavetableSound*> (getCurrentlyPlayingSound().get());
    const WavetableSet* set = sound != nullptr ? sound->getWavetableSet() : nullptr;

    if (set == nullptr)
    {
        const int sync = lfoSyncType.load (relaxed);

        if (sync == 0 || sync == 2)
            lfo->advance (numSamples);

        return;
    }

    lfo->setWavetableSet (set);

    // Every setting once per block: a change from another thread takes effect at the next.
    const RenderSettings rs = readRenderSettings();
    const FilterSettings& fs = rs.filter;
    const LFO::Block lfoBlock = lfo->readBlock();
    auto& modulator = *lfo;

    const float blockA = fs.modAmount * (float) fs.modSign;
    const double a = (double) blockA;
    const float velocityGain = 1.0f - (1.0f - velocity) * velocitySensitivity.load (relaxed);

    const int modTarget = fs.modTarget;
    const int lfoT = fs.lfoTarget;
    const bool inverse = fs.lfoInverse;

    const bool envelopeOnShapeL = modTarget == targetWaveL || modTarget == targetWaveLR;
    const bool envelopeOnShapeR = modTarget == targetWaveR || modTarget == targetWaveLR;
    const bool lfoOnShapeL = lfoT == targetWaveL || lfoT == targetWaveLR;
    const bool lfoOnShapeR = lfoT == targetWaveR || lfoT == targetWaveLR;
    const Morph steadyMorphL = WavetableSet::morphFor ((double) rs.waveShapeL);
    const Morph steadyMorphR = WavetableSet::morphFor ((double) rs.waveShapeR);
    const double halfPhaseR = 0.5 * (double) rs.phaseR;

    bool filterStale = true;
    filterEnvelopeValueValid = false;

    // The balance smoother settles on a value it no longer moves; from there every further
    // step would leave it where it is.
    const float balance = rs.tabBalance;
    const int balanceSteps = rs.balanceSmoothingSteps;
    bool balanceSettled = balanceSteps < 1 || smoothedBalance + (balance - smoothedBalance) / (float) balanceSteps == smoothedBalance;

    applyPendingWork();

    const int numChannels = outputBuffer.getNumChannels();
    const int endSample = juce::jmin (startSample + numSamples, outputBuffer.getNumSamples());
    float* const* channels = outputBuffer.getArrayOfWritePointers();

    for (int s = juce::jmax (0, startSample); s < endSample; ++s)
    {
        applyPendingWork();

        // 1. Modulation envelope.
        const float envelope = tickEnvelope (modEnvelopeCounter, modEnvelopeStage, rs.modulation, releaseLevelMod);
        const double e = (double) envelope;

        // 2, 3. Oscillator levels.
        double aL = (double) rs.amountL;
        if (modTarget == targetAmountL)
            aL = envelopeTerm (aL, e, a);
        if (lfoT == targetAmountL)
            aL = velmora::clampValue (modulator.modulate (lfoBlock, aL, 1.0, inverse), -1.0, 1.0);

        double aR = (double) rs.amountR;
        if (modTarget == targetAmountR)
            aR = envelopeTerm (aR, e, a);
        if (lfoT == targetAmountR)
            aR = velmora::clampValue (modulator.modulate (lfoBlock, aR, 1.0, inverse), -1.0, 1.0);

        // Oscillator modulation amount, modulated like the other 0..1 targets.
        double oscAmount = (double) rs.oscModulationAmount;
        if (modTarget == targetOscModulation)
            oscAmount = envelopeTerm (oscAmount, e, a);
        if (lfoT == targetOscModulation)
            oscAmount = modulator.modulate (lfoBlock, oscAmount, 1.0, inverse);
        oscAmount = velmora::clampValue (oscAmount, 0.0, 1.0);

        // 4, 5. Wave shapes; with both targeted the LFO is read for L, then for R.
        double shapeL = (double) rs.waveShapeL;
        if (envelopeOnShapeL)
            shapeL = envelopeTerm (shapeL, e, a);
        if (lfoOnShapeL)
            shapeL = modulator.modulate (lfoBlock, shapeL, 1.0, inverse);

        double shapeR = (double) rs.waveShapeR;
        if (envelopeOnShapeR)
            shapeR = envelopeTerm (shapeR, e, a);
        if (lfoOnShapeR)
            shapeR = modulator.modulate (lfoBlock, shapeR, 1.0, inverse);

        // 6. Glide.
        bool recompute = false;

        if (glideCounter < glideLength)
        {
            ++glideCounter;
            currentNote += (targetNote - glideStartNote) / (float) glideLength;

            if (glideCounter >= glideLength)
                currentNote = glideStartNote = targetNote;

            recompute = true;
        }

        // 7. Periods.
        if (periodsDirty.load (relaxed) && periodsDirty.exchange (false, std::memory_order_acquire))
            recompute = true;

        if (recompute)
            followPeriods();

        // 8. Crossfade.
        double c = (double) rs.crossfade;
        if (modTarget == targetCrossfade)
            c = c - (c - (double) fs.modSign) * e * (double) fs.modAmount;
        if (lfoT == targetCrossfade)
            c = velmora::clampValue (modulator.modulate (lfoBlock, c, 2.0, inverse), -1.0, 1.0);

        // 9, 10. Oscillators: R first, as L's modulator.
        const double phaseR01 = velmora::wrapPhase (phaseCounterR / periodR + halfPhaseR);
        const double right = set->read (envelopeOnShapeR || lfoOnShapeR ? WavetableSet::morphFor (shapeR) : steadyMorphR, phaseR01);
        const float shapeLAsFloat = (float) shapeL;
        const double left = readModulated ((float) phaseCounterL, (float) periodL, rs.phaseL, right,
                                           envelopeOnShapeL || lfoOnShapeL ? WavetableSet::morphFor ((double) shapeLAsFloat) : steadyMorphL,
                                           rs.oscModulationMode, (float) oscAmount, *set);

        // 11. Mix.
        double x = (left * (1.0 - c) * aL + right * (1.0 + c) * aR) * 0.125;

        // 12. Filter.
        if (fs.on)
            x = filterWith (fs, filterStale, lfoBlock, x, envelope);

        // 13, 14. Volume envelope with the declick of a retriggered note.
        const float declick = nextDeclickLevel();
        const float level = tickEnvelope (volumeEnvelopeCounter, volumeEnvelopeStage, rs.volume, releaseStartLevelVol);
        const double gain = (double) (level + declick) * x * (double) velocityGain;

        // 15. Tab volume.
        double tv = (double) rs.tabVolume;
        if (modTarget == targetTabVolume)
            tv = envelopeTerm (tv, e, a);
        if (lfoT == targetTabVolume)
            tv = velmora::clampValue (modulator.modulate (lfoBlock, tv, 1.0, inverse), 0.0, 1.0);

        // 16. Balance, smoothed once per channel.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (! balanceSettled)
            {
                const float previous = smoothedBalance;
                velmora::smoothTowards (smoothedBalance, balance, balanceSteps);
                balanceSettled = smoothedBalance == previous;
            }

            const double side = (ch % 2 == 0) ? -1.0 : 1.0;
            channels[ch][s] = (float) ((tv + side * tv * (double) smoothedBalance) * gain);
        }

        // 17. The release has completed with this sample: the note ends here.
        if (volumeEnvelopeStage > releaseStage)
        {
            clearCurrentNote();
            glideStartNote = -1.0f;
            lfo->clearWavetableSet();
            return;
        }

        // 18. Oscillator positions.
        phaseCounterL = velmora::wrapIntoPeriod (phaseCounterL + 1.0, periodL);
        phaseCounterR = velmora::wrapIntoPeriod (phaseCounterR + 1.0, periodR);
    }

    lfo->clearWavetableSet();
    markPeriodsDirty();
}
