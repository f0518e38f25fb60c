/*
 * Finds, describes and creates plug-ins through the framework's VST3 and VST2 formats, and offers
 * small helpers for working with an instance. Creating starts with describing: the file extension
 * selects the format, the format scans the module, and the first description found is what gets
 * instantiated. Failures come back as a false or null result with a text in the error argument.
 */
#include <velmora_host/PluginHost.h>

#include "Vst2Calls.h"

#include <cmath>
#include <cstdlib>

namespace velmora::host
{
// These must match the names the framework's formats give themselves, because describe picks a
// format and formatOf recognises an instance by comparing them.
juce::String formatName (ModuleFormat format)
{
    return format == ModuleFormat::vst3 ? "VST3" : "VST";
}

PluginHost::PluginHost()
{
    // The format manager takes ownership of both objects.
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::VSTPluginFormat());
}

namespace
{
// The framework's VST3 hosting finds the library inside a bundle on Linux and macOS; on Windows
// it wants the library itself, which a bundle keeps as Contents/x86_64-win/<bundle name>.
juce::File moduleBinary (const juce::File& module)
{
   #if JUCE_WINDOWS
    // Foo.vst3 becomes Foo.vst3/Contents/x86_64-win/Foo.vst3. The extension is the same
    // afterwards, so the choice of format is not affected.
    if (module.isDirectory() && module.hasFileExtension ("vst3"))
        return module.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (module.getFileName());
   #endif

    return module;
}
} // namespace

bool PluginHost::describe (const juce::File& bundleOrModule, juce::PluginDescription& result, juce::String& error)
{
    const auto module = moduleBinary (bundleOrModule);

    if (! module.exists())
    {
        error = "no plug-in module at " + module.getFullPathName();
        return false;
    }

    // A VST3 module is a bundle folder (or a single file) ending in .vst3; anything else is
    // tried as a VST2 shared object.
    const auto wanted = module.hasFileExtension ("vst3") ? formatName (ModuleFormat::vst3)
                                                         : formatName (ModuleFormat::vst2);

    for (auto* format : formats.getFormats())
    {
        if (format->getName() != wanted)
            continue;

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, module.getFullPathName());

        if (found.isEmpty())
        {
            error = "no " + wanted + " plug-in could be loaded from " + module.getFullPathName();
            return false;
        }

        // A module may hold several plug-ins; the first is taken. The result is written only on
        // success.
        result = *found.getFirst();
        return true;
    }

    error = "no hosting format for " + module.getFullPathName();
    return false;
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::createInstance (const juce::File& module, double sampleRate,
                                                                       int blockSize, juce::String& error)
{
    juce::PluginDescription description;

    if (! describe (module, description, error))
        return nullptr;

    auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);

    // Fills in a message only where the framework left none, so its own reason is kept.
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in in " + module.getFullPathName() + " could not be created";

    return instance;
}

// Whatever is not VST3 counts as VST2, the only other format registered here.
ModuleFormat formatOf (const juce::AudioPluginInstance& instance)
{
    return instance.getPluginDescription().pluginFormatName == formatName (ModuleFormat::vst3) ? ModuleFormat::vst3
                                                                                                : ModuleFormat::vst2;
}

std::vector<float> parameterValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;

    for (auto* p : instance.getParameters())
        values.push_back (p->getValue());

    return values;
}

bool setParameter (juce::AudioPluginInstance& instance, int index, float normalised)
{
    const auto& parameters = instance.getParameters();

    if (index < 0 || index >= parameters.size())
        return false;

    // Out-of-range values are clamped, so 1.5 sets 1.0, whereas a bad index is refused above.
    parameters[index]->setValue (juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

bool resumeVst2Again (juce::AudioPluginInstance& instance, double sampleRate)
{
    return formatOf (instance) == ModuleFormat::vst2 && detail::resumeVst2 (instance, sampleRate);
}

// The whole text must be one number: " 0.5 " gives 0.5, but "0.5x" fails because parsing stops at
// the x. "nan", "inf" and an overflowing "1e999" fail the finite test.
std::optional<double> parseFiniteNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    const double value = std::strtod (start, &end);

    if (trimmed.isEmpty() || end == start || *end != 0 || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

} // namespace velmora::host
