// Lifecycle churn through the built modules: create, prepare, render, release, prepare at
// another rate, render, delete; and create then delete without preparing. Checks that no
// voice thread outlives its instance, that the heap does not grow with the cycles (every
// block the process allocates is counted by the probe), and that resident memory stays put.
#include "RtSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace velmora;
using namespace velmora::rt;

namespace
{
int churnCycles()
{
    if (const char* text = std::getenv ("VELMORA_CHURN_CYCLES"))
        return juce::jmax (20, std::atoi (text));

    return 1000;
}

/** Live "Voice: " threads by /proc, allowing an ended thread a moment to be reaped. */
int voiceThreadsAfterDelete()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    int n = rtprobe::countThreadsNamed ("Voice: ");

    while (n != 0 && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        n = rtprobe::countThreadsNamed ("Voice: ");
    }

    return n;
}

float renderTwoBlocks (juce::AudioPluginInstance& instance, int blockSize)
{
    juce::AudioBuffer<float> buffer (juce::jmax (2, instance.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    for (int b = 0; b < 2; ++b)
    {
        midi.clear();

        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

        buffer.clear();
        instance.processBlock (buffer, midi);
        peak = juce::jmax (peak, buffer.getMagnitude (0, 0, blockSize));
    }

    return peak;
}

class ModuleChurn : public ::testing::TestWithParam<ModuleUnderTest>
{
};

TEST_P (ModuleChurn, LifecyclesLeaveNoVoiceThreadNoHeapGrowthAndSteadyMemory)
{
    ASSERT_TRUE (rtprobe::isInterposing());

    host::PluginHost pluginHost;
    juce::PluginDescription description;
    juce::String error;
    ASSERT_TRUE (pluginHost.describe (juce::File (GetParam().path), description, error)) << error;

    auto& formats = pluginHost.getFormatManager();
    const int cycles = churnCycles();
    const int warmUp = 10;
    const double otherRates[] = { 48000.0, 96000.0, 22050.0 };

    std::int64_t blocksBefore = 0, bytesBefore = 0, residentBefore = 0;
    int silentCycles = 0, leftoverThreadCycles = 0, failedCreations = 0;

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        if (cycle == warmUp)
        {
            blocksBefore = rtprobe::liveBlocks();
            bytesBefore = rtprobe::liveBytes();
            residentBefore = rtprobe::residentBytes();
        }

        {
            auto instance = formats.createPluginInstance (description, 44100.0, 256, error);

            if (instance == nullptr)
            {
                ++failedCreations;
                continue;
            }

            instance->prepareToPlay (44100.0, 256);
            const float first = renderTwoBlocks (*instance, 256);
            instance->releaseResources();

            instance->prepareToPlay (otherRates[cycle % 3], 128);
            const float second = renderTwoBlocks (*instance, 128);

            if (! (first > 0.0f && second > 0.0f))
                ++silentCycles;
        }

        if (voiceThreadsAfterDelete() != 0)
            ++leftoverThreadCycles;

        // Created and deleted without ever being prepared.
        {
            auto instance = formats.createPluginInstance (description, 44100.0, 256, error);

            if (instance == nullptr)
                ++failedCreations;
        }
    }

    const auto blockGrowth = rtprobe::liveBlocks() - blocksBefore;
    const auto byteGrowth = rtprobe::liveBytes() - bytesBefore;
    const auto residentGrowth = rtprobe::residentBytes() - residentBefore;

    std::printf ("[ %s ] %d cycles: heap %+lld blocks, %+lld bytes, resident %+lld KiB after the first %d\n",
                 GetParam().name, cycles, (long long) blockGrowth, (long long) byteGrowth,
                 (long long) (residentGrowth / 1024), warmUp);

    EXPECT_EQ (failedCreations, 0) << error;
    EXPECT_EQ (silentCycles, 0) << "a prepared instance should sound at both rates";
    EXPECT_EQ (leftoverThreadCycles, 0);

    // One block lost per cycle would show as a growth of the number of cycles.
    EXPECT_LT (blockGrowth, 50);
    EXPECT_LT (byteGrowth, 64 * 1024);
    EXPECT_LT (residentGrowth, 16 * 1024 * 1024);
}

INSTANTIATE_TEST_SUITE_P (BuiltModules, ModuleChurn, ::testing::ValuesIn (builtModules()),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
