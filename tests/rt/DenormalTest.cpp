// A filter tail decaying into silence must not leave subnormal samples in a voice's buffer or
// in the output: the audio thread's block and every voice thread's render flush them to zero.
// A control run of the same tail rendered with subnormals allowed proves that the tail does
// reach the subnormal range, so the check can fail.
#include "MasterSection.h"
#include "ParameterScheme.h"
#include "TabSynth.h"
#include "WavetableVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <xmmintrin.h>

using namespace velmora;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

int countSubnormals (const juce::AudioBuffer<float>& b)
{
    int n = 0;

    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            n += std::fpclassify (b.getSample (ch, i)) == FP_SUBNORMAL ? 1 : 0;

    return n;
}

bool allZero (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (b.getSample (ch, i) != 0.0f)
                return false;

    return true;
}

/** One tab sounding through a low resonant filter, and the main filter on. */
void setUpTail (TabSynth& synth, int tab)
{
    synth.initialise();
    synth.setCurrentPlaybackSampleRate (rate);

    // Every parameter at its default first, as a freshly prepared processor hands them over.
    for (int t = 0; t < numTabs; ++t)
        for (int p = 0; p < numTabParameters; ++p)
            synth.setTabParameter (t, p, tabParameterDefaults[p]);

    for (int i = 0; i < numMainParameters; ++i)
        synth.setMainParameter (i, mainParameterDefaults[i]);

    for (int t = 0; t < numTabs; ++t)
        synth.setTabParameter (t, tabOnOffIndex, t == tab ? 1.0f : 0.0f);

    synth.setTabParameter (tab, filterOnOffIndex, 1.0f);
    synth.setTabParameter (tab, filterTypeIndex, 0.0f);
    synth.setTabParameter (tab, filterFrequencyIndex, 150.0f);
    synth.setTabParameter (tab, filterResonanceIndex, 0.3f);
    synth.setTabParameter (tab, waveShapeLIndex, 0.6f);

    synth.setMainParameter (onOffIndex, 1.0f);
    synth.setMainParameter (mainFilterOnOffIndex, 1.0f);
    synth.setMainParameter (filterDropdownIndex, 0.0f);
    synth.setMainParameter (mainFilterFrequencyIndex, 400.0f);
    synth.setMainParameter (mainFilterResonanceIndex, 0.8f);
}

/** Silences the oscillators while the note is held: only the filter's state rings on. */
void silenceOscillators (TabSynth& synth, int tab)
{
    synth.setTabParameter (tab, amountLIndex, 0.0f);
    synth.setTabParameter (tab, amountRIndex, 0.0f);
}

constexpr int soundingBlocks = 8;
constexpr int tailBlocks = 120; // about 1.3 s: far below the smallest normal float

class DenormalTail : public ::testing::TestWithParam<int>
{
};

TEST_P (DenormalTail, NoSubnormalInTheVoiceBufferOrTheOutputAndTheTailEndsInTrueZeros)
{
    const int tab = GetParam();
    TabSynth synth ("Synth");
    setUpTail (synth, tab);

    // The test thread keeps subnormals on: only the engine's own flushing may remove them.
    const auto savedCsr = _mm_getcsr();
    _mm_setcsr (savedCsr & ~(_MM_FLUSH_ZERO_ON | 0x0040u /* DAZ */));

    juce::AudioBuffer<float> output (2, blockSize);
    juce::MidiBuffer midi;
    int voiceSubnormals = 0, outputSubnormals = 0;
    auto* voice = synth.getTabVoice (tab);
    ASSERT_NE (voice, nullptr);

    for (int b = 0; b < soundingBlocks + tailBlocks; ++b)
    {
        midi.clear();

        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 127), 0);

        if (b == soundingBlocks)
            silenceOscillators (synth, tab);

        output.clear();
        synth.renderBlock (output, midi, 0, blockSize);

        // With one voice dispatched its buffer is summed into the output unchanged.
        ASSERT_TRUE (voice->isVoiceActive()) << "the note is held throughout";
        voiceSubnormals += countSubnormals (*voice->getVoiceBuffer());
        outputSubnormals += countSubnormals (output);

        if (b == soundingBlocks - 1)
            EXPECT_GT (output.getMagnitude (0, blockSize), 1.0e-3f) << "the note sounds before the tail";
    }

    EXPECT_EQ (voiceSubnormals, 0);
    EXPECT_EQ (outputSubnormals, 0);
    EXPECT_TRUE (allZero (*voice->getVoiceBuffer())) << "the voice's tail should have reached exact zeros";
    EXPECT_TRUE (allZero (output)) << "the output's tail should have reached exact zeros";

    _mm_setcsr (savedCsr);
}

INSTANTIATE_TEST_SUITE_P (EachTab, DenormalTail, ::testing::Values (0, 1, 2, 3));

TEST (DenormalTail, TheSameTailRenderedWithSubnormalsAllowedReachesThem)
{
    // The voice's render called straight on this thread, whose flags allow subnormals. The
    // voice thread is idle meanwhile (no request is pending), so the voice is not shared.
    const int tab = 1;
    TabSynth synth ("Synth");
    setUpTail (synth, tab);

    const auto savedCsr = _mm_getcsr();
    _mm_setcsr (savedCsr & ~(_MM_FLUSH_ZERO_ON | 0x0040u));

    juce::AudioBuffer<float> output (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 127), 0);
    synth.renderBlock (output, midi, 0, blockSize); // the wavetables and the note

    auto* voice = synth.getTabVoice (tab);
    ASSERT_NE (voice, nullptr);
    ASSERT_FALSE (voice->isRenderPending());

    juce::AudioBuffer<float> buffer (2, blockSize);
    int subnormals = 0;

    for (int b = 1; b < soundingBlocks + tailBlocks; ++b)
    {
        if (b == soundingBlocks)
            silenceOscillators (synth, tab);

        buffer.clear();
        voice->renderNextBlock (buffer, 0, blockSize);
        subnormals += countSubnormals (buffer);
    }

    _mm_setcsr (savedCsr);
    EXPECT_GT (subnormals, 0) << "the tail never reaches the subnormal range, so the check above proves nothing";
}
} // namespace
