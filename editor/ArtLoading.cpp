/*
 * Locates the replacement art folder and turns SVG text, from disk or from the embedded resources,
 * into an XML tree that the caller owns.
 */
#include "ArtLoading.h"

#include "ModuleFolder.h"
#include "VelmoraArt.h"

namespace velmora
{

juce::File getArtFolder()
{
    return getFolderBesideModule ("velmo_art_resources");
}

std::unique_ptr<juce::XmlElement> parseArtFile (const juce::File& file)
{
    return juce::parseXML (file.loadFileAsString());
}

std::unique_ptr<juce::XmlElement> parseEmbeddedArt (const juce::String& resourceName)
{
    int size = 0;
    const auto* data = velmo_art_resources::getNamedResource (resourceName.toRawUTF8(), size);

    // A null pointer or an empty resource stops here, before fromUTF8 reads size bytes.
    if (data == nullptr || size <= 0)
        return {};

    return juce::parseXML (juce::String::fromUTF8 (data, size));
}

} // namespace velmora
