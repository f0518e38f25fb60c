/*
 * Passes each changed value on unconverted, addressed by the indices stored in the listener; the
 * ID is ignored.
 */
#include "ParameterListeners.h"
#include "TabSynth.h"

void TabParameterListener::parameterChanged (const juce::String&, float newValue)
{
    synth->setTabParameter (tabIndex, parameterIndex, newValue);
}

void MainParameterListener::parameterChanged (const juce::String&, float newValue)
{
    synth->setMainParameter (parameterIndex, newValue);
}
