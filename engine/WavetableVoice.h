#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "LFO.h"
#include "Wavetable.h"

/** One tab: a monophonic two-oscillator wavetable voice with filter, two envelopes and an
    LFO, rendering on a thread of its own.

    Threads: note operations, setCurrentPlaybackSampleRate and requestRender come from the
    audio thread while the voice thread is idle; the render runs on the voice thread; the
    setters may come from any thread at any time. Settings are atomics. Setter side effects
    that touch the voice's running state are applied by the voice thread: a pitch setter
    marks the periods, and the render rescales the counters wherever a period moves; a glide
    restart is flagged and applied before the next sample. setTabOn's stop is
    the exception: it runs directly and must be called while the synthesiser's lock excludes
    rendering, as the synthesiser does. */
class WavetableVoice : public juce::SynthesiserVoice,
                       private juce::Thread
{
public:
    enum ModulationTarget
    {
        targetOff = 0,
        targetFilterFrequency = 1,
        targetFilterResonance = 2,
        targetFilterKeyboardTracking = 3,
        targetWaveL = 4,
        targetWaveR = 5,
        targetWaveLR = 6,
        targetAmountL = 7,
        targetAmountR = 8,
        targetTabVolume = 9,
        targetOscModulation = 10,
        targetCrossfade = 11
    };

    enum EnvelopeStage { attackStage = 0, decayStage = 1, sustainStage = 2, releaseStage = 3, doneStage = 4 };

    explicit WavetableVoice (int voiceIndex);
    ~WavetableVoice() override;

    //==============================================================================
    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int, int) override {}
    void aftertouchChanged (int) override {}
    void channelPressureChanged (int) override {}
    void renderNextBlock (juce::AudioBuffer<double>&, int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    void setCurrentPlaybackSampleRate (double newRate) override;

    /** After the synthesiser restarted a voice that was sounding: retrigger or legato. */
    void continueWithNewNote();

    /** For a voice that was idle: phases and envelopes from the start. */
    void resetPhasesAndEnvelopes();

    bool acceptsNote (int midiNoteNumber) const noexcept;
    bool isTabOn() const noexcept { return tabOn.load (std::memory_order_relaxed); }
    double getBPM() const noexcept { return bpm.load (std::memory_order_relaxed); }
    void setBPM (double newBpm) noexcept;
    void setPitchBendRange (int semitones) noexcept { pitchBendRange.store (semitones, std::memory_order_relaxed); }

    //==============================================================================
    // Render hand-over (audio thread).

    /** Gives the voice buffer room for blocks of up to maximumBlockSize samples, so that a
        request only reshapes it; only while no render runs. */
    void prepareBuffer (int numChannels, int maximumBlockSize);

    /** Hands the voice thread a request and wakes it. A requester that renders every request
        no voice thread has started (claimRender, renderClaimedRequest) never waits here: a
        wake-up that would have to wait for the event's lock is left out, the thread being
        awake then. */
    void requestRender (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples,
                        bool requesterHelps = false);

    /** A request that the calling thread renders itself (renderClaimedRequest), already
        claimed: the voice thread is not woken for it. */
    void takeRender (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples);
    juce::AudioBuffer<float>* getVoiceBuffer() const noexcept { return voiceBuffer.get(); }
    bool isRenderPending() const noexcept { return renderPending.load (std::memory_order_acquire); }

    /** Takes the pending request for the calling thread, unless the voice thread (or another
        caller) has taken it already: exactly one side renders each request. */
    bool claimRender() noexcept
    {
        return ! renderClaimed.load (std::memory_order_relaxed)
            && ! renderClaimed.exchange (true, std::memory_order_acq_rel);
    }

    /** Renders the request this thread has claimed, then completes it. */
    void renderClaimedRequest() noexcept;

    /** Requests rendered by the voice thread and by the requesting thread since construction;
        read between blocks. */
    struct RenderTally
    {
        std::uint64_t byVoiceThread = 0;
        std::uint64_t byRequester = 0; // handed over, then taken back before the thread started
        std::uint64_t kept = 0;        // never handed over (takeRender)
    };

    /** What a render of numSamples is expected to take, from the recent renders (either
        side's); 0 before the first. Read between blocks. */
    double expectedRenderNanos (int numSamples) const noexcept
    {
        return (double) renderNanosPerSample.load (std::memory_order_relaxed) * numSamples;
    }

    RenderTally getRenderTally() const noexcept
    {
        return { rendersByVoiceThread.load (std::memory_order_relaxed), rendersByRequester.load (std::memory_order_relaxed),
                 rendersKept.load (std::memory_order_relaxed) };
    }

    using juce::Thread::getThreadName;
    using juce::Thread::isThreadRunning;
    using juce::Thread::getThreadId;

    /** The system's id of the voice thread, once it runs; 0 before, or where there is none. */
    int getKernelThreadId() const noexcept { return kernelThreadId.load (std::memory_order_acquire); }

    //==============================================================================
    // Parameter setters: plain values, clamped here.
    void setWaveShape (float value, bool left) noexcept;
    void setAmount (float value, bool left) noexcept;
    void setPhase (float value, bool left) noexcept;
    void setSemitone (float value, bool left) noexcept;
    void setDetunePercent (float value, bool left) noexcept;
    void setOctave (float value) noexcept;
    void setKeyboardTracking (float value, bool left) noexcept;
    void setOscModulationMode (float value) noexcept;
    void setModulationAmount (float value) noexcept;
    void setCrossfade (float value) noexcept;
    void setVelocitySensitivity (float value) noexcept;
    void setFilterType (float value) noexcept;
    void setFilterFrequency (float value) noexcept;
    void setFilterResonance (float value) noexcept;
    void setFilterKeyboardTracking (float value) noexcept;
    void setFilterOn (float value) noexcept;
    void setAttackTime (float milliseconds, bool volume) noexcept;
    void setDecayTime (float milliseconds, bool volume) noexcept;
    void setSustainLevel (float value, bool volume) noexcept;
    void setReleaseTime (float milliseconds, bool volume) noexcept;
    void setModEnvelopeInverse (float value) noexcept;
    void setModEnvelopeAmount (float value) noexcept;
    void setModEnvelopeTarget (float value) noexcept;
    void setLfoTarget (float value) noexcept;
    void setLfoSyncType (float value) noexcept;
    void setLfoPhase (float value) noexcept;
    void setLfoAmount (float value) noexcept;
    void setLfoShape (float value) noexcept;
    void setLfoFrequency (float value) noexcept;
    void setLfoInverse (float value) noexcept;
    void setNoteLimit (float value, bool top) noexcept;
    void setTabOn (float value);
    void setRetriggerLegato (float value) noexcept;
    void setTabVolume (float value) noexcept;
    void setTabBalance (float value) noexcept;
    void setPortamentoTime (float milliseconds) noexcept;

    //==============================================================================
    // Pieces of the render (voice thread, or any thread while the voice is idle).

    /** One tick of the volume (true) or modulation envelope. */
    float nextEnvelopeValue (bool volume) noexcept;
    /** One tick of the retrigger fade. */
    float nextDeclickLevel() noexcept;
    /** A stage length in samples at the current rate; a length below one sample counts as one. */
    int msToSamples (int milliseconds) const noexcept;
    void resetEnvelopeCounters() noexcept;

    /** Filters one sample; E is the modulation envelope's value of the sample. */
    double filterSample (double x, float modEnvelopeValue) noexcept;

    /** Oscillator L's sample, modulated by R's sample in the given mode. */
    static double readModulatedOscillator (float counter, float period, float phaseOffset, double modulator,
                                           float shape, int mode, float amount, const WavetableSet* set) noexcept;

    /** counter / oldPeriod * newPeriod; an old period of 0 or below counts as 1. */
    static double rescalePhase (double counter, double oldPeriod, double newPeriod) noexcept;

    /** The period the settings give oscillator L (true) or R at the current note. */
    double computePeriod (bool left) const noexcept;

    /** Both periods for the current settings, counters rescaled to them. */
    void updateOscillatorPeriods() noexcept;

    //==============================================================================
    // State read-out.
    double getPeriodL() const noexcept { return periodL; }
    double getPeriodR() const noexcept { return periodR; }
    double getPhaseCounterL() const noexcept { return phaseCounterL; }
    double getPhaseCounterR() const noexcept { return phaseCounterR; }
    int getVolumeEnvelopeStage() const noexcept { return volumeEnvelopeStage; }
    int getVolumeEnvelopeCounter() const noexcept { return volumeEnvelopeCounter; }
    int getModEnvelopeStage() const noexcept { return modEnvelopeStage; }
    int getModEnvelopeCounter() const noexcept { return modEnvelopeCounter; }
    float getReleaseLevelVol() const noexcept { return releaseLevelVol; }
    int getDeclickLength() const noexcept { return declickLength; }
    int getDeclickCounter() const noexcept { return declickCounter; }
    int getGlideLength() const noexcept { return glideLength; }
    int getGlideCounter() const noexcept { return glideCounter; }
    float getTargetNote() const noexcept { return targetNote; }
    float getCurrentNote() const noexcept { return currentNote; }
    float getGlideStartNote() const noexcept { return glideStartNote; }
    float getVelocity() const noexcept { return velocity; }
    float getSmoothedBalance() const noexcept { return smoothedBalance; }
    int getBalanceSmoothingSteps() const noexcept { return balanceSmoothingSteps.load (std::memory_order_relaxed); }
    int getBalanceSmoothingLength() const noexcept { return balanceSmoothingLength.load (std::memory_order_relaxed); }
    bool arePeriodsDirty() const noexcept { return periodsDirty.load (std::memory_order_relaxed); }
    double getPitchWheelPosition() const noexcept { return pitchWheelPosition.load (std::memory_order_relaxed); }
    int getPitchWheelValue() const noexcept { return pitchWheelValue.load (std::memory_order_relaxed); }
    int getPitchBendRange() const noexcept { return pitchBendRange.load (std::memory_order_relaxed); }

    float getWaveShape (bool left) const noexcept { return (left ? waveShapeL : waveShapeR).load (std::memory_order_relaxed); }
    float getAmount (bool left) const noexcept { return (left ? amountL : amountR).load (std::memory_order_relaxed); }
    float getPhase (bool left) const noexcept { return (left ? phaseL : phaseR).load (std::memory_order_relaxed); }
    int getSemitone (bool left) const noexcept { return (left ? semitoneL : semitoneR).load (std::memory_order_relaxed); }
    float getDetunePercent (bool left) const noexcept { return (left ? percentL : percentR).load (std::memory_order_relaxed); }
    int getOctave() const noexcept { return octave.load (std::memory_order_relaxed); }
    bool getKeyboardTracking (bool left) const noexcept { return (left ? keyboardTrackingL : keyboardTrackingR).load (std::memory_order_relaxed); }
    int getOscModulationMode() const noexcept { return oscModulationMode.load (std::memory_order_relaxed); }
    float getOscModulationAmount() const noexcept { return oscModulationAmount.load (std::memory_order_relaxed); }
    float getCrossfade() const noexcept { return crossfade.load (std::memory_order_relaxed); }
    float getVelocitySensitivity() const noexcept { return velocitySensitivity.load (std::memory_order_relaxed); }
    int getFilterType() const noexcept { return filterType.load (std::memory_order_relaxed); }
    float getFilterFrequency() const noexcept { return filterFrequency.load (std::memory_order_relaxed); }
    float getFilterResonance() const noexcept { return filterResonance.load (std::memory_order_relaxed); }
    float getFilterKeyboardTracking() const noexcept { return filterKeyboardTracking.load (std::memory_order_relaxed); }
    bool isFilterOn() const noexcept { return filterOn.load (std::memory_order_relaxed); }
    int getAttackTime (bool volume) const noexcept { return (volume ? attackVol : attackMod).load (std::memory_order_relaxed); }
    int getDecayTime (bool volume) const noexcept { return (volume ? decayVol : decayMod).load (std::memory_order_relaxed); }
    float getSustainLevel (bool volume) const noexcept { return (volume ? sustainVol : sustainMod).load (std::memory_order_relaxed); }
    int getReleaseTime (bool volume) const noexcept { return (volume ? releaseVol : releaseMod).load (std::memory_order_relaxed); }
    float getModEnvelopeAmount() const noexcept { return modAmount.load (std::memory_order_relaxed); }
    int getModSign() const noexcept { return modSign.load (std::memory_order_relaxed); }
    int getModEnvelopeTarget() const noexcept { return modEnvelopeTarget.load (std::memory_order_relaxed); }
    int getLfoTarget() const noexcept { return lfoTarget.load (std::memory_order_relaxed); }
    bool getLfoInverse() const noexcept { return lfoInverse.load (std::memory_order_relaxed); }
    int getLfoSyncType() const noexcept { return lfoSyncType.load (std::memory_order_relaxed); }
    int getNoteLimit (bool top) const noexcept { return (top ? topNote : bottomNote).load (std::memory_order_relaxed); }
    int getRetriggerLegato() const noexcept { return retriggerLegato.load (std::memory_order_relaxed); }
    float getTabVolume() const noexcept { return tabVolume.load (std::memory_order_relaxed); }
    float getTabBalance() const noexcept { return tabBalance.load (std::memory_order_relaxed); }
    float getPortamentoTime() const noexcept { return portamentoTime.load (std::memory_order_relaxed); }

    const LFO& getLfo() const noexcept { return *lfo; }
    LFO& getLfo() noexcept { return *lfo; }

    using FilterParameters = juce::dsp::StateVariableFilter::Parameters<double>;
    const FilterParameters& getFilterParameters() const noexcept;

private:
    using Filter = juce::dsp::StateVariableFilter::Filter<double>;

    // The filter's state and coefficients change at every sample of a render: each on cache
    // lines of its own, so that no other voice's thread writes next to them.
    struct alignas (64) PaddedFilterParameters : FilterParameters {};

    struct alignas (64) PaddedFilter : Filter
    {
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        PaddedFilter() : Filter (new PaddedFilterParameters()) {}
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    };
    using Morph = WavetableSet::Morph;

    void run() override;
    void prepareRequest (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples);
    void completeClaimedRequest (std::atomic<std::uint64_t>& tally) noexcept;

    /** The voice thread's wake-up: an auto-reset event that can also be signalled without
        waiting. Such a wake-up that finds the voice thread inside the event's own bookkeeping,
        on its way into or out of its wait, is dropped: the thread is awake then, and a request
        it misses is rendered by the requester that helps. */
    class WakeEvent
    {
    public:
        /** Wakes the waiting thread, or remembers the wake-up for its next wait; false when it
            was dropped. */
        bool trySignal() noexcept;
        /** The same, waiting for the event's lock when the thread holds it. */
        void signal();
        void wait();

    private:
        std::mutex mutex;
        std::condition_variable condition;
        bool triggered = false;
    };
    void initialiseDefaults();

    /** One envelope's stage lengths in samples (at least one) and its sustain level. */
    struct EnvelopeShape
    {
        int attack = 1, decay = 1, release = 1;
        float sustain = 1.0f;
    };

    /** The filter settings and the modulation that reaches the filter. */
    struct FilterSettings
    {
        int type = 0;
        float frequency = 0.0f, resonance = 0.0f, keyboardTracking = 0.0f;
        bool on = false;
        int modTarget = 0, lfoTarget = 0;
        bool lfoInverse = false;
        int modSign = 1;
        float modAmount = 0.0f;
    };

    /** Every setting the render uses, read once per block. */
    struct RenderSettings
    {
        float waveShapeL, waveShapeR, amountL, amountR, phaseL, phaseR;
        int oscModulationMode;
        float oscModulationAmount, crossfade, tabVolume, tabBalance;
        int balanceSmoothingSteps;
        FilterSettings filter;
        EnvelopeShape volume, modulation;
    };

    EnvelopeShape readEnvelopeShape (bool volume) const noexcept;
    FilterSettings readFilterSettings() const noexcept;
    RenderSettings readRenderSettings() const noexcept;

    /** nextEnvelopeValue with the stage lengths and sustain taken beforehand. */
    static float tickEnvelope (int& counter, int& stage, const EnvelopeShape& shape, float releaseLevel) noexcept
    {
        // A held note spends nearly all its samples here.
        if (stage == sustainStage)
            return shape.sustain;

        int stageLength = 1;
        float value = 1.0f;

        switch (stage)
        {
            case attackStage:
                stageLength = shape.attack;
                value = (float) counter / (float) stageLength;
                break;

            case decayStage:
                stageLength = shape.decay;
                value = 1.0f - ((1.0f - shape.sustain) * (float) counter) / (float) stageLength;
                break;

            case sustainStage:
                return shape.sustain;

            case releaseStage:
                stageLength = shape.release;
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

    /** The filter settings of a block with what follows from them and the note, worked out
        once for every sample of the block. */
    struct FilterPlan
    {
        FilterSettings settings;
        bool lfoOnFilter = false, envelopeOnFilter = false;
        float a = 0.0f;  // modSign x modAmount
        double k = 0.0;  // the note - 60
        double rate = 0.0;
        double cutoffLimit = 0.0; // 0.49 of the rate, or no limit without a rate
        bool passQ = true, notch = false;
        FilterParameters::Type mode = FilterParameters::Type::lowPass;
    };

    FilterPlan planFilter (const FilterSettings& settings) const noexcept;

    /** filterSample's coefficients for a sample, with the settings planned beforehand; `stale`
        says they differ from the snapshot of the last coefficient computation. `lfoValue` is
        the sample's LFO value, read when the LFO targets the filter. */
    void prepareFilter (const FilterPlan& plan, bool& stale, double lfoValue, float modEnvelopeValue) noexcept;

    /** The filtered sample, with the coefficients prepareFilter left. */
    double runFilter (const FilterPlan& plan, double x) noexcept;

    /** readModulatedOscillator with the shape's morph worked out. */
    static double readModulated (float counter, float period, float phaseOffset, double modulator, const Morph& morph,
                                 int mode, float amount, const WavetableSet& set) noexcept
    {
        return readModulatedWith ([&set, &morph] (double phase) noexcept { return set.read (morph, phase); },
                                  counter, period, phaseOffset, modulator, mode, amount);
    }

    /** readModulated with the table read given: a set at a morph, or a Reader. */
    template <typename Read>
    static double readModulatedWith (const Read& read, float counter, float period, float phaseOffset, double modulator,
                                     int mode, float amount) noexcept
    {
        const float p0 = counter / period + phaseOffset * 0.5f;
        const double m = (double) amount;
        const double r = modulator;

        // FM wraps its own phase: the plain one is wrapped only where it is read.
        switch (mode)
        {
            case 0:
            {
                const double v = read (velmora::wrapPhase ((double) p0));
                return v * r * m + (1.0 - m) * v;
            }

            case 1:  return read (velmora::wrapPhase ((double) p0 + m * r));
            case 2:  return read (velmora::wrapPhase ((double) p0)) - m * r;
            default: return 0.0;
        }
    }

    /** The pitch settings of both oscillators; read at the start of a render and again
        whenever a pitch setter has marked the periods. */
    struct PitchSettings
    {
        bool trackingL = false, trackingR = false;
        double semitonesL = 0.0, semitonesR = 0.0; // with octave and pitch wheel
        double detuneL = 0.0, detuneR = 0.0;
        bool same = false; // both oscillators set alike: one period serves both
    };

    PitchSettings readPitchSettings() const noexcept;
    double periodFor (const PitchSettings& pitch, bool left) const noexcept;

    /** The per-block state of a render, shared by its sample loops. */
    struct RenderContext;

    /** The samples start..end - 1 of a render; false when the note ended within them. With
        nothing modulated, or the filter off, the loop leaves out what does not apply. */
    template <bool modulated, bool filtered>
    bool renderSamples (RenderContext& context, float* const* channels, int numChannels, int start, int end) noexcept;

    enum PendingWork : unsigned { restartGlide = 1u };
    void raisePending (unsigned work) noexcept;

    /** Before every sample: a plain load, and the exchange (a locked instruction) only when a
        setter has left work. */
    void applyPendingWork() noexcept
    {
        if (pendingWork.load (std::memory_order_relaxed) != 0)
            takePendingWork();
    }

    void takePendingWork() noexcept;

    /** The pitch step of one glide sample: the same for every sample until a restart. */
    float glideStep() const noexcept { return glideLength > 0 ? (targetNote - glideStartNote) / (float) glideLength : 0.0f; }
    void restartGlideFromCurrentPitch() noexcept;
    /** Both periods for the given settings, each counter rescaled where its period moved. */
    void followPeriods (const PitchSettings& pitch) noexcept;
    void markPeriodsDirty() noexcept { periodsDirty.store (true, std::memory_order_release); }

    /** x + (1 - x) * E * A: the envelope term of the 0..1 targets. */
    static double envelopeTerm (double x, double e, double a) noexcept { return x + (1.0 - x) * e * a; }

    struct FilterSnapshot
    {
        double type = 0.0, frequency = 0.0, resonance = 0.0, keyboardTracking = 0.0;
        bool on = false;
    };

    //==============================================================================
    // Render hand-over.
    // The hand-over, on cache lines of its own: the requester's wait reads the flags again and
    // again while the voice thread writes its running state at every sample.
    alignas (64) std::unique_ptr<juce::AudioBuffer<float>> voiceBuffer;
    int renderStart = 0, renderCount = 0;
    std::atomic<bool> renderPending { false };
    // Taken by whichever side renders the pending request: the voice thread once it runs, or
    // the requesting thread while the voice thread has not started it.
    std::atomic<bool> renderClaimed { true };
    std::atomic<std::uint64_t> rendersByVoiceThread { 0 }, rendersByRequester { 0 }, rendersKept { 0 };
    bool requestKept = false; // the pending request came through takeRender
    std::atomic<float> renderNanosPerSample { 0.0f }; // written by the side holding the claim
    WakeEvent wakeEvent;

    // Running state: changed by note operations while the voice is idle and by the render.
    alignas (64) double phaseCounterL = 0.0;
    double phaseCounterR = 0.0;
    int volumeEnvelopeCounter = 0, volumeEnvelopeStage = 0;
    int modEnvelopeCounter = 0, modEnvelopeStage = 0;
    float smoothedBalance = 0.0f;
    std::atomic<int> balanceSmoothingSteps { 0 };
    int glideLength = 0, glideCounter = 0;
    float targetNote = -1.0f, currentNote = -1.0f, glideStartNote = -1.0f;
    float velocity = 0.0f;
    FilterSnapshot filterSnapshot;
    // The modulation envelope value of the last coefficient computation within this render:
    // with only the envelope on the filter, a value that has not moved gives the same ones.
    float filterEnvelopeValue = 0.0f;
    bool filterEnvelopeValueValid = false;
    double filterQ = 0.0, filterDamping = 0.0; // the last Q and its 1 / Q
    // The last arguments of the coefficients' power and tangent and their results: a value
    // that did not move gives the same result without the polynomial.
    double filterPowerArgument = 0.0, filterPower = 1.0;
    double filterTangentArgument = 0.0, filterTangent = 0.0;

    // Settings.
    std::atomic<float> waveShapeL { 0.0f }, waveShapeR { 0.0f };
    std::atomic<float> amountL { 0.0f }, amountR { 0.0f };
    std::atomic<float> phaseL { 0.0f }, phaseR { 0.0f };
    std::atomic<int> pitchBendRange { 2 };
    std::atomic<int> semitoneL { 0 };
    std::atomic<float> percentL { 0.0f };
    double periodL = 0.0;
    std::atomic<int> octave { 0 };
    std::atomic<int> semitoneR { 0 };
    std::atomic<float> percentR { 0.0f };
    double periodR = 0.0;
    std::atomic<int> oscModulationMode { 0 };
    std::atomic<float> oscModulationAmount { 0.0f };
    std::atomic<float> crossfade { 0.0f };
    std::atomic<float> velocitySensitivity { 0.0f };
    std::atomic<int> pitchWheelValue { 0 };
    std::atomic<double> pitchWheelPosition { 0.0 };
    std::atomic<bool> periodsDirty { true };
    std::atomic<bool> keyboardTrackingL { false }, keyboardTrackingR { false };
    std::atomic<int> filterType { 0 };
    std::atomic<float> filterFrequency { 0.0f }, filterResonance { 0.0f }, filterKeyboardTracking { 0.0f };
    std::atomic<bool> filterOn { false };
    int declickLength = 0, declickCounter = 0;
    std::atomic<int> attackVol { 4 }, decayVol { 4 };
    std::atomic<float> sustainVol { 1.0f };
    float releaseLevelVol = 1.0f;
    std::atomic<int> releaseVol { 4 };
    // The level the running volume release started from. A stop without tail-off that
    // precedes every restart takes a new releaseLevelVol for the declick; a legato resume
    // must still read the release line it interrupted.
    float releaseStartLevelVol = 1.0f;
    std::atomic<int> attackMod { 4 }, decayMod { 4 };
    std::atomic<float> sustainMod { 1.0f };
    float releaseLevelMod = 1.0f;
    std::atomic<int> releaseMod { 4 };
    std::atomic<float> modAmount { 1.0f };
    std::atomic<int> modSign { 1 };
    std::atomic<int> modEnvelopeTarget { 0 };
    std::unique_ptr<LFO> lfo;
    std::atomic<double> bpm { 0.0 };
    std::atomic<int> lfoTarget { 0 };
    std::atomic<bool> lfoInverse { false };
    std::atomic<int> lfoSyncType { 0 };
    std::atomic<int> topNote { 127 }, bottomNote { 0 };
    std::atomic<bool> tabOn { false };
    std::atomic<int> retriggerLegato { 0 };
    std::atomic<float> tabVolume { 1.0f };
    std::atomic<float> tabBalance { 0.0f };
    std::atomic<float> portamentoTime { 0.0f };
    std::unique_ptr<PaddedFilter> filter;
    std::atomic<int> balanceSmoothingLength { 0 };

    std::atomic<unsigned> pendingWork { 0 };
    std::atomic<int> kernelThreadId { 0 };
    std::atomic<bool> threadStarted { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableVoice)
};
