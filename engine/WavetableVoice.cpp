#include "WavetableVoice.h"

#include "EngineMaths.h"
#include "FastMaths.h"
#include "VoiceScheduling.h"
#include "Wavetable.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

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
    filter = std::make_unique<PaddedFilter>();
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

    // Up and waiting before the engine is handed its first block: the requester renders every
    // request no voice thread takes, so a thread that has not yet run would never be missed,
    // and never seen to start. Bounded, for a system that starves new threads.
    for (int i = 0; i < 20000 && ! threadStarted.load (std::memory_order_acquire); ++i)
        std::this_thread::sleep_for (std::chrono::microseconds (50));
}

WavetableVoice::~WavetableVoice()
{
    // The thread waits on its own event, not on the framework thread's.
    signalThreadShouldExit();
    wakeEvent.signal();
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

void WavetableVoice::prepareRequest (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    // Within the prepared room the buffer is reshaped in place; only a block beyond it allocates.
    if (voiceBuffer->getNumChannels() != outputBuffer.getNumChannels()
        || voiceBuffer->getNumSamples() != outputBuffer.getNumSamples())
        voiceBuffer->setSize (outputBuffer.getNumChannels(), outputBuffer.getNumSamples(), false, false, true);

    voiceBuffer->clear();
    renderStart = startSample;
    renderCount = numSamples;
    renderPending.store (true, std::memory_order_release);
}

void WavetableVoice::requestRender (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples,
                                    bool requesterHelps)
{
    requestKept = false;
    prepareRequest (outputBuffer, startSample, numSamples);

    // The request becomes claimable last, so that whoever claims it finds the flag set and
    // sees the fields (the release): the voice thread may still be on its way from the last
    // request's wake-up, which the requester rendered itself.
    renderClaimed.store (false, std::memory_order_release);

    if (requesterHelps)
        wakeEvent.trySignal();
    else
        wakeEvent.signal();
}

void WavetableVoice::takeRender (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    // Claimed from the start: the last request's claim is still in place.
    renderClaimed.store (true, std::memory_order_relaxed);
    requestKept = true;
    prepareRequest (outputBuffer, startSample, numSamples);
}

void WavetableVoice::renderClaimedRequest() noexcept
{
    completeClaimedRequest (requestKept ? rendersKept : rendersByRequester);
}

void WavetableVoice::completeClaimedRequest (std::atomic<std::uint64_t>& tally) noexcept
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();

    {
        juce::ScopedNoDenormals noDenormals;
        renderNextBlock (*voiceBuffer, renderStart, renderCount);
    }

    if (renderCount > 0)
    {
        // A smoothed cost per sample, for the requester's choice of what to hand over; a render
        // the system interrupted counts no more than a microsecond a sample.
        const auto took = std::chrono::duration<float, std::nano> (Clock::now() - start).count();
        const float perSample = juce::jmin (took / (float) renderCount, 1000.0f);
        const float estimate = renderNanosPerSample.load (relaxed);
        renderNanosPerSample.store (estimate + (perSample - estimate) * 0.25f, relaxed);
    }

    // Only the side holding the claim writes its tally and the estimate.
    tally.store (tally.load (relaxed) + 1, relaxed);
    renderPending.store (false, std::memory_order_release);
}

void WavetableVoice::run()
{
    kernelThreadId.store (velmora::callingKernelThreadId(), std::memory_order_release);
    threadStarted.store (true, std::memory_order_release);

    while (! threadShouldExit())
    {
        // A request the requester took is its to finish: this thread waits for the next one.
        if (renderPending.load (std::memory_order_acquire) && claimRender())
            completeClaimedRequest (rendersByVoiceThread);
        else
            wakeEvent.wait();
    }
}

bool WavetableVoice::WakeEvent::trySignal() noexcept
{
    // The waiting thread holds the lock only while it is awake: blocking on it here could
    // hold the requester for as long as that thread's core is taken away.
    std::unique_lock<std::mutex> lock (mutex, std::try_to_lock);

    if (! lock.owns_lock())
        return false;

    triggered = true;

    // Woken after the lock is given back, the thread does not block on it at once.
    lock.unlock();
    condition.notify_one();
    return true;
}

void WavetableVoice::WakeEvent::signal()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        triggered = true;
    }

    condition.notify_one();
}

void WavetableVoice::WakeEvent::wait()
{
    std::unique_lock<std::mutex> lock (mutex);
    condition.wait (lock, [this] { return triggered; });
    triggered = false;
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

WavetableVoice::PitchSettings WavetableVoice::readPitchSettings() const noexcept
{
    PitchSettings p;
    const int octaveSemitones = 12 * octave.load (relaxed);
    const double bend = (double) pitchBendRange.load (relaxed) * pitchWheelPosition.load (relaxed);
    p.trackingL = keyboardTrackingL.load (relaxed);
    p.trackingR = keyboardTrackingR.load (relaxed);
    p.semitonesL = (double) (semitoneL.load (relaxed) + octaveSemitones) + bend;
    p.semitonesR = (double) (semitoneR.load (relaxed) + octaveSemitones) + bend;
    p.detuneL = (double) percentL.load (relaxed);
    p.detuneR = (double) percentR.load (relaxed);
    p.same = p.trackingL == p.trackingR && p.semitonesL == p.semitonesR && p.detuneL == p.detuneR;
    return p;
}

forcedinline double WavetableVoice::periodFor (const PitchSettings& pitch, bool left) const noexcept
{
    const double note = (left ? pitch.trackingL : pitch.trackingR) ? (double) currentNote : 60.0;
    return velmora::cycleSamplesForNote (note, left ? pitch.semitonesL : pitch.semitonesR,
                                         left ? pitch.detuneL : pitch.detuneR, getSampleRate());
}

double WavetableVoice::computePeriod (bool left) const noexcept
{
    return periodFor (readPitchSettings(), left);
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

forcedinline void WavetableVoice::followPeriods (const PitchSettings& pitch) noexcept
{
    // Whatever moved a period (a glide step, the wheel, a setter), the counter keeps its
    // phase in the cycle; an unchanged period leaves the counter exactly as it is.
    const double newL = periodFor (pitch, true);
    const double newR = pitch.same ? newL : periodFor (pitch, false);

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

void WavetableVoice::takePendingWork() noexcept
{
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

WavetableVoice::FilterPlan WavetableVoice::planFilter (const FilterSettings& f) const noexcept
{
    FilterPlan plan;
    plan.settings = f;
    plan.lfoOnFilter = targetsFilter (f.lfoTarget);
    plan.envelopeOnFilter = targetsFilter (f.modTarget);
    plan.a = (float) f.modSign * f.modAmount;
    plan.k = (double) (getCurrentlyPlayingNote() - 60);
    plan.rate = getSampleRate();
    plan.cutoffLimit = plan.rate > 0.0 ? 0.49 * plan.rate : std::numeric_limits<double>::infinity();
    plan.passQ = f.type <= 1;
    plan.notch = f.type == 3;
    plan.mode = f.type == 0 ? FilterParameters::Type::lowPass
              : f.type == 1 ? FilterParameters::Type::highPass
                            : FilterParameters::Type::bandPass;
    return plan;
}

forcedinline void WavetableVoice::prepareFilter (const FilterPlan& plan, bool& stale, double lfoValue,
                                                 float modEnvelopeValue) noexcept
{
    const auto& f = plan.settings;

    if (stale)
        stale = (double) f.type != filterSnapshot.type || (double) f.frequency != filterSnapshot.frequency
             || (double) f.resonance != filterSnapshot.resonance
             || (double) f.keyboardTracking != filterSnapshot.keyboardTracking || f.on != filterSnapshot.on;

    // With only the envelope on the filter, an envelope value that has not moved since the
    // last computation in this render gives the same coefficients again.
    const bool sameAsLast = ! stale && ! plan.lfoOnFilter && filterEnvelopeValueValid && modEnvelopeValue == filterEnvelopeValue;

    if ((stale || plan.lfoOnFilter || plan.envelopeOnFilter) && ! sameAsLast)
    {
        double kt = (double) f.keyboardTracking;

        if (f.lfoTarget == targetFilterKeyboardTracking)
            kt = LFO::offset (kt, lfoValue, 1.0, f.lfoInverse);

        const float a = plan.a;
        const double e = (double) modEnvelopeValue;
        const double k = plan.k;
        const float frequency = f.frequency;
        const float resonance = f.resonance;

        double fc = 0.0;
        double r = (double) resonance;

        // The power of an argument that has not moved is the one computed last.
        auto power = [this] (double y) noexcept
        {
            if (y != filterPowerArgument)
            {
                filterPowerArgument = y;
                filterPower = velmora::fastExp2 (y);
            }

            return filterPower;
        };

        switch (f.modTarget)
        {
            case targetFilterFrequency:
                fc = power (k * kt / 12.0) * (double) (frequency + modEnvelopeValue * 19984.0f * a);
                break;

            case targetFilterResonance:
                fc = power (k * kt / 12.0) * (double) frequency;
                r = (double) resonance + (1.0 - (double) resonance) * e * (double) a;
                break;

            case targetFilterKeyboardTracking:
                fc = power (((1.0 - kt) * e * (double) a + kt) * k / 12.0) * (double) frequency;
                break;

            default:
                fc = power (k * kt / 12.0) * (double) frequency;
                break;
        }

        if (f.lfoTarget == targetFilterFrequency)
            fc = LFO::offset (fc, lfoValue, 20000.0 - 16.0, f.lfoInverse);

        fc = velmora::clampValue (fc, 16.0, 20000.0);

        // Below about 40 kHz the top of the range lies above the Nyquist frequency, where
        // the tangent turns negative and the filter runs away to infinity.
        if (fc > plan.cutoffLimit)
            fc = plan.cutoffLimit;

        if (f.lfoTarget == targetFilterResonance)
            r = LFO::offset (r, lfoValue, 1.0, f.lfoInverse);

        r = velmora::clampValue (r, 0.0, 1.0);

        auto& p = *filter->parameters;
        const double tangentArgument = juce::MathConstants<double>::pi * fc / plan.rate;

        if (tangentArgument != filterTangentArgument)
        {
            filterTangentArgument = tangentArgument;
            filterTangent = velmora::fastTan (tangentArgument);
        }

        const double q = plan.passQ ? velmora::passFilterQ (r) : velmora::bandFilterQ (r);

        // A cutoff that moves with the resonance standing still keeps its damping term.
        if (q != filterQ)
        {
            filterQ = q;
            filterDamping = 1.0 / q;
        }

        // Only a new tangent or damping changes the last coefficient.
        if (filterTangent != p.g || filterDamping != p.R2)
        {
            p.g = filterTangent;
            p.R2 = filterDamping;
            p.h = 1.0 / (p.g * p.R2 + 1.0 + p.g * p.g);
        }

        // The mode and the snapshot follow the settings, which stay for the block: once
        // recorded, they hold already.
        if (stale)
        {
            p.type = plan.mode;
            filterSnapshot.type = (double) f.type;
            filterSnapshot.frequency = (double) frequency;
            filterSnapshot.resonance = (double) resonance;
            filterSnapshot.keyboardTracking = (double) f.keyboardTracking;
            filterSnapshot.on = f.on;
            stale = false;
        }

        // Only a filter without the LFO compares envelope values.
        if (! plan.lfoOnFilter)
        {
            filterEnvelopeValue = modEnvelopeValue;
            filterEnvelopeValueValid = true;
        }
    }
}

forcedinline double WavetableVoice::runFilter (const FilterPlan& plan, double x) noexcept
{
    const double y = filter->processSample (x);
    return plan.notch ? x - y : y;
}

double WavetableVoice::filterSample (double x, float modEnvelopeValue) noexcept
{
    // One read of each setting, so the coefficients and the snapshot agree even while a
    // setter writes from another thread.
    const auto plan = planFilter (readFilterSettings());
    bool stale = true;
    filterEnvelopeValueValid = false;

    // A stale filter computes its coefficients, and so reads the LFO where it targets the filter.
    const double lfoValue = plan.lfoOnFilter ? lfo->getNextValue() : 0.0;
    prepareFilter (plan, stale, lfoValue, modEnvelopeValue);
    return runFilter (plan, x);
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

struct WavetableVoice::RenderContext
{
    RenderContext (const RenderSettings& r, const FilterPlan& p, const LFO::Block& l, const WavetableSet& w) noexcept
        : rs (r), filterPlan (p), lfoBlock (l), set (w) {}

    const RenderSettings& rs;
    const FilterPlan& filterPlan;
    const LFO::Block& lfoBlock;
    const WavetableSet& set;
    WavetableSet::Reader steadyL, steadyR; // the oscillators at their unmodulated shapes
    double a = 0.0;                        // A, once per block
    float velocityGain = 1.0f;
    int modTarget = 0, lfoTarget = 0;
    bool inverse = false;
    bool envelopeOnShapeL = false, envelopeOnShapeR = false, lfoOnShapeL = false, lfoOnShapeR = false;
    bool levelsModulated = false; // a level, the oscillator modulation or the crossfade targeted
    double halfPhaseR = 0.0;
    float balance = 0.0f;
    int balanceSteps = 0;
    bool balanceSettled = false;
    bool filterStale = true;
    float glideStep = 0.0f; // the glide's step, fixed until a restart moves its ends
    int lfoReads = 0;       // LFO reads per sample: one for its target, two for both wave shapes
    PitchSettings pitch;
};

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

    const FilterPlan filterPlan = planFilter (fs);
    RenderContext context (rs, filterPlan, lfoBlock, *set);
    context.steadyL = set->readerFor (WavetableSet::morphFor ((double) rs.waveShapeL));
    context.steadyR = set->readerFor (WavetableSet::morphFor ((double) rs.waveShapeR));
    context.a = (double) (fs.modAmount * (float) fs.modSign);
    context.velocityGain = 1.0f - (1.0f - velocity) * velocitySensitivity.load (relaxed);
    context.modTarget = fs.modTarget;
    context.lfoTarget = fs.lfoTarget;
    context.inverse = fs.lfoInverse;
    context.envelopeOnShapeL = fs.modTarget == targetWaveL || fs.modTarget == targetWaveLR;
    context.envelopeOnShapeR = fs.modTarget == targetWaveR || fs.modTarget == targetWaveLR;
    context.lfoOnShapeL = fs.lfoTarget == targetWaveL || fs.lfoTarget == targetWaveLR;
    context.lfoOnShapeR = fs.lfoTarget == targetWaveR || fs.lfoTarget == targetWaveLR;
    auto isLevelTarget = [] (int t) noexcept
    {
        return t == targetAmountL || t == targetAmountR || t == targetTabVolume || t == targetOscModulation || t == targetCrossfade;
    };
    context.levelsModulated = isLevelTarget (fs.modTarget) || isLevelTarget (fs.lfoTarget);
    context.halfPhaseR = 0.5 * (double) rs.phaseR;
    context.pitch = readPitchSettings();

    // The balance smoother settles on a value it no longer moves; from there every further
    // step would leave it where it is.
    context.balance = rs.tabBalance;
    context.balanceSteps = rs.balanceSmoothingSteps;
    context.balanceSettled = context.balanceSteps < 1
                          || smoothedBalance + (context.balance - smoothedBalance) / (float) context.balanceSteps == smoothedBalance;

    filterEnvelopeValueValid = false;
    applyPendingWork();
    context.glideStep = glideStep();

    const int numChannels = outputBuffer.getNumChannels();
    const int endSample = juce::jmin (startSample + numSamples, outputBuffer.getNumSamples());
    float* const* channels = outputBuffer.getArrayOfWritePointers();
    const int start = juce::jmax (0, startSample);

    // Targets outside the list have no effect, as "off" has none.
    auto isTarget = [] (int t) noexcept { return t >= targetFilterFrequency && t <= targetCrossfade; };
    const bool modulated = isTarget (fs.modTarget) || isTarget (fs.lfoTarget);

    // Each read advances the LFO: it is read where its value is used, and a filter that is
    // off uses none.
    context.lfoReads = ! isTarget (fs.lfoTarget) || (filterPlan.lfoOnFilter && ! fs.on) ? 0
                     : fs.lfoTarget == targetWaveLR ? 2 : 1;

    const bool sounding = modulated ? (fs.on ? renderSamples<true, true> (context, channels, numChannels, start, endSample)
                                             : renderSamples<true, false> (context, channels, numChannels, start, endSample))
                                    : (fs.on ? renderSamples<false, true> (context, channels, numChannels, start, endSample)
                                             : renderSamples<false, false> (context, channels, numChannels, start, endSample));

    lfo->clearWavetableSet();

    if (sounding)
        markPeriodsDirty();
}

template <bool modulated, bool filtered>
bool WavetableVoice::renderSamples (RenderContext& context, float* const* channels, int numChannels, int start, int end) noexcept
{
    // Copies, not references: a store to the output could alias any float the settings
    // hold, and the compiler would load each of them again at every sample.
    const RenderSettings rs = context.rs;
    const FilterSettings& fs = rs.filter;
    const LFO::Block lfoBlock = context.lfoBlock;
    const FilterPlan filterPlan = context.filterPlan;
    const WavetableSet& set = context.set;
    const WavetableSet::Reader steadyL = context.steadyL, steadyR = context.steadyR;
    const bool levelsModulated = context.levelsModulated;
    const bool envelopeOnShapeL = context.envelopeOnShapeL, envelopeOnShapeR = context.envelopeOnShapeR;
    const bool lfoOnShapeL = context.lfoOnShapeL, lfoOnShapeR = context.lfoOnShapeR;
    const double halfPhaseR = context.halfPhaseR;
    const float velocityGain = context.velocityGain;
    float glideStepNow = context.glideStep;
    PitchSettings pitch = context.pitch;
    bool filterStale = context.filterStale;
    auto& modulator = *lfo;

    const double a = context.a;
    const int modTarget = context.modTarget;
    const int lfoT = context.lfoTarget;
    const bool inverse = context.inverse;
    const int mode = rs.oscModulationMode;
    const int lfoReads = context.lfoReads;

    // Without modulation every level, amount and shape stays as set for the whole block.
    const double steadyAmount = velmora::clampValue ((double) rs.oscModulationAmount, 0.0, 1.0);

    for (int s = start; s < end; ++s)
    {
        if (pendingWork.load (relaxed) != 0)
        {
            takePendingWork();
            glideStepNow = glideStep();
        }

        // 6. Glide, taken first: the periods start the sample's longest chain (phases, then tables),
        // which then runs alongside the modulation and the filter's coefficients.
        bool recompute = false;

        if (glideCounter < glideLength)
        {
            ++glideCounter;
            currentNote += glideStepNow;

            if (glideCounter >= glideLength)
                currentNote = glideStartNote = targetNote;

            recompute = true;
        }

        // 7. Periods; a setter that marked them has stored its setting before.
        if (periodsDirty.load (relaxed) && periodsDirty.exchange (false, std::memory_order_acquire))
        {
            pitch = readPitchSettings();
            recompute = true;
        }

        if (recompute)
            followPeriods (pitch);

        // The sample's LFO values: with both wave shapes targeted, L's is read first.
        double lfoValue = 0.0, lfoValueR = 0.0;

        if constexpr (modulated)
        {
            if (lfoReads > 0)
            {
                lfoValue = modulator.nextValue (lfoBlock);
                lfoValueR = lfoReads > 1 ? modulator.nextValue (lfoBlock) : lfoValue;
            }
        }

        // 1. Modulation envelope.
        const float envelope = tickEnvelope (modEnvelopeCounter, modEnvelopeStage, rs.modulation, releaseLevelMod);
        const double e = (double) envelope;

        // The filter's coefficients need only the envelope and the LFO: worked out first, their
        // long chain of power, tangent and divisions runs alongside the oscillators'.
        if constexpr (filtered)
            prepareFilter (filterPlan, filterStale, lfoValue, envelope);

        double aL = (double) rs.amountL;
        double aR = (double) rs.amountR;
        double oscAmount = steadyAmount;
        double shapeL = (double) rs.waveShapeL;
        double shapeR = (double) rs.waveShapeR;

        if constexpr (modulated)
        {
            // With the targets elsewhere, every check of a level target would fail at every sample.
            if (levelsModulated)
            {
                // 2, 3. Oscillator levels.
                if (modTarget == targetAmountL)
                    aL = envelopeTerm (aL, e, a);
                if (lfoT == targetAmountL)
                    aL = velmora::clampValue (LFO::offset (aL, lfoValue, 1.0, inverse), -1.0, 1.0);

                if (modTarget == targetAmountR)
                    aR = envelopeTerm (aR, e, a);
                if (lfoT == targetAmountR)
                    aR = velmora::clampValue (LFO::offset (aR, lfoValue, 1.0, inverse), -1.0, 1.0);

                // Oscillator modulation amount, modulated like the other 0..1 targets.
                oscAmount = (double) rs.oscModulationAmount;
                if (modTarget == targetOscModulation)
                    oscAmount = envelopeTerm (oscAmount, e, a);
                if (lfoT == targetOscModulation)
                    oscAmount = LFO::offset (oscAmount, lfoValue, 1.0, inverse);
                oscAmount = velmora::clampValue (oscAmount, 0.0, 1.0);
            }

            // 4, 5. Wave shapes; with both targeted, L takes the first LFO value of the sample.
            if (envelopeOnShapeL)
                shapeL = envelopeTerm (shapeL, e, a);
            if (lfoOnShapeL)
                shapeL = LFO::offset (shapeL, lfoValue, 1.0, inverse);

            if (envelopeOnShapeR)
                shapeR = envelopeTerm (shapeR, e, a);
            if (lfoOnShapeR)
                shapeR = LFO::offset (shapeR, lfoValueR, 1.0, inverse);
        }

        // 8. Crossfade.
        double c = (double) rs.crossfade;

        if (modulated && levelsModulated)
        {
            if (modTarget == targetCrossfade)
                c = c - (c - (double) fs.modSign) * e * (double) fs.modAmount;
            if (lfoT == targetCrossfade)
                c = velmora::clampValue (LFO::offset (c, lfoValue, 2.0, inverse), -1.0, 1.0);
        }

        // 9, 10. Oscillators: R first, as L's modulator.
        const double phaseR01 = velmora::wrapPhase (phaseCounterR / periodR + halfPhaseR);
        double right = 0.0, left = 0.0;

        if (modulated && (envelopeOnShapeR || lfoOnShapeR))
            right = set.read (WavetableSet::morphFor (shapeR), phaseR01);
        else
            right = steadyR.read (phaseR01);

        if (modulated && (envelopeOnShapeL || lfoOnShapeL))
        {
            left = readModulated ((float) phaseCounterL, (float) periodL, rs.phaseL, right,
                                  WavetableSet::morphFor ((double) (float) shapeL), mode, (float) oscAmount, set);
        }
        else
        {
            const auto& reader = steadyL;
            left = readModulatedWith ([&reader] (double p) noexcept { return reader.read (p); },
                                      (float) phaseCounterL, (float) periodL, rs.phaseL, right, mode, (float) oscAmount);
        }

        // 11. Mix.
        double x = (left * (1.0 - c) * aL + right * (1.0 + c) * aR) * 0.125;

        // 12. Filter.
        if constexpr (filtered)
            x = runFilter (filterPlan, x);

        // 13, 14. Volume envelope with the declick of a retriggered note.
        const float declick = nextDeclickLevel();
        const float level = tickEnvelope (volumeEnvelopeCounter, volumeEnvelopeStage, rs.volume, releaseStartLevelVol);
        const double gain = (double) (level + declick) * x * (double) velocityGain;

        // 15. Tab volume.
        double tv = (double) rs.tabVolume;

        if (modulated && levelsModulated)
        {
            if (modTarget == targetTabVolume)
                tv = envelopeTerm (tv, e, a);
            if (lfoT == targetTabVolume)
                tv = velmora::clampValue (LFO::offset (tv, lfoValue, 1.0, inverse), 0.0, 1.0);
        }

        // 16. Balance, smoothed once per channel.
        if (context.balanceSettled && numChannels == 2)
        {
            const double balance = (double) smoothedBalance;
            channels[0][s] = (float) ((tv + -1.0 * tv * balance) * gain);
            channels[1][s] = (float) ((tv + 1.0 * tv * balance) * gain);
        }
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                if (! context.balanceSettled)
                {
                    const float previous = smoothedBalance;
                    velmora::smoothTowards (smoothedBalance, context.balance, context.balanceSteps);
                    context.balanceSettled = smoothedBalance == previous;
                }

                const double side = (ch % 2 == 0) ? -1.0 : 1.0;
                channels[ch][s] = (float) ((tv + side * tv * (double) smoothedBalance) * gain);
            }
        }

        // 17. The release has completed with this sample: the note ends here.
        if (volumeEnvelopeStage > releaseStage)
        {
            clearCurrentNote();
            glideStartNote = -1.0f;
            return false;
        }

        // 18. Oscillator positions.
        phaseCounterL = velmora::wrapIntoPeriod (phaseCounterL + 1.0, periodL);
        phaseCounterR = velmora::wrapIntoPeriod (phaseCounterR + 1.0, periodR);
    }

    return true;
}
