#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{

/** The plug-in module as users see it: the VST3 bundle (not the library inside it), the VST2
    library, or the program itself where a program links the shared code. */
juce::File getModuleFile();

/** The folder of this name beside the module ("velmo_presets", "velmo_art_resources"). */
juce::File getFolderBesideModule (const juce::String& name);

} // namespace velmora
