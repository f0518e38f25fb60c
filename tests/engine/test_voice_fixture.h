#pragma once

// A voice, its sound and a bare framework synthesiser that records notes in the voice the
// way the engine's synthesiser does; plus reference tables built from the waveform
// formulas, so rendered output can be checked against values computed here.

#include <gtest/gtest.h>

#include "Wavetable.h"
#include "WavetableVoice.h"

#include <cmath>
#include <vector>

namespace voicetest
{

constexpr double twoPi = 6.283185307179586476925286766559;

enum class Wave { sine, square, saw, triangle };

inline std::vector<double> referenceTable (Wave wave, int n)
{
    std::vector<double> t ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        const double x = 4.0 * i / (double) n;

        switch (wave)
        {
            case Wave::sine:     t[(size_t) i] = std::sin (twoPi * i / (double) n); break;
            case Wave::square:   t[(size_t) i] = i < n * 0.5 ? 1.0 - std::pow (x - 1.0, 40) : std::pow (x - 3.0, 40) - 1.0; break;
            case Wave::saw:      t[(size_t) i] = 1.0 - 2.0 * i / (double) n; break;
            case Wave::triangle: t[(size_t) i] = i < n / 2 ? 1.0 - x : (i == n / 2 ? -1.0 : x - 3.0); break;
        }
    }

    return t;
}

/** Linear read at phase 0..1 over entries 0..n-1, wrapping from the last entry to the first. */
inline double referenceRead (const std::vector<double>& t, double phase)
{
    const int n = (int) t.size();
    const double pos = (n - 1) * phase;
    const int i = (int) pos;
    const double frac = pos - i;
    const double next = i + 1 < n ? t[(size_t) i + 1] : t[0];
    return t[(size_t) i] + (next - t[(size_t) i]) * frac;
}

/** The SIN -> SQUARE -> SAW -> TRI morph over 4410-entry tables. */
inline double referenceMorph (double phase, double shape)
{
    static const std::vector<double> tables[] { referenceTable (Wave::sine, 4410), referenceTable (Wave::square, 4410),
                                                referenceTable (Wave::saw, 4410), referenceTable (Wave::triangle, 4410) };
    if (shape <= 0.0)
        return referenceRead (tables[0], phase);
    if (shape >= 1.0)
        return referenceRead (tables[3], phase);

    const int segment = shape < 0.3333333333333 ? 0 : (shape < 0.6666666666666 ? 1 : 2);
    const double f = std::min (1.0, std::max (0.0, 3.0 * shape - segment));
    return referenceRead (tables[segment], phase) * (1.0 - f) + referenceRead (tables[segment + 1], phase) * f;
}

/** Samples per cycle: note 69 is 440 Hz. */
inline double referencePeriod (double note, double rate) { return rate / (440.0 * std::pow (2.0, (note - 69.0) / 12.0)); }

inline double wrap01 (double p)
{
    while (p < 0.0) p += 1.0;
    while (p > 1.0) p -= 1.0;
    return p;
}

struct TestSynth : juce::Synthesiser
{
    using juce::Synthesiser::startVoice;
};

/** One voice at a rate, switched on, both oscillators at full level, everything else at
    the voice's defaults. */
struct VoiceRig
{
    explicit VoiceRig (double rate = 44100.0, int index = 0)
    {
        voice = new WavetableVoice (index);
        synth.addVoice (voice);
        sound = new WavetableSound (new WavetableSet (rate), rate);
        synth.addSound (sound);
        synth.setCurrentPlaybackSampleRate (rate);

        voice->setTabOn (1.0f);
        voice->setAmount (1.0f, true);
        voice->setAmount (1.0f, false);
        voice->setKeyboardTracking (1.0f, true);
        voice->setKeyboardTracking (1.0f, false);
        voice->setTabVolume (1.0f);
    }

    /** What the engine's note on does for one voice. */
    void noteOn (int note, float velocity = 127.0f)
    {
        const bool sounding = voice->getCurrentlyPlayingNote() >= 0;
        synth.startVoice (voice, sound, 1, note, velocity);

        if (sounding)
            voice->continueWithNewNote();
        else
            voice->resetPhasesAndEnvelopes();
    }

    void release() { voice->stopNote (0.0f, true); }

    juce::AudioBuffer<float> render (int numSamples, int numChannels = 2)
    {
        juce::AudioBuffer<float> b (numChannels, numSamples);
        b.clear();
        voice->renderNextBlock (b, 0, numSamples);
        return b;
    }

    const WavetableSet& set() const { return *sound->getWavetableSet(); }

    TestSynth synth;
    WavetableVoice* voice = nullptr;
    WavetableSound* sound = nullptr;
};

} // namespace voicetest
