/*
 * Feeds raw float values to the synth's main and tab parameter setters and checks what the master
 * section or the voices then hold. The two conversion tests are table driven: a row gives an
 * index, a value, a reader and the expected result, and runs on its own synth so no earlier row
 * can influence it. The other tests cover routing: which voices a value reaches, which indices are
 * ignored, and how a limited portamento time shows up in a played glide.
 */
#include "test_tabsynth_fixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;

namespace
{
    // One row of the main parameter table. The reader returns double so that integer, float and
    // switch getters can share a single comparison.
    struct MainCase
    {
        int index;
        float value;
        std::function<double (const MasterSection&)> read;
        double expected;
    };

    // Same layout as the main table's row, but the reader takes a voice, because tab parameters
    // end up there.
    struct TabCase
    {
        int index;
        float value;
        std::function<double (const WavetableVoice&)> read;
        double expected;
    };
}

TEST (Dispatch, MainParameterConversions)
{
    using M = const MasterSection&;
    // Selectors drop the fraction and are then limited: 5.7 gives target 5, 11 gives 6 and -1
    // gives 0. The filter frequency wraps instead of clamping: 10 is 6 below the lower end 16 and
    // lands 6 below 20000, at 19994, while 20010 lands at 16 + 10 = 26. The on/off switch turns on
    // from 0.5 upward.
    const MainCase cases[] = {
        { modTargetIndex, 5.7f, [] (M m) { return m.getModWheelTarget(); }, 5 },
        { modTargetIndex, 6.0f, [] (M m) { return m.getModWheelTarget(); }, 6 },
        { modTargetIndex, 11.0f, [] (M m) { return m.getModWheelTarget(); }, 6 },
        { modTargetIndex, -1.0f, [] (M m) { return m.getModWheelTarget(); }, 0 },
        { modWheelAmountIndex, -3.0f, [] (M m) { return m.getModWheelAmount(); }, -1.0 },
        { filterDropdownIndex, 7.5f, [] (M m) { return m.getFilterType(); }, 7 },
        { filterDropdownIndex, 20.0f, [] (M m) { return m.getFilterType(); }, 8 },
        { mainFilterFrequencyIndex, 10.0f, [] (M m) { return m.getFilterFrequency(); }, 19994.0 },
        { mainFilterFrequencyIndex, 20010.0f, [] (M m) { return m.getFilterFrequency(); }, 26.0 },
        { mainFilterFrequencyIndex, 16.0f, [] (M m) { return m.getFilterFrequency(); }, 16.0 },
        { mainFilterResonanceIndex, 1.5f, [] (M m) { return m.getFilterResonance(); }, 1.0 },
        { filterGainFactorIndex, 0.0f, [] (M m) { return m.getFilterGainFactor(); }, 0.125 },
        { filterGainFactorIndex, 9.0f, [] (M m) { return m.getFilterGainFactor(); }, 4.0 },
        { mainFilterOnOffIndex, 0.5f, [] (M m) { return m.isFilterOn() ? 1.0 : 0.0; }, 1.0 },
        { mainFilterOnOffIndex, 0.49f, [] (M m) { return m.isFilterOn() ? 1.0 : 0.0; }, 0.0 },
        { balanceIndex, -2.0f, [] (M m) { return m.getBalance(); }, -1.0 },
        { volumeIndex, -90.0f, [] (M m) { return m.getVolume(); }, -60.0 },
        { volumeIndex, 12.0f, [] (M m) { return m.getVolume(); }, 6.0 },
    };

    for (const auto& c : cases)
    {
        PreparedSynth s;
        s.synth->setMainParameter (c.index, c.value);
        // The ID printed on failure is looked up with the row's own index, so a failing row names
        // its parameter.
        EXPECT_NEAR (c.read (s.synth->getMasterSection()), c.expected, 1e-3) << mainParameterIDs[c.index] << " " << c.value;
    }
}

TEST (Dispatch, PitchBendRangeReachesTheMasterAndEveryVoice)
{
    PreparedSynth s;
    // The fraction is dropped, so 7.9 becomes 7 semitones. Master and voices each report a range
    // of their own, hence both are checked.
    s.synth->setMainParameter (pitchbendSemisIndex, 7.9f);
    EXPECT_EQ (s.synth->getMasterSection().getPitchBendRange(), 7);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ (s.voice (t).getPitchBendRange(), 7) << t;

    // Above the upper limit the range stops at 12.
    s.synth->setMainParameter (pitchbendSemisIndex, 40.0f);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ (s.voice (t).getPitchBendRange(), 12) << t;
}

TEST (Dispatch, CopyParametersChangeNothingInTheEngine)
{
    PreparedSynth s;
    // This has to be a reference: a copy would stay frozen and the two snapshots would match
    // whatever happened.
    auto& m = s.synth->getMasterSection();
    // Captures by reference, so each call reads the engine's state at that moment. Switches and
    // integers become doubles to fit one vector that can be compared as a whole.
    auto snapshot = [&m, &s]
    {
        return std::vector<double> { (double) m.getModWheelTarget(), m.getModWheelAmount(), (double) m.getPitchBendRange(),
                                     (double) m.getFilterType(), m.getFilterFrequency(), m.getFilterResonance(),
                                     m.getFilterGainFactor(), m.isFilterOn() ? 1.0 : 0.0, m.getBalance(), m.getVolume(),
                                     m.isOn() ? 1.0 : 0.0, s.voice (0).getTabVolume(), s.voice (1).isTabOn() ? 1.0 : 0.0 };
    };

    const auto before = snapshot();
    // Three values for each of the three indices, covering off, on and a larger selector value.
    for (int index : { copyLocationIndex, copyButtonIndex, copyTargetIndex })
        for (float v : { 0.0f, 1.0f, 3.0f })
            s.synth->setMainParameter (index, v);
    EXPECT_EQ (snapshot(), before);
}

TEST (Dispatch, TabParameterConversions)
{
    using V = const WavetableVoice&;
    // Times are limited and cut to whole milliseconds where the getter is integral: attack 3 gives
    // 4, 4.9 gives 4 and 6000 gives 5000. Switches change at 0.5, so an inverse of 0.49 leaves the
    // sign at 1 and 0.5 makes it -1. Retrigger/legato is truncated instead, so 0.99 is still 0.
    // The bool passed to a getter picks the volume envelope, the left side or the top note when
    // true.
    const TabCase cases[] = {
        { portamentoTimeIndex, 2000.0f, [] (V v) { return v.getPortamentoTime(); }, 400.0 },
        { portamentoTimeIndex, 120.0f, [] (V v) { return v.getPortamentoTime(); }, 120.0 },
        { attackVolIndex, 3.0f, [] (V v) { return v.getAttackTime (true); }, 4 },
        { attackVolIndex, 6000.0f, [] (V v) { return v.getAttackTime (true); }, 5000 },
        { attackVolIndex, 4.9f, [] (V v) { return v.getAttackTime (true); }, 4 },
        { decayModIndex, 250.7f, [] (V v) { return v.getDecayTime (false); }, 250 },
        { releaseVolIndex, 1.0f, [] (V v) { return v.getReleaseTime (true); }, 4 },
        { sustainModIndex, 1.5f, [] (V v) { return v.getSustainLevel (false); }, 1.0 },
        { modInverseIndex, 0.5f, [] (V v) { return v.getModSign(); }, -1 },
        { modInverseIndex, 0.49f, [] (V v) { return v.getModSign(); }, 1 },
        { retriggerLegatoIndex, 0.99f, [] (V v) { return v.getRetriggerLegato(); }, 0 },
        { retriggerLegatoIndex, 1.0f, [] (V v) { return v.getRetriggerLegato(); }, 1 },
        { oscModDropdownIndex, 2.9f, [] (V v) { return v.getOscModulationMode(); }, 2 },
        { filterTypeIndex, 7.0f, [] (V v) { return v.getFilterType(); }, 3 },
        { topNoteIndex, 200.0f, [] (V v) { return v.getNoteLimit (true); }, 127 },
        { bottomNoteIndex, 59.9f, [] (V v) { return v.getNoteLimit (false); }, 59 },
        { waveShapeRIndex, -0.5f, [] (V v) { return v.getWaveShape (false); }, 0.0 },
        { amountLIndex, 1.5f, [] (V v) { return v.getAmount (true); }, 1.0 },
        { crossfadeIndex, -4.0f, [] (V v) { return v.getCrossfade(); }, -1.0 },
        { tabBalanceIndex, 3.0f, [] (V v) { return v.getTabBalance(); }, 1.0 },
        { tabVolumeIndex, 0.25f, [] (V v) { return v.getTabVolume(); }, 0.25 },
        { semitoneLIndex, 30.0f, [] (V v) { return v.getSemitone (true); }, 24 },
        { semitoneRIndex, -7.0f, [] (V v) { return v.getSemitone (false); }, -7 },
        { octaveIndex, -5.0f, [] (V v) { return v.getOctave(); }, -2 },
        { keyboardTrackingRIndex, 0.0f, [] (V v) { return v.getKeyboardTracking (false) ? 1.0 : 0.0; }, 0.0 },
        { filterOnOffIndex, 0.5f, [] (V v) { return v.isFilterOn() ? 1.0 : 0.0; }, 1.0 },
        { lfoInverseIndex, 0.7f, [] (V v) { return v.getLfoInverse() ? 1.0 : 0.0; }, 1.0 },
        { modDropdownIndex, 9.6f, [] (V v) { return v.getModEnvelopeTarget(); }, 9 },
        { lfoDropdownIndex, 11.0f, [] (V v) { return v.getLfoTarget(); }, 11 },
        { lfoAmountIndex, 2.0f, [] (V v) { return v.getLfo().getAmount(); }, 1.0 },
    };

    for (const auto& c : cases)
    {
        PreparedSynth s;
        // The tab written here must be the one read in the check below.
        s.synth->setTabParameter (2, c.index, c.value);
        EXPECT_NEAR (c.read (s.voice (2)), c.expected, 1e-4) << tabParameterIDs[c.index] << " " << c.value;
    }
}

TEST (Dispatch, ParameterReachesOnlyItsOwnTab)
{
    PreparedSynth s;
    s.synth->setTabParameter (1, tabVolumeIndex, 0.4f);
    // The other three voices must still hold the initial volume of 1.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ (s.voice (t).getTabVolume(), t == 1 ? 0.4f : 1.0f) << t;
}

TEST (Dispatch, OutOfRangeIndicesDoNothing)
{
    // Tabs run from 0 to 3, so 4 is the first index past the end. Both setters are tried above and
    // below their valid indices.
    PreparedSynth s;
    s.synth->setTabParameter (4, waveShapeLIndex, 0.7f);
    s.synth->setTabParameter (-1, waveShapeLIndex, 0.7f);
    s.synth->setTabParameter (0, 47, 0.7f);
    s.synth->setTabParameter (0, -1, 0.7f);
    s.synth->setMainParameter (14, -30.0f);
    s.synth->setMainParameter (-1, -30.0f);

    // 0 is the initial value of both wave shape and volume. The rejected 0.7 and -30 lie inside
    // the accepted ranges, so a stray write to either would show rather than be clamped away.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ (s.voice (t).getWaveShape (true), 0.0f) << t;
    EXPECT_EQ (s.synth->getMasterSection().getVolume(), 0.0f);

    TabSynth bare ("Synth");
    bare.setTabParameter (0, tabVolumeIndex, 0.5f); // no voices yet
    EXPECT_EQ (bare.getTabVoice (0), nullptr);
}

TEST (Dispatch, PortamentoAboveTheVoiceLimitGlidesFor400ms)
{
    // The first note gives the second a pitch to glide from, so the order of the two messages
    // matters.
    PreparedSynth s;
    s.synth->setTabParameter (0, portamentoTimeIndex, 2000.0f);
    s.send (noteOnMessage (1, 60, 100));
    s.send (noteOnMessage (1, 64, 100));

    // 400 ms at 44100 Hz is 17640 samples; an unlimited 2000 ms would give 88200.
    EXPECT_EQ (s.voice (0).getGlideLength(), 400 * 44100 / 1000);
    EXPECT_EQ (s.voice (0).getTargetNote(), 64.0f);
}
