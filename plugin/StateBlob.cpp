#include "StateBlob.h"
#include "MorvellAudioProcessor.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace velmora
{

juce::String formatStateNumber (double value)
{
    // Locale-independent: a host that sets a comma decimal locale must not change the format.
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 20);
    return juce::String (text, (size_t) (result.ptr - text));
}

namespace
{
// The characters the framework's XML writer leaves as they are in an attribute value.
struct WrittenAsIs
{
    constexpr WrittenAsIs()
    {
        for (int c = 0; c < 128; ++c)
            table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

        for (const char* c = " .,;:-()_+=?!$#@[]/|*%~{}'\\"; *c != 0; ++c)
            table[(int) *c] = true;
    }

    bool operator() (juce::juce_wchar c) const noexcept { return c >= 0 && c < 128 && table[c]; }

    bool table[128] {};
};

constexpr WrittenAsIs isWrittenAsIs;

// An attribute value escaped as the framework's writer escapes it: the four markup characters
// by name, every other character outside that set (line breaks included) by its number. Runs
// of characters written as they are go out in one piece.
void writeEscaped (juce::OutputStream& out, const juce::String& text)
{
    auto t = text.getCharPointer();
    const auto* run = t.getAddress();

    for (;;)
    {
        const auto* here = t.getAddress();
        const auto c = t.getAndAdvance();

        if (c != 0 && isWrittenAsIs (c))
            continue;

        out.write (run, (size_t) (here - run));
        run = t.getAddress();

        if (c == 0)
            return;

        if (c == '&')
            out.write ("&amp;", 5);
        else if (c == '"')
            out.write ("&quot;", 6);
        else if (c == '>')
            out.write ("&gt;", 4);
        else if (c == '<')
            out.write ("&lt;", 4);
        else
            out << "&#" << (int) c << ';';
    }
}

// One element as the framework writes it on a single line: properties as attributes in order,
// children in order, "/>" for an element without children.
void writeElement (juce::OutputStream& out, const juce::ValueTree& node)
{
    const juce::String tag = node.getType().toString();
    out.writeByte ('<');
    out << tag;

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);
        const auto& value = node.getProperty (name);
        out.writeByte (' ');
        out << name.toString();
        out.write ("=\"", 2);
        writeEscaped (out, value.isDouble() ? formatStateNumber ((double) value) : value.toString());
        out.writeByte ('"');
    }

    if (node.getNumChildren() == 0)
    {
        out.write ("/>", 2);
        return;
    }

    out.writeByte ('>');

    for (const auto& child : node)
        writeElement (out, child);

    out.write ("</", 2);
    out << tag;
    out.writeByte ('>');
}
} // namespace

juce::String stateTreeToText (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    writeElement (out, tree);
    return out.toUTF8();
}

void writeStateBlob (const juce::ValueTree& tree, juce::MemoryBlock& dest)
{
    {
        juce::MemoryOutputStream out (dest, false);
        out.writeInt (0x21324356); // written little-endian: the bytes "VC2!"
        out.writeInt (0);
        writeElement (out, tree);
        out.writeByte (0);
    }

    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (dest.getSize() - 9));
    std::memcpy (static_cast<char*> (dest.getData()) + 4, &length, 4);
}

bool isWellFormedUtf8 (const char* text, size_t numBytes)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;

    auto continuation = [&] (size_t at, unsigned char low = 0x80, unsigned char high = 0xbf)
    {
        return at < numBytes && bytes[at] >= low && bytes[at] <= high;
    };

    while (i < numBytes)
    {
        const auto b = bytes[i];

        if (b < 0x80)
        {
            ++i;
        }
        else if (b >= 0xc2 && b <= 0xdf)
        {
            if (! continuation (i + 1))
                return false;
            i += 2;
        }
        else if (b >= 0xe0 && b <= 0xef)
        {
            // E0 needs A0..BF next (shorter forms are over-long), ED 80..9F (no surrogates).
            const unsigned char low = b == 0xe0 ? 0xa0 : 0x80, high = b == 0xed ? 0x9f : 0xbf;

            if (! continuation (i + 1, low, high) || ! continuation (i + 2))
                return false;
            i += 3;
        }
        else if (b >= 0xf0 && b <= 0xf4)
        {
            // F0 needs 90..BF next (over-long below), F4 80..8F (nothing above U+10FFFF).
            const unsigned char low = b == 0xf0 ? 0x90 : 0x80, high = b == 0xf4 ? 0x8f : 0xbf;

            if (! continuation (i + 1, low, high) || ! continuation (i + 2) || ! continuation (i + 3))
                return false;
            i += 4;
        }
        else
        {
            return false; // a lone continuation byte, C0/C1 (always over-long) or F5..FF
        }
    }

    return true;
}

namespace
{
// The framework's XML reader recurses once per level of nesting, so a document nested
// deeply enough overflows the stack; our own documents are two levels deep.
constexpr int deepestNesting = 256;

/* Walks a state text the way the framework's reader (XmlDocument) walks it, to the end of the
   root element, and says whether that reader can take it as written. The reader recovers
   from some faults by guessing (a tag name after a gap, an attribute value without quotes
   ends the tag and the rest is read as text, an unknown entity jumps to the next ';' or is
   looked up in the document type) and so reads something other than what the text says;
   text that needs such a guess is refused like text that does not parse, and so is text
   nested too deeply. Whitespace and names are classified with the reader's own functions.

   One fault of the reader is mended instead: inside an element it skips a processing
   instruction while looking for the next markup, but its character data reading does not,
   and text after one makes it loop for ever. The instructions inside the root element are
   listed here and left out of the text the reader is given (it ignores them anyway). */
class ReaderWalk
{
public:
    ReaderWalk (const char* t, size_t n) noexcept : text (t), length (n) {}

    bool isReadable()
    {
        if (! skipSpaceCommentsAndInstructions (false))
            return false;

        if (startsWith ("<!DOCTYPE"))
        {
            // The reader takes the document type up to its matching '>'. Nothing in it is
            // used: references to the entities it could declare are refused below.
            pos += 9;

            for (int open = 1; open > 0; ++pos)
            {
                if (pos >= length)
                    return false;

                if (text[pos] == '<')
                    ++open;
                else if (text[pos] == '>')
                    --open;
            }

            if (! skipSpaceCommentsAndInstructions (false))
                return false;
        }

        if (pos >= length || text[pos] != '<')
            return false;

        for (int depth = 0;;)
        {
            bool empty = false;

            if (! readStartTag (empty))
                return false;

            if (empty)
            {
                if (depth == 0)
                    return true;
            }
            else if (++depth > deepestNesting)
            {
                return false;
            }

            // The content of the innermost open element, up to its next child element.
            for (;;)
            {
                if (! skipSpaceCommentsAndInstructions (true) || pos >= length)
                    return false;

                if (startsWith ("</"))
                {
                    // The reader does not compare the end tag's name, and without a '>' it
                    // closes every open element at once.
                    const auto end = find (">", pos);

                    if (end == npos)
                        return true;

                    pos = end + 1;

                    if (--depth == 0)
                        return true;
                }
                else if (startsWith ("<![CDATA["))
                {
                    const auto end = find ("]]>", pos + 9);

                    if (end == npos)
                        return false;

                    pos = end + 3;
                }
                else if (text[pos] == '<')
                {
                    break;
                }
                else if (! readCharacterData())
                {
                    return false;
                }
            }
        }
    }

    /** Processing instructions inside the root element: start and end byte of each. */
    std::vector<std::pair<size_t, size_t>> instructions;

private:
    static constexpr size_t npos = std::numeric_limits<size_t>::max();

    bool startsWith (const char* prefix) const noexcept
    {
        const auto n = std::strlen (prefix);
        return pos + n <= length && std::memcmp (text + pos, prefix, n) == 0;
    }

    size_t find (const char* what, size_t from) const noexcept
    {
        const auto n = std::strlen (what);

        for (size_t i = from; i + n <= length; ++i)
            if (std::memcmp (text + i, what, n) == 0)
                return i;

        return npos;
    }

    // The character at `at` (the text is well-formed UTF-8) and where the next one starts.
    juce::juce_wchar characterAt (size_t at, size_t& next) const noexcept
    {
        const auto b = (unsigned char) text[at];

        if (b < 0x80)
        {
            next = at + 1;
            return (juce::juce_wchar) b;
        }

        const int extra = b >= 0xf0 ? 3 : (b >= 0xe0 ? 2 : 1);
        auto c = (juce::juce_wchar) (b & (0x3f >> extra));

        for (int k = 1; k <= extra; ++k)
            c = (c << 6) | (juce::juce_wchar) ((unsigned char) text[at + (size_t) k] & 0x3f);

        next = at + 1 + (size_t) extra;
        return c;
    }

    // The reader's identifier characters: ASCII letters, digits and "_-:.", and from U+00A0 up
    // whatever the library counts as a letter or digit.
    static bool isNameCharacter (juce::juce_wchar c) noexcept
    {
        if (c < 0xa0)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || c == '_' || c == '-' || c == ':' || c == '.';

        return juce::CharacterFunctions::isLetterOrDigit (c);
    }

    bool readName() noexcept
    {
        const auto start = pos;

        for (size_t next = pos; pos < length && isNameCharacter (characterAt (pos, next)); pos = next)
        {
        }

        return pos > start;
    }

    // What the reader skips between markup: whitespace, comments and processing instructions.
    // False when a comment or an instruction is not closed.
    bool skipSpaceCommentsAndInstructions (bool insideRoot)
    {
        for (;;)
        {
            for (size_t next = pos; pos < length && juce::CharacterFunctions::isWhitespace (characterAt (pos, next)); pos = next)
            {
            }

            if (startsWith ("<!--"))
            {
                const auto end = find ("-->", pos + 4);

                if (end == npos)
                    return false;

                pos = end + 3;
            }
            else if (startsWith ("<?"))
            {
                const auto end = find ("?>", pos + 2);

                if (end == npos)
                    return false;

                if (insideRoot)
                    instructions.emplace_back (pos, end + 2);

                pos = end + 2;
            }
            else
            {
                return true;
            }
        }
    }

    bool readStartTag (bool& empty)
    {
        ++pos; // '<'

        if (! readName())
            return false;

        for (;;)
        {
            if (! skipSpaceCommentsAndInstructions (false) || pos >= length)
                return false;

            if (startsWith ("/>"))
            {
                pos += 2;
                empty = true;
                return true;
            }

            if (text[pos] == '>')
            {
                ++pos;
                empty = false;
                return true;
            }

            if (! readName() || ! skipSpaceCommentsAndInstructions (false) || pos >= length || text[pos] != '=')
                return false;

            ++pos;

            if (! skipSpaceCommentsAndInstructions (false) || pos >= length || (text[pos] != '"' && text[pos] != '\''))
                return false;

            if (! readQuotedValue())
                return false;
        }
    }

    bool readQuotedValue()
    {
        const char quote = text[pos++];

        while (pos < length)
        {
            if (text[pos] == quote)
            {
                ++pos;
                return true;
            }

            if (text[pos] == '&')
            {
                if (! readReference())
                    return false;
            }
            else
            {
                ++pos;
            }
        }

        return false;
    }

    bool readCharacterData()
    {
        while (pos < length)
        {
            if (text[pos] == '<')
            {
                if (! startsWith ("<!--"))
                    return true;

                const auto end = find ("-->", pos + 4);

                if (end == npos)
                    return false;

                pos = end + 3;
            }
            else if (text[pos] == '&')
            {
                if (! readReference())
                    return false;
            }
            else
            {
                ++pos;
            }
        }

        return false; // the root is never closed
    }

    static bool matchesIgnoringCase (const char* a, const char* lowerCase, size_t n) noexcept
    {
        for (size_t i = 0; i < n; ++i)
            if ((a[i] >= 'A' && a[i] <= 'Z' ? a[i] - 'A' + 'a' : a[i]) != lowerCase[i])
                return false;

        return true;
    }

    // The five predefined entities (the reader ignores their case) and character references
    // to a character the writer can write again.
    bool readReference() noexcept
    {
        ++pos; // '&'

        for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto n = std::strlen (name);

            if (pos + n <= length && matchesIgnoringCase (text + pos, name, n))
            {
                pos += n;
                return true;
            }
        }

        if (pos >= length || text[pos] != '#')
            return false;

        ++pos;
        const bool hex = pos < length && (text[pos] == 'x' || text[pos] == 'X');

        if (hex)
            ++pos;

        std::uint64_t code = 0;
        int digits = 0;

        for (; pos < length && text[pos] != ';'; ++pos)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[pos]);

            if (digit < 0 || (! hex && digit > 9) || ++digits > (hex ? 8 : 12))
                return false;

            code = code * (hex ? 16u : 10u) + (std::uint64_t) digit;
        }

        if (pos >= length || digits == 0)
            return false;

        ++pos;
        return code >= 1 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    }

    const char* text;
    size_t length;
    size_t pos = 0;
};
} // namespace

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);

    if (declaredLength <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    auto length = (size_t) std::min (sizeInBytes - 8, declaredLength);

    // The reader sees the text up to its first zero byte.
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, length)))
        length = (size_t) (zero - text);

    if (! isWellFormedUtf8 (text, length))
        return {};

    ReaderWalk walk (text, length);

    if (! walk.isReadable())
        return {};

    if (walk.instructions.empty())
        return juce::parseXML (juce::String::fromUTF8 (text, (int) length));

    juce::MemoryOutputStream kept;
    size_t from = 0;

    for (const auto& [start, end] : walk.instructions)
    {
        kept.write (text + from, start - from);
        from = end;
    }

    kept.write (text + from, length - from);
    return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (kept.getData()), (int) kept.getDataSize()));
}

juce::ValueTree stateTreeFromXml (const juce::XmlElement& xml)
{
    juce::ValueTree node { juce::Identifier (xml.getTagName()) };

    for (int i = 0; i < xml.getNumAttributes(); ++i)
    {
        const juce::Identifier name (xml.getAttributeName (i));

        // A name given twice is not XML the writer could write again; the first one counts.
        if (! node.hasProperty (name))
            node.setProperty (name, xml.getAttributeValue (i), nullptr);
    }

    for (auto* child : xml.getChildIterator())
        if (! child->isTextElement())
            node.appendChild (stateTreeFromXml (*child), nullptr);

    return node;
}

} // namespace velmora

using namespace velmora;

namespace
{
const juce::Identifier idProperty ("id"), valueProperty ("value"), paramType ("PARAM");

// Host index of a parameter ID, -1 for any other text.
int hostIndexOf (const juce::String& id)
{
    static const auto indices = []
    {
        std::unordered_map<juce::String, int> table;

        for (int t = 0; t < numTabs; ++t)
            for (int p = 0; p < numTabParameters; ++p)
                table.emplace (tabParameterID (p, t), t * numTabParameters + p);

        for (int i = 0; i < numMainParameters; ++i)
            table.emplace (juce::String (mainParameterIDs[i]), numTabs * numTabParameters + i);

        return table;
    }();

    const auto found = indices.find (id);
    return found == indices.end() ? -1 : found->second;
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

//==============================================================================
// The processor's host state (and preset content), kept here with the blob it reads and writes.

void MorvellAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The document mirrors the parameters here rather than on the framework's timer, so a
    // blob taken before any timer has run carries the current values. A value read from a
    // blob keeps its text for as long as its parameter has not moved.
    for (int i = 0; i < numParameters; ++i)
    {
        auto& parameter = getParameterAt (i);
        auto& child = parameterElements[(size_t) i];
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

    auto newDocument = stateTreeFromXml (*xml);

    // Values in host order, the first element of an ID counting, whatever its tag; parameters
    // the blob lacks get an element appended and return to their defaults.
    std::array<juce::ValueTree, numParameters> elements;

    for (const auto& child : newDocument)
        if (const auto& id = child.getProperty (idProperty); id.isString())
            if (const int index = hostIndexOf (id.toString()); index >= 0 && ! elements[(size_t) index].isValid())
                elements[(size_t) index] = child;

    std::array<float, numParameters> values {};
    const int copyButton = numTabs * numTabParameters + copyButtonIndex;

    for (int i = 0; i < numParameters; ++i)
    {
        auto& parameter = getParameterAt (i);
        auto& child = elements[(size_t) i];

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

    // A restore never copies a tab: a state saved while "COPY" was on (equal tabs leave it
    // on) would otherwise latch its own "Copy From" with the "Copy To" still in place, and
    // the next block would write over a tab just loaded. A copy still waiting is dropped too.
    values[(size_t) copyButton] = 0.0f;
    copyPending.store (false, std::memory_order_release);

    stateDocument = newDocument;
    parameterElements = elements;

    for (int i = 0; i < numParameters; ++i)
    {
        auto& parameter = getParameterAt (i);
        const bool moves = values[(size_t) i] != parameter.get();

        if (moves)
            parameter.setValueNotifyingHost (normalisedFor (parameter, values[(size_t) i]));

        // A parameter the blob moves is mirrored at the next save, like one moved later, and so
        // is the copy button, whose read text may say 1; any other keeps the text it came with.
        readNormalisedValues[(size_t) i] = moves || i == copyButton
                                               ? std::numeric_limits<float>::quiet_NaN()
                                               : static_cast<juce::AudioProcessorParameter&> (parameter).getValue();
    }
}
