/*
 * Builds a TabSynth in the state the tests start from and lets them drive it one block at a time.
 * The constructor initialises the synth, sets its rate and writes the parameters; render then
 * hands a cleared buffer and a MidiBuffer to renderBlock and returns the audio, and send wraps the
 * single-event case. Playing state stays in the synth, so successive calls continue the same
 * notes. The free functions build MIDI messages to send and measure the audio that comes back.
 */
#pragma once

#include "MasterSection.h"
#include "NoteStack.h"
#include "ParameterScheme.h"
#include "TabSynth.h"
#include "Wavetable.h"
#include "WavetableVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// A prepared synthesiser that has received every parameter's default, as the processor does
// after building one, with tab 0 switched on.
struct PreparedSynth
{
    explicit PreparedSynth (double rate = 44100.0, bool tabZeroOn = true)
        : sampleRate (rate), synth (std::make_unique<TabSynth> ("Synth"))
    {
        synth->initialise();
        synth->setCurrentPlaybackSampleRate (rate);

        for (int t = 0; t < velmora::numTabs; ++t)
            for (int p = 0; p < velmora::numTabParameters; ++p)
                synth->setTabParameter (t, p, velmora::tabParameterDefaults[p]);

        for (int p = 0; p < velmora::numMainParameters; ++p)
            synth->setMainParameter (p, velmora::mainParameterDefaults[p]);

        // Comes after the loops because they write the on/off parameter's default too and would
        // overwrite an earlier switch.
        if (tabZeroOn)
            setTabOn (0, true);
    }

    void setTabOn (int tab, bool on) { synth->setTabParameter (tab, velmora::tabOnOffIndex, on ? 1.0f : 0.0f); }

    WavetableVoice& voice (int tab) const { return *synth->getTabVoice (tab); }
    NoteStack& stack (int tab) const { return synth->getNoteStack (tab); }

    /** One block with the given MIDI into a cleared buffer, as the processor calls it. */
    juce::AudioBuffer<float> render (juce::MidiBuffer& midi, int numSamples = 512, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        buffer.clear();
        synth->renderBlock (buffer, midi, 0, numSamples);
        return buffer;
    }

    juce::AudioBuffer<float> render (int numSamples = 512, int numChannels = 2)
    {
        juce::MidiBuffer none;
        return render (none, numSamples, numChannels);
    }

    /** A block whose only event is the given message (at a sample position inside the block). */
    juce::AudioBuffer<float> send (const juce::MidiMessage& message, int numSamples = 64, int position = 0)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, position);
        return render (midi, numSamples);
    }

    double sampleRate;
    std::unique_ptr<TabSynth> synth;
};

inline juce::MidiMessage rawMessage (int status, int d1, int d2) { return juce::MidiMessage (status, d1, d2); }
// Channels count from 1 but the status byte's low four bits count from 0: channel 1 gives 0x90,
// channel 16 gives 0x9F. By the MIDI standard, velocity 0 makes this a note-off.
inline juce::MidiMessage noteOnMessage (int channel, int note, int velocity) { return rawMessage (0x90 + channel - 1, note, velocity); }
inline juce::MidiMessage noteOffMessage (int channel, int note) { return rawMessage (0x80 + channel - 1, note, 0); }
inline juce::MidiMessage controllerMessage (int channel, int number, int value) { return rawMessage (0xB0 + channel - 1, number, value); }

inline double peakOf (const juce::AudioBuffer<float>& b, int channel, int start = 0, int end = -1)
{
    // A negative end means the buffer's full length. An empty range returns 0; the caller keeps
    // start and end inside the buffer.
    double peak = 0.0;
    for (int i = start; i < (end < 0 ? b.getNumSamples() : end); ++i)
        peak = std::max (peak, (double) std::abs (b.getSample (channel, i)));
    return peak;
}
