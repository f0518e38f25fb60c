// Lifecycle churn of the processor in-process, meant for the AddressSanitizer build (whose
// LeakSanitizer reports any block still unreachable at exit): every cycle creates a processor,
// prepares it, renders, releases, prepares at another rate, renders and deletes it while
// prepared; then creates one more and deletes it unprepared.
//
// Then the editor churn: on one prepared processor, while an audio thread renders and a host
// thread automates the tab switches, the message thread (this one) opens the editor, presses
// a page button, runs the message loop, paints and closes it, again and again.
//
// Fails (exit code 1) on a voice thread that outlives its processor, on a silent render of a
// prepared processor, on an editor that does not show the page last shown, or on heap growth
// over the cycles after the first few.
//
//   velmora_churn [--cycles N] [--editor-cycles N]
#include "EditorChurn.h"
#include "MorvellAudioProcessor.h"
#include "ParameterScheme.h"
#include "ProcessStats.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define VELMORA_HAS_ASAN 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__)
 #define VELMORA_HAS_ASAN 1
#endif

#if VELMORA_HAS_ASAN
 #include <sanitizer/allocator_interface.h>
#else
 #include <malloc.h>
#endif

namespace
{
std::int64_t heapInUse()
{
   #if VELMORA_HAS_ASAN
    return (std::int64_t) __sanitizer_get_current_allocated_bytes();
   #else
    return (std::int64_t) mallinfo2().uordblks;
   #endif
}

float render (MorvellAudioProcessor& p, int blockSize, int numBlocks)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    for (int b = 0; b < numBlocks; ++b)
    {
        midi.clear();

        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

        buffer.clear();
        p.processBlock (buffer, midi);
        peak = juce::jmax (peak, buffer.getMagnitude (0, blockSize));
    }

    return peak;
}

int voiceThreadsLeft()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    int n = rtprobe::stats::countThreadsNamed ("Voice: ");

    while (n != 0 && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        n = rtprobe::stats::countThreadsNamed ("Voice: ");
    }

    return n;
}

struct EditorChurnResult
{
    int wrongPages = 0;
    std::int64_t heapGrowth = 0;
    std::uint64_t blocks = 0, automations = 0;
};

EditorChurnResult churnEditor (int cycles, int warmUp)
{
    EditorChurnResult result;
    auto p = std::make_unique<MorvellAudioProcessor>();
    p->prepareToPlay (44100.0, 256);
    std::atomic<bool> stop { false };
    std::atomic<std::uint64_t> blocks { 0 }, automations { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        for (int b = 0; ! stop.load(); ++b)
        {
            midi.clear();

            if (b % 40 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + b % 24, (juce::uint8) 100), 0);

            buffer.clear();
            p->processBlock (buffer, midi);
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    std::thread automation ([&]
    {
        for (int n = 0; ! stop.load(); ++n)
        {
            p->getTabParameter (1 + n % 3, velmora::tabOnOffIndex).setValueNotifyingHost ((n / 3) % 2 == 0 ? 1.0f : 0.0f);
            automations.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::int64_t heapBefore = 0;

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        // The font caches grow in steps while the pages' many texts are first drawn; both
        // readings are taken with them emptied.
        if (cycle == warmUp)
        {
            juce::Typeface::clearTypefaceCache();
            heapBefore = heapInUse();
        }

        editorchurn::OpenEditor editor (*p);
        editor.pressPage ((cycle * 3) % 5);
        editor.paintAndClose();

        if (! editor.ok)
            ++result.wrongPages;
    }

    juce::Typeface::clearTypefaceCache();
    result.heapGrowth = heapInUse() - heapBefore;
    stop = true;
    audio.join();
    automation.join();
    p->releaseResources();
    result.blocks = blocks.load();
    result.automations = automations.load();
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    int cycles = 1000, editorCycles = 200;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--cycles") == 0)
            cycles = std::max (20, std::atoi (argv[i + 1]));
        else if (std::strcmp (argv[i], "--editor-cycles") == 0)
            editorCycles = std::max (20, std::atoi (argv[i + 1]));
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const double otherRates[] = { 48000.0, 96000.0, 22050.0 };
    constexpr int warmUp = 10;

    std::int64_t heapBefore = 0;
    int silent = 0, leftoverThreads = 0;

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        if (cycle == warmUp)
            heapBefore = heapInUse();

        {
            auto p = std::make_unique<MorvellAudioProcessor>();
            p->prepareToPlay (44100.0, 256);
            const float first = render (*p, 256, 2);
            p->releaseResources();
            p->prepareToPlay (otherRates[cycle % 3], 128);
            const float second = render (*p, 128, 2);

            if (! (first > 0.0f && second > 0.0f))
                ++silent;
        } // deleted while prepared

        if (voiceThreadsLeft() != 0)
            ++leftoverThreads;

        {
            auto p = std::make_unique<MorvellAudioProcessor>();
        }
    }

    const auto heapGrowth = heapInUse() - heapBefore;

    std::printf ("velmora_churn: %d cycles; %d silent renders; %d cycles left a voice thread; heap %+lld bytes after "
                 "the first %d cycles\n",
                 cycles, silent, leftoverThreads, (long long) heapGrowth, warmUp);

    const auto editors = churnEditor (editorCycles, warmUp);

    std::printf ("velmora_churn: %d editor cycles beside %llu rendered blocks and %llu automation changes; %d opened "
                 "on the wrong page; heap %+lld bytes after the first %d\n",
                 editorCycles, (unsigned long long) editors.blocks, (unsigned long long) editors.automations,
                 editors.wrongPages, (long long) editors.heapGrowth, warmUp);

    // One lost object per cycle would be far above these.
    const bool ok = silent == 0 && leftoverThreads == 0 && heapGrowth < 4096
                    && editors.wrongPages == 0 && editors.heapGrowth < 16384 && editors.blocks > 0;
    return ok ? 0 : 1;
}
