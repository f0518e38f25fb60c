#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace editortest
{

/** Runs the message loop of this (the message) thread until the condition holds or the time is up. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

/** Runs the message loop until nothing is pending. */
void pumpPendingMessages();

/** The component a press at a point of the root would reach, and the button it belongs to. */
juce::Button* buttonAt (juce::Component& root, juce::Point<int> point);

/** Presses a button as the framework does for a pointer going down on it (and, with
    release, up again): its state becomes buttonDown and its listeners hear of it. */
void pressButton (juce::Button&);
void releaseButton (juce::Button&);

/** The component painted into an image of its size, with no window. */
juce::Image snapshot (juce::Component&);

/** "empty" when no pixel is drawn, otherwise a digest of the pixels. */
std::string digest (const juce::Image&);

/** "aarrggbb". */
std::string argb (juce::Colour);

/** Every direct child of a type, in child order. */
template <typename T>
std::vector<T*> childrenOfType (juce::Component& parent)
{
    std::vector<T*> found;

    for (auto* c : parent.getChildren())
        if (auto* t = dynamic_cast<T*> (c))
            found.push_back (t);

    return found;
}

/** A fresh folder holding a hard link (or a copy) of this test program. The program, run
    from there, sees the folder as its module folder, and its art folder beside it. */
class TemporaryModuleFolder
{
public:
    TemporaryModuleFolder();
    ~TemporaryModuleFolder();

    juce::File getArtFolder() const;

    /** Writes a file into the art folder, creating the folder; false when that fails. */
    bool writeArt (const juce::String& fileName, const juce::MemoryBlock& content) const;
    bool writeArt (const juce::String& fileName, const juce::String& text) const;

    /** Creates a directory of that name in the art folder. */
    bool makeArtDirectory (const juce::String& name) const;

    struct Run
    {
        int exitCode = -1;
        juce::String output;

        /** The run passed exactly this many tests and skipped none. */
        bool passed (int numTests) const;
    };

    /** Runs the program in the folder with a GoogleTest filter. */
    Run run (const juce::String& gtestFilter) const;

private:
    juce::File folder, program;
};

/** True in a program started from a TemporaryModuleFolder: tests that write into the art
    folder beside the program run only there. */
bool runsInTemporaryModuleFolder();

} // namespace editortest
