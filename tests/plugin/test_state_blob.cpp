/*
 * Checks the saved state of a MorvellAudioProcessor in both directions. A blob is the four
 * characters VC2!, a 32-bit length, that many bytes of XML and a closing zero byte. Tests build
 * blobs from hand-written text with blobOf, load them with setStateInformation and compare the
 * parameter values or the text saved afterwards. A refused blob must change nothing, while an
 * accepted one decides every parameter, with the default for those it leaves out. Many tests
 * therefore start from random values, so that a wrongly accepted blob shows up.
 */
#include "MorvellAudioProcessor.h"
#include "StateBlob.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <random>

using namespace velmora;

namespace
{
// Default value texts typed from the parameter tables, in host order within a tab.
const std::pair<const char*, const char*> tabDefaults[47] = {
    { "waveShapeL", "0" }, { "waveShapeR", "0" }, { "amountL", "1" }, { "amountR", "1" }, { "phaseL", "0" },
    { "phaseR", "0" }, { "semitoneL", "0" }, { "percentL", "0" }, { "semitoneR", "0" }, { "percentR", "0" },
    { "octave", "0" }, { "oscModDropdown", "0" }, { "modulation", "0" }, { "crossfade", "0" },
    { "velocitySensitivity", "0" }, { "keyboardTrackingL", "1" }, { "keyboardTrackingR", "1" },
    { "filterType", "0" }, { "filterFrequency", "20000" }, { "filterResonance", "0" },
    { "filterKeyboardTracking", "0" }, { "filterOnOff", "0" }, { "attackVol", "4" }, { "decayVol", "4" },
    { "sustainVol", "1" }, { "releaseVol", "4" }, { "attackMod", "4" }, { "decayMod", "4" }, { "sustainMod", "1" },
    { "releaseMod", "4" }, { "modInverse", "0" }, { "modAmount", "1" }, { "modDropdown", "0" },
    { "LFODropdown", "0" }, { "LFOSyncDropdown", "0" }, { "LFOPhase", "0" }, { "LFOAmount", "0" },
    { "LFOShape", "0" }, { "LFOFrequency", "1" }, { "LFOInverse", "0" }, { "topNote", "127" },
    { "bottomNote", "0" }, { "tabOnOff", "0" }, { "retriggerLegato", "0" }, { "tabVolume", "1" },
    { "tabBalance", "0" }, { "portamentoTime", "4" }
};

// Some IDs, such as modAmount and filterFrequency, stand in both tables. Only the tab number
// appended to the tab ones keeps them apart: modAmount2 belongs to tab 2 and modAmount to the main
// section.
const std::pair<const char*, const char*> mainDefaults[14] = {
    { "modTarget", "0" }, { "modAmount", "0" }, { "pitchbendSemis", "2" }, { "filterDropdown", "0" },
    { "filterFrequency", "20000" }, { "filterResonance", "0" }, { "filterGainFactor", "1" },
    { "filterOnOff", "0" }, { "copyLocation", "0" }, { "copyButton", "0" }, { "copyTarget", "0" },
    { "balance", "0" }, { "volume", "0" }, { "onOff", "1" }
};

// Builds the exact text a new processor must save: one line without an XML header, the tabs'
// parameters first and then the main ones. The comparison is byte for byte, so element order,
// spacing and number format all count.
std::string freshInstanceText()
{
    std::string text = "<Velmora>";

    for (int t = 0; t < 4; ++t)
        for (const auto& [id, value] : tabDefaults)
        {
            // A new instance starts with tab 0 on although the table's default for the switch is
            // 0, so this one element departs from the table.
            const bool tab0On = t == 0 && std::strcmp (id, "tabOnOff") == 0;
            text += "<PARAM id=\"" + std::string (id) + std::to_string (t) + "\" value=\"" + (tab0On ? "1" : value) + "\"/>";
        }

    for (const auto& [id, value] : mainDefaults)
        text += "<PARAM id=\"" + std::string (id) + "\" value=\"" + value + "\"/>";

    return text + "</Velmora>";
}

// Wraps any text in a correct header, so a test that uses it is about the text alone. The length
// counts the text without the closing zero byte. Working on std::string lets bytes that are not
// valid UTF-8 pass through unchanged.
juce::MemoryBlock blobOf (const std::string& text)
{
    juce::MemoryBlock block;
    const auto length = (juce::uint32) text.size();
    block.append ("VC2!", 4);
    block.append (&length, 4); // little-endian on this platform
    block.append (text.data(), text.size());
    // Appends the terminator of the empty literal, which is the blob's closing zero byte.
    block.append ("", 1);
    return block;
}

// Needs a blob of at least 9 bytes, as the unsigned subtraction would wrap around below that.
std::string xmlTextOf (const juce::MemoryBlock& blob)
{
    return std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);
}

juce::MemoryBlock stateOf (MorvellAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Plain values in host order, so an index here is also the host index in a failure message.
std::vector<float> valuesOf (MorvellAudioProcessor& p)
{
    std::vector<float> v;
    for (int i = 0; i < numParameters; ++i)
        v.push_back (p.getParameterAt (i).get());
    return v;
}

// Reports the parameters that differ by ID rather than as two long lists.
void expectSameValues (const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ (actual[i], expected[i]) << "host index " << i;
}

void setRandomValues (MorvellAudioProcessor& p, unsigned seed)
{
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int i = 0; i < numParameters; ++i)
        if (i != 188 + copyButtonIndex) // a press would latch a copy
            p.getParameterAt (i).setValueNotifyingHost (unit (rng));
}
} // namespace

TEST (StateBlob, FreshInstanceBytes)
{
    MorvellAudioProcessor p;
    const auto blob = stateOf (p);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());

    ASSERT_GT (blob.getSize(), 9u);
    // The bytes of VC2! in the order they are stored, which must not depend on how a number is
    // laid out in memory.
    EXPECT_EQ (std::memcmp (bytes, "\x56\x43\x32\x21", 4), 0);
    juce::uint32 length;
    // Copies the four bytes out, as the address may not be aligned for an integer. The length
    // covers the XML only: 4 bytes of magic, 4 of length and the final zero are the 9 left out.
    std::memcpy (&length, bytes + 4, 4);
    EXPECT_EQ (length, blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);
    EXPECT_EQ (xmlTextOf (blob), freshInstanceText());
}

TEST (StateBlob, NumbersAreWrittenAsBefore)
{
    EXPECT_EQ (formatStateNumber (20000.0), "20000");
    EXPECT_EQ (formatStateNumber (0.5), "0.5");
    EXPECT_EQ (formatStateNumber (-24.0), "-24");
    // 0.1f is really 0.100000001490116119384765625, and the text keeps 20 decimals of it. The
    // other cases show that trailing zeros, and a decimal point with nothing after it, are
    // dropped.
    EXPECT_EQ (formatStateNumber ((double) 0.1f), "0.10000000149011611938");
    EXPECT_EQ (formatStateNumber (0.0), "0");
}

TEST (StateBlob, TextIsWrittenAsTheFrameworkWritesIt)
{
    // Text properties (the framework writes numbers its own way) with every character of the
    // first pages and a few beyond, nested, against the framework's own writer.
    juce::String every;
    // Starts at 1 because character 0 would end the string. The range covers control characters,
    // the XML special characters and accented letters.
    for (juce::juce_wchar c = 1; c < 0x300; ++c)
        every += juce::String::charToString (c);
    // The euro sign and U+1D11E, which take three and four bytes in UTF-8 and lie above the range
    // of the loop.
    every += juce::String::fromUTF8 ("\xe2\x82\xac\xf0\x9d\x84\x9e");

    juce::ValueTree tree ("Velmora");
    tree.setProperty ("a", every, nullptr);
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", "volume", nullptr);
    child.setProperty ("value", "-3 & <4> \"x\" 'y'", nullptr);
    // Gives one element both attributes and a child, while the later one has neither, so open and
    // self-closing tags are both written.
    child.appendChild (juce::ValueTree ("Inner"), nullptr);
    tree.appendChild (child, nullptr);
    tree.appendChild (juce::ValueTree ("Empty"), nullptr);

    // The framework's writer is the reference: the two texts must agree in every escape and every
    // space.
    EXPECT_EQ (stateTreeToText (tree), tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
}

TEST (StateBlob, RoundTripGivesIdenticalBytes)
{
    MorvellAudioProcessor a, b;
    setRandomValues (a, 7);

    const auto blobA = stateOf (a);
    b.setStateInformation (blobA.getData(), (int) blobA.getSize());

    // Compared by parameter first, then as text and last as bytes, so a failure shows the
    // offending value before the long texts. Equality is exact, so the saved numbers need enough
    // digits to restore each float.
    expectSameValues (valuesOf (b), valuesOf (a));
    EXPECT_EQ (xmlTextOf (stateOf (b)), xmlTextOf (blobA));
    EXPECT_EQ (stateOf (b), blobA);
}

TEST (StateBlob, SavedBeforeAnyTimerRunKeepsTheValues)
{
    // No message loop runs in between: the blob must carry the values anyway.
    MorvellAudioProcessor a;
    // A quarter of the control is 16 + 19984 * 0.0625 = 1265, well away from the default of 20000,
    // so a blob that still held the old value would be noticed.
    a.getTabParameter (2, filterFrequencyIndex).setValueNotifyingHost (0.25f);
    const auto expected = valuesOf (a);
    const auto blob = stateOf (a);

    MorvellAudioProcessor b;
    // Moves the switch away from its starting value, so the 1 expected at the end can only have
    // come from the blob.
    b.getTabParameter (0, tabOnOffIndex).setValueNotifyingHost (0.0f);
    b.setStateInformation (blob.getData(), (int) blob.getSize());
    expectSameValues (valuesOf (b), expected);
    EXPECT_EQ (b.getTabParameter (0, tabOnOffIndex).get(), 1.0f);
}

TEST (StateBlob, RejectedBlobsChangeNothing)
{
    MorvellAudioProcessor p;
    setRandomValues (p, 3);
    const auto before = stateOf (p);
    const auto valuesBefore = valuesOf (p);

    // With a correct header this text is accepted and resets every parameter, as a later test
    // shows. If one of the damaged headers were let through, the random values would be lost.
    const std::string emptyRoot = "<Velmora/>";
    auto reversedMagic = blobOf (emptyRoot);
    std::memcpy (reversedMagic.getData(), "\x21\x32\x43\x56", 4);
    auto zeroLength = blobOf (emptyRoot);
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    auto negativeLength = blobOf (emptyRoot);
    // All bits set reads as -1 in a signed 32-bit number and as the largest value in an unsigned
    // one; either way it does not fit the blob.
    std::memset (static_cast<char*> (negativeLength.getData()) + 4, 0xff, 4);
    auto eightBytes = blobOf (emptyRoot);
    // Just the header, with the text and the closing zero cut off.
    eightBytes.setSize (8);

    const std::vector<juce::MemoryBlock> rejected = {
        eightBytes, reversedMagic, zeroLength, negativeLength,
        blobOf ("<Velmora><PARAM id=\"volume\" value=\"-3\"/>"), // does not parse
        blobOf ("<Velmoraa/>"),
        blobOf ("not xml at all"),
    };

    for (size_t i = 0; i < rejected.size(); ++i)
    {
        p.setStateInformation (rejected[i].getData(), (int) rejected[i].getSize());
        EXPECT_EQ (valuesOf (p), valuesBefore) << "case " << i;
        // The saved blob is compared too, since a refused text could leave traces in the tree
        // without moving a parameter.
        EXPECT_EQ (stateOf (p), before) << "case " << i;
    }

    // No data at all is refused in the same way and must not be read from.
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (stateOf (p), before);
}

TEST (StateBlob, TextTheXmlReaderCannotTakeSafelyIsIgnored)
{
    MorvellAudioProcessor p;
    setRandomValues (p, 13);
    const auto before = stateOf (p);

    // 100000 open elements inside each other. A reader that calls itself for each level could run
    // out of stack, so the text has to be turned down before it gets there.
    std::string deep = "<Velmora>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";

    // FF never occurs in UTF-8. C3 announces a second byte, but a quote follows, and a decoder
    // that skips ahead without looking would swallow the end of the attribute.
    for (const auto& text : { deep, std::string ("<Velmora a=\"\xff"), std::string ("<Velmora><PARAM id=\"volume\" value=\"\xc3\"/></Velmora>") })
    {
        const auto blob = blobOf (text);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (stateOf (p), before);
    }

    // Moderate nesting of unknown elements is carried along.
    std::string nested = "<Velmora><PARAM id=\"volume\" value=\"-3\"/>";
    // The > inside the quoted value does not end the tag, so counting the depth has to take quotes
    // into account.
    for (int i = 0; i < 50; ++i)
        nested += "<x v=\"a>b\">";
    for (int i = 0; i < 50; ++i)
        nested += "</x>";
    nested += "</Velmora>";

    const auto blob = blobOf (nested);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (p.getMainParameter (volumeIndex).get(), -3.0f);
    // Unknown elements stay in the saved state, still nested, and the > in their attribute comes
    // back escaped.
    EXPECT_NE (xmlTextOf (stateOf (p)).find ("<x v=\"a&gt;b\"><x v="), std::string::npos);
}

TEST (StateBlob, RootTagIsComparedWithoutCase)
{
    MorvellAudioProcessor p;
    const auto blob = blobOf ("<vELMORA><PARAM id=\"volume\" value=\"-3\"/></vELMORA>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (p.getMainParameter (volumeIndex).get(), -3.0f);
    // rfind with position 0 matches only at the start. The root keeps the spelling it was loaded
    // with, and the parameters missing from the blob follow after volume.
    EXPECT_EQ (xmlTextOf (stateOf (p)).rfind ("<vELMORA><PARAM id=\"volume\" value=\"-3\"/>", 0), 0u);
}

TEST (StateBlob, EmptyRootReturnsEveryParameterToItsDefault)
{
    MorvellAudioProcessor p;
    setRandomValues (p, 11);

    const auto blob = blobOf ("<Velmora/>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    // A skewed range cannot always reach its default bit for bit once it has moved.
    auto expectDefault = [] (float actual, float expected, const juce::String& id)
    {
        // The tolerance grows with the value: 0.02 for a default of 20000, and 1e-6 for defaults
        // up to 1.
        EXPECT_NEAR (actual, expected, 1e-6f * std::max (1.0f, std::abs (expected))) << id;
    };

    // The defaults typed from the tables, tab 0's switch included: a default is 0 for every tab.
    std::vector<std::pair<std::string, float>> expected;
    // Built in host order, so entry i belongs to host index i, which the ID comparison below
    // confirms.
    for (int t = 0; t < 4; ++t)
        for (const auto& [id, value] : tabDefaults)
            expected.emplace_back (std::string (id) + std::to_string (t), std::stof (value));
    for (const auto& [id, value] : mainDefaults)
        expected.emplace_back (id, std::stof (value));

    for (int i = 0; i < numParameters; ++i)
    {
        auto& parameter = p.getParameterAt (i);
        ASSERT_EQ (parameter.paramID, juce::String (expected[(size_t) i].first));
        expectDefault (parameter.get(), expected[(size_t) i].second, parameter.paramID);
    }

    // A new instance has 1 here, but an empty state gives the parameter's default.
    EXPECT_EQ (p.getTabParameter (0, tabOnOffIndex).get(), 0.0f);

    // 202 elements appended in host order.
    const auto xml = juce::parseXML (juce::String (xmlTextOf (stateOf (p))));
    // The saved text is parsed again because values may differ from the defaults in the last
    // digits, so it cannot be compared as a whole.
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), numParameters);

    size_t index = 0;
    for (auto* child : xml->getChildIterator())
    {
        const auto& [id, value] = expected[index++];
        EXPECT_EQ (child->getStringAttribute ("id"), juce::String (id));
        expectDefault ((float) child->getDoubleAttribute ("value"), value, id);
    }
}

TEST (StateBlob, ValuesAreLimitedSnappedAndDefaulted)
{
    MorvellAudioProcessor p;
    // Moves volume off its default, so the 0 expected below proves a reset and not a value that
    // was never touched.
    p.getMainParameter (volumeIndex).setValueNotifyingHost (0.1f);

    const auto blob = blobOf ("<Velmora>"
                              "<PARAM id=\"filterFrequency0\" value=\"30000\"/>"
                              "<PARAM id=\"semitoneL0\" value=\"3.7\"/>"
                              "<PARAM id=\"sustainVol1\" value=\"abc\"/>"
                              "<PARAM id=\"balance\" value=\"-5\"/>"
                              "<PARAM id=\"volume\"/>"
                              "<PARAM id=\"octave2\" value=\"1\"/><PARAM id=\"octave2\" value=\"-2\"/>"
                              "<Extra note=\"kept\"><Inner/></Extra>"
                              "</Velmora>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    // Numbers are brought into the range and onto its steps: 30000 is limited to 20000, 3.7
    // semitones go to 4, and a balance of -5 becomes -1.
    EXPECT_EQ (p.getTabParameter (0, filterFrequencyIndex).get(), 20000.0f);
    EXPECT_EQ (p.getTabParameter (0, semitoneLIndex).get(), 4.0f);
    EXPECT_EQ (p.getTabParameter (1, sustainVolIndex).get(), 0.0f); // no number counts as 0
    EXPECT_EQ (p.getMainParameter (balanceIndex).get(), -1.0f);
    EXPECT_EQ (p.getMainParameter (volumeIndex).get(), 0.0f);       // no value: default
    EXPECT_EQ (p.getTabParameter (2, octaveIndex).get(), 1.0f);      // first of a repeated ID
    EXPECT_EQ (p.getTabParameter (0, tabOnOffIndex).get(), 0.0f);    // missing: default

    const auto text = xmlTextOf (stateOf (p));
    // What the parameters do not use is still saved: the unknown element with its child, and the
    // second octave2 element with its own value although only the first one counted.
    EXPECT_NE (text.find ("<Extra note=\"kept\"><Inner/></Extra>"), std::string::npos);
    EXPECT_NE (text.find ("<PARAM id=\"octave2\" value=\"-2\"/>"), std::string::npos);
}

TEST (StateBlob, ReadTextIsWrittenBackUntilItsParameterMoves)
{
    MorvellAudioProcessor p;
    // 1.000 and 1.0 equal the value the parameters already have, so their spelling survives a
    // save. 0.50 moves phaseL0 away from 0, and the text is written anew as 0.5.
    const auto blob = blobOf ("<Velmora><PARAM id=\"amountL0\" value=\"1.000\"/><PARAM id=\"amountR0\" value=\"1.0\"/>"
                              "<PARAM id=\"phaseL0\" value=\"0.50\"/><PARAM id=\"phaseR0\" value=\"x\"/></Velmora>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    // amountL0 and amountR0 stayed at 1; phaseL0 moved to 0.5 and phaseR0 stayed at 0 (no number).
    EXPECT_EQ (xmlTextOf (stateOf (p)).rfind ("<Velmora><PARAM id=\"amountL0\" value=\"1.000\"/><PARAM id=\"amountR0\" value=\"1.0\"/>"
                                              "<PARAM id=\"phaseL0\" value=\"0.5\"/><PARAM id=\"phaseR0\" value=\"x\"/>", 0), 0u);

    // A change after loading replaces the text of this parameter only; its neighbour keeps the 1.0
    // it was read with.
    p.getTabParameter (0, amountLIndex).setValueNotifyingHost (0.25f);
    EXPECT_EQ (xmlTextOf (stateOf (p)).rfind ("<Velmora><PARAM id=\"amountL0\" value=\"0.25\"/><PARAM id=\"amountR0\" value=\"1.0\"/>", 0), 0u);
}

TEST (StateBlob, TrailingBytesAreIgnored)
{
    MorvellAudioProcessor a, b;
    setRandomValues (a, 5);
    auto blob = stateOf (a);
    // Begins with zero bytes and goes on with something that looks like XML. The length field
    // still describes the original text, so reading must stop there and not at the end of the
    // data. sizeof also counts the literal's terminator.
    const char trailer[] = "\0\0\0\0\0\0\0\0<?xml trailing junk JUCEPrivateData";
    blob.append (trailer, sizeof (trailer));

    b.setStateInformation (blob.getData(), (int) blob.getSize());
    expectSameValues (valuesOf (b), valuesOf (a));
}

TEST (StateBlob, ProcessingInstructionsInsideTheRootAreLeftOut)
{
    // The framework's reader loops for ever on text after an instruction inside an element.
    MorvellAudioProcessor p;
    setRandomValues (p, 17);

    // Neither text names a parameter, so a successful read shows as defaults in place of the
    // random values.
    for (const std::string text : { "<Velmora><?x?>a</Velmora>", "<Velmora><![CDATA[x]]>a<?p?>b</Velmora>" })
    {
        const auto blob = blobOf (text);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (p.getTabParameter (0, tabOnOffIndex).get(), 0.0f) << text; // read: every default
        EXPECT_EQ (p.getMainParameter (volumeIndex).get(), 0.0f) << text;
    }

    // Instructions stand before, inside and after the root, next to text and white space. The
    // elements around them must still be read, and no instruction may come back in the saved text.
    const auto blob = blobOf ("<?xml version=\"1.0\"?><Velmora><PARAM id=\"volume\" value=\"-3\"/><?p x?>text &amp; more"
                              "<PARAM id=\"balance\" value=\"0.5\"/>  <?q?>\n<?r?></Velmora><?after?>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (p.getMainParameter (volumeIndex).get(), -3.0f);
    EXPECT_EQ (p.getMainParameter (balanceIndex).get(), 0.5f);
    EXPECT_EQ (xmlTextOf (stateOf (p)).find ("<?"), std::string::npos);
}

TEST (StateBlob, TextTheReaderWouldHaveToGuessAtIsIgnored)
{
    MorvellAudioProcessor p;
    setRandomValues (p, 19);
    const auto before = stateOf (p);

    // The four numeric references name character 0, a surrogate, the first number past U+10FFFF,
    // and a decimal number with a letter in it. The declared entity would put an instruction
    // inside an element once expanded, so looking for instructions in the raw text alone is not
    // enough.
    const std::string refused[] = {
        "<Velmora><PARAM id=volume value=\"-3\"/></Velmora>",          // value without quotes
        "<Velmora><PARAM id=\"volume\" value=\"-3\" x/></Velmora>",    // attribute without a value
        "< Velmora><PARAM id=\"volume\" value=\"-3\"/></Velmora>",    // gap before the name
        "<Velmora><PARAM id=\"volume\" value=\"-3\"/>&nbsp;</Velmora>", // undeclared entity
        "<Velmora><PARAM id=\"volume\" value=\"-3\" note=\"&#0;\"/></Velmora>",
        "<Velmora><PARAM id=\"volume\" value=\"-3\" note=\"&#xD800;\"/></Velmora>",
        "<Velmora><PARAM id=\"volume\" value=\"-3\" note=\"&#x110000;\"/></Velmora>",
        "<Velmora><PARAM id=\"volume\" value=\"-3\" note=\"&#12a;\"/></Velmora>",
        "<!DOCTYPE Velmora [<!ENTITY e \"<a><?p?>b</a>\">]><Velmora>&e;<PARAM id=\"volume\" value=\"-3\"/></Velmora>",
        "<Velmora><PARAM id=\"volume\" value=\"-3\"/>",               // never closed
        "<Velmora",                                                  // cut off inside the root tag
        "<Velmora><PARAM id=\"volume\" value=\"-3\"/><!-- open",
        "<Velmora><PARAM id=\"volume\" value=\"-3\"/><?open",
        "<Velmora><!x><PARAM id=\"volume\" value=\"-3\"/></Velmora>",
    };

    for (const auto& text : refused)
    {
        const auto blob = blobOf (text);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        // The state is compared after each text, so the message names the one that was wrongly
        // taken.
        EXPECT_EQ (stateOf (p), before) << text;
    }

    // What the reader takes as written is still read.
    const std::string accepted[] = {
        "<Velmora><PARAM id='volume' value='-3'></PARAM></Velmora>",
        "<!DOCTYPE Velmora><!-- c --><Velmora >\n<PARAM\tid = \"volume\" value=\"-3\" /></Velmora>",
        "<Velmora><PARAM id=\"volume\" value=\"-3\" note=\"&AMP;&lt;&#65;&#x42;\"/><![CDATA[<x>]]></Velmora>",
        "<Velmora><PARAM id=\"volume\" value=\"-3\"/></Other>trailing <? junk",
        "<Velmora><PARAM <!-- c --> id=\"volume\" <?p?> value=\"-3\"/></Velmora>",
    };

    // The accepted forms include single quotes, a DOCTYPE that declares nothing, &AMP; in
    // capitals, a closing tag with another name, junk after the root, and a comment and an
    // instruction between attributes. A stricter check would refuse states that can be read today.
    for (const auto& text : accepted)
    {
        // A new processor for each text: volume starts at 0, so a -3 cannot be left over from the
        // text before.
        MorvellAudioProcessor q;
        const auto blob = blobOf (text);
        q.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (q.getMainParameter (volumeIndex).get(), -3.0f) << text;
    }
}

TEST (StateBlob, OnlyShortestFormUtf8IsText)
{
    MorvellAudioProcessor p;
    setRandomValues (p, 23);
    const auto before = stateOf (p);

    // Over-long forms (C0 B2 is '2' in two bytes), surrogates, code points above U+10FFFF.
    for (const std::string sequence : { "\xc0\xb2", "\xc1\xbf", "\xe0\x80\xb2", "\xf0\x80\x80\xb2", "\xed\xa0\x80",
                                        "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\x80", "\xe2\x82" })
    {
        // The bytes land inside an element name. Were such a text accepted, the parameters it does
        // not mention would go to their defaults and the state would no longer match.
        const auto blob = blobOf ("<Velmora><PAR" + sequence + " id=\"modInverse1\" value=\"1\"/></Velmora>");
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        // Shown in hex, since the sequence is not valid text to print.
        EXPECT_EQ (stateOf (p), before) << juce::String::toHexString (sequence.data(), (int) sequence.size());
    }

    // Sixteen bytes made of characters with 2, 3, 4, 4 and 3 bytes. The last two are limits:
    // U+10FFFF, the highest code point, and U+D7FF, the last one before the surrogates.
    EXPECT_TRUE (isWellFormedUtf8 ("\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9\xf4\x8f\xbf\xbf\xed\x9f\xbf", 16));

    // Names in other scripts are carried along and read back. Whether a letter counts as one
    // is the C library's, by locale: hosts run in their user's, here a UTF-8 one is set.
    struct ScopedUtf8Locale
    {
        // Asking with a null pointer returns the current locale's name without changing it. The
        // name is copied into a string because a later setlocale call may overwrite the buffer it
        // points to.
        ScopedUtf8Locale() : previous (std::setlocale (LC_CTYPE, nullptr)) { active = std::setlocale (LC_CTYPE, "C.UTF-8") != nullptr; }
        // Runs on every way out of the test, the skip included, so later tests find the locale
        // they started with.
        ~ScopedUtf8Locale() { std::setlocale (LC_CTYPE, previous.c_str()); }
        std::string previous;
        bool active = false;
    } locale;

    // Only the part that depends on the locale is skipped; the checks above have already run.
    if (! locale.active)
        GTEST_SKIP() << "no C.UTF-8 locale";

    MorvellAudioProcessor a, b;
    // The literal is split after 9c because a hex escape takes all hex digits that follow, and the
    // b and e of the name would become part of it.
    const auto blob = blobOf ("<Velmora><PARAM id=\"modInverse1\" value=\"1\"/><\xc3\x9c" "ber \xc3\xa9t\xc3\xa9=\"\xe2\x82\xac\"/></Velmora>");
    a.setStateInformation (blob.getData(), (int) blob.getSize());
    const auto saved = stateOf (a);
    // Names keep their UTF-8 bytes, while the euro sign in the value is written as a numeric
    // reference: 0x20AC is 8364.
    EXPECT_NE (xmlTextOf (saved).find ("<\xc3\x9c" "ber \xc3\xa9t\xc3\xa9=\"&#8364;\"/>"), std::string::npos);
    b.setStateInformation (saved.getData(), (int) saved.getSize());
    expectSameValues (valuesOf (b), valuesOf (a));
    // Loading the saved state and saving it again changes nothing, so the escaped form is read
    // back as the same character.
    EXPECT_EQ (stateOf (b), saved);
}

TEST (StateBlob, ForeignAttributesAreWrittenBackAsRead)
{
    MorvellAudioProcessor p;
    // The framework's own tree reader treats attributes with the prefix base64: as encoded binary
    // data and drops the prefix. Here they must stay plain text under their full name.
    const auto blob = blobOf ("<Velmora a=\"1\" base64:NAME=\"3.abc\"><PARAM id=\"volume\" base64:value=\"2.Ab\"/>"
                              "<PARAM id=\"balance\" value=\"0.5\" note=\"first\" note=\"second\"/></Velmora>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    // "base64:value" is an attribute like any other, not the value: volume takes its default.
    EXPECT_EQ (p.getMainParameter (volumeIndex).get(), 0.0f);
    EXPECT_EQ (p.getMainParameter (balanceIndex).get(), 0.5f);

    const auto text = xmlTextOf (stateOf (p));
    // Saving adds the missing value attribute after the ones that were read. Of the repeated note
    // only the first is kept, since an element holds one attribute per name.
    EXPECT_EQ (text.rfind ("<Velmora a=\"1\" base64:NAME=\"3.abc\"><PARAM id=\"volume\" base64:value=\"2.Ab\" value=\"0\"/>"
                           "<PARAM id=\"balance\" value=\"0.5\" note=\"first\"/>", 0), 0u);
}
