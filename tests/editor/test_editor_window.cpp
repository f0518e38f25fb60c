/*
 * Drives the whole editor window as a user and a host would, and checks which page shows, which
 * button is selected, what is painted and what the processor remembers. The fixture opens an
 * editor on its own processor; its helpers press page buttons at window points, so hit testing is
 * part of what is tested. Pages, page buttons and the processor's current display share one
 * numbering, 0 to 3 for the tabs and 4 for the main page. A page press is followed by its release,
 * except where the editor closes with the button held.
 */
#include "EditorTestSupport.h"
#include "MorvellAudioProcessor.h"
#include "MorvellAudioProcessorEditor.h"
#include "SynthComponent.h"

#include <gtest/gtest.h>

#include <thread>

using namespace editortest;

namespace
{
constexpr int mainPage = 4;

// Points of the window (x 75 on is the page) away from the art's brackets and icons, from
// the framework's splash screen at the lower right, and where no control covers the
// background: an empty cell of the oscillator section, the browser's top margin.
const juce::Point<int> tabBackdrop { 75 + 150, 90 };
const juce::Point<int> mainBackdrop { 75 + 60, 150 };
const juce::Point<int> mainBrowserPanel { 75 + 540, 1 };

// At mainBrowserPanel a tab page shows the first shade and the main page the second, so one pixel
// tells them apart.
const juce::Colour backdropColour (0xff2e2e2e);
const juce::Colour browserPanelColour (0xff646464);

/** The point a user presses to reach a page's button, clear of the tab switches. */
juce::Point<int> pageButtonPoint (int page) { return page == mainPage ? juce::Point<int> (40, 465) : juce::Point<int> (40, 30 * page + 15); }

// The editor has to go before the processor it was created from. TearDown sees to that, and so
// does the order of the last two members.
class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override { open(); }
    void TearDown() override { editor.reset(); }

    void open()
    {
        // The fixture owns the editor that createEditor returns. Close an open editor before
        // calling this, because reset would otherwise create the new one while the old one still
        // exists.
        editor.reset (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true); // as the host's window shows it; hit tests need it
    }

    SynthComponent& synth() const { return *childrenOfType<SynthComponent> (*editor).at (0); }
    TabSelectionComponent& selector() const { return *childrenOfType<TabSelectionComponent> (synth()).at (0); }

    /** The four tab pages, then the main page. */
    std::vector<TabComponent*> pages() const
    {
        // Collects by type, tabs first, so the main page ends up at index 4 wherever it stands
        // among the children.
        std::vector<TabComponent*> all;

        for (auto* v : childrenOfType<VoiceComponent> (synth()))
            all.push_back (v);

        for (auto* m : childrenOfType<MainComponent> (synth()))
            all.push_back (m);

        return all;
    }

    // Gives all the visible pages, not just the first, so a comparison with a single number also
    // proves the others hidden.
    std::vector<int> visiblePages() const
    {
        std::vector<int> shown;
        const auto all = pages();

        for (size_t i = 0; i < all.size(); ++i)
            if (all[i]->isVisible())
                shown.push_back ((int) i);

        return shown;
    }

    std::vector<int> selectedButtons() const
    {
        std::vector<int> on;
        // In JUCE a ToggleButton is not a TextButton, so the tab switches are left out and index 4
        // is "MAIN".
        const auto buttons = childrenOfType<juce::TextButton> (selector());

        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i]->getToggleState())
                on.push_back ((int) i);

        return on;
    }

    // Renders the window anew on each call; to read several points of the same moment, take one
    // snapshot instead.
    juce::Colour pixel (juce::Point<int> p) const { return snapshot (*editor).getPixelAt (p.x, p.y); }

    void pressPage (int page)
    {
        // Finds what a mouse would hit at the point: page 2 gives (40, 75), inside the row from 60
        // to 90 and to the right of the switch, which is 15 wide. The cast fails if a tab switch
        // is hit in its place.
        auto* button = buttonAt (*editor, pageButtonPoint (page));
        ASSERT_NE (dynamic_cast<juce::TextButton*> (button), nullptr);
        pressButton (*button);
    }

    void releasePage (int page) { releaseButton (*buttonAt (*editor, pageButtonPoint (page))); }

    juce::ToggleButton& tabSwitch (int tab) const { return *childrenOfType<juce::ToggleButton> (selector()).at ((size_t) tab); }

    MorvellAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

TEST_F (EditorWindow, IsTheSkinnedEditorAtItsFixedSize)
{
    ASSERT_NE (dynamic_cast<MorvellAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1095, 480));
    EXPECT_EQ (synth().getBounds(), editor->getLocalBounds());
    EXPECT_FALSE (editor->isResizable());
}

TEST_F (EditorWindow, SelectorAndPagesAtTheFixedSize)
{
    EXPECT_EQ (selector().getBounds(), juce::Rectangle<int> (0, 0, 75, 480));

    const auto buttons = childrenOfType<juce::TextButton> (selector());
    const auto switches = childrenOfType<juce::ToggleButton> (selector());
    ASSERT_EQ (buttons.size(), 5u);
    ASSERT_EQ (switches.size(), 4u);

    struct Expected { const char* text; juce::Rectangle<int> bounds; };
    const Expected table[] = { { " TAB 0", { 0, 0, 75, 30 } },  { " TAB 1", { 0, 30, 75, 30 } },
                               { " TAB 2", { 0, 60, 75, 30 } }, { " TAB 3", { 0, 90, 75, 30 } },
                               { "MAIN", { 0, 450, 75, 30 } } };

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        SCOPED_TRACE (table[i].text);
        EXPECT_EQ (buttons[i]->getButtonText(), table[i].text);
        EXPECT_EQ (buttons[i]->getBounds(), table[i].bounds);
        // In JUCE, turning on one button of a radio group turns the others off. A click does not
        // toggle these buttons by itself, so the selection has to be set in code.
        EXPECT_EQ (buttons[i]->getRadioGroupId(), 1);
        EXPECT_FALSE (buttons[i]->getClickingTogglesState());
    }

    for (size_t t = 0; t < switches.size(); ++t)
    {
        SCOPED_TRACE (t);
        EXPECT_EQ (switches[t]->getBounds(), juce::Rectangle<int> (0, 30 * (int) t, 15, 30));
        EXPECT_TRUE (switches[t]->getButtonText().isEmpty());
        // A higher child index lies in front. The switch covers the left 15 units of its button
        // and must get the clicks there.
        EXPECT_GT (selector().getIndexOfChildComponent (switches[t]), selector().getIndexOfChildComponent (buttons[t]));
    }

    const auto all = pages();
    ASSERT_EQ (all.size(), 5u);

    // Hidden pages are measured too. getLocalArea converts from page to window coordinates, where
    // 75 + 1020 makes up the window's 1095.
    for (auto* page : all)
        EXPECT_EQ (editor->getLocalArea (page, page->getLocalBounds()), juce::Rectangle<int> (75, 0, 1020, 480));
}

TEST_F (EditorWindow, NewInstanceShowsTabZeroSelected)
{
    EXPECT_EQ (visiblePages(), std::vector<int> { 0 });
    EXPECT_EQ (selectedButtons(), std::vector<int> { 0 });

    const auto image = snapshot (*editor);
    EXPECT_EQ (image.getPixelAt (40, 3), juce::Colour (0xff2e2e2e)) << "selected button";
    EXPECT_EQ (image.getPixelAt (40, 33), juce::Colour (0xff000000)) << "button of tab 1";
    EXPECT_EQ (image.getPixelAt (40, 300), juce::Colour (0xff000000)) << "selector below the tab buttons";
    EXPECT_EQ (image.getPixelAt (tabBackdrop.x, tabBackdrop.y), backdropColour);

    // The text of a button not selected, at its strongest, is the framework's dark grey.
    juce::Colour brightest (0xff000000);

    // Scans inside tab 1's button, to the right of its switch. Glyph edges blend with the black
    // behind them and come out darker, so the brightest pixel is the one nearest to the text
    // colour.
    for (int y = 33; y < 57; ++y)
        for (int x = 17; x < 72; ++x)
            if (image.getPixelAt (x, y).getBrightness() > brightest.getBrightness())
                brightest = image.getPixelAt (x, y);

    EXPECT_EQ (brightest, juce::Colour (0xff555555)) << "text of tab 1's button";
}

TEST_F (EditorWindow, PressingAPageButtonSwitchesBeforeTheRelease)
{
    // From each page to each page, the page already shown included.
    for (int from = 0; from < 5; ++from)
    {
        for (int to = 0; to < 5; ++to)
        {
            SCOPED_TRACE (juce::String (from) + " -> " + juce::String (to));
            pressPage (from);
            releasePage (from);
            ASSERT_EQ (visiblePages(), std::vector<int> { from });

            // Checked while the button is still down; the release that follows must not change the
            // page or the selection.
            pressPage (to);
            EXPECT_EQ (processor.getCurrentDisplay(), to);
            EXPECT_EQ (visiblePages(), std::vector<int> { to });
            EXPECT_EQ (selectedButtons(), std::vector<int> { to });

            releasePage (to);
            EXPECT_EQ (visiblePages(), std::vector<int> { to });
            EXPECT_EQ (selectedButtons(), std::vector<int> { to });
        }
    }
}

TEST_F (EditorWindow, MainPageShowsItsBackgroundAndSelectedColour)
{
    EXPECT_EQ (pixel (mainBrowserPanel), backdropColour) << "a tab page at the same point";

    pressPage (mainPage);
    releasePage (mainPage);

    const auto image = snapshot (*editor);
    EXPECT_EQ (image.getPixelAt (mainBrowserPanel.x, mainBrowserPanel.y), browserPanelColour);
    EXPECT_EQ (image.getPixelAt (mainBackdrop.x, mainBackdrop.y), backdropColour);
    EXPECT_EQ (image.getPixelAt (40, 453), juce::Colour (0xff2e2e2e)) << "\"MAIN\" selected";
    EXPECT_EQ (image.getPixelAt (40, 3), juce::Colour (0xff000000)) << "button of tab 0 no longer";
}

TEST_F (EditorWindow, ReopenedEditorShowsThePageLastShown)
{
    pressPage (mainPage);
    releasePage (mainPage);
    // The page number has to survive in the processor, as this editor is gone before the next one
    // is made.
    editor.reset();

    open();
    EXPECT_EQ (visiblePages(), std::vector<int> { mainPage });
    EXPECT_EQ (selectedButtons(), std::vector<int> { mainPage });
    EXPECT_EQ (pixel (mainBrowserPanel), browserPanelColour);
    EXPECT_EQ (pixel ({ 40, 453 }), juce::Colour (0xff2e2e2e));

    // No release here: the press alone must record the page, even when the editor closes with the
    // button held.
    pressPage (2);
    editor.reset();
    open();
    EXPECT_EQ (visiblePages(), std::vector<int> { 2 });
}

TEST_F (EditorWindow, RestoringStateLeavesThePageAlone)
{
    pressPage (mainPage);
    releasePage (mainPage);

    MorvellAudioProcessor other;
    juce::MemoryBlock otherState, thisState;
    other.getStateInformation (otherState);
    processor.getStateInformation (thisState);

    // The other instance is on page 0 and this one on page 4, so a page number carried in the
    // state would show up as a change.
    processor.setStateInformation (otherState.getData(), (int) otherState.getSize());
    EXPECT_EQ (visiblePages(), std::vector<int> { mainPage });
    EXPECT_EQ (processor.getCurrentDisplay(), mainPage);

    // A new instance given this one's state starts on tab 0 all the same.
    other.setStateInformation (thisState.getData(), (int) thisState.getSize());
    EXPECT_EQ (other.getCurrentDisplay(), 0);
    std::unique_ptr<juce::AudioProcessorEditor> otherEditor (other.createEditor());
    // isVisible reads the page's own flag, so this editor need not be shown itself.
    EXPECT_TRUE (childrenOfType<VoiceComponent> (*childrenOfType<SynthComponent> (*otherEditor).at (0)).at (0)->isVisible());
}

TEST_F (EditorWindow, ClickOnATabSwitchTogglesItsTabNotThePage)
{
    auto& tabOnOff1 = *processor.getParameterTree().getParameter ("tabOnOff1");
    ASSERT_EQ (tabOnOff1.getValue(), 0.0f);

    // The point (5, 45) lies within the switch's width, 0 to 15, and tab 1's row, 30 to 60. Hit
    // testing must find the switch there, not the page button behind it.
    auto* target = buttonAt (*editor, { 5, 45 });
    ASSERT_EQ (target, &tabSwitch (1));

    target->triggerClick(); // the framework's click: press, release and the click's toggle
    ASSERT_TRUE (pumpMessagesUntil ([&] { return tabOnOff1.getValue() == 1.0f; }));
    EXPECT_TRUE (tabSwitch (1).getToggleState());
    EXPECT_EQ (visiblePages(), std::vector<int> { 0 });
    EXPECT_EQ (processor.getCurrentDisplay(), 0);

    target->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return tabOnOff1.getValue() == 0.0f; }));
    EXPECT_FALSE (tabSwitch (1).getToggleState());
}

TEST_F (EditorWindow, HostAutomationOfATabSwitchReachesTheOpenEditor)
{
    auto& tabOnOff1 = *processor.getParameterTree().getParameter ("tabOnOff1");

    // Both passes begin with the switch off, so 1 and then 0 are two real changes that end where
    // they started. The thread is joined at once, but the switch may learn of its change only when
    // the message loop runs.
    for (const bool fromAnotherThread : { false, true })
    {
        SCOPED_TRACE (fromAnotherThread ? "host thread" : "message thread");

        for (const float value : { 1.0f, 0.0f })
        {
            if (fromAnotherThread)
                std::thread ([&] { tabOnOff1.setValueNotifyingHost (value); }).join();
            else
                tabOnOff1.setValueNotifyingHost (value);

            EXPECT_TRUE (pumpMessagesUntil ([&] { return tabSwitch (1).getToggleState() == (value == 1.0f); }));
            EXPECT_FALSE (tabSwitch (2).getToggleState());
        }
    }
}

TEST_F (EditorWindow, TabZeroSwitchShowsTabZeroOnAtStart)
{
    EXPECT_TRUE (tabSwitch (0).getToggleState());

    for (int t = 1; t < 4; ++t)
        EXPECT_FALSE (tabSwitch (t).getToggleState());
}
