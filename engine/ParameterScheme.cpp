/*
 * Describes the synth's parameters in parallel arrays: position i in each tab array, and likewise
 * in each main array, belongs to one parameter, so an entry added or moved in one array must be
 * added or moved in its siblings and in the matching index enum. The tab arrays describe a single
 * tab, and the functions near the end combine an index with a tab number to form the ID and name
 * of that tab's copy. The others translate two-state values to display text and back. Indices are
 * not checked, so callers must stay within the tables.
 */
#include "ParameterScheme.h"
#include "EngineMaths.h"

namespace velmora
{

// The order is that of TabParameterIndex; swapping two entries here alone would pair an ID with
// the other's range, default and setter. No entry ends in a digit, so the appended tab digit stays
// unambiguous.
const char* const tabParameterIDs[numTabParameters] = {
    "waveShapeL", "waveShapeR", "amountL", "amountR", "phaseL", "phaseR", "semitoneL", "percentL",
    "semitoneR", "percentR", "octave", "oscModDropdown", "modulation", "crossfade", "velocitySensitivity",
    "keyboardTrackingL", "keyboardTrackingR", "filterType", "filterFrequency", "filterResonance",
    "filterKeyboardTracking", "filterOnOff", "attackVol", "decayVol", "sustainVol", "releaseVol",
    "attackMod", "decayMod", "sustainMod", "releaseMod", "modInverse", "modAmount", "modDropdown",
    "LFODropdown", "LFOSyncDropdown", "LFOPhase", "LFOAmount", "LFOShape", "LFOFrequency", "LFOInverse",
    "topNote", "bottomNote", "tabOnOff", "retriggerLegato", "tabVolume", "tabBalance", "portamentoTime"
};

const char* const tabParameterNames[numTabParameters] = {
    "Wave Shape L", "Wave Shape R", "Amount L", "Amount R", "Phase L", "Phase R", "Semitone L", "Percent L",
    "Semitone R", "Percent R", "Octave", "Oscillator Modulation Selection", "Modulation", "Crossfade",
    "Velocity Sensitivity", "Keyboard Tracking L", "Keyboard Tracking R", "Filter Type", "Filter Frequency",
    "Filter Resonance", "Filter Keyboard Tracking", "Filter On/Off", "Volume Attack", "Volume Decay",
    "Volume Sustain", "Volume Release", "Mod Attack", "Mod Decay", "Mod Sustain", "Mod Release", "Mod Invert",
    "Mod ADSR Amount", "Mod ADSR Selection", "LFO Target Selection", "LFO Sync Selection", "LFO Phase",
    "LFO Amount", "LFO Shape", "LFO Frequency", "LFO Invert", "Top Note", "Bottom Note", "Tab On/Off",
    "Retrigger/Legato", "Tab Volume", "Tab Balance", "Portamento Time"
};

//                                                    0     1     2     3     4     5     6      7     8      9    10    11
const float tabParameterStarts[numTabParameters] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -24.0f, -0.5f, -24.0f, -0.5f, -2.0f, 0.0f,
    // 12    13     14    15    16    17    18     19    20    21    22    23    24    25    26    27    28    29
    0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 16.0f, 0.0f, 0.0f, 0.0f, 4.0f, 4.0f, 0.0f, 4.0f, 4.0f, 4.0f, 0.0f, 4.0f,
    // 30   31    32    33    34    35    36    37    38    39    40    41    42    43    44    45     46
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 4.0f };

// TabSynth::setTabParameter clamps many values to limits of its own, such as 4 to 5000 for the
// envelope times, so widening one of those ranges here does not by itself reach the voice.
const float tabParameterEnds[numTabParameters] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 24.0f, 0.5f, 24.0f, 0.5f, 2.0f, 2.0f,
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 3.0f, 20000.0f, 1.0f, 1.0f, 1.0f, 5000.0f, 5000.0f, 1.0f, 5000.0f, 5000.0f, 5000.0f, 1.0f, 5000.0f,
    1.0f, 1.0f, 11.0f, 11.0f, 3.0f, 1.0f, 1.0f, 1.0f, 400.0f, 1.0f, 127.0f, 127.0f, 1.0f, 1.0f, 1.0f, 1.0f, 2000.0f };

// An interval of 1 marks values that move in whole steps, such as switches, choices, semitones and
// envelope times; 0 marks continuous ones.
const float tabParameterIntervals[numTabParameters] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f,
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f,
    1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f };

// The 0.5 entries are the two frequencies, the envelope times and the portamento time. By JUCE's
// skew rule the control position is then squared, giving low values more travel: an attack control
// at its middle yields 4 + 4996 * 0.25 = 1253, not 2502.
const float tabParameterSkews[numTabParameters] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0.5f,
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f };

// Defaults are in each parameter's own units, not normalised to 0..1. The note limits default to 0
// and 127, which admits the full MIDI range, while the tab switch defaults to off.
const float tabParameterDefaults[numTabParameters] = { 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 20000.0f, 0.0f, 0.0f, 0.0f, 4.0f, 4.0f, 1.0f, 4.0f, 4.0f, 4.0f, 1.0f, 4.0f,
    0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 127.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 4.0f };

// A 0 is frameworkText. The two keyboard tracking entries show ON or OFF although their interval
// is 0, so a value of 0.7 is displayed simply as ON.
const int tabParameterTextKinds[numTabParameters] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, onOffText, onOffText, 0, 0, 0, 0, onOffText, 0, 0, 0, 0, 0, 0, 0, 0,
    normalInvertedText, 0, 0, 0, 0, 0, 0, 0, 0, normalInvertedText, 0, 0, onOffText, 0, 0, 0, 0 };

// These IDs are used bare. Some, such as filterFrequency, also occur in the tab table, and only
// the digit appended there keeps the two apart.
const char* const mainParameterIDs[numMainParameters] = {
    "modTarget", "modAmount", "pitchbendSemis", "filterDropdown", "filterFrequency", "filterResonance",
    "filterGainFactor", "filterOnOff", "copyLocation", "copyButton", "copyTarget", "balance", "volume", "onOff"
};

const char* const mainParameterNames[numMainParameters] = {
    "Mod Wheel Target", "Mod Wheel Amount", "Pitch Bend Range", "Filter Dropdown", "Filter Frequency",
    "Filter Resonance", "Filter Gain Factor", "Filter On/Off", "Copy Location", "Copy", "Copy Target",
    "Balance", "Volume", "On/Off"
};

const float mainParameterStarts[numMainParameters] = { 0.0f, -1.0f, 0.0f, 0.0f, 16.0f, 0.0f, 0.125f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, -60.0f, 0.0f };
// For stepped choices the end is the last index counted from 0, so copyLocation and copyTarget,
// ending at 3, offer four values, as many as there are tabs.
const float mainParameterEnds[numMainParameters] = { 5.0f, 1.0f, 12.0f, 7.0f, 20000.0f, 1.0f, 4.0f, 1.0f, 3.0f, 1.0f, 3.0f, 1.0f, 6.0f, 1.0f };
const float mainParameterIntervals[numMainParameters] = { 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f };

// Element 6 puts a gain factor of 1 at the middle of its control.
const float mainParameterSkews[numMainParameters] = { 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 1.0f,
                                                      skewForCentre (1.0f, 0.125f, 4.0f),
                                                      1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

// Unlike the tab switches, the main switch defaults to on. The volume default of 0 is not at
// mid-travel: with a skew of 1 it lies at 60 / 66, about 0.91 of the control.
const float mainParameterDefaults[numMainParameters] = { 0.0f, 0.0f, 2.0f, 0.0f, 20000.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };
const int mainParameterTextKinds[numMainParameters] = { 0, 0, 0, 0, 0, 0, 0, onOffText, 0, onOffText, 0, 0, 0, onOffText };

// Entry 11 plays three thirty-seconds of a whole note, and is named so.
const char* const lfoSyncDivisionNames[15] = { "2/1", "6/4", "4/3", "1/1", "2/3", "1/2", "3/8", "1/3",
                                               "1/4", "1/6", "1/8", "3/32", "1/12", "1/16", "1/24" };

// Indexed by semitones above C, which is a MIDI note number modulo 12: note 61 gives 1, "Db".
const char* const noteNames[12] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

juce::String tabParameterID (int parameterIndex, int tab)
{
    // The tab number is zero-based and added without a separator: index 18 on tab 2 gives
    // "filterFrequency2".
    return juce::String (tabParameterIDs[parameterIndex]) + juce::String (tab);
}

juce::String tabParameterName (int parameterIndex, int tab)
{
    return juce::String (tabParameterNames[parameterIndex]) + juce::String (tab);
}

juce::String mainParameterName (int parameterIndex)
{
    return juce::String (mainParameterNames[parameterIndex]) + "M";
}

// Exactly 0.5 already reads as ON.
juce::String onOffValueToText (float value) { return value < 0.5f ? "OFF" : "ON"; }

// The match is exact and case-sensitive, so "on" or "1" gives 0, just as "OFF" does.
float onOffTextToValue (const juce::String& text) { return text == "ON" ? 1.0f : 0.0f; }

juce::String normalInvertedValueToText (float value) { return value < 0.5f ? "NORMAL" : "INVERTED"; }

// Text other than exactly "INVERTED" counts as normal.
float normalInvertedTextToValue (const juce::String& text) { return text == "INVERTED" ? 1.0f : 0.0f; }

} // namespace velmora
