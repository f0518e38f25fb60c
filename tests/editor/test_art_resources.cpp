/*
 * Compares the images built into the program with the SVG files in a resources folder and pins how
 * they are looked up by name. Names are formed from one list of base names: "rotaryOn" stands for
 * the file rotaryOn.svg and the resource rotaryOn_svg. Separate tests cover the bytes, the answer
 * to unknown names and the hash behind the lookup; the last one parses and draws the documents to
 * measure them. The tests share no changing state and can run in any order.
 */
#include "VelmoraArt.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{
const juce::File resourcesFolder (VELMORA_RESOURCES_DIR);

const char* const requestedImages[] = { "backgroundTab", "backgroundMain", "rotaryOff", "rotaryOn",
                                        "rotaryBackground", "sliderKnobOff", "sliderKnobOn",
                                        "sliderBackgroundOff", "sliderBackgroundOn",
                                        "sliderBackgroundOffRotated", "sliderBackgroundOnRotated",
                                        "toggleUnticked", "toggleTicked" };

// Repeats the hash the lookup is expected to use, so that a test can check a colliding name. The
// sum wraps at 32 bits, which unsigned arithmetic permits. For "ab" it gives 97 * 31 + 98 = 3105,
// and an empty string gives 0.
std::uint32_t nameHash (const char* name)
{
    std::uint32_t h = 0;

    for (; *name != 0; ++name)
        h = h * 31u + (std::uint32_t) (std::int32_t) (signed char) *name;

    return h;
}
} // namespace

TEST (EmbeddedArt, EachRequestedImageIsItsFileWithATerminatingZero)
{
    for (const auto* base : requestedImages)
    {
        SCOPED_TRACE (base);
        juce::MemoryBlock file;
        ASSERT_TRUE (resourcesFolder.getChildFile (juce::String (base) + ".svg").loadFileAsData (file));

        int size = -1;
        const char* data = velmo_art_resources::getNamedResource ((juce::String (base) + "_svg").toRawUTF8(), size);

        // A null pointer or a wrong size ends the test here, because the comparison below reads
        // that many bytes from both blocks and the last check reads one byte past the reported
        // size.
        ASSERT_NE (data, nullptr);
        ASSERT_EQ ((size_t) size, file.getSize());
        EXPECT_EQ (0, std::memcmp (data, file.getData(), file.getSize()));
        EXPECT_EQ (data[size], 0);
    }
}

TEST (EmbeddedArt, NamesOutsideTheSetGiveNothing)
{
    for (const char* name : { "backgroundTab", "backgroundTab.svg", "", "BrushedMetalSquare_svg", "rotaryon_svg" })
    {
        SCOPED_TRACE (name);
        // Starts at a value no lookup should leave behind, so a lookup that returns null without
        // writing the size fails too.
        int size = -1;
        EXPECT_EQ (velmo_art_resources::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    int size = -1;
    EXPECT_EQ (velmo_art_resources::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (EmbeddedArt, LookupComparesOnlyTheSignedByteHash)
{
    EXPECT_EQ (nameHash ("backgroundTab_svg"), 1768394156u);

    // "vg" and 'z' with the byte 0xeb hash alike only when bytes are widened with their sign
    // (122 * 31 - 21 = 118 * 31 + 103).
    const char collision[] = "backgroundTab_sz\xeb";
    ASSERT_EQ (nameHash (collision), nameHash ("backgroundTab_svg"));

    int size = 0, collisionSize = 0;
    const char* data = velmo_art_resources::getNamedResource ("backgroundTab_svg", size);
    EXPECT_EQ (velmo_art_resources::getNamedResource (collision, collisionSize), data);
    EXPECT_EQ (collisionSize, size);
}

// The look and feel and the pages place images by what they draw, at one pixel per unit, so
// the art must keep these extents.
TEST (EmbeddedArt, DocumentsDrawTheirExtentsAtOnePixelPerUnit)
{
    struct Extent { const char* base; float width, height, tolerance; };
    const Extent extents[] = {
        { "backgroundTab", 1020.0f, 480.0f, 0.5f },       { "backgroundMain", 1020.0f, 480.0f, 0.5f },
        { "rotaryOff", 10.0f, 10.0f, 1.5f },              { "rotaryOn", 10.0f, 10.0f, 1.5f },
        { "rotaryBackground", 10.0f, 10.0f, 1.5f },       { "sliderKnobOff", 10.0f, 10.0f, 1.5f },
        { "sliderKnobOn", 10.0f, 10.0f, 1.5f },           { "sliderBackgroundOff", 10.0f, 41.0f, 1.0f },
        { "sliderBackgroundOn", 10.0f, 41.0f, 1.0f },     { "sliderBackgroundOffRotated", 41.0f, 10.0f, 1.0f },
        { "sliderBackgroundOnRotated", 41.0f, 10.0f, 1.0f }, { "toggleUnticked", 10.0f, 10.0f, 1.5f },
        { "toggleTicked", 10.0f, 10.0f, 1.5f },
    };

    for (const auto& e : extents)
    {
        SCOPED_TRACE (e.base);
        int size = 0;
        const char* data = velmo_art_resources::getNamedResource ((juce::String (e.base) + "_svg").toRawUTF8(), size);
        ASSERT_NE (data, nullptr);

        const auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
        ASSERT_NE (xml, nullptr);

        const auto viewBox = juce::StringArray::fromTokens (xml->getStringAttribute ("viewBox"), " ,", "");
        ASSERT_EQ (viewBox.size(), 4);
        EXPECT_DOUBLE_EQ (xml->getStringAttribute ("width").getDoubleValue(), viewBox[2].getDoubleValue());
        EXPECT_DOUBLE_EQ (xml->getStringAttribute ("height").getDoubleValue(), viewBox[3].getDoubleValue());
        // getDoubleValue stops at the first letter, so "10mm" would pass the two checks above as
        // 10. A unit would change the scale, hence no unit letters and no percent sign.
        EXPECT_FALSE (xml->getStringAttribute ("width").containsAnyOf ("mcinpt%"));

        const auto drawable = juce::Drawable::createFromSVG (*xml);
        ASSERT_NE (drawable, nullptr);
        // Measures what is drawn, not the viewBox: a 10 by 10 knob with tolerance 1.5 may come out
        // between 8.5 and 11.5.
        const auto bounds = drawable->getDrawableBounds();
        EXPECT_NEAR (bounds.getWidth(), e.width, e.tolerance);
        EXPECT_NEAR (bounds.getHeight(), e.height, e.tolerance);
    }
}
