/*
 * Passes samples through a voice's filter and compares the coefficients it holds with ones
 * computed here from cutoff and Q. The voice brings its coefficients up to date while filtering,
 * so after a parameter change a test must filter at least one sample, usually a silent one, before
 * it looks at them. The second argument of filterSample is the modulation envelope's value, which
 * lets a test choose it without running the envelope. The notch and low-rate tests also examine
 * the filtered signal itself.
 */
#include "test_voice_fixture.h"

using namespace voicetest;

namespace
{
using Type = WavetableVoice::FilterParameters::Type;
constexpr double pi = 3.14159265358979323846;

// A voice with its filter switched on and one note started, ready for direct calls to
// filterSample. The note matters because keyboard tracking measures its distance from note 60.
struct FilterRig : VoiceRig
{
    FilterRig (int note, float frequency, float tracking, int type = 0, float resonance = 0.0f)
    {
        voice->setFilterOn (1.0f);
        voice->setFilterType ((float) type);
        voice->setFilterFrequency (frequency);
        voice->setFilterKeyboardTracking (tracking);
        voice->setFilterResonance (resonance);
        noteOn (note);
    }

    // Expects g = tan (pi fc / rate), R2 = 1 / Q and h = 1 / (g / Q + 1 + g * g). The tolerance on
    // g is relative because g runs from about 0.0011 at 16 Hz to about 6.8 at 20 kHz. The rate is
    // an argument since the coefficients may belong to an earlier sample rate than the current
    // one.
    void expectCoefficients (double fc, double q, double rate = 44100.0) const
    {
        const auto& p = voice->getFilterParameters();
        const double g = std::tan (pi * fc / rate);
        EXPECT_NEAR (p.g, g, 1e-9 * g) << fc;
        EXPECT_NEAR (p.R2, 1.0 / q, 1e-9);
        EXPECT_NEAR (p.h, 1.0 / (g / q + 1.0 + g * g), 1e-9);
    }
};

// One over the square root of two, the Q of low pass and high pass at zero resonance.
constexpr double passQ0 = 0.7071067811865475;
} // namespace

TEST (LayerFilter, ConstructedAsLowPassAt20kHzButterworth)
{
    // No note and no filtered sample here: these are the values the voice is constructed with.
    VoiceRig r;
    const auto& p = r.voice->getFilterParameters();
    const double g = std::tan (pi * 20000.0 / 44100.0);
    EXPECT_EQ (p.type, Type::lowPass);
    EXPECT_DOUBLE_EQ (p.g, g);
    EXPECT_DOUBLE_EQ (p.R2, std::sqrt (2.0));
    EXPECT_DOUBLE_EQ (p.h, 1.0 / (g * std::sqrt (2.0) + 1.0 + g * g));
}

TEST (LayerFilter, KeyboardTrackingMovesTheCutoffPerOctaveAndIsClamped)
{
    struct Case { int note; float frequency, tracking; double cutoff; };
    // The cutoff is frequency * 2^(tracking * (note - 60) / 12), held within 16 to 20000 Hz. Note
    // 72 with tracking 0.5 gives 1000 * 2^0.5 = 1414.2; note 36 would take 16 Hz down to 4 and is
    // held at 16.
    const Case cases[] { { 72, 1000.0f, 1.0f, 2000.0 },  { 48, 1000.0f, 1.0f, 500.0 },
                         { 72, 1000.0f, 0.5f, 1414.2135623730951 }, { 84, 1000.0f, 0.0f, 1000.0 },
                         { 72, 20000.0f, 1.0f, 20000.0 }, { 36, 16.0f, 1.0f, 16.0 },
                         { 60, 5.0f, 0.0f, 16.0 }, { 60, 30000.0f, 0.0f, 20000.0 } };

    for (const auto& c : cases)
    {
        FilterRig r (c.note, c.frequency, c.tracking);
        r.voice->filterSample (0.0, 0.0f);
        r.expectCoefficients (c.cutoff, passQ0);
    }
}

TEST (LayerFilter, QAndModeByTypeAndResonance)
{
    struct Case { int type; float resonance; double q; Type mode; };
    // Low and high pass use Q = 6.25 * resonance + 0.7071, so full resonance gives 6.9571. Types 2
    // and 3 use half of 1.25 * resonance + 0.7071, so full resonance gives 0.97855. Type 3, the
    // notch, reports band pass as its mode.
    const Case cases[] { { 0, 1.0f, 6.9571, Type::lowPass }, { 1, 1.0f, 6.9571, Type::highPass },
                         { 2, 1.0f, 0.97855, Type::bandPass }, { 3, 1.0f, 0.97855, Type::bandPass },
                         { 0, 0.0f, 0.70711, Type::lowPass }, { 2, 0.0f, 0.35355, Type::bandPass },
                         { 1, 0.4f, 0.4 * 6.25 + passQ0, Type::highPass }, { 3, 0.4f, (0.5 + passQ0) * 0.5, Type::bandPass } };

    for (const auto& c : cases)
    {
        FilterRig r (60, 1000.0f, 0.0f, c.type, c.resonance);
        r.voice->filterSample (0.0, 0.0f);
        const auto& p = r.voice->getFilterParameters();
        EXPECT_NEAR (1.0 / p.R2, c.q, 1e-4) << c.type << " " << c.resonance;
        EXPECT_EQ (p.type, c.mode);
    }
}

TEST (LayerFilter, NotchLeavesOneMinusQAtTheCutoff)
{
    // The notch is the input minus the band pass, whose gain at its centre equals Q. With Q
    // 0.35355, 0.64645 of the tone remains.
    for (auto [resonance, expected] : { std::pair<float, double> { 0.0f, 1.0 - 0.35355339 }, { 1.0f, 1.0 - 0.97855339 } })
    {
        FilterRig r (60, 1000.0f, 0.0f, 3, resonance);

        // 100 whole cycles of 1000 Hz at 44100 Hz after a settling second.
        double a = 0.0, b = 0.0;
        // One second to settle, then 4410 samples that hold exactly 100 cycles, so the sums below
        // contain no partial cycle.
        for (int n = 0; n < 44100 + 4410; ++n)
        {
            const double w = twoPi * 1000.0 * n / 44100.0;
            const double y = r.voice->filterSample (std::sin (w), 0.0f);
            if (n >= 44100)
            {
                // Correlating with both sine and cosine makes the measured gain independent of the
                // filter's phase shift.
                a += y * std::sin (w);
                b += y * std::cos (w);
            }
        }

        // A unit sine over N samples correlates to N / 2, hence the factor 2 / N.
        const double gain = 2.0 * std::sqrt (a * a + b * b) / 4410.0;
        EXPECT_NEAR (gain, expected, 1e-4) << resonance;
    }
}

TEST (LayerFilter, ModEnvelopeTargets)
{
    {
        // Target 1 adds envelope * amount * 19984 Hz to the cutoff. Starting from 16 Hz, a full
        // envelope reaches 20000, the inverted one stays at the lower limit, and 0.5 * 0.5 gives
        // 5012 Hz.
        FilterRig r (60, 16.0f, 0.0f);
        r.voice->setModEnvelopeTarget (1.0f);
        r.voice->filterSample (0.0, 1.0f);
        r.expectCoefficients (20000.0, passQ0);

        r.voice->setModEnvelopeInverse (1.0f);
        r.voice->filterSample (0.0, 1.0f);
        r.expectCoefficients (16.0, passQ0);

        r.voice->setModEnvelopeInverse (0.0f);
        r.voice->setModEnvelopeAmount (0.5f);
        r.voice->filterSample (0.0, 0.5f);
        r.expectCoefficients (16.0 + 19984.0 * 0.25, passQ0);
    }
    {
        FilterRig r (60, 1000.0f, 0.0f, 0, 0.2f);
        r.voice->setModEnvelopeTarget (2.0f);
        r.voice->filterSample (0.0, 0.5f);
        // Target 2 covers the given share of the way from the set resonance to 1: 0.2 + 0.8 * 0.5
        // = 0.6, so Q is about 4.457.
        r.expectCoefficients (1000.0, (0.2 + 0.8 * 0.5) * 6.25 + passQ0);
    }
    {
        // The envelope moves the tracking toward 1: note 72 an octave up.
        FilterRig r (72, 1000.0f, 0.0f);
        r.voice->setModEnvelopeTarget (3.0f);
        r.voice->filterSample (0.0, 1.0f);
        r.expectCoefficients (2000.0, passQ0);
        // Half the envelope means tracking 0.5, and note 72 then rises by half an octave.
        r.voice->filterSample (0.0, 0.5f);
        r.expectCoefficients (1000.0 * std::sqrt (2.0), passQ0);
    }
}

TEST (LayerFilter, LfoTargetsReadTheLfoOncePerFilteredSample)
{
    // The LFO value at a quarter cycle, close to 1, read from a reference table so that
    // interpolation does not spoil the comparison.
    const double v = referenceRead (referenceTable (Wave::sine, 4410), 0.25);

    struct Case { int target; bool inverse; int note; double cutoff, q; };
    // The LFO swings by half the parameter's range, 9992 Hz for the cutoff. Inverted, 1000 - 9992
    // falls below 16 and is clamped there.
    const Case cases[] { { 1, false, 60, 1000.0 + 9992.0 * v, passQ0 }, { 1, true, 60, 16.0, passQ0 },
                         { 2, false, 60, 1000.0, (0.5 + 0.5 * v) * 6.25 + passQ0 },
                         { 3, false, 72, 1000.0 * std::pow (2.0, 0.5 * v), passQ0 } };

    for (const auto& c : cases)
    {
        FilterRig r (c.note, 1000.0f, 0.0f, 0, c.target == 2 ? 0.5f : 0.0f);
        auto& lfo = r.voice->getLfo();
        r.voice->setLfoAmount (1.0f);
        r.voice->setLfoPhase (0.25f);
        r.voice->setLfoFrequency (1.0f);
        r.voice->setLfoTarget ((float) c.target);
        r.voice->setLfoInverse (c.inverse ? 1.0f : 0.0f);
        // An LFO without a wavetable set reads zero, and filterSample is called directly here, so
        // the set is handed over by hand.
        lfo.setWavetableSet (&r.set());

        r.voice->filterSample (0.0, 0.0f);
        r.expectCoefficients (c.cutoff, c.q);
        // One step of phase proves a single read; a second read in the same sample would double
        // it.
        EXPECT_NEAR (lfo.getPhase(), 1.0 / 44100.0, 1e-9) << c.target;
    }
}

TEST (LayerFilter, ASampleRateChangeAloneKeepsTheCoefficients)
{
    FilterRig r (60, 1000.0f, 0.0f);
    r.voice->filterSample (0.0, 0.0f);
    r.expectCoefficients (1000.0, passQ0);

    r.voice->setCurrentPlaybackSampleRate (48000.0);
    r.voice->filterSample (0.0, 0.0f);
    // The new rate alone triggers no recalculation, so g still belongs to 44100 Hz.
    r.expectCoefficients (1000.0, passQ0, 44100.0);

    // A change of 1 Hz is enough to have the coefficients computed again, now with 48000 Hz.
    r.voice->setFilterFrequency (1001.0f);
    r.voice->filterSample (0.0, 0.0f);
    r.expectCoefficients (1001.0, passQ0, 48000.0);
}

TEST (LayerFilter, FilterTargetsDoNotAdvanceTheLfoWhileTheFilterIsOff)
{
    for (int target : { 1, 2, 3 })
    {
        for (bool on : { false, true })
        {
            FilterRig r (60, 1000.0f, 0.0f);
            r.voice->setFilterOn (on ? 1.0f : 0.0f);
            r.voice->setLfoFrequency (1.0f);
            r.voice->setLfoTarget ((float) target);
            r.render (100);
            // 100 rendered samples are 100 reads with the filter on and none with it off.
            EXPECT_NEAR (r.voice->getLfo().getPhase(), on ? 100.0 / 44100.0 : 0.0, 1e-7) << target << on;
        }
    }
}

TEST (LayerFilter, CutoffStaysBelowNyquistAtLowRates)
{
    for (double rate : { 32000.0, 22050.0 })
    {
        VoiceRig r (rate);
        // 20 kHz lies above half of either rate, where the tangent would turn negative. The cutoff
        // stops at 0.49 of the rate instead, 10804.5 Hz at 22050, which makes g the same for both
        // rates.
        r.voice->setFilterOn (1.0f);
        r.voice->setFilterFrequency (20000.0f);
        r.voice->setFilterResonance (1.0f);
        r.noteOn (60);

        double peak = 0.0;
        // An impulse every 50 samples keeps exciting the filter at full resonance, so an unstable
        // one would grow past the bound.
        for (int n = 0; n < 20000; ++n)
            peak = std::max (peak, std::abs (r.voice->filterSample (n % 50 == 0 ? 1.0 : 0.0, 0.0f)));

        EXPECT_TRUE (std::isfinite (peak)) << rate;
        EXPECT_LT (peak, 20.0) << rate;
        EXPECT_NEAR (std::tan (pi * 0.49), r.voice->getFilterParameters().g, 1e-9) << rate;
    }
}
