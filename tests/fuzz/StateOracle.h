// What reading a host state or preset should do with a given input: the blob's marker, its
// length field and its text's encoding judged from the bytes directly, the root tag compared
// without regard to case, and for an accepted input the value each parameter must end with.
#pragma once

#include "MorvellAudioProcessor.h"
#include "ParameterScheme.h"
#include "StateBlob.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

namespace velmora::fuzz
{
struct Expectation
{
    bool accepted = false;
    juce::String rootTag;
    int firstWithoutElement = -1; // the first parameter the text has no element for
    // Per parameter: the value read from the input (or the default), and that value passed
    // through the parameter's range the way the framework stores a normalised value.
    std::array<float, numParameters> given {};
    std::array<float, numParameters> stored {};
};

/** Whether a parameter holds what its element asked for: the value itself, or one at least as
    near to it as the value's own trip through the normalised range gives (a skewed range cannot
    hold every value, and the nearest one it can hold may be reached from a neighbouring
    normalised value). */
inline bool holdsValue (float now, float given, float stored)
{
    return now == given || now == stored || std::abs (now - given) <= std::abs (stored - given);
}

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

/** UTF-8 as the standard defines it, decoded rather than matched byte by byte: each sequence
    complete, its code point needing exactly that many bytes, no surrogates, none above U+10FFFF. */
inline bool isShortestFormUtf8 (const std::uint8_t* text, size_t length)
{
    for (size_t i = 0; i < length;)
    {
        const auto lead = text[i];
        const int extra = lead < 0x80 ? 0 : (lead & 0xe0) == 0xc0 ? 1 : (lead & 0xf0) == 0xe0 ? 2 : (lead & 0xf8) == 0xf0 ? 3 : -1;

        if (extra < 0 || i + (size_t) extra >= length)
            return false;

        std::uint32_t code = extra == 0 ? lead : (std::uint32_t) (lead & (0x3f >> extra));

        for (int k = 1; k <= extra; ++k)
        {
            if ((text[i + (size_t) k] & 0xc0) != 0x80)
                return false;

            code = (code << 6) | (text[i + (size_t) k] & 0x3fu);
        }

        const std::uint32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };

        if (code < smallest[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        i += 1 + (size_t) extra;
    }

    return true;
}

/** The first attribute of a name, as text. */
inline std::optional<juce::String> attribute (const juce::XmlElement& e, const juce::String& name)
{
    for (int i = 0; i < e.getNumAttributes(); ++i)
        if (e.getAttributeName (i) == name)
            return e.getAttributeValue (i);

    return std::nullopt;
}

/** Whether the input is a blob the plug-in must take, and what every parameter must then hold.
    The marker, the length field and the text's encoding are judged here; what the text says
    is read with the plug-in's own reader, which decides what it can read as written. */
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

    // The text ends at its first zero byte; text that is not UTF-8 is not text.
    auto textBytes = juce::jmin ((size_t) length, size - 8);

    if (const auto* zero = std::memchr (data + 8, 0, textBytes))
        textBytes = (size_t) (static_cast<const std::uint8_t*> (zero) - (data + 8));

    if (! isShortestFormUtf8 (data + 8, textBytes))
        return e;

    const auto xml = readStateXml (data, (int) size);

    if (xml == nullptr || ! sameLettersIgnoringCase (xml->getTagName(), "Velmora"))
        return e;

    e.accepted = true;
    e.rootTag = xml->getTagName();

    // The first element carrying each ID, whatever its tag.
    std::unordered_map<std::string, const juce::XmlElement*> firstWithId;

    for (auto* child : xml->getChildIterator())
        if (const auto id = attribute (*child, "id"))
            firstWithId.emplace (id->toStdString(), child);

    for (int i = 0; i < numParameters; ++i)
    {
        auto& parameter = processor.getParameterAt (i);
        float v = parameter.convertFrom0to1 (static_cast<const juce::AudioProcessorParameter&> (parameter).getDefaultValue());

        const auto found = firstWithId.find (parameter.paramID.toStdString());

        if (found == firstWithId.end() && e.firstWithoutElement < 0)
            e.firstWithoutElement = i;

        if (found != firstWithId.end())
        {
            // The framework's reading of a number: text that is none reads as 0.
            if (const auto value = attribute (*found->second, "value"))
            {
                const double d = value->getDoubleValue();
                v = std::isnan (d) ? 0.0f : (float) d;
            }
        }

        // A restore never presses the copy button.
        if (parameter.paramID == "copyButton")
            v = 0.0f;

        e.given[(size_t) i] = v;
        e.stored[(size_t) i] = parameter.convertFrom0to1 (parameter.convertTo0to1 (v));
    }

    return e;
}
} // namespace velmora::fuzz
