// The editor's open-and-close for the lifecycle programs, on the message thread: the editor is
// made as a host makes it, a page button is pressed, the message loop runs (so the switches'
// attachments catch up with automation from other threads), the window is painted and the
// editor is deleted.
#pragma once

#include "MorvellAudioProcessor.h"
#include "SynthComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
// The framework's dispatch step; modal loops are off in the plug-in's build.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editorchurn
{

inline void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }

        juce::Thread::sleep (1);
    }
    while (juce::Time::getMillisecondCounter() < end);
}

inline int visiblePage (SynthComponent& synth)
{
    int page = 0;

    for (auto* c : synth.getChildren())
    {
        if (dynamic_cast<TabComponent*> (c) == nullptr)
            continue;

        if (c->isVisible())
            return page;

        ++page;
    }

    return -1;
}

inline SynthComponent* findSynth (juce::AudioProcessorEditor& editor)
{
    for (auto* c : editor.getChildren())
        if (auto* s = dynamic_cast<SynthComponent*> (c))
            return s;

    return nullptr;
}

/** An open editor, as a host holds it between its calls on the message thread. */
struct OpenEditor
{
    /** Opens the editor; ok tells whether it shows the page last shown. */
    explicit OpenEditor (MorvellAudioProcessor& p)
        : processor (p), lastShown (p.getCurrentDisplay()), editor (p.createEditor())
    {
        editor->setVisible (true);
        synth = findSynth (*editor);
        ok = synth != nullptr && visiblePage (*synth) == lastShown;
    }

    /** Presses and releases a page button; ok stays true when the page switched. */
    void pressPage (int page)
    {
        for (auto* c : synth->getChildren())
        {
            if (auto* selector = dynamic_cast<TabSelectionComponent*> (c))
            {
                auto& button = selector->getPageButton (page);
                button.setState (juce::Button::buttonDown); // what a press does to it
                button.setState (juce::Button::buttonNormal);
            }
        }

        ok = ok && processor.getCurrentDisplay() == page && visiblePage (*synth) == page;
    }

    /** Lets pending messages through, paints the window and closes it. */
    void paintAndClose()
    {
        runMessageLoopFor (2);
        editor->createComponentSnapshot (editor->getLocalBounds());
        editor.reset();
        runMessageLoopFor (1);
    }

    MorvellAudioProcessor& processor;
    const int lastShown;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    SynthComponent* synth = nullptr;
    bool ok = false;
};

} // namespace editorchurn
