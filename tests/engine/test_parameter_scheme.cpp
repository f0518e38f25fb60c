/*
 * Checks that the tables describing the tab and main parameters agree with each other and with the
 * index constants used to read them. Identifiers, names, starts, ends, defaults and skews sit in
 * parallel arrays, so one constant has to select the same parameter in each. Tab identifiers and
 * names are composed from a table entry and the tab number, and main names get an M at the end.
 * The last tests cover the conversions between switch values and their texts, and the fixed name
 * lists.
 */
#include "ParameterScheme.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace velmora;

TEST (ParameterScheme, ComposedIdsNamesAndLabelsAreDistinct)
{
    // A set drops duplicates, so its size reaches numParameters only if no two composed strings
    // are equal. This also ties numParameters to the tab count times the parameters per tab plus
    // the main ones.
    std::set<std::string> ids, names;

    for (int t = 0; t < numTabs; ++t)
        for (int p = 0; p < numTabParameters; ++p)
        {
            ids.insert (tabParameterID (p, t).toStdString());
            names.insert (tabParameterName (p, t).toStdString());
        }

    for (int i = 0; i < numMainParameters; ++i)
    {
        ids.insert (mainParameterIDs[i]);
        names.insert (mainParameterName (i).toStdString());
    }

    EXPECT_EQ (ids.size(), (size_t) numParameters);
    EXPECT_EQ (names.size(), (size_t) numParameters);

    // The zero-based tab number is appended as it is, without a space: tab 2 gives waveShapeL2.
    EXPECT_EQ (tabParameterID (0, 2), "waveShapeL2");
    EXPECT_EQ (tabParameterID (portamentoTimeIndex, 3), "portamentoTime3");
    EXPECT_EQ (tabParameterName (portamentoTimeIndex, 3), "Portamento Time3");
    EXPECT_STREQ (tabParameterNames[portamentoTimeIndex], "Portamento Time");
    EXPECT_EQ (mainParameterName (mainFilterFrequencyIndex), "Filter FrequencyM");
    EXPECT_EQ (mainParameterName (modTargetIndex), "Mod Wheel TargetM");
}

TEST (ParameterScheme, IndexNamesMatchTables)
{
    // An entry inserted into a table without moving the constants would shift those after it;
    // these probes then read the wrong string.
    EXPECT_STREQ (tabParameterIDs[tabOnOffIndex], "tabOnOff");
    EXPECT_STREQ (tabParameterIDs[lfoFrequencyIndex], "LFOFrequency");
    EXPECT_STREQ (tabParameterIDs[filterFrequencyIndex], "filterFrequency");
    EXPECT_STREQ (mainParameterIDs[copyButtonIndex], "copyButton");
    EXPECT_STREQ (mainParameterIDs[onOffIndex], "onOff");
    EXPECT_STREQ (mainParameterIDs[filterGainFactorIndex], "filterGainFactor");
}

TEST (ParameterScheme, RangesHoldTheirDefaults)
{
    for (int p = 0; p < numTabParameters; ++p)
    {
        // The start must lie strictly below the end, so a range cannot be empty, but a default may
        // sit on either limit.
        EXPECT_LT (tabParameterStarts[p], tabParameterEnds[p]) << tabParameterIDs[p];
        EXPECT_GE (tabParameterDefaults[p], tabParameterStarts[p]) << tabParameterIDs[p];
        EXPECT_LE (tabParameterDefaults[p], tabParameterEnds[p]) << tabParameterIDs[p];
    }

    for (int i = 0; i < numMainParameters; ++i)
    {
        EXPECT_LT (mainParameterStarts[i], mainParameterEnds[i]) << mainParameterIDs[i];
        EXPECT_GE (mainParameterDefaults[i], mainParameterStarts[i]) << mainParameterIDs[i];
        EXPECT_LE (mainParameterDefaults[i], mainParameterEnds[i]) << mainParameterIDs[i];
    }

    EXPECT_EQ (tabParameterStarts[lfoFrequencyIndex], 0.1f);
    EXPECT_NEAR (mainParameterSkews[filterGainFactorIndex], 0.4658006f, 1e-6f);
}

TEST (ParameterScheme, OnOffAndNormalInvertedTexts)
{
    // The switch point is 0.5 and belongs to the upper state: 0.49999 reads OFF, 0.5 reads ON.
    EXPECT_EQ (onOffValueToText (0.0f), "OFF");
    EXPECT_EQ (onOffValueToText (0.49999f), "OFF");
    EXPECT_EQ (onOffValueToText (0.5f), "ON");
    EXPECT_EQ (onOffValueToText (1.0f), "ON");
    EXPECT_EQ (normalInvertedValueToText (0.0f), "NORMAL");
    EXPECT_EQ (normalInvertedValueToText (0.5f), "INVERTED");

    // Only the exact upper-case word gives 1. Other case, added spaces or a digit fall back to 0
    // and raise no error.
    for (const char* text : { "on", "On", " ON", "ON ", "1", "", "OFF" })
        EXPECT_EQ (onOffTextToValue (text), 0.0f) << '"' << text << '"';
    EXPECT_EQ (onOffTextToValue ("ON"), 1.0f);

    for (const char* text : { "inverted", "1", "NORMAL", "" })
        EXPECT_EQ (normalInvertedTextToValue (text), 0.0f) << '"' << text << '"';
    EXPECT_EQ (normalInvertedTextToValue ("INVERTED"), 1.0f);
}

TEST (ParameterScheme, DivisionAndNoteNames)
{
    // The fractions fall steadily with the index, so 3/8 (0.375) comes before 1/3 (0.333) and 3/32
    // (0.094) before 1/12 (0.083).
    const char* expected[15] = { "2/1", "6/4", "4/3", "1/1", "2/3", "1/2", "3/8", "1/3",
                                 "1/4", "1/6", "1/8", "3/32", "1/12", "1/16", "1/24" };
    for (int i = 0; i < 15; ++i)
        EXPECT_STREQ (lfoSyncDivisionNames[i], expected[i]);

    EXPECT_STREQ (noteNames[0], "C");
    EXPECT_STREQ (noteNames[1], "Db");
    EXPECT_STREQ (noteNames[9], "A");
    EXPECT_STREQ (noteNames[11], "B");
}
