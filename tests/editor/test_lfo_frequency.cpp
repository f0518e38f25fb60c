/*
 * Checks a frequency slider whose range depends on the sync type chosen beside it: two modes offer
 * fifteen tempo divisions, the other two the parameter's own range in Hz. A mode change alters how
 * the slider shows the parameter but not the parameter's value; a drag or a double click writes
 * it. The fixture offers the user's actions as choose and drag, while the host's are made by
 * setting parameters directly, on the test's thread or on another.
 */
#include "SectionTestSupport.h"

#include "LFOComponent.h"

#include <gtest/gtest.h>

#include <thread>

using namespace sectiontest;

namespace
{
constexpr int tab = 2;
const juce::String frequencyID = "LFOFrequency" + juce::String (tab);
const juce::String syncID = "LFOSyncDropdown" + juce::String (tab);

// The values serve both as the combo box's item index and as the plain value of the sync
// parameter.
enum Sync
{
    noSync = 0,
    note = 1,
    tempo = 2,
    tempoAndNote = 3
};

class LFOFrequency : public testing::Test
{
protected:
    MorvellAudioProcessor processor;
    std::unique_ptr<LFOComponent> lfo = std::make_unique<LFOComponent> (processor, processor.getParameterTree(), tab);
    CustomSlider& frequency = control<CustomSlider> (*lfo, "Frequency");
    juce::ComboBox& sync = control<juce::ComboBox> (*lfo, "Sync Type");

    float parameter() { return plainValue (processor, frequencyID); }
    void choose (Sync s) { sync.setSelectedItemIndex (s, juce::sendNotificationSync); }

    void drag (double to)
    {
        // Begins a drag and ends it on return, so the write falls within one gesture.
        const juce::Slider::ScopedDragNotification gesture (frequency);
        frequency.setValue (to, juce::sendNotificationSync);
    }

    void expectFreeRange()
    {
        // The lower limit comes from a float, and 0.1f widened to double is not equal to 0.1,
        // hence the cast.
        EXPECT_EQ (frequency.getMinimum(), (double) 0.1f);
        EXPECT_EQ (frequency.getMaximum(), 400.0);
        EXPECT_EQ (frequency.getInterval(), 0.0);
        EXPECT_EQ (frequency.getSkewFactor(), 0.5);
        EXPECT_EQ (frequency.getTextFromValue (7.0), "7 Hz");
    }

    void expectTempoRange()
    {
        EXPECT_EQ (frequency.getMinimum(), 1.0);
        EXPECT_EQ (frequency.getMaximum(), 15.0);
        EXPECT_EQ (frequency.getInterval(), 1.0);
        EXPECT_EQ (frequency.getSkewFactor(), 1.0);
        EXPECT_EQ (frequency.getTextFromValue (1.0), "2/1");
        EXPECT_EQ (frequency.getTextFromValue (15.0), "1/24");
    }
};
} // namespace

TEST_F (LFOFrequency, TempoModesOfferTheFifteenDivisionsAndFreeModesTheParametersRange)
{
    expectFreeRange();

    // The order alternates between tempo and free modes, starting from free, so each step changes
    // the range.
    for (const auto s : { tempo, note, tempoAndNote, noSync })
    {
        choose (s);
        EXPECT_EQ (plainValue (processor, syncID), (float) s);

        if (s == tempo || s == tempoAndNote)
            expectTempoRange();
        else
            expectFreeRange();
    }
}

TEST_F (LFOFrequency, ATempoModeShowsTheParameterAsAWholeDivisionWithoutWritingIt)
{
    setPlainValue (processor, frequencyID, 0.5f);
    choose (tempo);

    EXPECT_EQ (frequency.getValue(), 1.0);
    EXPECT_EQ (frequency.getTextFromValue (frequency.getValue()), "2/1");
    EXPECT_FLOAT_EQ (parameter(), 0.5f);

    // A value from the host is shown within the range and kept as it came.
    setPlainValue (processor, frequencyID, 200.0f);
    // The slider must follow within the write itself, as no message loop runs before the check.
    // For display 200 is clamped to 15, and further down 2.7 is rounded to 3.
    EXPECT_EQ (frequency.getValue(), 15.0);
    EXPECT_FLOAT_EQ (parameter(), 200.0f);

    setPlainValue (processor, frequencyID, 2.7f);
    EXPECT_EQ (frequency.getValue(), 3.0);
    EXPECT_FLOAT_EQ (parameter(), 2.7f);
}

TEST_F (LFOFrequency, ADragInATempoModeWritesTheWholeDivisionWithinAGesture)
{
    choose (tempo);
    setPlainValue (processor, frequencyID, 0.5f);
    HostRecorder host (processor);

    drag (2.0);
    EXPECT_EQ ((int) parameter(), 2);
    EXPECT_EQ (host.eventsFor (frequencyID), (std::vector<std::string> { "begin", "change", "end" }));

    // Through the parameter's skewed scale some divisions read back just below themselves
    // (4 as 3.9999995), which the engine would play as the division before.
    for (int division = 1; division <= 15; ++division)
    {
        drag (division);
        // The cast drops the fraction, so a value a hair under 4 would count as 3 and fail; the
        // tolerance below still allows one a hair above.
        EXPECT_EQ ((int) parameter(), division);
        EXPECT_NEAR (parameter(), (float) division, 1.0e-5f);
        EXPECT_EQ (frequency.getValue(), (double) division);
    }

    doubleClick (frequency);
    EXPECT_EQ ((int) parameter(), 1);
}

TEST_F (LFOFrequency, LeavingATempoModeRestoresTheFreeRangeAndTheParametersValue)
{
    setPlainValue (processor, frequencyID, 200.0f);
    HostRecorder host (processor);

    choose (tempo);
    EXPECT_EQ (frequency.getValue(), 15.0);
    choose (noSync);

    expectFreeRange();
    EXPECT_DOUBLE_EQ (frequency.getValue(), 200.0);
    EXPECT_FLOAT_EQ (parameter(), 200.0f);
    // Showing 200 as 15 and then going back must not look like an edit to the host.
    EXPECT_TRUE (host.eventsFor (frequencyID).empty());

    // In tempo mode the user picks 7; in free mode that is 7 Hz, as the parameter says.
    choose (tempoAndNote);
    drag (7.0);
    choose (note);
    EXPECT_NEAR (frequency.getValue(), 7.0, 1.0e-5);
    EXPECT_EQ (frequency.getValue(), (double) parameter());
}

TEST_F (LFOFrequency, FollowsTheSyncTypeFromTheHostWithoutBeingDrawn)
{
    setPlainValue (processor, frequencyID, 200.0f);

    // Automation on a thread of the host's, as when the main page shows and this page is hidden.
    std::thread hostThread ([this] { setPlainValue (processor, syncID, (float) tempo); });
    hostThread.join();

    // The sync type was written on another thread, so the slider is given the message loop to
    // catch up before its range is checked.
    ASSERT_TRUE (pumpUntil ([this] { return frequency.getMaximum() == 15.0; }));
    expectTempoRange();
    EXPECT_EQ (frequency.getValue(), 15.0);
    EXPECT_FLOAT_EQ (parameter(), 200.0f);

    // A section made while a tempo mode is on starts in its range.
    LFOComponent another (processor, processor.getParameterTree(), tab);
    auto& anotherFrequency = control<CustomSlider> (another, "Frequency");
    EXPECT_EQ (anotherFrequency.getMaximum(), 15.0);
    EXPECT_EQ (anotherFrequency.getInterval(), 1.0);
}
