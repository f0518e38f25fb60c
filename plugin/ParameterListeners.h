/*
 * Carries parameter tree callbacks to a synthesiser; indices fixed at construction spare each
 * callback from working out its target from the parameter ID.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TabSynth;

/** Forwards parameter changes to the synthesiser of the preparation that made it. */
class ParameterListener : public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit ParameterListener (TabSynth* s) noexcept : synth (s) {}

protected:
    /* Not owned: it must be non-null and stay alive for as long as callbacks can arrive. */
    TabSynth* synth;
};

class TabParameterListener : public ParameterListener
{
public:
    /* Takes the parameter before the tab, the reverse of setTabParameter's order. */
    TabParameterListener (TabSynth* s, int parameter, int tab) noexcept
        : ParameterListener (s), parameterIndex (parameter), tabIndex (tab) {}

    void parameterChanged (const juce::String& parameterID, float newValue) override;

private:
    int parameterIndex;
    int tabIndex;
};

class MainParameterListener : public ParameterListener
{
public:
    MainParameterListener (TabSynth* s, int parameter) noexcept
        : ParameterListener (s), parameterIndex (parameter) {}

    void parameterChanged (const juce::String& parameterID, float newValue) override;

private:
    int parameterIndex;
};
