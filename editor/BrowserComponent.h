#pragma once

#include "SynthSubComponent.h"

/** Saves the processor's state blob under the typed name into the folder shown. */
class SaveListener : public juce::Button::Listener
{
public:
    SaveListener (MorvellAudioProcessor& processor, juce::FileBrowserComponent& fileBrowser);
    ~SaveListener() override;

    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override {}

    /** The preset file for a typed name: ".velmo" in `folder`, typed folder parts and
        extension dropped and the name made legal; none when no name is left. */
    static juce::File presetFileFor (const juce::File& folder, const juce::File& typed);

    /** Writes the blob beside the target and renames it over the target only once it is
        complete on disk, so a failed or interrupted save leaves the old file as it was. */
    static bool writePresetFile (const juce::File& target, const juce::MemoryBlock& blob);

private:
    MorvellAudioProcessor* pluginProcessor;
    juce::FileBrowserComponent* fileBrowser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveListener)
};

/** Hands the selected file's bytes to the processor, which ignores what is not a state blob. */
class LoadListener : public juce::Button::Listener
{
public:
    LoadListener (MorvellAudioProcessor& processor, juce::FileBrowserComponent& fileBrowser);
    ~LoadListener() override;

    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override {}

    /** A preset is about 10 KB; a larger file is not one. */
    static constexpr juce::int64 maxPresetSize = 16 * 1024 * 1024;

    /** The content of a regular file up to the size cap; false for anything else (a pipe, a
        device or a folder would block or never end). */
    static bool readPresetFile (const juce::File& file, juce::MemoryBlock& content);

private:
    MorvellAudioProcessor* pluginProcessor;
    juce::FileBrowserComponent* fileBrowser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadListener)
};

/** The preset browser: the framework's file browser on the preset folder, "SAVE" and "LOAD". */
class BrowserComponent : public SynthSubComponent
{
public:
    BrowserComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int pageIndex);
    ~BrowserComponent() override;

    void resized() override;
    juce::String getTitle() const override { return "Preset Browser"; }

    /** "velmo_presets" beside the module, created when missing; where it cannot be written,
        the per-user folder Velmora/velmo_presets, so that saving works. */
    static juce::File findPresetFolder();

    juce::FileBrowserComponent& getFileBrowser() const noexcept { return *fileBrowser; }
    juce::TextButton& getSaveButton() const noexcept { return *saveButton; }
    juce::TextButton& getLoadButton() const noexcept { return *loadButton; }

private:
    // The filter is declared first so that it outlives the browser that reads it.
    std::unique_ptr<juce::WildcardFileFilter> fileFilter;
    std::unique_ptr<juce::FileBrowserComponent> fileBrowser;
    std::unique_ptr<juce::TextButton> saveButton;
    std::unique_ptr<SaveListener> saveListener;
    std::unique_ptr<juce::TextButton> loadButton;
    std::unique_ptr<LoadListener> loadListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserComponent)
};
