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
