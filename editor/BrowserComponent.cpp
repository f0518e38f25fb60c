#include "BrowserComponent.h"

#include "ModuleFolder.h"
#include "MorvellAudioProcessor.h"

#include <filesystem>
#include <system_error>

namespace
{
const juce::String presetExtension (".velmo");
const juce::String presetFolderName ("velmo_presets");
} // namespace

//==============================================================================
SaveListener::SaveListener (MorvellAudioProcessor& processor, juce::FileBrowserComponent& browser)
    : pluginProcessor (&processor), fileBrowser (&browser)
{
}

SaveListener::~SaveListener() = default;

juce::File SaveListener::presetFileFor (const juce::File& folder, const juce::File& typed)
{
    // Only the typed name is cleaned: the folder's own name may hold characters (",", "@",
    // ":") that are legal here, and cleaning them would save into another folder.
    const auto name = juce::File::createLegalFileName (typed.getFileNameWithoutExtension());

    if (name.isEmpty())
        return {};

    return folder.getChildFile (name + presetExtension);
}

bool SaveListener::writePresetFile (const juce::File& target, const juce::MemoryBlock& blob)
{
    if (target == juce::File() || target.isDirectory() || blob.isEmpty())
        return false;

    // The framework's replaceWithData ignores a failed write and would rename a partial
    // temporary file over the preset; here the rename happens only after a complete write
    // and flush. The temporary file is deleted with its object when anything fails.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.write (blob.getData(), blob.getSize()))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    if (temporary.getFile().getSize() != (juce::int64) blob.getSize())
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

void SaveListener::buttonClicked (juce::Button*)
{
    // False when the file-name box is empty: the selection is then the folder itself.
    if (! fileBrowser->currentFileIsValid())
        return;

    const auto target = presetFileFor (fileBrowser->getRoot(), fileBrowser->getSelectedFile (0));

    if (target == juce::File())
        return;

    juce::MemoryBlock blob;
    pluginProcessor->getStateInformation (blob);
    writePresetFile (target, blob);

    fileBrowser->refresh();
}

//==============================================================================
LoadListener::LoadListener (MorvellAudioProcessor& processor, juce::FileBrowserComponent& browser)
    : pluginProcessor (&processor), fileBrowser (&browser)
{
}

LoadListener::~LoadListener() = default;

bool LoadListener::readPresetFile (const juce::File& file, juce::MemoryBlock& content)
{
    if (file == juce::File())
        return false;

    // Opening a named pipe blocks until a writer comes, and a device never ends: only
    // regular files (or links to them) are read.
    std::error_code error;
    const std::filesystem::path path (file.getFullPathName().toStdString());

    if (! std::filesystem::is_regular_file (path, error) || error)
        return false;

    const auto size = file.getSize();

    if (size <= 0 || size > maxPresetSize)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    content.reset();
    return in.readIntoMemoryBlock (content, (ssize_t) size) == (size_t) size;
}

void LoadListener::buttonClicked (juce::Button*)
{
    juce::MemoryBlock content;

    if (readPresetFile (fileBrowser->getSelectedFile (0), content))
        pluginProcessor->setStateInformation (content.getData(), (int) content.getSize());
}

//==============================================================================
BrowserComponent::BrowserComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree,
                                    int page)
    : SynthSubComponent (processor, tree, page)
{
    fileFilter = std::make_unique<juce::WildcardFileFilter> ("*" + presetExtension, "", presetExtension + " preset files");

    constexpr int flags = juce::FileBrowserComponent::saveMode
                        | juce::FileBrowserComponent::canSelectFiles
                        | juce::FileBrowserComponent::warnAboutOverwriting;

    fileBrowser = std::make_unique<juce::FileBrowserComponent> (flags, findPresetFolder(), fileFilter.get(), nullptr);
    addAndMakeVisible (fileBrowser.get());

    saveButton = std::make_unique<juce::TextButton> ("SAVE");
    saveButton->setButtonText ("SAVE");
    addAndMakeVisible (saveButton.get());
    saveListener = std::make_unique<SaveListener> (processor, *fileBrowser);
    saveButton->addListener (saveListener.get());

    loadButton = std::make_unique<juce::TextButton> ("LOAD");
    loadButton->setButtonText ("LOAD");
    addAndMakeVisible (loadButton.get());
    loadListener = std::make_unique<LoadListener> (processor, *fileBrowser);
    loadButton->addListener (loadListener.get());
}

BrowserComponent::~BrowserComponent()
{
    loadButton->removeListener (loadListener.get());
    saveButton->removeListener (saveListener.get());

    loadListener.reset();
    loadButton.reset();
    saveListener.reset();
    saveButton.reset();
    fileBrowser.reset();
    fileFilter.reset();
}

juce::File BrowserComponent::findPresetFolder()
{
    auto beside = velmora::getFolderBesideModule (presetFolderName);

    if (! beside.exists())
        beside.createDirectory();

    if (beside.isDirectory() && beside.hasWriteAccess())
        return beside;

    // A system-wide install: the module's folder is not the user's to write.
    auto perUser = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                       .getChildFile ("Velmora")
                       .getChildFile (presetFolderName);

    if (! perUser.exists())
        perUser.createDirectory();

    if (perUser.isDirectory())
        return perUser;

    return beside.isDirectory() ? beside : juce::File();
}

void BrowserComponent::resized()
{
    auto r = getLocalBounds();
    fileBrowser->setBounds (r.removeFromTop ((r.getHeight() * 7) / 8));
    saveButton->setBounds (r.removeFromLeft (r.getWidth() / 2));
    loadButton->setBounds (r);
}
