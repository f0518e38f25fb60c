/*
 * Finds the plug-in module on disk, stepping from a library up to its VST3 bundle, and names
 * folders that lie next to it.
 */
#include "ModuleFolder.h"

namespace velmora
{

juce::File getModuleFile()
{
    const auto file = juce::File::getSpecialLocation (juce::File::currentApplicationFile);

    // A VST3 module is Name.vst3/Contents/<architecture>/<library>; users see the bundle.
    const auto contents = file.getParentDirectory().getParentDirectory();
    const auto bundle = contents.getParentDirectory();

    // All three checks must hold; otherwise, as for a single library file, the file itself is the
    // module.
    if (contents.getFileName() == "Contents" && bundle.hasFileExtension (".vst3") && bundle.isDirectory())
        return bundle;

    return file;
}

juce::File getFolderBesideModule (const juce::String& name)
{
    // For /plugins/Name.vst3 and "velmo_presets" this gives /plugins/velmo_presets; nothing here
    // checks that the folder exists.
    return getModuleFile().getSiblingFile (name);
}

} // namespace velmora
