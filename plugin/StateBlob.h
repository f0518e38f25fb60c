#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The saved state: the parameter tree as one line of XML behind the framework's binary
// marker. Hosts' projects and preset files hold these bytes, so the text is kept exactly
// as earlier builds wrote it (no declaration, numbers in up to 20 significant digits).

namespace velmora
{

/** A value as the state text writes it: "20000", "0.5", "0.10000000149011611938". */
juce::String formatStateNumber (double value);

/** The one-line XML text of a tree: properties as attributes, children in order. */
juce::String stateTreeToText (const juce::ValueTree& tree);

/** The blob of a tree: magic, text length, text, zero byte. Overwrites `dest`. */
void writeStateBlob (const juce::ValueTree& tree, juce::MemoryBlock& dest);

} // namespace velmora
