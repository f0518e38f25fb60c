#include "TabSynth.h"

#include "EngineMaths.h"
#include "MasterSection.h"
#include "NoteStack.h"
#include "ParameterScheme.h"
#include "VoiceScheduling.h"
#include "Wavetable.h"
#include "WavetableVoice.h"

#include <thread>

#if defined (__x86_64__) || defined (_M_X64) || defined (__i386__) || defined (_M_IX86)
 #include <immintrin.h>
#endif

using velmora::clampSetting;

namespace
{
   #if defined (__x86_64__) || defined (_M_X64) || defined (__i386__) || defined (_M_IX86)
    // Tells the core this is a spin: it saves power and leaves a sibling hyper-thread its share.
    inline void pauseInstruction() noexcept { _mm_pause(); }
   #elif defined (__aarch64__)
    inline void pauseInstruction() noexcept { asm volatile ("yield"); }
   #else
    inline void pauseInstruction() noexcept {}
   #endif

    using velmora::numTabs;
    using velmora::numTabParameters;
    using velmora::numMainParameters;

    float truncatedSetting (float v, float lo, float hi) noexcept { return (float) velmora::truncateToInt (clampSetting (v, lo, hi)); }
    float switchSetting (float v) noexcept { return velmora::isOn (v) ? 1.0f : 0.0f; }
}

TabSynth::TabSynth (const juce::String& threadName)
    : juce::Thread (threadName),
      renderQueue (std::make_unique<RenderQueue>()),
      masterSection (std::make_unique<MasterSection>())
{
    for (auto& stack : noteStacks)
        stack = std::make_unique<NoteStack>();
}

TabSynth::~TabSynth() = default;

void TabSynth::initialise()
{
    for (int i = 0; i < numTabs; ++i)
        tabVoices[(size_t) i] = static_cast<WavetableVoice*> (addVoice (new WavetableVoice (i)));

    // At this point the rate is normally still 0: preparing builds the tables.
    const double rate = getSampleRate();
    wavetableSound = new WavetableSound (new WavetableSet (rate), rate);
    addSound (wavetableSound);
}

//==============================================================================
WavetableVoice* TabSynth::voiceAt (int index) const noexcept
{
    return index >= 0 && index < numTabs ? tabVoices[(size_t) index] : nullptr;
}

WavetableVoice* TabSynth::getTabVoice (int tabIndex) const
{
    return dynamic_cast<WavetableVoice*> (getVoice (tabIndex));
}

NoteStack& TabSynth::getNoteStack (int tabIndex) const
{
    jassert (tabIndex >= 0 && tabIndex < numTabs);
    return *noteStacks[(size_t) tabIndex];
}

MasterSection& TabSynth::getMasterSection() const
{
    return *masterSection;
}

WavetableSound* TabSynth::getWavetableSound() const
{
    return wavetableSound;
}

//==============================================================================
void TabSynth::setCurrentPlaybackSampleRate (double newRate)
{
    if (newRate == getSampleRate())
        return;

    // Stops every voice at once; the held notes stay on their stacks.
    juce::Synthesiser::setCurrentPlaybackSampleRate (newRate);
    masterSection->prepare (newRate);

    // Building the tables allocates: it belongs here, off the audio thread. The render's own
    // rate check then finds them current.
    if (auto* sound = getWavetableSound())
        if (sound->getSampleRate() != newRate)
            sound->setSampleRate (newRate);
}

void TabSynth::prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels)
{
    setCurrentPlaybackSampleRate (sampleRate);

    // The next block looks up the scheduling of its thread, whichever that is.
    schedulingStale.store (true, std::memory_order_release);

    // Stereo at least: a host may hand a mono-laid-out instance two channels.
    for (int i = 0; i < voices.size(); ++i)
        if (auto* voice = voiceAt (i))
            voice->prepareBuffer (juce::jmax (2, numChannels), juce::jmax (1, maximumBlockSize));
}

void TabSynth::setBPM (double bpm)
{
    if (bpm <= 0.0)
        return;

    for (int i = 0; i < voices.size(); ++i)
        if (auto* voice = voiceAt (i))
            voice->setBPM (bpm);
}

//==============================================================================
void TabSynth::restartVoice (WavetableVoice& voice, juce::SynthesiserSound* sound, int midiChannel, int note, float velocity)
{
    const bool wasSounding = voice.getCurrentlyPlayingNote() >= 0;
    startVoice (&voice, sound, midiChannel, note, velocity);

    if (wasSounding)
        voice.continueWithNewNote();
    else
        voice.resetPhasesAndEnvelopes();
}

void TabSynth::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);

    const juce::SynthesiserSound::Ptr sound = sounds.getFirst();

    if (sound == nullptr || ! sound->appliesToNote (midiNoteNumber) || ! sound->appliesToChannel (midiChannel))
        return;

    // A note still ringing (released, or held by a pedal) ends before it starts again.
    for (int i = voices.size(); --i >= 0;)
    {
        auto* voice = voices.getUnchecked (i);

        if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->isPlayingChannel (midiChannel))
            stopVoice (voice, 1.0f, true);
    }

    for (int i = 0; i < numTabs; ++i)
    {
        auto* voice = voiceAt (i);

        if (voice == nullptr || ! voice->acceptsNote (midiNoteNumber))
            continue;

        auto& stack = *noteStacks[(size_t) i];
        stack.addNote (midiNoteNumber, velocity);
        restartVoice (*voice, sound.get(), midiChannel, midiNoteNumber, velocity);
        stack.clearChanged();
    }
}

void TabSynth::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);

    for (auto& stack : noteStacks)
        stack->removeNote (midiNoteNumber);

    auto release = [this, velocity, allowTailOff] (WavetableVoice& voice)
    {
        voice.setKeyDown (false);

        if (! (voice.isSustainPedalDown() || voice.isSostenutoPedalDown()))
            stopVoice (&voice, velocity, allowTailOff);
    };

    for (int i = numTabs; --i >= 0;)
    {
        auto* voice = voiceAt (i);

        if (voice == nullptr || voice->getCurrentlyPlayingNote() != midiNoteNumber || ! voice->isPlayingChannel (midiChannel))
            continue;

        const juce::SynthesiserSound::Ptr sound = voice->getCurrentlyPlayingSound();

        if (sound == nullptr || ! sound->appliesToNote (midiNoteNumber) || ! sound->appliesToChannel (midiChannel))
            continue;

        auto& stack = *noteStacks[(size_t) i];

        if (! stack.hasChanged())
        {
            release (*voice);
            continue;
        }

        // Fall back to the newest older note that the tab still accepts; notes that its
        // range (or its switch) no longer admits are dropped on the way.
        while (stack.getCurrentNote() >= 0 && ! voice->acceptsNote (stack.getCurrentNote()))
            if (stack.removeNote (stack.getCurrentNote()) == -1)
                break;

        const int fallback = stack.getCurrentNote();

        if (fallback >= 0 && voice->acceptsNote (fallback))
            restartVoice (*voice, sound.get(), midiChannel, fallback, stack.getCurrentVelocity());
        else
            release (*voice);

        stack.clearChanged();
    }
}

void TabSynth::handlePitchWheel (int, int wheelValue)
{
    const juce::ScopedLock sl (lock);

    // Every tab bends, whatever the channel.
    for (int i = voices.size(); --i >= 0;)
        voices.getUnchecked (i)->pitchWheelMoved (wheelValue);
}

void TabSynth::handleController (int midiChannel, int controllerNumber, int controllerValue)
{
    juce::Synthesiser::handleController (midiChannel, controllerNumber, controllerValue);

    if (controllerNumber == 1)
        masterSection->setModWheel (controllerValue);
}

void TabSynth::resetAllNotes()
{
    const juce::ScopedLock sl (lock);

    allNotesOff (0, false);

    for (auto& stack : noteStacks)
        stack->clear();
}

//==============================================================================
void TabSynth::handleBlockMidi (const juce::MidiBuffer& midi)
{
    // Every event takes effect at the start of the block.
    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 1)
            continue;

        const int status = metadata.data[0];
        const int d1 = metadata.numBytes > 1 ? metadata.data[1] : 0;
        const int d2 = metadata.numBytes > 2 ? metadata.data[2] : 0;
        const int type = status & 0xF0;
        const int channel = (status & 0x0F) + 1;

        if (type == 0x90 && d2 != 0)
            noteOn (channel, d1, (float) d2);
        else if (type == 0x80 || type == 0x90)
            noteOff (channel, d1, (float) d2, true);
        else if (type == 0xB0)
            handleController (channel, d1, d2);
        else if (type == 0xE0)
            handlePitchWheel (channel, d2 * 128 + d1);
    }
}

void TabSynth::renderBlock (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi, int startSample, int numSamples)
{
    if (! masterSection->isOn())
        return;

    juce::ScopedNoDenormals noDenormals;
    std::array<WavetableVoice*, numTabs> sounding {};
    int numDispatched = 0;

    {
        // Held until every dispatched voice has finished, so parameter changes that need
        // the lock (voice stops, stack clearing) fall between two blocks.
        const juce::ScopedLock sl (lock);

        // The master switch may have gone off while this block waited for the lock; its
        // MIDI must not start notes that no later block would hear released.
        if (! masterSection->isOn())
            return;

        const double rate = getSampleRate();

        if (auto* sound = getWavetableSound())
            if (sound->getSampleRate() != rate)
                sound->setSampleRate (rate);

        handleBlockMidi (midi);

        // The thread identity is a plain read; the system is asked only after a prepare or
        // when another thread starts requesting renders.
        const auto caller = juce::Thread::getCurrentThreadId();

        if (schedulingStale.load (std::memory_order_acquire) || caller != requestingThread)
            followRequestingThread (caller);

        for (int i = 0; i < numTabs; ++i)
        {
            auto* voice = voiceAt (i);

            if (voice == nullptr)
                continue;

            if (rate > 0.0 && voice->getSampleRate() != rate)
                voice->setCurrentPlaybackSampleRate (rate);

            if (voice->isVoiceActive())
                sounding[(size_t) numDispatched++] = voice;
        }

        std::array<double, numTabs> expectedNanos {};

        for (int i = 0; i < numDispatched; ++i)
            expectedNanos[(size_t) i] = sounding[(size_t) i]->expectedRenderNanos (numSamples);

        const unsigned kept = rendersToKeep (expectedNanos, numDispatched);
        auto isKept = [kept] (int i) { return (kept & (1u << i)) != 0; };

        for (int i = 0; i < numDispatched; ++i)
            renderQueue->pushBack (sounding[(size_t) i]->getVoiceBuffer());

        // The voices handed over are woken first, so that their threads start while this one
        // renders the voices it keeps; their threads are not woken for those.
        std::array<WavetableVoice*, numTabs> handedOver {};
        int numHandedOver = 0;

        for (int i = 0; i < numDispatched; ++i)
        {
            if (! isKept (i))
            {
                sounding[(size_t) i]->requestRender (output, startSample, numSamples, true);
                handedOver[(size_t) numHandedOver++] = sounding[(size_t) i];
            }
        }

        for (int i = 0; i < numDispatched; ++i)
        {
            if (isKept (i))
            {
                sounding[(size_t) i]->takeRender (output, startSample, numSamples);
                sounding[(size_t) i]->renderClaimedRequest();
            }
        }

        if (numDispatched > 0)
        {
            renderUnstartedVoices (handedOver, numHandedOver);
            waitForVoices (numSamples);
        }
    }

    if (numDispatched > 0)
        sumVoiceBuffers (output, *renderQueue, startSample, numSamples);

    // Also over silence, so the main filter's tail and a volume ramp carry on.
    masterSection->process (output, startSample, numSamples);
}

void TabSynth::followRequestingThread (juce::Thread::ThreadID caller) noexcept
{
    requestingThread = caller;
    schedulingStale.store (false, std::memory_order_relaxed);

    const auto wanted = velmora::schedulingOfCallingThread();
    voicesRunBelowRequester = false;

    for (size_t i = 0; i < tabVoices.size(); ++i)
    {
        auto* voice = tabVoices[i];
        voiceScheduling[i] = velmora::applyScheduling (voice->getThreadId(), voice->getKernelThreadId(), wanted);
        voicesRunBelowRequester = voicesRunBelowRequester || voiceScheduling[i].runsBelow (wanted);
    }
}

std::chrono::nanoseconds TabSynth::renderAllowance (int numSamples) noexcept
{
    // Well above what a voice's render and its wake-up take on a free core, however it is set.
    return std::chrono::microseconds (100) + std::chrono::nanoseconds (500) * juce::jmax (0, numSamples);
}

unsigned TabSynth::rendersToKeep (const std::array<double, 4>& expectedNanos, int numSounding) noexcept
{
    // The costliest render stays here, where no wake-up delays it; the others join it, the
    // cheapest first, while this thread's renders end within two wake-ups of that one alone:
    // a woken thread would finish them hardly sooner, and each wake-up costs both threads a
    // system call and a switch.
    if (numSounding <= 0)
        return 0;

    int costliest = 0;

    for (int i = 1; i < numSounding; ++i)
        if (expectedNanos[(size_t) i] > expectedNanos[(size_t) costliest])
            costliest = i;

    unsigned kept = 1u << costliest;
    double total = expectedNanos[(size_t) costliest];
    const double limit = total + 2.0 * (double) std::chrono::nanoseconds (wakeUpTime).count();

    for (;;)
    {
        int next = -1;

        for (int i = 0; i < numSounding; ++i)
            if ((kept & (1u << i)) == 0 && (next < 0 || expectedNanos[(size_t) i] < expectedNanos[(size_t) next]))
                next = i;

        if (next < 0 || total + expectedNanos[(size_t) next] > limit)
            return kept;

        kept |= 1u << next;
        total += expectedNanos[(size_t) next];
    }
}

void TabSynth::renderUnstartedVoices (const std::array<WavetableVoice*, 4>& dispatched, int numDispatched) noexcept
{
    // A voice thread takes a while to wake; rather than spin through that, this thread renders
    // each request that no voice thread has taken yet, the last woken first. Every voice writes
    // its own buffer, so whichever side renders it, the sum comes out the same.
    for (int i = numDispatched; --i >= 0;)
        if (dispatched[(size_t) i]->claimRender())
            dispatched[(size_t) i]->renderClaimedRequest();
}

void TabSynth::waitForVoices (int numSamples) noexcept
{
    auto allDone = [this]
    {
        bool done = true;

        for (auto* voice : tabVoices)
            done = ! voice->isRenderPending() && done;

        return done;
    };

    if (allDone())
        return;

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto allowance = renderAllowance (numSamples);
    bool yielding = false;

    for (unsigned pass = 1; ! allDone(); ++pass)
    {
        pauseInstruction();

        if (! yielding)
        {
            if ((pass & 63u) != 0 || Clock::now() - start < allowance)
                continue;

            yielding = true;
        }

        // A render that takes this long waits for this core, whose owner is this spin. A voice
        // thread at this thread's scheduling gets it from a yield; one below it only while
        // this thread sleeps.
        if (voicesRunBelowRequester)
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        else
            std::this_thread::yield();
    }
}

void TabSynth::sumVoiceBuffers (juce::AudioBuffer<float>& output, RenderQueue& queue, int startSample, int numSamples)
{
    while (queue.size() > 1)
    {
        auto* x = queue.popFront();
        auto* y = queue.popFront();
        addBufferRange (*x, *y, startSample, numSamples);
        queue.pushBack (x);
    }

    if (! queue.empty())
        addBufferRange (output, *queue.popFront(), startSample, numSamples);
}

void TabSynth::addBufferRange (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source,
                               int startSample, int numSamples)
{
    if (startSample < 0)
        return;

    const int end = juce::jmin (startSample + numSamples, destination.getNumSamples(), source.getNumSamples());
    const int numChannels = juce::jmin (destination.getNumChannels(), source.getNumChannels());

    if (end <= startSample)
        return;

    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::add (destination.getWritePointer (ch, startSample),
                                          source.getReadPointer (ch, startSample), end - startSample);
}

//==============================================================================
void TabSynth::setTabParameter (int tabIndex, int parameterIndex, float v)
{
    if (tabIndex < 0 || tabIndex >= numTabs)
        return;

    auto* voice = getTabVoice (tabIndex);

    if (voice == nullptr || parameterIndex < 0 || parameterIndex >= numTabParameters)
        return;

    using namespace velmora;
    constexpr bool left = true, right = false, volume = true, modulation = false, top = true, bottom = false;

    switch (parameterIndex)
    {
        case waveShapeLIndex:             voice->setWaveShape (clampSetting (v, 0.0f, 1.0f), left); break;
        case waveShapeRIndex:             voice->setWaveShape (clampSetting (v, 0.0f, 1.0f), right); break;
        case amountLIndex:                voice->setAmount (clampSetting (v, 0.0f, 1.0f), left); break;
        case amountRIndex:                voice->setAmount (clampSetting (v, 0.0f, 1.0f), right); break;
        case phaseLIndex:                 voice->setPhase (clampSetting (v, 0.0f, 1.0f), left); break;
        case phaseRIndex:                 voice->setPhase (clampSetting (v, 0.0f, 1.0f), right); break;
        case semitoneLIndex:              voice->setSemitone (v, left); break;
        case percentLIndex:               voice->setDetunePercent (v, left); break;
        case semitoneRIndex:              voice->setSemitone (v, right); break;
        case percentRIndex:               voice->setDetunePercent (v, right); break;
        case octaveIndex:                 voice->setOctave (v); break;
        case oscModDropdownIndex:         voice->setOscModulationMode (truncatedSetting (v, 0.0f, 2.0f)); break;
        case modulationIndex:             voice->setModulationAmount (clampSetting (v, 0.0f, 1.0f)); break;
        case crossfadeIndex:              voice->setCrossfade (clampSetting (v, -1.0f, 1.0f)); break;
        case velocitySensitivityIndex:    voice->setVelocitySensitivity (clampSetting (v, 0.0f, 1.0f)); break;
        case keyboardTrackingLIndex:      voice->setKeyboardTracking (v, left); break;
        case keyboardTrackingRIndex:      voice->setKeyboardTracking (v, right); break;
        case filterTypeIndex:             voice->setFilterType (truncatedSetting (v, 0.0f, 3.0f)); break;
        case filterFrequencyIndex:        voice->setFilterFrequency (v); break;
        case filterResonanceIndex:        voice->setFilterResonance (v); break;
        case filterKeyboardTrackingIndex: voice->setFilterKeyboardTracking (v); break;
        case filterOnOffIndex:            voice->setFilterOn (switchSetting (v)); break;
        case attackVolIndex:              voice->setAttackTime (truncatedSetting (v, 4.0f, 5000.0f), volume); break;
        case decayVolIndex:               voice->setDecayTime (truncatedSetting (v, 4.0f, 5000.0f), volume); break;
        case sustainVolIndex:             voice->setSustainLevel (clampSetting (v, 0.0f, 1.0f), volume); break;
        case releaseVolIndex:             voice->setReleaseTime (truncatedSetting (v, 4.0f, 5000.0f), volume); break;
        case attackModIndex:              voice->setAttackTime (truncatedSetting (v, 4.0f, 5000.0f), modulation); break;
        case decayModIndex:               voice->setDecayTime (truncatedSetting (v, 4.0f, 5000.0f), modulation); break;
        case sustainModIndex:             voice->setSustainLevel (clampSetting (v, 0.0f, 1.0f), modulation); break;
        case releaseModIndex:             voice->setReleaseTime (truncatedSetting (v, 4.0f, 5000.0f), modulation); break;
        case modInverseIndex:             voice->setModEnvelopeInverse (v); break;   // the setter maps below 0.5 to +1, else -1
        case modAmountIndex:              voice->setModEnvelopeAmount (v); break;
        case modDropdownIndex:            voice->setModEnvelopeTarget (v); break;    // whole numbers, taken as they come
        case lfoDropdownIndex:            voice->setLfoTarget (v); break;
        case lfoSyncDropdownIndex:        voice->setLfoSyncType (v); break;
        case lfoPhaseIndex:               voice->setLfoPhase (v); break;
        case lfoAmountIndex:              voice->setLfoAmount (clampSetting (v, 0.0f, 1.0f)); break;
        case lfoShapeIndex:               voice->setLfoShape (clampSetting (v, 0.0f, 1.0f)); break;
        case lfoFrequencyIndex:           voice->setLfoFrequency (v); break;
        case lfoInverseIndex:             voice->setLfoInverse (switchSetting (v)); break;
        case topNoteIndex:                voice->setNoteLimit (truncatedSetting (v, 0.0f, 127.0f), top); break;
        case bottomNoteIndex:             voice->setNoteLimit (truncatedSetting (v, 0.0f, 127.0f), bottom); break;
        case tabOnOffIndex:
        {
            // The stop and the forgetting of held notes fall between two blocks.
            const juce::ScopedLock sl (lock);
            voice->setTabOn (switchSetting (v));

            if (! voice->isTabOn())
                noteStacks[(size_t) tabIndex]->clear();
            break;
        }
        case retriggerLegatoIndex:        voice->setRetriggerLegato (truncatedSetting (v, 0.0f, 1.0f)); break;
        case tabVolumeIndex:              voice->setTabVolume (clampSetting (v, 0.0f, 1.0f)); break;
        case tabBalanceIndex:             voice->setTabBalance (clampSetting (v, -1.0f, 1.0f)); break;
        case portamentoTimeIndex:         voice->setPortamentoTime (v); break;       // the voice limits it to 400 ms
        default: break;
    }
}

void TabSynth::setMainParameter (int parameterIndex, float v)
{
    if (parameterIndex < 0 || parameterIndex >= numMainParameters)
        return;

    using namespace velmora;
    auto& master = *masterSection;

    switch (parameterIndex)
    {
        case modTargetIndex:           master.setModWheelTarget (truncatedSetting (v, 0.0f, 6.0f)); break;
        case modWheelAmountIndex:      master.setModWheelAmount (clampSetting (v, -1.0f, 1.0f)); break;
        case pitchbendSemisIndex:
        {
            master.setPitchBendRange (truncatedSetting (v, 0.0f, 12.0f));

            for (int i = 0; i < numTabs; ++i)
                if (auto* voice = getTabVoice (i))
                    voice->setPitchBendRange (master.getPitchBendRange());
            break;
        }
        case filterDropdownIndex:      master.setFilterType (truncatedSetting (v, 0.0f, 8.0f)); break;
        case mainFilterFrequencyIndex: master.setFilterFrequency ((float) velmora::wrapIntoRange (v, 16.0, 20000.0)); break;
        case mainFilterResonanceIndex: master.setFilterResonance (clampSetting (v, 0.0f, 1.0f)); break;
        case filterGainFactorIndex:    master.setFilterGainFactor (clampSetting (v, 0.125f, 4.0f)); break;
        case mainFilterOnOffIndex:     master.setFilterOn (switchSetting (v)); break;
        case copyLocationIndex:        // the tab copy is the processor's business
        case copyButtonIndex:
        case copyTargetIndex:          break;
        case balanceIndex:             master.setBalance (clampSetting (v, -1.0f, 1.0f)); break;
        case volumeIndex:              master.setVolume (clampSetting (v, -60.0f, 6.0f)); break;
        case onOffIndex:
        {
            master.setOnOff (switchSetting (v));

            if (! master.isOn())
                resetAllNotes();
            break;
        }
        default: break;
    }
}
