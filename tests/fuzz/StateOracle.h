// What reading a host state or preset should do with a given input, worked out from the
// blob's layout directly: the marker, the length field, the root tag compared without
// regard to case, and for an accepted input the value each parameter must end with.
#pragma once

#include "MorvellAudioProcessor.h"
#include "ParameterScheme.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

namespace velmora::fuzz
{
struct Expectation
{
    // Elements nested deeper than this: the framework's reader recurses once per level, so a
    // sound reader may refuse such a document (a real state is two levels deep). For those
    // only the absence of crashes is checked, not whether the input was taken.
    static constexpr int deepestChecked = 64;

    bool undecided = false;
    bool accepted = false;
    juce::String rootTag;
    // Per parameter: the value read from the input (or the default), and that value passed
    // through the parameter's range the way the framework stores a normalised value.
    std::array<float, numParameters> given {};
    std::array<float, numParameters> stored {};
};

inline bool sameLettersIgnoringCase (const juce::String& a, const char* b)
{
    auto p = a.getCharPointer();
    size_t i = 0;

    for (; ! p.isEmpty() && b[i] != 0; ++p, ++i)
    {
        const auto x = *p;
        const auto y = (juce::juce_wchar) (unsigned char) b[i];
        const auto upper = [] (juce::juce_wchar c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };

        if (upper (x) != upper (y))
            return false;
    }

    return p.isEmpty() && b[i] == 0;
}

/** A property of the tree node made from an element: the attributes in order, "base64:" names
    holding binary data when their text decodes, the first of a name counting. */
struct Property
{
    bool present = false;
    bool binary = false;
    juce::String text;
};

inline Property property (const juce::XmlElement& e, const juce::String& name)
{
    for (int i = 0; i < e.getNumAttributes(); ++i)
    {
        auto attribute = e.getAttributeName (i);
        bool binary = false;

        if (attribute.startsWith ("base64:"))
        {
            juce::MemoryBlock decoded;

            if (decoded.fromBase64Encoding (e.getAttributeValue (i)))
            {
                attribute = attribute.substring (7);
                binary = true;
            }
        }

        if (attribute == name)
            return { true, binary, binary ? juce::String() : e.getAttributeValue (i) };
    }

    return {};
}

/** How deep the elements of an XML text nest, read without parsing it: tags, end tags,
    empty-element tags, quoted attribute values, comments, CDATA sections, processing
    instructions and declarations. Stops counting once past the limit. */
inline int nestingDepth (const char* text, size_t length, int limit)
{
    int depth = 0, deepest = 0;
    size_t i = 0;

    auto skipPast = [&] (const char* end)
    {
        const size_t n = std::strlen (end);

        while (i + n <= length && std::memcmp (text + i, end, n) != 0)
            ++i;

        i = juce::jmin (length, i + n);
    };

    while (i < length && deepest <= limit)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        if (i + 1 < length && text[i + 1] == '/')
        {
            --depth;
            skipPast (">");
        }
        else if (i + 3 < length && std::memcmp (text + i, "<!--", 4) == 0)
            skipPast ("-->");
        else if (i + 8 < length && std::memcmp (text + i, "<![CDATA[", 9) == 0)
            skipPast ("]]>");
        else if (i + 1 < length && (text[i + 1] == '?' || text[i + 1] == '!'))
            skipPast (">");
        else
        {
            ++i;
            char quote = 0, previous = 0;

            for (; i < length; ++i)
            {
                const char c = text[i];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;

                previous = c;
            }

            ++i;

            if (previous != '/')
                deepest = juce::jmax (deepest, ++depth);
        }
    }

    return deepest;
}

inline Expectation expect (const std::uint8_t* data, size_t size, const MorvellAudioProcessor& processor)
{
    Expectation e;

    if (size <= 8 || size > (size_t) std::numeric_limits<int>::max())
        return e;

    const std::uint8_t marker[4] = { 0x56, 0x43, 0x32, 0x21 };

    if (std::memcmp (data, marker, 4) != 0)
        return e;

    const std::int32_t length = (std::int32_t) ((std::uint32_t) data[4] | ((std::uint32_t) data[5] << 8)
                                                | ((std::uint32_t) data[6] << 16) | ((std::uint32_t) data[7] << 24));

    if (length <= 0)
        return e;

    const size_t textBytes = juce::jmin ((size_t) length, size - 8);

    // Text that is not UTF-8 is not text: reading must ignore it, as it ignores text that
    // does not parse (the framework's decoder reads past the end of a broken sequence).
    if (! juce::CharPointer_UTF8::isValidString ((const char*) data + 8, (int) textBytes))
        return e;

    if (nestingDepth ((const char*) data + 8, textBytes, Expectation::deepestChecked) > Expectation::deepestChecked)
    {
        e.undecided = true;
        return e;
    }

    const auto xml = juce::parseXML (juce::String::fromUTF8 ((const char*) data + 8, (int) textBytes));

    if (xml == nullptr || ! sameLettersIgnoringCase (xml->getTagName(), "Velmora"))
        return e;

    e.accepted = true;
    e.rootTag = xml->getTagName();

    // The first element carrying each ID, whatever its tag.
    std::unordered_map<std::string, const juce::XmlElement*> firstWithId;

    for (auto* child : xml->getChildIterator())
        if (const auto id = property (*child, "id"); id.present && ! id.binary)
            firstWithId.emplace (id.text.toStdString(), child);

    for (int i = 0; i < numParameters; ++i)
    {
        auto& parameter = processor.getParameterAt (i);
        float v = parameter.convertFrom0to1 (static_cast<const juce::AudioProcessorParameter&> (parameter).getDefaultValue());

        if (const auto found = firstWithId.find (parameter.paramID.toStdString()); found != firstWithId.end())
        {
            // Binary data reads as the number 0, text as the framework reads a number.
            if (const auto value = property (*found->second, "value"); value.present)
            {
                const double d = value.binary ? 0.0 : value.text.getDoubleValue();
                v = std::isnan (d) ? 0.0f : (float) d;
            }
        }

        e.given[(size_t) i] = v;
        e.stored[(size_t) i] = parameter.convertFrom0to1 (parameter.convertTo0to1 (v));
    }

    return e;
}
} // namespace velmora::fuzz
