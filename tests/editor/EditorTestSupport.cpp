/*
 * Drives editor components without a window, turns what they paint into comparable strings, and
 * runs this test program again from a private folder that can hold art files. The pump functions
 * deliver queued messages on the calling thread, which has to be the message thread. The image
 * from snapshot goes to digest or is sampled for argb, so renderings compare as text. A
 * TemporaryModuleFolder is given its art files first and run afterwards, since the child process
 * reads whatever is on disk at that time.
 */
#include "EditorTestSupport.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace juce
{
// The framework's own dispatch step (it drives runDispatchLoop); modal loops are off in the
// plug-in's build, so the tests pump the queue with it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editortest
{
namespace
{
const juce::String temporaryFolderPrefix ("velmora-module-");
} // namespace

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

void pumpPendingMessages()
{
    // A message that posts another keeps this loop going, so code that reposts itself without end
    // would never let it return.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

juce::Button* buttonAt (juce::Component& root, juce::Point<int> point)
{
    // getComponentAt gives the deepest component, which may be a child of the button, so the
    // search climbs through the parents.
    for (auto* c = root.getComponentAt (point); c != nullptr; c = c->getParentComponent())
        if (auto* b = dynamic_cast<juce::Button*> (c))
            return b;

    return nullptr;
}

void pressButton (juce::Button& b) { b.setState (juce::Button::buttonDown); }
void releaseButton (juce::Button& b) { b.setState (juce::Button::buttonNormal); }

juce::Image snapshot (juce::Component& c)
{
    // At scale 1 one image pixel is one component unit, so callers can sample by component
    // coordinates.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// Pixels are hashed row by row, four bytes each, blue first; the image size is not part of the
// hash. A single pixel with alpha above 0 counts as drawn.
std::string digest (const juce::Image& image)
{
    std::uint64_t h = 1469598103934665603ull; // FNV-1a
    bool drawn = false;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto argbValue = image.getPixelAt (x, y).getARGB();
            drawn = drawn || (argbValue >> 24) != 0;

            for (int shift = 0; shift < 32; shift += 8)
                h = (h ^ ((argbValue >> shift) & 0xff)) * 1099511628211ull;
        }
    }

    return drawn ? juce::String::toHexString ((juce::int64) h).toStdString() : "empty";
}

std::string argb (juce::Colour c)
{
    // The padding restores leading zeros: 0x00ff0000 prints as "ff0000" and becomes "00ff0000".
    return juce::String::toHexString ((int) c.getARGB()).paddedLeft ('0', 8).toStdString();
}

TemporaryModuleFolder::TemporaryModuleFolder()
{
    // mkdtemp: tests run in parallel, each needs a folder of its own.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (temporaryFolderPrefix + "XXXXXX").getFullPathName().toStdString();

    // mkdtemp replaces the Xs inside pattern, which then names the real folder. On failure folder
    // stays a default File, and the destructor deletes nothing.
    if (::mkdtemp (pattern.data()) != nullptr)
        folder = juce::File (pattern);

    // Not a symbolic link: the framework resolves those back to the original program.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    program = folder.getChildFile (self.getFileName());

    // A hard link cannot cross file systems, hence the copy when it fails.
    if (::link (self.getFullPathName().toRawUTF8(), program.getFullPathName().toRawUTF8()) != 0)
        self.copyFileTo (program);
}

TemporaryModuleFolder::~TemporaryModuleFolder()
{
    if (folder != juce::File())
        folder.deleteRecursively();
}

juce::File TemporaryModuleFolder::getArtFolder() const
{
    return folder.getChildFile ("velmo_art_resources");
}

bool TemporaryModuleFolder::writeArt (const juce::String& fileName, const juce::MemoryBlock& content) const
{
    getArtFolder().createDirectory();
    const auto file = getArtFolder().getChildFile (fileName);

    // replaceWithData deletes the file for no data.
    if (content.isEmpty())
        return file.create().wasOk() && file.existsAsFile();

    return file.replaceWithData (content.getData(), content.getSize());
}

bool TemporaryModuleFolder::writeArt (const juce::String& fileName, const juce::String& text) const
{
    return writeArt (fileName, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

bool TemporaryModuleFolder::makeArtDirectory (const juce::String& name) const
{
    return getArtFolder().getChildFile (name).createDirectory().wasOk();
}

bool TemporaryModuleFolder::Run::passed (int numTests) const
{
    // The count matters because a filter that matches no test also exits with 0.
    const auto summary = "[  PASSED  ] " + juce::String (numTests) + (numTests == 1 ? " test." : " tests.");
    return exitCode == 0 && output.contains (summary) && ! output.contains ("[  SKIPPED ]");
}

TemporaryModuleFolder::Run TemporaryModuleFolder::run (const juce::String& gtestFilter) const
{
    Run result;
    juce::ChildProcess child;

    if (! child.start (juce::StringArray { program.getFullPathName(), "--gtest_filter=" + gtestFilter }))
        return result;

    // The output is drained before the wait, because a child facing a full pipe would block and
    // not exit.
    result.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    result.exitCode = (int) child.getExitCode();
    return result;
}

bool runsInTemporaryModuleFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentApplicationFile)
        .getParentDirectory().getFileName().startsWith (temporaryFolderPrefix);
}

} // namespace editortest
