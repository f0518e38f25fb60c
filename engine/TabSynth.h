#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "VoiceScheduling.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>

class NoteStack;
class MasterSection;
class WavetableVoice;
class WavetableSound;

/** The four-layer synthesiser of one prepared plug-in instance: one monophonic voice per
    tab, each rendering on its own thread, summed into the master section. */
class TabSynth : public juce::Synthesiser,
                 public juce::Thread
{
public:
    explicit TabSynth (const juce::String& threadName);
    ~TabSynth() override;

    /** Creates the four voices (with their render threads) and the one sound. */
    void initialise();

    /** Rate, tables, voice buffers and voice scheduling for blocks of up to maximumBlockSize
        samples on numChannels channels; called by the preparing thread, never during a block. */
    void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels);

    /** A new rate also builds the wavetables for it, here rather than in the next block. */
    void setCurrentPlaybackSampleRate (double newRate) override;

    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;
    void handlePitchWheel (int midiChannel, int wheelValue) override;
    void handleController (int midiChannel, int controllerNumber, int controllerValue) override;

    /** Silences every voice at once and empties the four note stacks. */
    void resetAllNotes();

    /** The host tempo; 0 or less is ignored. */
    void setBPM (double bpm);

    /** Renders one block into `output`, which arrives cleared. Leaves it untouched while the
        master switch is off (and drops the block's MIDI). */
    void renderBlock (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi, int startSample, int numSamples);

    /** Parameter dispatch: plain values in each parameter's own range. */
    void setTabParameter (int tabIndex, int parameterIndex, float value);
    void setMainParameter (int parameterIndex, float value);

    WavetableVoice* getTabVoice (int tabIndex) const;
    NoteStack& getNoteStack (int tabIndex) const;
    MasterSection& getMasterSection() const;

    WavetableSound* getWavetableSound() const;

    /** The scheduling voice i was given when the requesting thread was last looked up. */
    velmora::ThreadScheduling getVoiceScheduling (int tabIndex) const noexcept { return voiceScheduling[(size_t) tabIndex]; }

    /** How long the wait for the voices spins before it yields the core: longer than a render
        of this many samples can take when its thread has a core. */
    static std::chrono::nanoseconds renderAllowance (int numSamples) noexcept;

    /** About what a voice thread takes to start a request handed to it, on a free core. */
    static constexpr std::chrono::microseconds wakeUpTime { 10 };

    /** Which of a block's sounding voices (bit i for voice i) the requesting thread renders
        itself, given what each render is expected to take: at least one. */
    static unsigned rendersToKeep (const std::array<double, 4>& expectedNanos, int numSounding) noexcept;

    /** Adds source into destination over start..start + num - 1, as far as both buffers reach. */
    static void addBufferRange (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source,
                                int startSample, int numSamples);

    // Fixed-capacity double-ended queue of the buffers dispatched in one block: the audio
    // thread must not allocate, and there are never more than four.
    struct RenderQueue
    {
        std::array<juce::AudioBuffer<float>*, 8> slots {};
        int head = 0, count = 0;

        void pushBack (juce::AudioBuffer<float>* b) noexcept { slots[(size_t) ((head + count++) % 8)] = b; }
        juce::AudioBuffer<float>* popFront() noexcept
        {
            auto* b = slots[(size_t) head];
            head = (head + 1) % 8;
            --count;
            return b;
        }
        int size() const noexcept { return count; }
        bool empty() const noexcept { return count == 0; }
    };

    /** Adds the queued buffers into output pairwise: (P0 + P1) + (P2 + P3) for four. The
        queued buffers are overwritten by the partial sums; the queue ends empty. */
    static void sumVoiceBuffers (juce::AudioBuffer<float>& output, RenderQueue& queue, int startSample, int numSamples);

private:
    void run() override {}

    void handleBlockMidi (const juce::MidiBuffer& midi);
    /** Renders on this thread the dispatched requests that no voice thread has started. */
    void renderUnstartedVoices (const std::array<WavetableVoice*, 4>& dispatched, int numDispatched) noexcept;
    /** Spins until every dispatched voice has finished its render; once it has spun longer
        than a render can take, it yields the core at each pass. */
    void waitForVoices (int numSamples) noexcept;

    /** Gives every voice thread the calling thread's scheduling, or the nearest the system grants. */
    void followRequestingThread (juce::Thread::ThreadID caller) noexcept;
    WavetableVoice* voiceAt (int index) const noexcept;
    void restartVoice (WavetableVoice& voice, juce::SynthesiserSound* sound, int midiChannel, int note, float velocity);

    std::array<std::unique_ptr<NoteStack>, 4> noteStacks;
    std::unique_ptr<RenderQueue> renderQueue;
    std::unique_ptr<MasterSection> masterSection;

    // The voices and the sound as their own types, found once at initialise: the block reads
    // plain pointers, not the framework's lists through casts.
    std::array<WavetableVoice*, 4> tabVoices {};
    WavetableSound* wavetableSound = nullptr;

    // The thread whose scheduling the voice threads follow; looked up again after a prepare.
    std::atomic<bool> schedulingStale { true };
    juce::Thread::ThreadID requestingThread = nullptr;
    std::array<velmora::ThreadScheduling, 4> voiceScheduling {};
    bool voicesRunBelowRequester = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabSynth)
};
