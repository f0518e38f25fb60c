/*
 * Ties the editor's sections to the processor's parameters in both directions: what a user's
 * action writes and reports to the host, and what a write by the host or the engine does to the
 * controls. Controls are found by caption inside a section, parameters by ID. Sections are built
 * with a page number: 0 to 3 for a tab, whose parameter IDs end in that digit, or 4 for sections
 * whose IDs have no digit. Triggered clicks and changes from another thread arrive through the
 * message loop, so the tests pump it before they look.
 */
#include "SectionTestSupport.h"

#include "ControlComponent.h"
#include "CopyComponent.h"
#include "FilterComponent.h"
#include "MainFilterComponent.h"
#include "ModComponent.h"
#include "OscComponent.h"
#include "VolComponent.h"
#include "modADSRComponent.h"

#include <gtest/gtest.h>

#include <thread>

using namespace sectiontest;
using namespace velmora;

namespace
{
// Runs processBlock away from the message thread, as a host does, and joins, so the block is
// complete when the caller looks. Notices to the controls may still be waiting in the message
// loop. The 256 samples match the block size given to prepareToPlay.
void renderOneBlockOnAnAudioThread (MorvellAudioProcessor& processor)
{
    std::thread audio ([&processor]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    });
    audio.join();
}

/** Runs the message loop for a while, for what may (wrongly) still arrive. */
void settle()
{
    // The condition is never met, so the loop runs for the full limit of 200.
    pumpUntil ([] { return false; }, 200);
}

// Takes a tab's parameters in index order, in the normalised 0 to 1 form that hosts see, so two
// tabs can be compared as whole vectors.
std::vector<float> tabValues (MorvellAudioProcessor& p, int tab)
{
    std::vector<float> values;

    for (int i = 0; i < numTabParameters; ++i)
        values.push_back (static_cast<juce::AudioProcessorParameter&> (p.getTabParameter (tab, i)).getValue());

    return values;
}

// The members are built in order: the section needs the processor, and the three references are
// looked up inside the finished section. The processor is prepared before a test runs because an
// audio block carries out the copy.
class CopySection : public testing::Test
{
protected:
    CopySection() { processor.prepareToPlay (44100.0, 256); }
    ~CopySection() override { processor.releaseResources(); }

    void click()
    {
        // triggerClick only posts the click, so the state is noted first and the loop runs until
        // it flips. A failed assertion leaves this method, not the calling test.
        const bool wasOn = button.getToggleState();
        button.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return button.getToggleState() != wasOn; }));
    }

    MorvellAudioProcessor processor;
    CopyComponent copy { processor, processor.getParameterTree(), 4 };
    juce::ComboBox& from = control<juce::ComboBox> (copy, "Copy From");
    juce::ComboBox& to = control<juce::ComboBox> (copy, "Copy To");
    juce::TextButton& button = control<juce::TextButton> (copy, "COPY");
};
} // namespace

TEST_F (CopySection, CopyIsOnUntilTheBlockThatCopies)
{
    setPlainValue (processor, "waveShapeL0", 0.3f);
    setPlainValue (processor, "semitoneL0", 7.0f);
    setPlainValue (processor, "LFOSyncDropdown0", 2.0f);
    setPlainValue (processor, "filterFrequency0", 1234.5f);

    from.setSelectedItemIndex (0, juce::sendNotificationSync);
    to.setSelectedItemIndex (2, juce::sendNotificationSync);
    // Without a difference beforehand, the equality after the block would prove nothing.
    ASSERT_NE (tabValues (processor, 2), tabValues (processor, 0));

    click();
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (plainValue (processor, "copyButton"), 1.0f);

    settle();
    EXPECT_TRUE (button.getToggleState()) << "no block has run yet";

    renderOneBlockOnAnAudioThread (processor);
    EXPECT_EQ (plainValue (processor, "copyButton"), 0.0f);
    EXPECT_EQ (tabValues (processor, 2), tabValues (processor, 0));

    // The engine's reset comes from the audio thread; the button hears of it on the message thread.
    EXPECT_TRUE (pumpUntil ([&] { return ! button.getToggleState(); }));
}

TEST_F (CopySection, CopyStaysOnWhenBothTabsAreTheSame)
{
    setPlainValue (processor, "waveShapeL0", 0.3f);
    from.setSelectedItemIndex (1, juce::sendNotificationSync);
    to.setSelectedItemIndex (1, juce::sendNotificationSync);
    const auto before = tabValues (processor, 1);

    click();
    renderOneBlockOnAnAudioThread (processor);
    settle();

    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (plainValue (processor, "copyButton"), 1.0f);
    EXPECT_EQ (tabValues (processor, 1), before);

    // With the same tab as source and target the block leaves the request on, so it takes a second
    // click to withdraw it.
    click();
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (plainValue (processor, "copyButton"), 0.0f);

    renderOneBlockOnAnAudioThread (processor);
    EXPECT_EQ (tabValues (processor, 1), before);
}

TEST (Controls, DoubleClickSetsTheSectionsValueAsOneGesture)
{
    MorvellAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    OscComponent osc (processor, tree, 1);
    FilterComponent filter (processor, tree, 1);
    modADSRComponent modEnvelope (processor, tree, 1);
    ControlComponent controls (processor, tree, 1);
    ModComponent mod (processor, tree, 4);
    MainFilterComponent mainFilter (processor, tree, 4);
    VolComponent vol (processor, tree, 4);

    // The caption is looked up within its section, since "Cutoff Frequency" names a knob in two of
    // them. The value before must differ from the double-click value, or there would be no change
    // to record.
    struct Case
    {
        juce::Component& section;
        const char* caption;
        const char* parameterID;
        float before, doubleClickValue;
    };

    const Case cases[] {
        // These two differ from the parameters' defaults (1 and 127).
        { modEnvelope, "Modulation Amount", "modAmount1", 0.5f, 0.0f },
        { controls, "High Note", "topNote1", 100.0f, 0.0f },
        { osc, "Amount L", "amountL1", 0.2f, 1.0f },
        { osc, "1/2", "semitoneL1", 5.0f, 0.0f },
        { filter, "Cutoff Frequency", "filterFrequency1", 300.0f, 20000.0f },
        { controls, "Low Note", "bottomNote1", 30.0f, 0.0f },
        { controls, "Portamento", "portamentoTime1", 500.0f, 4.0f },
        { controls, "Vol", "tabVolume1", 0.5f, 1.0f },
        { mod, "Pitch Wheel Range", "pitchbendSemis", 7.0f, 2.0f },
        { mainFilter, "Cutoff Frequency", "filterFrequency", 300.0f, 20000.0f },
        { mainFilter, "Gain Factor", "filterGainFactor", 3.0f, 1.0f },
        { vol, "Volume", "volume", -20.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        setPlainValue (processor, c.parameterID, c.before);
        // Made after the starting value is set, so that only the double click is recorded.
        HostRecorder host (processor);

        doubleClick (control<CustomSlider> (c.section, c.caption));

        // The tolerance grows with the value, 1.0e-4 for a target of 0 or 1 and 2 for 20000, which
        // leaves room for rounding in the parameter's normalised form.
        EXPECT_NEAR (plainValue (processor, c.parameterID), c.doubleClickValue, 1.0e-4f * juce::jmax (1.0f, c.doubleClickValue))
            << c.caption;
        EXPECT_EQ (host.eventsFor (c.parameterID), (std::vector<std::string> { "begin", "change", "end" })) << c.caption;
    }
}

TEST (Controls, EveryKindOfControlFramesItsChangeInAGesture)
{
    MorvellAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    OscComponent osc (processor, tree, 0);
    HostRecorder host (processor);

    {
        auto& knob = control<CustomSlider> (osc, "Wave Shape L");
        // Opens a drag and closes it at the end of this block. Until then no "end" may appear, and
        // the three values count as one "change".
        const juce::Slider::ScopedDragNotification drag (knob);

        for (const double v : { 0.1, 0.2, 0.3 })
            knob.setValue (v, juce::sendNotificationSync);

        EXPECT_EQ (host.eventsFor ("waveShapeL0"), (std::vector<std::string> { "begin", "change" }));
    }

    control<juce::ComboBox> (osc, "Modulation Type").setSelectedItemIndex (1, juce::sendNotificationSync);
    control<juce::ToggleButton> (osc, "Keyb. Track L").triggerClick();
    // The switch's click is only posted, while the combo box above notifies before it returns.
    // This wait ends at the first event, and settle lets the rest arrive.
    pumpUntil ([&] { return ! host.eventsFor ("keyboardTrackingL0").empty(); });
    settle();

    const std::vector<std::string> gesture { "begin", "change", "end" };
    EXPECT_EQ (host.eventsFor ("waveShapeL0"), gesture);
    EXPECT_EQ (host.eventsFor ("oscModDropdown0"), gesture);
    EXPECT_EQ (host.eventsFor ("keyboardTrackingL0"), gesture);
}

TEST (Controls, AutomationFromTheHostMovesTheControlsWhileTheEditorIsOpen)
{
    MorvellAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    OscComponent osc (processor, tree, 3);
    FilterComponent filter (processor, tree, 3);
    CopyComponent copy (processor, tree, 4);
    VolComponent vol (processor, tree, 4);

    // Hosts automate from threads of their own.
    std::thread hostThread ([&processor]
    {
        setPlainValue (processor, "waveShapeL3", 0.25f);
        setPlainValue (processor, "oscModDropdown3", 2.0f);
        setPlainValue (processor, "keyboardTrackingR3", 0.0f);
        setPlainValue (processor, "filterType3", 2.0f);
        setPlainValue (processor, "copyLocation", 2.0f);
        setPlainValue (processor, "volume", -12.0f);
        setPlainValue (processor, "onOff", 0.0f);
    });
    hostThread.join();

    auto& waveShape = control<CustomSlider> (osc, "Wave Shape L");
    auto& modulationType = control<juce::ComboBox> (osc, "Modulation Type");
    auto& keyboardTracking = control<juce::ToggleButton> (osc, "Keyb. Track R");
    auto& filterType = control<juce::ComboBox> (filter, "Filter Type");
    auto& copyFrom = control<juce::ComboBox> (copy, "Copy From");
    auto& volume = control<CustomSlider> (vol, "Volume");
    auto& onOff = control<juce::ToggleButton> (vol, "");

    // Waits only for the last parameter written and takes its arrival as the sign that the earlier
    // ones have reached their controls.
    EXPECT_TRUE (pumpUntil ([&] { return ! onOff.getToggleState(); }));

    EXPECT_NEAR (waveShape.getValue(), 0.25, 1.0e-6);
    EXPECT_EQ (waveShape.getTextFromValue (waveShape.getValue()), "SIN 25%+SQUARE 75%");
    EXPECT_EQ (modulationType.getText(), "-");
    EXPECT_FALSE (keyboardTracking.getToggleState());
    EXPECT_EQ (filterType.getText(), "Bandpass");
    EXPECT_EQ (copyFrom.getText(), "Copy:\nTab 2");
    EXPECT_NEAR (volume.getValue(), -12.0, 1.0e-5);
    EXPECT_EQ (volume.getTextFromValue (volume.getValue()), "-12 dB");
}
