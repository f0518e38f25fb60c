#pragma once

#include <juce_core/juce_core.h>

// The 202 automatable parameters: 47 per tab (tab digit appended to ID and name) and 14 main
// ones ("M" appended to the name). Host index: 47 * tab + index for tab parameters,
// 188 + index for main parameters.

namespace velmora
{

constexpr int numTabs = 4;
constexpr int numTabParameters = 47;
constexpr int numMainParameters = 14;
constexpr int numParameters = numTabs * numTabParameters + numMainParameters;

/** Text conversion of a parameter: the framework's own, on/off, or normal/inverted. */
enum TextKind
{
    frameworkText = 0,
    onOffText = 1,
    normalInvertedText = 2
};

/** Indices into the tab tables that the engine and the processor address by name. */
enum TabParameterIndex
{
    waveShapeLIndex = 0, waveShapeRIndex, amountLIndex, amountRIndex, phaseLIndex, phaseRIndex,
    semitoneLIndex, percentLIndex, semitoneRIndex, percentRIndex, octaveIndex, oscModDropdownIndex,
    modulationIndex, crossfadeIndex, velocitySensitivityIndex, keyboardTrackingLIndex, keyboardTrackingRIndex,
    filterTypeIndex, filterFrequencyIndex, filterResonanceIndex, filterKeyboardTrackingIndex, filterOnOffIndex,
    attackVolIndex, decayVolIndex, sustainVolIndex, releaseVolIndex,
    attackModIndex, decayModIndex, sustainModIndex, releaseModIndex,
    modInverseIndex, modAmountIndex, modDropdownIndex, lfoDropdownIndex, lfoSyncDropdownIndex, lfoPhaseIndex,
    lfoAmountIndex, lfoShapeIndex, lfoFrequencyIndex, lfoInverseIndex, topNoteIndex, bottomNoteIndex,
    tabOnOffIndex, retriggerLegatoIndex, tabVolumeIndex, tabBalanceIndex, portamentoTimeIndex
};

enum MainParameterIndex
{
    modTargetIndex = 0, modWheelAmountIndex, pitchbendSemisIndex, filterDropdownIndex, mainFilterFrequencyIndex,
    mainFilterResonanceIndex, filterGainFactorIndex, mainFilterOnOffIndex, copyLocationIndex, copyButtonIndex,
    copyTargetIndex, balanceIndex, volumeIndex, onOffIndex
};

extern const char* const tabParameterIDs[numTabParameters];
extern const char* const tabParameterNames[numTabParameters];
extern const float tabParameterStarts[numTabParameters];
extern const float tabParameterEnds[numTabParameters];
extern const float tabParameterIntervals[numTabParameters];
extern const float tabParameterSkews[numTabParameters];
extern const float tabParameterDefaults[numTabParameters];
extern const int tabParameterTextKinds[numTabParameters];

extern const char* const mainParameterIDs[numMainParameters];
extern const char* const mainParameterNames[numMainParameters];
extern const float mainParameterStarts[numMainParameters];
extern const float mainParameterEnds[numMainParameters];
extern const float mainParameterIntervals[numMainParameters];
extern const float mainParameterSkews[numMainParameters]; // element 6 is computed at load
extern const float mainParameterDefaults[numMainParameters];
extern const int mainParameterTextKinds[numMainParameters];

extern const char* const lfoSyncDivisionNames[15];
extern const char* const noteNames[12];

/** The composed ID, name and label of a parameter. */
juce::String tabParameterID (int parameterIndex, int tab);
juce::String tabParameterName (int parameterIndex, int tab);
juce::String mainParameterName (int parameterIndex);

juce::String onOffValueToText (float value);
float onOffTextToValue (const juce::String& text);
juce::String normalInvertedValueToText (float value);
float normalInvertedTextToValue (const juce::String& text);

} // namespace velmora
