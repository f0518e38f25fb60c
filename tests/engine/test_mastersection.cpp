/*
 * Exercises MasterSection from outside, on signals whose result can be worked out by hand or taken
 * from a JUCE filter. A test typically builds a section, calls prepare with a sample rate, sets
 * parameters, runs one or more blocks, then compares samples, cutoff or coefficients. The cutoff
 * walks a table and the volume ramps, so checks of steady behaviour run enough samples to let both
 * settle, while checks of movement stop at a chosen sample. The helpers in the unnamed namespace
 * hold no state, so the tests do not depend on one another's order.
 */
#include "EngineMaths.h"
#include "MasterSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Filling through getWritePointer drops JUCE's cleared flag, so even a buffer filled with 0
    // counts as one that holds signal. Only AudioBuffer::clear sets up the flagged silence used
    // further down.
    juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
    {
        juce::AudioBuffer<float> b (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, samples);
        return b;
    }

    // Deterministic noise-like content in -1..1, different on each channel.
    juce::AudioBuffer<float> patternBuffer (int channels, int samples)
    {
        juce::AudioBuffer<float> b (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample (ch, i, (float) std::sin (0.37 * i + 1.3 * ch) * 0.8f);
        return b;
    }

    // Largest absolute sample over all channels; a buffer without channels gives 0.
    float peakOf (const juce::AudioBuffer<float>& b)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            peak = std::max (peak, b.getMagnitude (ch, 0, b.getNumSamples()));
        return peak;
    }

    // Independent reference in double precision. Unlike decibelsToGain it has no floor: -60 gives
    // 0.001 here, not 0.
    double gainOf (double dB) { return std::pow (10.0, dB / 20.0); }

    // JUCE stores a biquad as five values already divided by a0, so comparing these five compares
    // the whole filter. The index is streamed so that a failure names the coefficient.
    void expectCoefficientsEqual (const juce::IIRCoefficients& a, const juce::IIRCoefficients& b)
    {
        for (int i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ (a.coefficients[i], b.coefficients[i]) << i;
    }
}

TEST (DecibelsToGain, Levels)
{
    // The floor is inclusive: -60 dB is exactly 0, not 0.001, so the lowest volume is true
    // silence.
    EXPECT_EQ (decibelsToGain (-60.0f), 0.0f);
    EXPECT_EQ (decibelsToGain (-80.0f), 0.0f);
    EXPECT_EQ (decibelsToGain (0.0f), 1.0f);
    EXPECT_NEAR (decibelsToGain (6.0f), 1.9952623f, 2e-7f);
    EXPECT_NEAR (decibelsToGain (-20.0f), 0.1f, 1e-8f);
    // Just above the floor the ordinary law applies, 10^(-59.9/20) = 0.0010116, so the gain jumps
    // there instead of fading to 0.
    EXPECT_NEAR (decibelsToGain (-59.9f), 0.0010116f, 1e-7f);
}

// Equality is exact, with no tolerance: in its default state the section must not even round a
// sample.
TEST (MasterSection, DefaultsLeaveTheBufferUntouched)
{
    MasterSection master;
    master.prepare (44100.0);

    auto buffer = patternBuffer (2, 512);
    juce::AudioBuffer<float> original (buffer);
    master.process (buffer, 0, 512);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}

TEST (MasterSection, WithoutSampleRateNothingHappens)
{
    MasterSection master;
    // A volume of -60 dB would turn the ones into zeros, so samples still at 1 prove that process
    // did nothing before prepare.
    master.setVolume (-60.0f);
    auto buffer = constantBuffer (2, 64, 1.0f);
    master.process (buffer, 0, 64);
    EXPECT_EQ (buffer.getSample (0, 63), 1.0f);
    EXPECT_EQ (buffer.getSample (1, 0), 1.0f);
}

TEST (MasterSection, PrepareSizesTheGlideTables)
{
    struct Case { double rate; int down, up; };
    // The tables last 25 ms going down and 12 ms going up, cut to whole samples: at 44100 Hz,
    // 1102.5 becomes 1102 and 529.2 becomes 529.
    for (const auto& c : { Case { 44100.0, 1102, 529 }, Case { 48000.0, 1200, 576 }, Case { 96000.0, 2400, 1152 } })
    {
        MasterSection master;
        master.prepare (c.rate);
        EXPECT_EQ (master.getDownGlideSamples(), c.down);
        EXPECT_EQ (master.getUpGlideSamples(), c.up);
    }
}

// The walk inside one block is the same whatever the block's length, so two sections that
// stop one sample apart show the sample at which the cutoff arrives.
TEST (MasterSection, CutoffGlideArrivesAfterOneStepPerSample)
{
    struct Case { float from, to; int samples; };

    // These are the two full-range walks, so the sample counts are the complete table lengths at
    // 44100 Hz. A shorter distance would take fewer steps.
    for (const auto& c : { Case { 20000.0f, 16.0f, 1102 }, Case { 16.0f, 20000.0f, 529 } })
    {
        MasterSection early, onTime;
        for (auto* m : { &early, &onTime })
        {
            m->prepare (44100.0);
            m->setFilterFrequency (c.from);
            // 2048 samples exceed the longer walk of 1102, so the section rests exactly on the
            // starting cutoff before the measured glide begins. The filter is off by default, yet
            // the cutoff still moves.
            auto settle = constantBuffer (2, 2048, 0.0f);
            m->process (settle, 0, 2048);
            ASSERT_EQ (m->getCutoffCurrent(), c.from);
            m->setFilterFrequency (c.to);
        }

        auto buffer = constantBuffer (2, 2048, 0.0f);
        early.process (buffer, 0, c.samples - 1);
        onTime.process (buffer, 0, c.samples);

        // One table step short of the target: 16 * 1250^(1/1102) going down, 16 * 1250^(528/529) going up.
        const double stepBefore = c.to < c.from ? 16.0 * std::pow (1250.0, 1.0 / 1102.0)
                                                : 16.0 * std::pow (1250.0, 528.0 / 529.0);
        // The table is geometric over a ratio of 20000 / 16 = 1250, so one step before the end the
        // cutoff is about 16.10 Hz going down and about 19732 Hz going up.
        EXPECT_NEAR (early.getCutoffCurrent(), stepBefore, stepBefore * 1e-6);
        // Arrival is compared exactly: the last step must land on the target itself, not on a
        // rounded table value.
        EXPECT_EQ (onTime.getCutoffCurrent(), c.to);
    }
}

// Hosts split blocks at automation points, down to a sample: the walk goes on from where it
// is, so it takes the same samples and passes the same cutoffs whatever the block size.
TEST (MasterSection, CutoffGlideTakesTheSameSamplesWhateverTheBlockSize)
{
    struct Case { float from, to; int samples; };

    for (const auto& c : { Case { 20000.0f, 16.0f, 1102 }, Case { 16.0f, 20000.0f, 529 } })
    {
        // Cutoff after each sample of the run with blocks of 1; entry k belongs to k + 1 processed
        // samples. That run fills it and the later ones read it, so 1 must stay first in the list
        // of block sizes.
        std::vector<float> perSample;

        for (const int block : { 1, 2, 3, 7, 64, 2048 })
        {
            MasterSection master;
            master.prepare (44100.0);
            master.setFilterFrequency (c.from);
            auto settle = constantBuffer (2, 2048, 0.0f);
            master.process (settle, 0, 2048);
            master.setFilterFrequency (c.to);

            auto buffer = constantBuffer (2, 2048, 0.0f);
            int done = 0;

            // The last block may pass the arrival sample: with blocks of 7 the downward walk ends
            // at 1106 samples, not 1102. The comparisons inside therefore stop short of c.samples,
            // and only the final value is checked after the loop.
            while (done < c.samples)
            {
                const int n = std::min (block, 2048);
                master.process (buffer, 0, n);
                done += n;

                if (block == 1)
                    perSample.push_back (master.getCutoffCurrent());
                else if (done < c.samples)
                    ASSERT_EQ (master.getCutoffCurrent(), perSample[(size_t) done - 1]) << block << " at " << done;

                // Without this check a walk that took larger steps for some block size could reach
                // the target too soon and still pass the final comparison.
                if (done < c.samples)
                    ASSERT_NE (master.getCutoffCurrent(), c.to) << block << " arrived early at " << done;
            }

            EXPECT_EQ (master.getCutoffCurrent(), c.to) << "blocks of " << block << " after " << done;
        }
    }
}

// A target that moves during a walk continues it from the step reached.
TEST (MasterSection, CutoffGlideFollowsATargetChangedDuringTheWalk)
{
    // Table index of 1000 Hz in the rising table, which equals the steps needed from 16 Hz. On the
    // geometric scale that is ln(62.5) / ln(1250), or about 0.58 of the 529 steps.
    const int stepsTo1000 = RangeStepper (16.0, 20000.0, 529, 2).indexOf (1000.0);

    for (const int block : { 1, 2, 64 })
    {
        MasterSection master;
        master.prepare (44100.0);
        master.setFilterFrequency (16.0f);
        auto buffer = constantBuffer (2, 2048, 0.0f);
        master.process (buffer, 0, 2048);
        master.setFilterFrequency (20000.0f);

        int done = 0;

        // 128 is a multiple of 1, 2 and 64, so done ends at exactly 128 for every block size. The
        // cutoff is then near 90 Hz, still below the new target of 1000 Hz.
        for (; done < 128; done += block)
            master.process (buffer, 0, block);

        master.setFilterFrequency (1000.0f);

        // The steps already walked count towards the total. Had the change restarted the table or
        // begun a fresh glide, the arrival would not fall on sample stepsTo1000.
        for (; done < stepsTo1000 - 1; ++done)
            master.process (buffer, 0, 1);

        EXPECT_NE (master.getCutoffCurrent(), 1000.0f) << block;
        master.process (buffer, 0, 1);
        EXPECT_EQ (master.getCutoffCurrent(), 1000.0f) << block;
    }
}

// One block holds the whole walk and then some, so the coefficients read afterwards must belong to
// the target and not to a cutoff passed on the way.
TEST (MasterSection, FullBlockGlideEndsOnTheTargetCoefficients)
{
    MasterSection master;
    master.prepare (44100.0);
    master.setFilterOn (1.0f);
    master.setFilterFrequency (16.0f);

    auto buffer = constantBuffer (2, 2048, 0.0f);
    master.process (buffer, 0, 2048);

    EXPECT_EQ (master.getCutoffCurrent(), 16.0f);
    expectCoefficientsEqual (master.getCoefficients(),
                             juce::IIRCoefficients::makeLowPass (44100.0, 16.0, 1.0 / std::sqrt (2.0)));
}

// A biquad low-pass made by the bilinear transform with a pre-warped cutoff has a gain of
// exactly Q at its cutoff.
TEST (MasterSection, LowpassGainAtCutoffIsQ)
{
    struct Case { double rate; float cutoff; float resonance; };
    // The Q values are 0.707, 1.332 and 1.957 for resonances of 0, 0.1 and 0.2, giving expected
    // gains of about -3.01, 2.49 and 5.83 dB.
    const Case cases[] = { { 44100.0, 1000.0f, 0.0f }, { 48000.0, 1000.0f, 0.0f }, { 96000.0, 1000.0f, 0.0f },
                           { 44100.0, 5000.0f, 0.0f }, { 48000.0, 250.0f, 0.1f }, { 88200.0, 3000.0f, 0.2f } };

    for (const auto& c : cases)
    {
        MasterSection master;
        master.prepare (c.rate);
        master.setFilterType (0.0f);
        master.setFilterFrequency (c.cutoff);
        master.setFilterResonance (c.resonance);
        master.setFilterOn (1.0f);

        const int n = (int) c.rate; // one second: the glide, and the filter's transient, are long over
        juce::AudioBuffer<float> buffer (2, n);
        for (int i = 0; i < n; ++i)
        {
            const float x = (float) std::sin (2.0 * pi * c.cutoff * i / c.rate);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        // Offsets advance through one long buffer, so filter state and glide must carry over
        // between calls. The last block is shorter unless 512 divides the rate.
        for (int start = 0; start < n; start += 512)
            master.process (buffer, start, std::min (512, n - start));

        // A tenth of a second holds a whole number of cycles in each case, for example 4800
        // samples and 25 cycles at 250 Hz. The mean square is then free of the error a partial
        // cycle would add.
        const int tail = (int) (c.rate / 10.0);
        for (int ch = 0; ch < 2; ++ch)
        {
            double sumSquares = 0.0;
            for (int i = n - tail; i < n; ++i)
                sumSquares += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);

            // A sine of amplitude A has a mean square of A * A / 2, so doubling before the root
            // gives A. The input amplitude is 1, which makes A the gain itself.
            const double gainDb = 20.0 * std::log10 (std::sqrt (2.0 * sumSquares / tail));
            const double q = c.resonance * 6.25 + 1.0 / std::sqrt (2.0);
            EXPECT_NEAR (gainDb, 20.0 * std::log10 (q), 0.02) << c.rate << " Hz, cutoff " << c.cutoff;
        }
    }
}

TEST (MasterSection, FiltersOnlyChannelsZeroAndOne)
{
    MasterSection master;
    master.prepare (44100.0);
    master.setFilterFrequency (500.0f);
    master.setFilterOn (1.0f);

    // The pattern advances 0.37 radians per sample, about 2597 Hz at this rate. That is far above
    // the 500 Hz cutoff, so a filtered channel must change clearly.
    auto buffer = patternBuffer (3, 4096);
    juce::AudioBuffer<float> original (buffer);
    master.process (buffer, 0, 4096);

    double changed0 = 0.0, changed1 = 0.0;
    for (int i = 0; i < 4096; ++i)
    {
        changed0 += std::abs (buffer.getSample (0, i) - original.getSample (0, i));
        changed1 += std::abs (buffer.getSample (1, i) - original.getSample (1, i));
        // Channel 2 must match bit for bit: neither the filter nor a gain may touch it.
        ASSERT_EQ (buffer.getSample (2, i), original.getSample (2, i));
    }
    // Summed differences over 4096 samples; 100 is an average of about 0.024 per sample, far more
    // than rounding could produce.
    EXPECT_GT (changed0, 100.0);
    EXPECT_GT (changed1, 100.0);
}

TEST (MasterSection, MonoBufferGetsFilterAndChannelZeroGain)
{
    MasterSection master, stereo;
    for (auto* m : { &master, &stereo })
    {
        m->prepare (44100.0);
        m->setFilterFrequency (800.0f);
        m->setFilterOn (1.0f);
        m->setBalance (0.5f);
    }

    auto mono = patternBuffer (1, 1024);
    auto reference = patternBuffer (2, 1024);
    // Both stereo channels now carry the mono signal, so any difference between them after
    // processing comes from the balance alone.
    reference.copyFrom (1, 0, reference, 0, 0, 1024);
    master.process (mono, 0, 1024);
    stereo.process (reference, 0, 1024);

    // Channel 0 of a stereo run gets the same filter and the gain 1 - B.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (mono.getSample (0, i), reference.getSample (0, i));
    // With a balance of 0.5 the channels get gains of 0.5 and 1.5. This guards against the
    // comparison above passing because the balance was ignored.
    EXPECT_NE (reference.getSample (0, 700), reference.getSample (1, 700));
}

TEST (MasterSection, FilterTypeChangeClearsStateOtherChangesKeepIt)
{
    // These are the section's own defaults for cutoff, type and resonance, so no glide runs and
    // one fixed reference filter is enough.
    const auto lowpass = juce::IIRCoefficients::makeLowPass (44100.0, 20000.0, 1.0 / std::sqrt (2.0));
    auto first = patternBuffer (2, 256);
    auto second = patternBuffer (2, 256);
    // Scaled and inverted, so the second block does not simply continue the first and leftover
    // filter state shows in its opening samples.
    second.applyGain (-0.5f);

    // Both setters mark the filter as changed but leave the same coefficients, so only the
    // handling of the state can tell the two runs apart.
    for (bool typeChange : { true, false })
    {
        MasterSection master;
        master.prepare (44100.0);
        master.setFilterOn (1.0f);

        auto a = first, b = second;
        master.process (a, 0, 256);

        if (typeChange)
            master.setFilterType (0.0f); // the same type: the mark alone clears the state
        else
            master.setFilterResonance (0.0f);

        master.process (b, 0, 256);

        juce::IIRFilter reference;
        reference.setCoefficients (lowpass);
        // Running the first block through the reference builds the state that the section must
        // have kept. After a type change the reference starts from rest instead.
        if (! typeChange)
            for (int i = 0; i < 256; ++i)
                reference.processSingleSampleRaw (first.getSample (0, i));

        for (int i = 0; i < 256; ++i)
            ASSERT_FLOAT_EQ (b.getSample (0, i), reference.processSingleSampleRaw (second.getSample (0, i)))
                << (typeChange ? "type change, " : "resonance, ") << i;
    }
}

TEST (MasterSection, BalanceAndVolumeLaws)
{
    struct Case { float balance, volume, gain0, gain1; };
    // Channel 0 gets (1 - balance) * volume gain and channel 1 gets (1 + balance) * volume gain.
    // For balance 0.5 at -20 dB that is 0.5 * 0.1 = 0.05 and 1.5 * 0.1 = 0.15. At -60 dB and below
    // both are 0.
    const Case cases[] = { { -1.0f, 0.0f, 2.0f, 0.0f }, { 1.0f, 0.0f, 0.0f, 2.0f },
                           { -0.25f, 0.0f, 1.25f, 0.75f }, { 0.0f, -60.0f, 0.0f, 0.0f },
                           { 0.0f, -75.0f, 0.0f, 0.0f }, { 0.0f, 6.0f, 1.9952623f, 1.9952623f },
                           { 0.5f, -20.0f, 0.05f, 0.15f } };

    for (const auto& c : cases)
    {
        MasterSection master;
        master.prepare (44100.0);
        master.setBalance (c.balance);
        master.setVolume (c.volume);

        auto ramp = constantBuffer (2, 512, 1.0f);
        master.process (ramp, 0, 512); // the first block ramps; the second is steady
        auto buffer = constantBuffer (2, 512, 0.5f);
        master.process (buffer, 0, 512);

        // First, middle and last sample: equal gains at all three show that no ramp is left in the
        // second block.
        for (int i : { 0, 255, 511 })
        {
            EXPECT_NEAR (buffer.getSample (0, i), 0.5f * c.gain0, 1e-6f) << c.balance << " " << c.volume;
            EXPECT_NEAR (buffer.getSample (1, i), 0.5f * c.gain1, 1e-6f) << c.balance << " " << c.volume;
        }
        // The ramp is far shorter than 512 samples, so the first block already ends on the final
        // gain.
        EXPECT_NEAR (ramp.getSample (0, 511), c.gain0, 1e-6f);
    }
}

// As long as setVolume has not been called there is nothing to ramp from, so the very first sample
// has the new balance gains.
TEST (MasterSection, ChangesBeforeTheFirstVolumeTakeEffectAtOnce)
{
    MasterSection master;
    master.prepare (44100.0);
    master.setBalance (-1.0f);

    auto buffer = constantBuffer (2, 64, 1.0f);
    master.process (buffer, 0, 64);
    EXPECT_EQ (buffer.getSample (0, 0), 2.0f);
    EXPECT_EQ (buffer.getSample (1, 0), 0.0f);
}

TEST (MasterSection, VolumeChangeRampsOverOneMillisecond)
{
    MasterSection master;
    master.prepare (44100.0);
    // The first setVolume and a full block put the section on a known steady 0 dB. The change that
    // follows is then an ordinary ramp from gain 1.
    master.setVolume (0.0f);
    auto steady = constantBuffer (2, 512, 1.0f);
    master.process (steady, 0, 512);
    ASSERT_EQ (steady.getSample (0, 100), 1.0f);

    master.setVolume (-12.0f);
    auto buffer = constantBuffer (2, 512, 1.0f);
    master.process (buffer, 0, 512);

    const double g1 = gainOf (-12.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
        {
            // One millisecond is 44 samples here, 44.1 cut down. The gain runs linearly from 1 to
            // 0.2512: sample 0 still has 1, sample 22 about 0.6256, and sample 44 is the first at
            // the new gain.
            const double expected = i < 44 ? 1.0 + (g1 - 1.0) * i / 44.0 : g1;
            ASSERT_NEAR (buffer.getSample (ch, i), expected, 1e-6) << ch << " " << i;
        }
}

// The boundary case: at 48000 Hz one millisecond is exactly 48 samples, the whole block. The last
// sample is at 47/48 of the way, and the next block starts on the new gain.
TEST (MasterSection, BlockEqualToTheRampReachesTheNewVolumeAtItsEnd)
{
    MasterSection master;
    master.prepare (48000.0);
    master.setVolume (0.0f);
    auto buffer = constantBuffer (2, 48, 1.0f);
    master.process (buffer, 0, 48);

    master.setVolume (6.0f);
    buffer = constantBuffer (2, 48, 1.0f);
    master.process (buffer, 0, 48);

    const double g1 = gainOf (6.0);
    for (int i = 0; i < 48; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), 1.0 + (g1 - 1.0) * i / 48.0, 4e-6) << i; // the ramp accumulates in float
    // Exact equality shows that the applied volume is set to the target when the ramp completes,
    // leaving no small remainder for later blocks to chase.
    EXPECT_EQ (master.getAppliedVolume(), 6.0f);

    buffer = constantBuffer (2, 48, 1.0f);
    master.process (buffer, 0, 48);
    EXPECT_NEAR (buffer.getSample (1, 0), g1, 1e-6);
    EXPECT_NEAR (buffer.getSample (1, 47), g1, 1e-6);
}

TEST (MasterSection, ShortBlocksCoverTheirShareOfTheRemainingDistance)
{
    MasterSection master;
    master.prepare (44100.0);
    master.setVolume (-8.0f);

    // Every block is 22 of the 44 ramp samples: half the remaining distance each time.
    double applied = 0.0;
    for (int block = 0; block < 4; ++block)
    {
        auto buffer = constantBuffer (2, 22, 1.0f);
        master.process (buffer, 0, 22);
        const double previous = applied;
        // The applied volume moves in decibels: -4, -6, -7 and -7.5 after the four blocks. It
        // approaches -8 without reaching it while blocks stay shorter than the ramp.
        applied += (-8.0 - applied) * 0.5;
        EXPECT_NEAR (master.getAppliedVolume(), applied, 1e-5) << block;
        // Within a block the interpolation is linear in gain, not in decibels, between the gains
        // of the two block ends. Sample 0 repeats the previous end, so blocks join without a step.
        for (int i : { 0, 11, 21 })
            EXPECT_NEAR (buffer.getSample (0, i), gainOf (previous) + (gainOf (applied) - gainOf (previous)) * i / 22.0, 1e-5)
                << block << " " << i;
    }
}

TEST (MasterSection, ModWheelFrequencyTarget)
{
    struct Case { int wheel; float expected; };
    // Wheel 0 asks for 0 Hz, which lies below the range of 16 to 20000 and is wrapped up by its
    // span of 19984. Wheel 64 gives about 10078.7 Hz.
    for (const auto& c : { Case { 0, 19984.0f }, Case { 127, 20000.0f }, Case { 64, (float) (20000.0 * 64.0 / 127.0) } })
    {
        MasterSection master;
        master.prepare (44100.0);
        master.setModWheelTarget (1.0f);
        master.setModWheel (c.wheel);

        auto buffer = constantBuffer (2, 4096, 0.0f);
        // Eight blocks of 512 outlast the longest glide of 1102 samples, so the cutoff read below
        // is the target and not a point on the way.
        for (int s = 0; s < 4096; s += 512)
            master.process (buffer, s, 512);
        EXPECT_FLOAT_EQ (master.getCutoffCurrent(), c.expected) << c.wheel;
    }
}

TEST (MasterSection, ModWheelBalanceAndVolumeTargets)
{
    struct Case { float target, amount; int wheel; float gain0, gain1; };
    // Target 4 drives the balance and target 5 the volume. The product of wheel position and
    // amount is scaled and then clamped, so a negative amount reverses the direction and full
    // negative volume ends in silence.
    const Case cases[] = { { 4.0f, 1.0f, 127, 0.0f, 2.0f },       // balance 2, clamped to 1
                           { 4.0f, -0.5f, 127, 2.0f, 0.0f },      // balance -1
                           { 5.0f, 1.0f, 127, 1.9952623f, 1.9952623f }, // 66 dB, clamped to 6
                           { 5.0f, -1.0f, 127, 0.0f, 0.0f },
                           { 6.0f, 1.0f, 127, 1.0f, 1.0f } };     // routes nowhere

    for (const auto& c : cases)
    {
        MasterSection master;
        master.prepare (44100.0);
        master.setModWheelTarget (c.target);
        master.setModWheelAmount (c.amount);
        master.setModWheel (c.wheel);

        auto buffer = constantBuffer (2, 256, 1.0f);
        master.process (buffer, 0, 256);
        // Sample 100 lies beyond the 44 samples of a volume ramp, so the settled gain is read
        // whether or not one ran.
        EXPECT_NEAR (buffer.getSample (0, 100), c.gain0, 1e-6f) << c.target << " " << c.amount;
        EXPECT_NEAR (buffer.getSample (1, 100), c.gain1, 1e-6f) << c.target << " " << c.amount;
    }
}

TEST (MasterSection, LeavingAFilterTargetKeepsItsEffectUntilTheNextMark)
{
    const double sr = 44100.0;
    MasterSection master;
    master.prepare (sr);
    master.setFilterFrequency (20000.0f);
    master.setFilterOn (1.0f);
    // Target 2 drives the resonance: a full wheel with amount 1 gives a resonance of 1 and so a Q
    // of 6.25 + 0.7071.
    master.setModWheelTarget (2.0f);
    master.setModWheelAmount (1.0f);
    master.setModWheel (127);

    auto buffer = constantBuffer (2, 64, 0.0f);
    master.process (buffer, 0, 64);
    const auto resonant = juce::IIRCoefficients::makeLowPass (sr, 20000.0, 6.25 + 1.0 / std::sqrt (2.0));
    expectCoefficientsEqual (master.getCoefficients(), resonant);

    // Changing the target does not mark the filter as changed, so the coefficients are not rebuilt
    // and stay resonant although the wheel no longer drives them.
    master.setModWheelTarget (0.0f);
    master.process (buffer, 0, 64);
    expectCoefficientsEqual (master.getCoefficients(), resonant);

    // The value already stood at 0. What matters is the mark this setter leaves, which makes the
    // next block rebuild the coefficients without the wheel.
    master.setFilterResonance (0.0f);
    master.process (buffer, 0, 64);
    expectCoefficientsEqual (master.getCoefficients(), juce::IIRCoefficients::makeLowPass (sr, 20000.0, 1.0 / std::sqrt (2.0)));
}

TEST (MasterSection, FilterTypesUseTheirMakers)
{
    const double sr = 48000.0, f = 20000.0;
    const float gain = 2.5f;
    // Resonance widens differently by type: the pass and shelf types use 0.4 * 6.25 + 0.7071 =
    // 3.207, while band-pass, notch and peak use (0.4 * 1.25 + 0.7071) * 0.5 = 0.6036.
    const double passQ = 0.4 * 6.25 + 1.0 / std::sqrt (2.0);
    const double bandQ = (0.4 * 1.25 + 1.0 / std::sqrt (2.0)) * 0.5;
    using C = juce::IIRCoefficients;
    // The array index is the filter type number, so the order here must match the section's
    // numbering. The gain factor enters only types 1, 3 and 7, and the all-pass ignores the
    // resonance.
    const C expected[] = { C::makeLowPass (sr, f, passQ), C::makeLowShelf (sr, f, passQ, gain),
                           C::makeHighPass (sr, f, passQ), C::makeHighShelf (sr, f, passQ, gain),
                           C::makeBandPass (sr, f, bandQ), C::makeAllPass (sr, f),
                           C::makeNotchFilter (sr, f, bandQ), C::makePeakFilter (sr, f, bandQ, gain) };

    MasterSection master;
    master.prepare (sr);
    master.setFilterResonance (0.4f);
    master.setFilterGainFactor (gain);
    auto buffer = constantBuffer (2, 16, 0.0f);

    // The filter stays off throughout, which shows that coefficients are rebuilt on a type change
    // even when no sample is filtered.
    for (int type = 0; type < 8; ++type)
    {
        master.setFilterType ((float) type);
        master.process (buffer, 0, 16);
        expectCoefficientsEqual (master.getCoefficients(), expected[type]);
    }

    // Type 8 keeps the coefficients in force.
    master.setFilterType (8.0f);
    master.process (buffer, 0, 16);
    expectCoefficientsEqual (master.getCoefficients(), expected[7]);
}

// While the cutoff glides with the filter on, every sample gets new coefficients: those of
// the framework's makers for the cutoff of that sample, for every type.
TEST (MasterSection, GlideCoefficientsAreTheMakersAtEverySample)
{
    const double sr = 48000.0;
    const float gain = 0.4f;
    const double resonance = (double) 0.3f; // as the section keeps it
    const double passQ = resonance * 6.25 + 1.0 / std::sqrt (2.0);
    const double bandQ = (resonance * 1.25 + 1.0 / std::sqrt (2.0)) * 0.5;
    using C = juce::IIRCoefficients;

    // Recomputes the coefficients from scratch for one cutoff, so whatever faster way the section
    // may take during a glide must agree with the makers.
    auto expected = [&] (int type, double f)
    {
        switch (type)
        {
            case 0:  return C::makeLowPass (sr, f, passQ);
            case 1:  return C::makeLowShelf (sr, f, passQ, gain);
            case 2:  return C::makeHighPass (sr, f, passQ);
            case 3:  return C::makeHighShelf (sr, f, passQ, gain);
            case 4:  return C::makeBandPass (sr, f, bandQ);
            case 5:  return C::makeAllPass (sr, f);
            case 6:  return C::makeNotchFilter (sr, f, bandQ);
            default: return C::makePeakFilter (sr, f, bandQ, gain);
        }
    };

    for (int type = 0; type < 8; ++type)
    {
        MasterSection master;
        master.prepare (sr);
        master.setFilterType ((float) type);
        master.setFilterResonance (0.3f);
        master.setFilterGainFactor (gain);
        master.setFilterOn (1.0f);
        master.setFilterFrequency (16.0f);
        auto buffer = patternBuffer (2, 1200);
        // At 48000 Hz the falling table has exactly 1200 steps, so this one block brings the
        // cutoff from its default of 20000 Hz to 16 Hz.
        master.process (buffer, 0, 1200);
        ASSERT_EQ (master.getCutoffCurrent(), 16.0f);

        master.setFilterFrequency (20000.0f);

        for (int i = 0; i < 576; ++i)
        {
            // Blocks of a single sample make the coefficients of every sample visible through the
            // getter; a longer block would show only the last set.
            master.process (buffer, i, 1);
            // The cutoff is held below the Nyquist frequency at 0.49 of the rate. Here that is
            // 23520 Hz, above the top of the range, so the limit does not alter the value.
            const auto want = expected (type, std::min ((double) master.getCutoffCurrent(), 0.49 * sr));

            for (int k = 0; k < 5; ++k)
                ASSERT_FLOAT_EQ (master.getCoefficients().coefficients[k], want.coefficients[k])
                    << "type " << type << ", sample " << i << ", coefficient " << k;
        }

        EXPECT_EQ (master.getCutoffCurrent(), 20000.0f) << type;
    }
}

// A silent block into a filter at rest is silence out whether the samples are run through the
// filter or not; the section skips them, while the cutoff's walk goes on. What follows the
// silence must come out exactly as from a section that ran every sample.
TEST (MasterSection, SilenceIntoAFilterAtRestChangesNothingThatFollows)
{
    // Both sections get identical settings and identical zeros. They differ only in whether the
    // buffer carries JUCE's cleared flag, which lets the first skip the filter.
    MasterSection skipping, running;

    for (auto* m : { &skipping, &running })
    {
        m->prepare (44100.0);
        m->setFilterOn (1.0f);
        m->setFilterResonance (0.5f);
        m->setFilterFrequency (300.0f);
    }

    for (int block = 0; block < 8; ++block)
    {
        // A cleared buffer, as the processor hands over when no voice sounds; and the same
        // zeros written sample by sample, which the section cannot tell from a signal.
        juce::AudioBuffer<float> cleared (2, 256), written (2, 256);
        cleared.clear();

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                written.setSample (ch, i, 0.0f);

        // Halfway, a new cutoff starts a walk across the silence.
        if (block == 4)
            for (auto* m : { &skipping, &running })
                m->setFilterFrequency (9000.0f);

        skipping.process (cleared, 0, 256);
        running.process (written, 0, 256);

        EXPECT_EQ (skipping.getCutoffCurrent(), running.getCutoffCurrent()) << block;
        EXPECT_EQ (peakOf (cleared), 0.0f);
        EXPECT_EQ (peakOf (written), 0.0f);
    }

    // Bitwise equality on real signal proves that skipping left the same filter state, cutoff and
    // coefficients as running did.
    auto a = patternBuffer (2, 512), b = patternBuffer (2, 512);
    skipping.process (a, 0, 512);
    running.process (b, 0, 512);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << ch << ", " << i;
}

// No prepare is needed: the setters convert and store their values without a sample rate.
TEST (MasterSection, SetterConversions)
{
    MasterSection master;
    master.setFilterFrequency (10.0f);
    // Frequencies wrap by the span of 19984 instead of clamping: 10 becomes 19994 and 20010
    // becomes 26, while 20000 itself is inside the range and stays.
    EXPECT_FLOAT_EQ (master.getFilterFrequency(), 19994.0f);
    master.setFilterFrequency (20010.0f);
    EXPECT_FLOAT_EQ (master.getFilterFrequency(), 26.0f);
    master.setFilterFrequency (20000.0f);
    EXPECT_FLOAT_EQ (master.getFilterFrequency(), 20000.0f);

    master.setModWheelTarget (5.7f);
    // Choice parameters arrive as floats and lose their fraction, so 5.7 selects 5 and not 6.
    // Values outside the range are clamped to its ends.
    EXPECT_EQ (master.getModWheelTarget(), 5);
    master.setModWheelTarget (9.0f);
    EXPECT_EQ (master.getModWheelTarget(), 6);
    master.setFilterType (7.5f);
    EXPECT_EQ (master.getFilterType(), 7);
    master.setFilterType (-2.0f);
    EXPECT_EQ (master.getFilterType(), 0);
    master.setPitchBendRange (7.9f);
    EXPECT_EQ (master.getPitchBendRange(), 7);
    master.setPitchBendRange (30.0f);
    EXPECT_EQ (master.getPitchBendRange(), 12);
    master.setFilterGainFactor (0.0f);
    // The gain factor has a lower limit of 0.125, so a setting of 0 never reaches the filter
    // makers.
    EXPECT_EQ (master.getFilterGainFactor(), 0.125f);
    master.setVolume (-100.0f);
    EXPECT_EQ (master.getVolume(), -60.0f);
    master.setModWheel (300);
    EXPECT_EQ (master.getModWheelValue(), 127);
    EXPECT_EQ (master.getModWheelPosition(), 1.0f);
    master.setModWheel (-4);
    EXPECT_EQ (master.getModWheelPosition(), 0.0f);
    master.setOnOff (0.49f);
    EXPECT_FALSE (master.isOn());
    master.setOnOff (0.5f);
    EXPECT_TRUE (master.isOn());
}

// Below about 84 Hz the rising table has no step; the cutoff then follows its target at once.
TEST (MasterSection, RateTooLowForAGlideTableMovesTheCutoffAtOnce)
{
    MasterSection master;
    master.prepare (50.0);
    // 12 ms at 50 Hz is 0.6 of a sample, cut to 0, while 25 ms is 1.25, cut to 1. Only the rising
    // direction is without a table.
    ASSERT_EQ (master.getUpGlideSamples(), 0);
    ASSERT_EQ (master.getDownGlideSamples(), 1);

    auto buffer = constantBuffer (2, 4, 0.0f);
    master.setFilterFrequency (16.0f);
    // The falling table has one step, so a single sample is enough to arrive in this direction
    // too.
    master.process (buffer, 0, 1);
    EXPECT_EQ (master.getCutoffCurrent(), 16.0f);

    master.setFilterFrequency (20000.0f);
    master.process (buffer, 0, 1);
    EXPECT_EQ (master.getCutoffCurrent(), 20000.0f);
}

// At 32 kHz the default cutoff of 20 kHz lies above the Nyquist frequency.
TEST (MasterSection, CutoffAboveNyquistStaysStable)
{
    for (int type = 0; type < 8; ++type)
    {
        MasterSection master;
        master.prepare (32000.0);
        master.setFilterType ((float) type);
        // Full resonance and a gain of 4 put the filter types under their heaviest load in these
        // tests, on top of a cutoff that must be limited to stay below 16000 Hz.
        master.setFilterResonance (1.0f);
        master.setFilterGainFactor (4.0f);
        master.setFilterOn (1.0f);

        // A fixed seed gives each type the same noise on every run, so a failure can be repeated.
        juce::Random random (7);
        double peak = 0.0;
        // 64 blocks of 512 are about one second at this rate, long enough for an unstable filter
        // to grow far past the limit.
        for (int block = 0; block < 64; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            master.process (buffer, 0, 512);
            peak = std::max (peak, (double) buffer.getMagnitude (0, 512));
        }

        // A resonant Q of 6.96 with a gain of 4 stays well within a few hundred on white noise.
        EXPECT_LT (peak, 200.0) << type;
        EXPECT_TRUE (std::isfinite (peak)) << type;
    }
}
