#include "StateBlob.h"
#include "MorvellAudioProcessor.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora
{

juce::String formatStateNumber (double value)
{
    // Locale-independent: a host that sets a comma decimal locale must not change the format.
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 20);
    return juce::String (text, (size_t) (result.ptr - text));
}

static std::unique_ptr<juce::XmlElement> treeToXml (const juce::ValueTree& tree)
{
    auto xml = std::make_unique<juce::XmlElement> (tree.getType());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);
        xml->setAttribute (name, value.isDouble() ? formatStateNumber ((double) value) : value.toString());
    }

    for (const auto& child : tree)
        xml->addChildElement (treeToXml (child).release());

    return xml;
}

juce::String stateTreeToText (const juce::ValueTree& tree)
{
    return treeToXml (tree)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

void writeStateBlob (const juce::ValueTree& tree, juce::MemoryBlock& dest)
{
    const auto xmlText = stateTreeToText (tree);
    const auto text = xmlText.toUTF8();
    const auto length = (juce::uint32) text.sizeInBytes() - 1;

    dest.setSize (8 + (size_t) length + 1, false);
    auto* bytes = static_cast<char*> (dest.getData());

    const juce::uint32 magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    const juce::uint32 size = juce::ByteOrder::swapIfBigEndian (length);
    std::memcpy (bytes, &magic, 4);
    std::memcpy (bytes + 4, &size, 4);
    std::memcpy (bytes + 8, text.getAddress(), length);
    bytes[8 + length] = 0;
}

} // namespace velmora

using namespace velmora;

namespace
{
const juce::Identifier idProperty ("id"), valueProperty ("value"), paramType ("PARAM");

// The framework's XML reader recurses once per level and reads past the end of text that is
// not valid UTF-8, so a damaged or hostile file could crash the host. Our own documents are
// two levels deep; anything nested far deeper is refused like text that does not parse.
constexpr int deepestNesting = 256;

bool nestedDeeperThan (const char* text, size_t length, int limit)
{
    int depth = 0;
    size_t i = 0;

    auto skipPast = [&] (const char* end, size_t endLength)
    {
        while (i + endLength <= length && std::memcmp (text + i, end, endLength) != 0)
            ++i;
        i = std::min (length, i + endLength);
    };

    auto startsWith = [&] (const char* prefix, size_t prefixLength)
    {
        return i + prefixLength <= length && std::memcmp (text + i, prefix, prefixLength) == 0;
    };

    while (i < length)
    {
        if (text[i] != '<')
        {
            ++i;
        }
        else if (startsWith ("<!--", 4))
        {
            skipPast ("-->", 3);
        }
        else if (startsWith ("<![CDATA[", 9))
        {
            skipPast ("]]>", 3);
        }
        else if (startsWith ("</", 2))
        {
            --depth;
            skipPast (">", 1);
        }
        else if (startsWith ("<?", 2) || startsWith ("<!", 2))
        {
            skipPast (">", 1);
        }
        else
        {
            // An opening tag: up to its '>', quoted values skipped; "/>" closes it at once.
            char quote = 0, previous = 0;

            for (++i; i < length; ++i)
            {
                const char c = text[i];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    break;
                }

                previous = c;
            }

            ++i;

            if (previous != '/' && ++depth > limit)
                return true;
        }
    }

    return false;
}

/** The framework's reading of a blob, refusing what its XML reader cannot take safely. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);

    if (declaredLength <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const int length = std::min (sizeInBytes - 8, declaredLength);

    if (! juce::CharPointer_UTF8::isValidString (text, length) || nestedDeeperThan (text, (size_t) length, deepestNesting))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, length));
}

// The normalised value that gives back exactly `plain`: a skewed range does not map every
// value there and back bit for bit, and a restored state must save as the bytes it came from.
float normalisedFor (const juce::AudioParameterFloat& parameter, float plain)
{
    const float first = parameter.convertTo0to1 (plain);
    float best = first;
    float bestError = std::abs (parameter.convertFrom0to1 (first) - plain);
    float below = first, above = first;

    for (int step = 0; step < 64 && bestError > 0.0f; ++step)
    {
        below = std::nextafter (below, -1.0f);
        above = std::nextafter (above, 2.0f);

        for (const float candidate : { below, above })
        {
            if (candidate < 0.0f || candidate > 1.0f)
                continue;

            const float error = std::abs (parameter.convertFrom0to1 (candidate) - plain);

            if (error < bestError)
            {
                best = candidate;
                bestError = error;
            }
        }
    }

    return best;
}
} // namespace

void MorvellAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The document mirrors the parameters here rather than on the framework's timer, so a
    // blob taken before any timer has run carries the current values. A value read from a
    // blob keeps its text for as long as its parameter has not moved.
    for (int i = 0; i < numParameters; ++i)
    {
        auto& parameter = getParameterAt (i);
        auto child = stateDocument.getChildWithProperty (idProperty, parameter.paramID);

        if (! child.isValid())
            continue;

        const auto& stored = child.getProperty (valueProperty);
        const bool keepReadText = stored.isString()
                                  && static_cast<juce::AudioProcessorParameter&> (parameter).getValue() == readNormalisedValues[(size_t) i];

        if (! keepReadText)
            child.setProperty (valueProperty, (double) parameter.get(), nullptr);
    }

    writeStateBlob (stateDocument, destData);
}

void MorvellAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (getName()))
        return;

    auto newDocument = juce::ValueTree::fromXml (*xml);

    if (! newDocument.isValid())
        return;

    // Values in host order, the first element of an ID counting; parameters the blob lacks
    // get an element appended and return to their defaults.
    std::array<float, numParameters> values {};

    for (int i = 0; i < numParameters; ++i)
    {
        auto& parameter = getParameterAt (i);
        auto child = newDocument.getChildWithProperty (idProperty, parameter.paramID);

        if (! child.isValid())
        {
            child = juce::ValueTree (paramType, { { idProperty, parameter.paramID } });
            newDocument.appendChild (child, nullptr);
        }

        const float defaultValue = parameter.convertFrom0to1 (static_cast<juce::AudioProcessorParameter&> (parameter).getDefaultValue());
        const float value = child.hasProperty (valueProperty) ? (float) (double) child.getProperty (valueProperty)
                                                              : defaultValue;

        // Text that is no number counts as 0, as any other unreadable number does.
        values[(size_t) i] = std::isnan (value) ? 0.0f : value;
    }

    stateDocument = newDocument;

    for (int i = 0; i < numParameters; ++i)
    {
        auto& parameter = getParameterAt (i);

        // A parameter the blob moves is mirrored at the next save, like one moved later; one it
        // leaves where it was keeps the text it came with.
        if (values[(size_t) i] != parameter.get())
        {
            parameter.setValueNotifyingHost (normalisedFor (parameter, values[(size_t) i]));
            readNormalisedValues[(size_t) i] = std::numeric_limits<float>::quiet_NaN();
        }
        else
        {
            readNormalisedValues[(size_t) i] = static_cast<juce::AudioProcessorParameter&> (parameter).getValue();
        }
    }
}
