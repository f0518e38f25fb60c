#pragma once

#include "RangeStepper.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

/** 0 at -60 dB and below, otherwise 10^(dB / 20). */
float decibelsToGain (float decibels) noexcept;

/** The synthesiser's output stage over channels 0 and 1: the main filter with its gliding
    cutoff, then master volume and balance with a short ramp on every change. It also routes
    the mod wheel, keeps the pitch-bend range for the voices and carries the master switch.

    The setters may run on any thread; prepare runs only while no block is rendered; the mod
    wheel and process run on the audio thread. */
class MasterSection
{
public:
    MasterSection();
    ~MasterSection();

    void setModWheelTarget (float v) noexcept;
    void setModWheelAmount (float v) noexcept;
    void setModWheel (int controllerValue) noexcept;
    void setPitchBendRange (float v) noexcept;
    void setFilterType (float v) noexcept;
    void setFilterFrequency (float v) noexcept;
    void setFilterResonance (float v) noexcept;
    void setFilterGainFactor (float v) noexcept;
    void setFilterOn (float v) noexcept;
    void setBalance (float v) noexcept;
    void setVolume (float v) noexcept;
    void setOnOff (float v) noexcept;

    int getPitchBendRange() const noexcept { return pitchBendRange.load(); }
    bool isOn() const noexcept { return masterOn.load(); }

    /** Gives the section a sample rate and glide tables for it; not while a block renders. */
    void prepare (double newSampleRate);

    /** Filters channels 0 and 1 of samples start..start + num - 1, then applies volume and
        balance. Does nothing before prepare. */
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    int getModWheelTarget() const noexcept { return modWheelTarget.load(); }
    float getModWheelAmount() const noexcept { return modWheelAmount.load(); }
    int getModWheelValue() const noexcept { return modWheelValue.load(); }
    float getModWheelPosition() const noexcept { return modWheelPosition.load(); }
    int getFilterType() const noexcept { return filterType.load(); }
    float getFilterFrequency() const noexcept { return filterFrequency.load(); }
    float getFilterResonance() const noexcept { return filterResonance.load(); }
    float getFilterGainFactor() const noexcept { return filterGainFactor.load(); }
    bool isFilterOn() const noexcept { return filterOn.load(); }
    float getBalance() const noexcept { return balance.load(); }
    float getVolume() const noexcept { return volumeDb.load(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int getDownGlideSamples() const noexcept { return downGlideSamples; }
    int getUpGlideSamples() const noexcept { return upGlideSamples; }

    // Audio-thread state, for inspection between blocks.
    float getCutoffCurrent() const noexcept { return cutoffCurrent; }
    const juce::IIRCoefficients& getCoefficients() const noexcept { return coefficients; }
    float getAppliedVolume() const noexcept { return appliedVolumeDb; }
    float getAppliedBalance() const noexcept { return appliedBalance; }

private:
    /** The framework's filter, stepped inline with processSingleSampleRaw's arithmetic, and
        given its coefficients without taking its lock: only the audio thread touches it. */
    class ChannelFilter : public juce::IIRFilter
    {
    public:
        void takeCoefficients (const juce::IIRCoefficients& c) noexcept
        {
            coefficients = c;
            active = true;
        }

        bool isAtRest() const noexcept { return v1 == 0.0f && v2 == 0.0f; }

        float step (float in) noexcept
        {
            auto out = coefficients.coefficients[0] * in + v1;
            JUCE_SNAP_TO_ZERO (out);
            v1 = coefficients.coefficients[1] * in - coefficients.coefficients[3] * out + v2;
            v2 = coefficients.coefficients[2] * in - coefficients.coefficients[4] * out;
            return out;
        }
    };

    void applyFilter (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    /** One step of the cutoff's walk; false once it has arrived. */
    bool stepGlide() noexcept;
    /** The coefficients for the cutoff in use: the framework's makers when exact, otherwise
        the same formulas with the polynomial tangent, sine and cosine. */
    void updateFilterCoefficients (bool exact) noexcept;
    static juce::IIRCoefficients makeCoefficients (int type, double sr, double f, double passQ, double bandQ, float gain) noexcept;
    static juce::IIRCoefficients makeCoefficientsQuickly (int type, double sr, double f, double passQ, double bandQ, float gain) noexcept;
    void applyVolumeAndBalance (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    /** decibelsToGain, remembered for the last two levels: every block asks for the same ones
        until the volume moves, and a ramp for two. */
    float gainOf (float decibels) noexcept;
    void startGlideTowards (float target) noexcept;

    int downGlideSamples = 0;
    int upGlideSamples = 0;
    std::atomic<int> modWheelTarget { 0 };
    std::atomic<float> modWheelAmount { 0.0f };
    std::atomic<int> modWheelValue { 0 };
    std::atomic<float> modWheelPosition { 0.0f };
    std::atomic<int> pitchBendRange { 2 };
    std::atomic<int> filterType { 0 };
    std::atomic<float> filterFrequency { 20000.0f };
    float cutoffCurrent = 20000.0f;
    std::atomic<float> filterResonance { 0.0f };
    std::atomic<float> filterGainFactor { 1.0f };
    std::atomic<bool> filterOn { false };
    std::atomic<bool> modWheelTargetsFilter { false };
    std::atomic<bool> coefficientsDirty { false };
    std::atomic<bool> filterResetPending { false };
    juce::IIRCoefficients coefficients;
    std::atomic<float> balance { 0.0f };
    std::atomic<float> volumeDb { 0.0f };
    std::atomic<bool> masterOn { true };
    double sampleRate = 0.0;
    std::unique_ptr<ChannelFilter> filterLeft;
    std::unique_ptr<ChannelFilter> filterRight;
    std::unique_ptr<RangeStepper> downStepper;
    std::unique_ptr<RangeStepper> upStepper;
    RangeStepper* glideStepper = nullptr; // the table activeGlide walks
    RangeStepper::SubRangeStepper* activeGlide = nullptr;
    float appliedVolumeDb = 0.0f;
    float appliedBalance = 0.0f;
    int rampSamples = 0;
    std::atomic<bool> volumeChanged { false };
    float gainLevels[2] { 0.0f, 0.0f }, gains[2] { 1.0f, 1.0f }; // 0 dB is a gain of exactly 1
    int nextGainSlot = 0;

    JUCE_DECLARE_NON_COPYABLE (MasterSection)
};
