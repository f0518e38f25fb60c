#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The saved state: the parameter tree as one line of XML behind the framework's binary
// marker. Hosts' projects and preset files hold these bytes, so the text is kept exactly
// as earlier builds wrote it (no declaration, numbers in up to 20 significant digits).
//
// Presets are traded between users, so the reader takes outside input. The framework's XML
// reader is used only on text it reads as written (see readStateXml); everything the
// writer produces is such text, so whatever the plug-in saves it reads back.

namespace velmora
{

/** A value as the state text writes it: "20000", "0.5", "0.10000000149011611938". */
juce::String formatStateNumber (double value);

/** The one-line XML text of a tree: properties as attributes, children in order. */
juce::String stateTreeToText (const juce::ValueTree& tree);

/** The blob of a tree: magic, text length, text, zero byte. Overwrites `dest`. */
void writeStateBlob (const juce::ValueTree& tree, juce::MemoryBlock& dest);

/** True when the bytes are UTF-8 as the standard defines it: every sequence complete and in
    its shortest form, no surrogates, nothing above U+10FFFF. Reader and writer both hold to it. */
bool isWellFormedUtf8 (const char* text, size_t numBytes);

/** The XML document of a blob, or null when the plug-in does not accept the blob: no marker, a
    length of 0 or less, text that is not well-formed UTF-8, that nests deeper than 256
    elements, or that the framework's reader would only take by guessing (a tag it cannot read
    to its end, a reference to an entity other than the five predefined ones or a character
    reference to no character) or does not parse. Processing instructions inside the root
    element are left out before the framework reads the text. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

/** The tree of a read document: each element a node of its tag, each attribute a text
    property of its name as spelled (the first of a repeated name), each child element a child. */
juce::ValueTree stateTreeFromXml (const juce::XmlElement& xml);

} // namespace velmora
