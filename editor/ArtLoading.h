#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace velmora
{

/** The optional folder of SVG files that replace the embedded art by name. */
juce::File getArtFolder();

/** The whole text of a file (a UTF-8 or UTF-16 byte-order mark honoured) parsed as XML;
    null when it is not well-formed. */
std::unique_ptr<juce::XmlElement> parseArtFile (const juce::File& file);

/** The embedded document of a resource name ("rotaryOn_svg") parsed as XML; null when the
    name is unknown or the document does not parse. */
std::unique_ptr<juce::XmlElement> parseEmbeddedArt (const juce::String& resourceName);

} // namespace velmora
