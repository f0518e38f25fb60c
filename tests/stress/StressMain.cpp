// Threading stress of the processor and its engine, meant to run under ThreadSanitizer.
//
// Threads, as a host has them:
// - audio: renders blocks of random size (1..512 samples) with random MIDI;
// - automation: sets random parameters of all four tabs and the main section with
//   setValueNotifyingHost, as a host's automation thread does;
// - message: saves and restores the state, switches tabs and the master on and off and asks
//   for tab copies; it also prepares and releases the processor between the runs of the
//   audio thread (a host does both on its message thread, so the two never overlap).
//
// After the given time, the editor churn: with the processor prepared once and the audio,
// automation and message-thread work going on, the program's main thread (the framework's
// message thread) opens the editor, presses a page button, runs the message loop, paints
// and closes it, again and again. What it does counts as message-thread work, so it never
// overlaps the state operations above.
//
// Fails (exit code 1) on a sample that is not finite, on a voice thread left after the last
// release, on a state that does not survive a round trip once the threads have stopped, on an
// editor that does not open on the page last shown, and on a hang (no progress for a minute:
// abort).
//
//   velmora_stress [--seconds S] [--seed N] [--editor-cycles N]
#include "EditorChurn.h"
#include "MorvellAudioProcessor.h"
#include "ParameterScheme.h"
#include "ProcessStats.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr int maxBlock = 512;
constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 22050.0 };

struct Shared
{
    std::atomic<bool> stop { false };
    std::atomic<bool> endAudioRun { false };
    std::atomic<std::uint64_t> progress { 0 };
    std::atomic<std::uint64_t> blocks { 0 }, soundingBlocks { 0 }, nonFinite { 0 };
    std::atomic<std::uint64_t> automations { 0 }, stateOps { 0 };
};

void sleepMicros (int us) { std::this_thread::sleep_for (std::chrono::microseconds (us)); }

bool isScripted (int index)
{
    if (index >= numTabs * numTabParameters)
    {
        const int i = index - numTabs * numTabParameters;
        return i == onOffIndex || i == copyButtonIndex || i == copyLocationIndex || i == copyTargetIndex;
    }

    return index % numTabParameters == tabOnOffIndex;
}

void automationThread (MorvellAudioProcessor& p, Shared& s, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> anyParameter (0, numParameters - 1);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    while (! s.stop.load())
    {
        int index;

        do
            index = anyParameter (rng);
        while (isScripted (index));

        p.getParameterAt (index).setValueNotifyingHost (unit (rng));
        s.automations.fetch_add (1);
        s.progress.fetch_add (1);
        sleepMicros (20);
    }
}

/** One of the message thread's own operations on the processor. */
void messageOperation (MorvellAudioProcessor& p, std::mt19937& rng, juce::MemoryBlock& saved)
{
    auto& copyLocation = p.getMainParameter (copyLocationIndex);
    auto& copyTarget = p.getMainParameter (copyTargetIndex);
    auto& copyButton = p.getMainParameter (copyButtonIndex);

    switch (rng() % 6)
    {
        case 0: p.getStateInformation (saved); break;
        case 1: if (saved.getSize() > 0) p.setStateInformation (saved.getData(), (int) saved.getSize()); break;
        case 2: p.getTabParameter ((int) (rng() % numTabs), tabOnOffIndex).setValueNotifyingHost ((rng() % 4) != 0 ? 1.0f : 0.0f); break;
        case 3: p.getMainParameter (onOffIndex).setValueNotifyingHost ((rng() % 5) != 0 ? 1.0f : 0.0f); break;
        default:
        {
            const int source = (int) (rng() % numTabs);
            const int target = (source + 1 + (int) (rng() % (numTabs - 1))) % numTabs;
            copyLocation.setValueNotifyingHost ((float) source / 3.0f);
            copyTarget.setValueNotifyingHost ((float) target / 3.0f);
            copyButton.setValueNotifyingHost (1.0f);
            break;
        }
    }
}

void audioRun (MorvellAudioProcessor& p, Shared& s, std::mt19937& rng, Clock::time_point until)
{
    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;
    std::uniform_int_distribution<int> blockSize (1, maxBlock);
    std::vector<int> held;

    while (Clock::now() < until && ! s.stop.load() && ! s.endAudioRun.load())
    {
        const int n = blockSize (rng);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        midi.clear();

        switch (rng() % 8)
        {
            case 0:
            case 1:
            {
                const int note = 30 + (int) (rng() % 70);
                held.push_back (note);
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + rng() % 127)), 0);
                break;
            }
            case 2:
                if (! held.empty())
                {
                    midi.addEvent (juce::MidiMessage::noteOff (1, held.front()), 0);
                    held.erase (held.begin());
                }
                break;
            case 3: midi.addEvent (juce::MidiMessage::pitchWheel (1, (int) (rng() % 16384)), 0); break;
            case 4: midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (int) (rng() % 128)), 0); break;
            default: break;
        }

        p.processBlock (buffer, midi);

        bool sounding = false;

        for (int ch = 0; ch < 2; ++ch)
        {
            const float* x = buffer.getReadPointer (ch);

            for (int i = 0; i < n; ++i)
            {
                if (! std::isfinite (x[i]))
                    s.nonFinite.fetch_add (1);

                sounding = sounding || x[i] != 0.0f;
            }
        }

        s.blocks.fetch_add (1);
        s.soundingBlocks.fetch_add (sounding ? 1 : 0);
        s.progress.fetch_add (1);
    }
}

bool sameStateAfterRoundTrip (MorvellAudioProcessor& p)
{
    // A state saved with "COPY" on restores with it off, so the exact round trip is that of a
    // state with it off (the last run may end with it on: equal tabs leave it so).
    p.getMainParameter (copyButtonIndex).setValueNotifyingHost (0.0f);

    juce::MemoryBlock first, second;
    p.getStateInformation (first);

    MorvellAudioProcessor other;
    other.setStateInformation (first.getData(), (int) first.getSize());
    other.getStateInformation (second);

    if (first != second)
        return false;

    for (int i = 0; i < numParameters; ++i)
        if (p.getParameterAt (i).get() != other.getParameterAt (i).get())
            return false;

    return true;
}

int voiceThreadsLeft()
{
    const auto deadline = Clock::now() + std::chrono::seconds (10);
    int n = rtprobe::stats::countThreadsNamed ("Voice: ");

    while (n != 0 && Clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        n = rtprobe::stats::countThreadsNamed ("Voice: ");
    }

    return n;
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 10.0;
    unsigned seed = 1;
    int editorCycles = 200;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--seconds") == 0)
            seconds = std::atof (argv[i + 1]);
        else if (std::strcmp (argv[i], "--seed") == 0)
            seed = (unsigned) std::strtoul (argv[i + 1], nullptr, 10);
        else if (std::strcmp (argv[i], "--editor-cycles") == 0)
            editorCycles = std::max (1, std::atoi (argv[i + 1]));
    }

    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<MorvellAudioProcessor>();
    auto& p = *processor;
    Shared s;
    std::mutex messageThread; // what the host does on its message thread happens one at a time

    std::thread watchdog ([&s]
    {
        auto last = s.progress.load();
        auto lastChange = Clock::now();

        while (! s.stop.load())
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            const auto now = s.progress.load();

            if (now != last)
            {
                last = now;
                lastChange = Clock::now();
            }
            else if (Clock::now() - lastChange > std::chrono::seconds (60))
            {
                std::fprintf (stderr, "velmora_stress: no progress for a minute: hang\n");
                std::abort();
            }
        }
    });

    std::thread automation (automationThread, std::ref (p), std::ref (s), seed * 7919u + 1u);

    std::thread message ([&p, &s, &messageThread, seed]
    {
        std::mt19937 rng (seed * 104729u + 3u);
        juce::MemoryBlock saved;

        while (! s.stop.load())
        {
            {
                const std::lock_guard<std::mutex> lock (messageThread);
                messageOperation (p, rng, saved);
            }

            s.stateOps.fetch_add (1);
            s.progress.fetch_add (1);
            sleepMicros (300);
        }
    });

    std::mt19937 rng (seed);
    const auto end = Clock::now() + std::chrono::milliseconds ((long long) (seconds * 1000.0));
    int runs = 0;

    while (Clock::now() < end)
    {
        const double rate = rates[(size_t) runs % std::size (rates)];
        const auto runLength = std::chrono::milliseconds (100 + (int) (rng() % 400));

        {
            const std::lock_guard<std::mutex> lock (messageThread);
            p.prepareToPlay (rate, maxBlock);

            // Now and then a host prepares again at another rate without releasing first.
            if (runs % 3 == 2)
                p.prepareToPlay (rates[(size_t) (runs + 1) % std::size (rates)], maxBlock);
        }

        std::thread audio (audioRun, std::ref (p), std::ref (s), std::ref (rng), Clock::now() + runLength);
        audio.join();

        {
            const std::lock_guard<std::mutex> lock (messageThread);
            p.releaseResources();
        }

        ++runs;
        s.progress.fetch_add (1);
    }

    int wrongPages = 0;

    {
        {
            const std::lock_guard<std::mutex> lock (messageThread);
            p.prepareToPlay (rates[0], maxBlock);
        }

        std::mt19937 audioRng (seed * 31u + 7u);
        std::thread audio (audioRun, std::ref (p), std::ref (s), std::ref (audioRng), Clock::time_point::max());

        for (int cycle = 0; cycle < editorCycles; ++cycle)
        {
            // The editor stays open between the host's message-thread calls, so state is
            // restored and tabs are switched while it is open.
            std::unique_ptr<editorchurn::OpenEditor> editor;

            {
                const std::lock_guard<std::mutex> lock (messageThread);
                editor = std::make_unique<editorchurn::OpenEditor> (p);
                editor->pressPage ((int) (rng() % 5));
            }

            sleepMicros (2000);

            {
                const std::lock_guard<std::mutex> lock (messageThread);
                editor->paintAndClose();

                if (! editor->ok)
                    ++wrongPages;
            }

            s.progress.fetch_add (1);
        }

        s.endAudioRun = true;
        audio.join();

        const std::lock_guard<std::mutex> lock (messageThread);
        p.releaseResources();
    }

    s.stop = true;
    automation.join();
    message.join();
    watchdog.join();

    const int threadsLeft = voiceThreadsLeft();
    const bool roundTrip = sameStateAfterRoundTrip (p);
    processor.reset();

    std::printf ("velmora_stress: %d runs, %llu blocks (%llu sounding), %llu automation changes, %llu message-thread "
                 "operations; %d editor cycles, %d on the wrong page; %llu samples not finite; %d voice threads left; "
                 "state round trip %s\n",
                 runs, (unsigned long long) s.blocks.load(), (unsigned long long) s.soundingBlocks.load(),
                 (unsigned long long) s.automations.load(), (unsigned long long) s.stateOps.load(), editorCycles,
                 wrongPages, (unsigned long long) s.nonFinite.load(), threadsLeft, roundTrip ? "exact" : "DIFFERS");

    const bool ok = s.nonFinite.load() == 0 && threadsLeft == 0 && roundTrip && runs > 0 && wrongPages == 0
                    && s.soundingBlocks.load() > 0 && s.automations.load() > 0 && s.stateOps.load() > 0;
    return ok ? 0 : 1;
}
