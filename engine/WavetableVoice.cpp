#include "WavetableVoice.h"

#include "EngineMaths.h"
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

    // The top of the framework's 0..10 scale is a real-time thread; where the system refuses
    // real-time scheduling (no privilege), the highest ordinary priority.
    if (! startRealtimeThread (juce::Thread::RealtimeOptions { 10 }))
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

float WavetableVoice::nextEnvelopeValue (bool volume) noexcept
{
    int& counter = volume ? volumeEnvelopeCounter : modEnvelopeCounter;
    int& stage = volume ? volumeEnvelopeStage : modEnvelopeStage;
    const float sustain = (volume ? sustainVol : sustainMod).load (relaxed);
    const float releaseLevel = volume ? releaseStartLevelVol : releaseLevelMod;

    int stageLength = 0;
    float value = 1.0f;

    switch (stage)
    {
        case attackStage:
            stageLength = msToSamples ((volume ? attackVol : attackMod).load (relaxed));
            value = (float) counter / (float) stageLength;
            break;

        case decayStage:
            stageLength = msToSamples ((volume ? decayVol : decayMod).load (relaxed));
            value = 1.0f - ((1.0f - sustain) * (float) counter) / (float) stageLength;
            break;

        case sustainStage:
            return sustain;

        case releaseStage:
            stageLength = msToSamples ((volume ? releaseVol : releaseMod).load (relaxed));
            value = (1.0f - (float) counter / (float) stageLength) * releaseLevel;
            break;

        default:
            return 1.0f;
    }

    ++counter;

    if (counter > stageLength)
    {
        counter = 0;
        ++stage;
    }

    return value;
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

double WavetableVoice::filterSample (double x, float modEnvelopeValue) noexcept
{
    // One read of each setting, so the coefficients and the snapshot agree even while a
    // setter writes from another thread.
    const int type = filterType.load (relaxed);
    const float frequency = filterFrequency.load (relaxed);
    const float resonance = filterResonance.load (relaxed);
    const float tracking = filterKeyboardTracking.load (relaxed);
    const bool on = filterOn.load (relaxed);
    const int modTarget = modEnvelopeTarget.load (relaxed);
    const int lfoT = lfoTarget.load (relaxed);

    const bool changed = (double) type != filterSnapshot.type || (double) frequency != filterSnapshot.frequency
                      || (double) resonance != filterSnapshot.resonance
                      || (double) tracking != filterSnapshot.keyboardTracking || on != filterSnapshot.on;

    if (changed || targetsFilter (lfoT) || targetsFilter (modTarget))
    {
        const bool inverse = lfoInverse.load (relaxed);

        double kt = (double) tracking;

        if (lfoT == targetFilterKeyboardTracking)
            kt = lfo->modulate (kt, 0.0, 1.0, true, inverse);

        const float a = (float) modSign.load (relaxed) * modAmount.load (relaxed);
        const double e = (double) modEnvelopeValue;
        const double k = (double) (getCurrentlyPlayingNote() - 60);

        double fc = 0.0;
        double r = (double) resonance;

        switch (modTarget)
        {
            case targetFilterFrequency:
                fc = std::pow (2.0, k * kt / 12.0) * (double) (frequency + modEnvelopeValue * 19984.0f * a);
                break;

            case targetFilterResonance:
                fc = std::pow (2.0, k * kt / 12.0) * (double) frequency;
                r = (double) resonance + (1.0 - (double) resonance) * e * (double) a;
                break;

            case targetFilterKeyboardTracking:
                fc = std::pow (2.0, ((1.0 - kt) * e * (double) a + kt) * k / 12.0) * (double) frequency;
                break;

            default:
                fc = std::pow (2.0, k * kt / 12.0) * (double) frequency;
                break;
        }

        if (lfoT == targetFilterFrequency)
            fc = lfo->modulate (fc, 16.0, 20000.0, true, inverse);

        fc = velmora::clampValue (fc, 16.0, 20000.0);

        // Below about 40 kHz the top of the range lies above the Nyquist frequency, where
        // the tangent turns negative and the filter runs away to infinity.
        const double rate = getSampleRate();
        if (rate > 0.0 && fc > 0.49 * rate)
            fc = 0.49 * rate;

        if (lfoT == targetFilterResonance)
            r = lfo->modulate (r, 0.0, 1.0, true, inverse);

        r = velmora::clampValue (r, 0.0, 1.0);

        auto& p = *filter->parameters;
        p.g = std::tan (juce::MathConstants<double>::pi * fc / rate);
        const double q = type <= 1 ? velmora::passFilterQ (r) : velmora::bandFilterQ (r);
        p.R2 = 1.0 / q;
        p.h = 1.0 / (p.g * p.R2 + 1.0 + p.g * p.g);
        p.type = type == 0 ? FilterParameters::Type::lowPass
               : type == 1 ? FilterParameters::Type::highPass
                           : FilterParameters::Type::bandPass;

        filterSnapshot.type = (double) type;
        filterSnapshot.frequency = (double) frequency;
        filterSnapshot.resonance = (double) resonance;
        filterSnapshot.keyboardTracking = (double) tracking;
        filterSnapshot.on = on;
    }

    const double y = filter->processSample (x);
    return type == 3 ? x - y : y;
}

//==============================================================================
// Render.

double WavetableVoice::readModulatedOscillator (float counter, float period, float phaseOffset, double modulator,
                                                float shape, int mode, float amount, const WavetableSet* set) noexcept
{
    if (set == nullptr)
        return 0.0;

    const float p0 = counter / period + phaseOffset * 0.5f;
    const double p = velmora::wrapPhase ((double) p0);
    const double m = (double) amount;
    const double r = modulator;

    switch (mode)
    {
        case 0:
        {
            const double v = set->getValue (p, (double) shape);
            return v * r * m + (1.0 - m) * v;
        }

        case 1:
            return set->getValue (velmora::wrapPhase ((double) p0 + m * r), (double) shape);

        case 2:
            return set->getValue (p, (double) shape) - m * r;

        default:
            return 0.0;
    }
}

void WavetableVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (! tabOn.load (relaxed))
        return;

    const juce::SynthesiserSound::Ptr soundHeld = getCurrentlyPlayingSound();
    const auto* sound = dynamic_cast<const WavetableSound*> (soundHeld.get());
    const WavetableSet* set = sound != nullptr ? sound->getWavetableSet() : nullptr;

    if (set == nullptr)
    {
        const int sync = lfoSyncType.load (relaxed);

        if (sync == 0 || sync == 2)
            lfo->advance (numSamples);

        return;
    }

    lfo->setWavetableSet (set);

    const float blockA = modAmount.load (relaxed) * (float) modSign.load (relaxed);
    const double a = (double) blockA;
    const float velocityGain = 1.0f - (1.0f - velocity) * velocitySensitivity.load (relaxed);

    applyPendingWork();

    const int numChannels = outputBuffer.getNumChannels();
    const int endSample = juce::jmin (startSample + numSamples, outputBuffer.getNumSamples());
    float* const* channels = outputBuffer.getArrayOfWritePointers();

    for (int s = juce::jmax (0, startSample); s < endSample; ++s)
    {
        applyPendingWork();

        const int modTarget = modEnvelopeTarget.load (relaxed);
        const int lfoT = lfoTarget.load (relaxed);
        const bool inverse = lfoInverse.load (relaxed);

        // 1. Modulation envelope.
        const float envelope = nextEnvelopeValue (false);
        const double e = (double) envelope;

        // 2, 3. Oscillator levels.
        double aL = (double) amountL.load (relaxed);
        if (modTarget == targetAmountL)
            aL = envelopeTerm (aL, e, a);
        if (lfoT == targetAmountL)
            aL = velmora::clampValue (lfo->modulate (aL, 0.0, 1.0, true, inverse), -1.0, 1.0);

        double aR = (double) amountR.load (relaxed);
        if (modTarget == targetAmountR)
            aR = envelopeTerm (aR, e, a);
        if (lfoT == targetAmountR)
            aR = velmora::clampValue (lfo->modulate (aR, 0.0, 1.0, true, inverse), -1.0, 1.0);

        // Oscillator modulation amount, modulated like the other 0..1 targets.
        double oscAmount = (double) oscModulationAmount.load (relaxed);
        if (modTarget == targetOscModulation)
            oscAmount = envelopeTerm (oscAmount, e, a);
        if (lfoT == targetOscModulation)
            oscAmount = lfo->modulate (oscAmount, 0.0, 1.0, true, inverse);
        oscAmount = velmora::clampValue (oscAmount, 0.0, 1.0);

        // 4, 5. Wave shapes; with both targeted the LFO is read for L, then for R.
        double shapeL = (double) waveShapeL.load (relaxed);
        if (modTarget == targetWaveL || modTarget == targetWaveLR)
            shapeL = envelopeTerm (shapeL, e, a);
        if (lfoT == targetWaveL || lfoT == targetWaveLR)
            shapeL = lfo->modulate (shapeL, 0.0, 1.0, true, inverse);

        double shapeR = (double) waveShapeR.load (relaxed);
        if (modTarget == targetWaveR || modTarget == targetWaveLR)
            shapeR = envelopeTerm (shapeR, e, a);
        if (lfoT == targetWaveR || lfoT == targetWaveLR)
            shapeR = lfo->modulate (shapeR, 0.0, 1.0, true, inverse);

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
        double c = (double) crossfade.load (relaxed);
        if (modTarget == targetCrossfade)
            c = c - (c - (double) modSign.load (relaxed)) * e * (double) modAmount.load (relaxed);
        if (lfoT == targetCrossfade)
            c = velmora::clampValue (lfo->modulate (c, -1.0, 1.0, true, inverse), -1.0, 1.0);

        // 9, 10. Oscillators: R first, as L's modulator.
        const double phaseR01 = velmora::wrapPhase (phaseCounterR / periodR + 0.5 * (double) phaseR.load (relaxed));
        const double right = set->getValue (phaseR01, shapeR);
        const double left = readModulatedOscillator ((float) phaseCounterL, (float) periodL, phaseL.load (relaxed), right,
                                                     (float) shapeL, oscModulationMode.load (relaxed),
                                                     (float) oscAmount, set);

        // 11. Mix.
        double x = (left * (1.0 - c) * aL + right * (1.0 + c) * aR) * 0.125;

        // 12. Filter.
        if (filterOn.load (relaxed))
            x = filterSample (x, envelope);

        // 13, 14. Volume envelope with the declick of a retriggered note.
        const float declick = nextDeclickLevel();
        const double gain = (double) (nextEnvelopeValue (true) + declick) * x * (double) velocityGain;

        // 15. Tab volume.
        double tv = (double) tabVolume.load (relaxed);
        if (modTarget == targetTabVolume)
            tv = envelopeTerm (tv, e, a);
        if (lfoT == targetTabVolume)
            tv = velmora::clampValue (lfo->modulate (tv, 0.0, 1.0, true, inverse), 0.0, 1.0);

        // 16. Balance, smoothed once per channel.
        const float balance = tabBalance.load (relaxed);
        const int steps = balanceSmoothingSteps.load (relaxed);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            velmora::smoothTowards (smoothedBalance, balance, steps);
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
        phaseCounterL = velmora::wrapIntoRange (phaseCounterL + 1.0, 0.0, periodL);
        phaseCounterR = velmora::wrapIntoRange (phaseCounterR + 1.0, 0.0, periodR);
    }

    lfo->clearWavetableSet();
    markPeriodsDirty();
}
