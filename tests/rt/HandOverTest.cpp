// The hand-over of a block's voices: each request is rendered exactly once, by its voice thread
// or by the audio thread, whichever takes it first, and the output does not depend on which.
// A synthesiser rendered while the voice threads wake late or early (a core shared with the
// audio thread, pauses of every length between blocks, blocks of every size) must give the
// same samples as one rendered without any of that.
#include "ParameterScheme.h"
#include "TabSynth.h"
#include "WavetableVoice.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace velmora;

namespace
{
constexpr double rate = 48000.0;
constexpr int maxBlock = 512;

/** Four tabs holding one note for the whole run, each with its own modulation, so that every
    voice renders in every block and a render too many or too few shows in the sound. */
std::unique_ptr<TabSynth> makeSynth (int maximumBlockSize = maxBlock)
{
    auto synth = std::make_unique<TabSynth> ("Synth");
    synth->initialise();
    synth->prepareToPlay (rate, maximumBlockSize, 2);

    for (int t = 0; t < numTabs; ++t)
        for (int p = 0; p < numTabParameters; ++p)
            synth->setTabParameter (t, p, tabParameterDefaults[p]);

    for (int i = 0; i < numMainParameters; ++i)
        synth->setMainParameter (i, mainParameterDefaults[i]);

    const int lfoTargets[] { 1, 4, 6, 11 };

    for (int t = 0; t < numTabs; ++t)
    {
        synth->setTabParameter (t, tabOnOffIndex, 1.0f);
        synth->setTabParameter (t, filterOnOffIndex, 1.0f);
        synth->setTabParameter (t, filterFrequencyIndex, 800.0f + 900.0f * (float) t);
        synth->setTabParameter (t, lfoDropdownIndex, (float) lfoTargets[t]);
        synth->setTabParameter (t, lfoAmountIndex, 0.6f);
        synth->setTabParameter (t, lfoFrequencyIndex, 3.0f + (float) t);
        synth->setTabParameter (t, semitoneLIndex, (float) (3 * t));
        synth->setTabParameter (t, releaseVolIndex, 5000.0f);
    }

    return synth;
}

/** The voice threads of a synthesiser, and the calling thread, on one core: a voice thread
    then runs only where the audio thread gives its core away, so the audio thread takes most
    of the requests. */
bool shareOneCore (TabSynth& synth, bool shared)
{
    cpu_set_t set;
    CPU_ZERO (&set);

    if (shared)
    {
        cpu_set_t mine;

        if (sched_getaffinity (0, sizeof (mine), &mine) != 0)
            return false;

        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET (c, &mine))
            {
                CPU_SET (c, &set);
                break;
            }
    }
    else
    {
        for (int c = 0; c < CPU_SETSIZE; ++c)
            CPU_SET (c, &set);
    }

    bool ok = sched_setaffinity (0, sizeof (set), &set) == 0;

    for (int t = 0; t < numTabs; ++t)
        ok = sched_setaffinity ((pid_t) synth.getTabVoice (t)->getKernelThreadId(), sizeof (set), &set) == 0 && ok;

    return ok;
}

std::uint64_t rendersOf (const WavetableVoice& voice)
{
    const auto tally = voice.getRenderTally();
    return tally.byVoiceThread + tally.byRequester + tally.kept;
}
} // namespace

TEST (VoiceHandOver, EveryRequestIsRenderedOnceWhicheverSideTakesIt)
{
    auto reference = makeSynth();
    auto stressed = makeSynth();

    // The voice threads must be running for their kernel ids.
    for (int t = 0; t < numTabs; ++t)
        for (int tries = 0; stressed->getTabVoice (t)->getKernelThreadId() == 0 && tries < 1000; ++tries)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

    std::mt19937 rng (7);
    juce::AudioBuffer<float> a (2, maxBlock), b (2, maxBlock);
    int blocks = 0, differing = 0;

    auto renderBoth = [&] (int numSamples, bool withNote)
    {
        juce::MidiBuffer midiA, midiB;

        if (withNote)
            for (auto* midi : { &midiA, &midiB })
                midi->addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);

        a.setSize (2, numSamples, false, false, true);
        b.setSize (2, numSamples, false, false, true);
        a.clear();
        b.clear();
        reference->renderBlock (a, midiA, 0, numSamples);
        stressed->renderBlock (b, midiB, 0, numSamples);
        ++blocks;

        for (int ch = 0; ch < 2; ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) numSamples) != 0)
                ++differing;
    };

    renderBoth (maxBlock, true);

    // On one core the audio thread takes the requests before their threads run, unless waking
    // one hands it the core; on all of them, a pause after a block lets the voice threads
    // finish waking for requests the audio thread has already rendered, at any point of the
    // next block's dispatch.
    for (const bool oneCore : { true, false, true, false })
    {
        ASSERT_TRUE (shareOneCore (*stressed, oneCore));
        std::uniform_int_distribution<int> size (1, maxBlock), pause (0, 300);

        for (int i = 0; i < 400; ++i)
        {
            renderBoth (size (rng), false);

            if (const int us = pause (rng); us > 150)
                std::this_thread::sleep_for (std::chrono::microseconds (us - 150));
            else if (us > 100)
                std::this_thread::yield();
        }
    }

    shareOneCore (*stressed, false);

    EXPECT_EQ (differing, 0) << "channels of blocks that differ from the undisturbed render";

    std::uint64_t byThreads = 0, takenBack = 0;

    for (int t = 0; t < numTabs; ++t)
    {
        const auto& voice = *stressed->getTabVoice (t);
        ASSERT_TRUE (voice.isVoiceActive()) << "tab " << t << " should have sounded throughout";
        EXPECT_EQ (rendersOf (voice), (std::uint64_t) blocks) << "tab " << t << ": one render per block";
        EXPECT_EQ (rendersOf (*reference->getTabVoice (t)), (std::uint64_t) blocks) << "tab " << t;

        const auto tally = voice.getRenderTally();
        byThreads += tally.byVoiceThread;
        takenBack += tally.byRequester;
    }

    // Both sides took requests handed over, or the run proved nothing.
    EXPECT_GT (byThreads, 0u);
    EXPECT_GT (takenBack, 0u);
}

TEST (VoiceHandOver, AVoiceThreadWakesForARequestHandedToIt)
{
    // Without a requester that helps, the request is the voice thread's alone to render.
    auto synth = makeSynth();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    juce::AudioBuffer<float> out (2, 64);
    out.clear();
    synth->renderBlock (out, midi, 0, 64);

    auto& voice = *synth->getTabVoice (0);
    const auto before = voice.getRenderTally();

    for (int i = 0; i < 200; ++i)
    {
        voice.requestRender (out, 0, 64);

        while (voice.isRenderPending())
            std::this_thread::yield();
    }

    const auto after = voice.getRenderTally();
    EXPECT_EQ (after.byVoiceThread - before.byVoiceThread, 200u);
    EXPECT_EQ (after.byRequester, before.byRequester);
}

TEST (VoiceHandOver, TheRequesterKeepsTheCostliestRenderAndThoseThatEndWithinTwoWakeUpsOfIt)
{
    constexpr double us = 1000.0;
    ASSERT_EQ (std::chrono::nanoseconds (TabSynth::wakeUpTime).count(), 10000);

    struct Case
    {
        std::array<double, 4> expected;
        int numSounding;
        unsigned kept; // bit i: voice i
    };

    const Case cases[] {
        { { 0, 0, 0, 0 }, 4, 0b1111 },                      // nothing measured yet
        { { 1 * us, 1 * us, 1 * us, 1 * us }, 4, 0b1111 },  // small blocks: no thread woken
        { { 8 * us, 8 * us, 8 * us, 8 * us }, 4, 0b0111 },  // 24 us <= 8 + 20, 32 us is not
        { { 10 * us, 10 * us, 10 * us, 10 * us }, 4, 0b0111 }, // 30 us: exactly two wake-ups after
        { { 44 * us, 55 * us, 54 * us, 56 * us }, 4, 0b1000 }, // costly: the costliest alone
        { { 25 * us, 1 * us, 1 * us, 1 * us }, 4, 0b1111 },
        { { 3 * us, 30 * us, 18 * us, 2 * us }, 4, 0b1011 }, // cheapest first: 2, then 3; 18 would end at 53
        { { 45 * us, 0, 0, 0 }, 1, 0b0001 },                // one voice is always the requester's
        { { 40 * us, 40 * us, 0, 0 }, 2, 0b0001 },          // equal costs: the first
        { { 0, 0, 0, 0 }, 0, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TabSynth::rendersToKeep (c.expected, c.numSounding), c.kept)
            << c.expected[0] << " " << c.expected[1] << " " << c.expected[2] << " " << c.expected[3];
}

TEST (VoiceHandOver, SmallBlocksStayOnTheRequestingThreadLargeOnesReachTheVoiceThreads)
{
    constexpr int largeBlock = 4096;
    auto synth = makeSynth (largeBlock);
    juce::AudioBuffer<float> out (2, largeBlock);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    synth->renderBlock (out, midi, 0, maxBlock);
    midi.clear();

    auto tallies = [&synth]
    {
        WavetableVoice::RenderTally sum;

        for (int t = 0; t < numTabs; ++t)
        {
            const auto tally = synth->getTabVoice (t)->getRenderTally();
            sum.byVoiceThread += tally.byVoiceThread;
            sum.byRequester += tally.byRequester;
            sum.kept += tally.kept;
        }

        return sum;
    };

    // Four renders of 16 samples take a small part of a wake-up.
    for (int i = 0; i < 50; ++i)
        synth->renderBlock (out, midi, 0, 16);

    const auto beforeSmall = tallies();
    constexpr int smallBlocks = 400;

    for (int i = 0; i < smallBlocks; ++i)
        synth->renderBlock (out, midi, 0, 16);

    const auto afterSmall = tallies();

    // A render the system interrupts may be handed over for a few blocks after it.
    EXPECT_LE (afterSmall.byVoiceThread + afterSmall.byRequester - beforeSmall.byVoiceThread - beforeSmall.byRequester,
               (std::uint64_t) (smallBlocks * (numTabs - 1) / 20));

    // A render of 4096 samples of a filtered, modulated voice takes several wake-ups: the
    // requester keeps one and hands the others over.
    for (int i = 0; i < 10; ++i)
        synth->renderBlock (out, midi, 0, largeBlock);

    const auto beforeLarge = tallies();
    constexpr int largeBlocks = 100;

    for (int i = 0; i < largeBlocks; ++i)
        synth->renderBlock (out, midi, 0, largeBlock);

    const auto afterLarge = tallies();
    EXPECT_GT (afterLarge.byVoiceThread - beforeLarge.byVoiceThread, 0u);
    EXPECT_LT (afterLarge.kept - beforeLarge.kept, (std::uint64_t) (largeBlocks * numTabs / 2));
}
