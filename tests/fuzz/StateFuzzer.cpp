// libFuzzer target: arbitrary bytes as host state or preset content for a prepared processor.
// Built with AddressSanitizer and UndefinedBehaviorSanitizer; a failed expectation aborts,
// which libFuzzer reports as a crash, and an input that takes longer than the campaign's
// per-input limit is reported as a time-out.
//
// Expectations, from the input's own layout (StateOracle.h):
// - an input that is not an acceptable blob leaves every parameter and the saved state as they were;
// - an accepted one gives every parameter the value of its first element (or its default), and
//   the block rendered afterwards is finite;
// - the blob written afterwards is well formed and is accepted by the plug-in's reader with the
//   root tag as read, an element for every parameter and the values the processor holds.
//
// One processor serves every input: a refused input must leave it as it was and an accepted one
// sets every parameter, so what is expected of an input does not depend on the ones before it
// (the voices may still ring from an earlier one, which only the check of the samples sees).
// Only accepted inputs are rendered, which keeps the common case, a refused input, cheap.
#include "StateOracle.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace velmora;

namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<MorvellAudioProcessor> processor = std::make_unique<MorvellAudioProcessor>();
    juce::MemoryBlock state;                     // the processor's blob as last written
    std::array<float, numParameters> values {}; // and its parameter values
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer noteOn, noteOff;

    Fixture()
    {
        processor->prepareToPlay (48000.0, buffer.getNumSamples());
        processor->getStateInformation (state);
        readValues (values);
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
        noteOff.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
    }

    void readValues (std::array<float, numParameters>& result) const
    {
        for (int i = 0; i < numParameters; ++i)
            result[(size_t) i] = processor->getParameterAt (i).get();
    }
};

Fixture* fixture = nullptr;

[[noreturn]] void fail (const char* what, int parameter = -1)
{
    if (parameter >= 0)
        std::fprintf (stderr, "state fuzzer: %s (parameter %d, %s)\n", what, parameter,
                      fixture->processor->getParameterAt (parameter).paramID.toRawUTF8());
    else
        std::fprintf (stderr, "state fuzzer: %s\n", what);

    std::abort();
}

std::uint32_t littleEndian (const void* p)
{
    auto* b = static_cast<const std::uint8_t*> (p);
    return (std::uint32_t) b[0] | ((std::uint32_t) b[1] << 8) | ((std::uint32_t) b[2] << 16) | ((std::uint32_t) b[3] << 24);
}

// The blob written after an accepted input, as the plug-in's reader takes it: well formed,
// accepted with the root tag as read, an element for every parameter, and the values the
// processor holds.
void checkWrittenBlob (const juce::MemoryBlock& blob, const juce::String& expectedRoot,
                       const std::array<float, numParameters>& values, const MorvellAudioProcessor& processor)
{
    const auto size = blob.getSize();
    const auto* bytes = static_cast<const std::uint8_t*> (blob.getData());

    if (size < 9 || littleEndian (bytes) != 0x21324356u)
        fail ("written blob lacks the marker");

    if (littleEndian (bytes + 4) != size - 9 || bytes[size - 1] != 0)
        fail ("written blob's length field or end byte is wrong");

    if (std::memchr (bytes + 8, 0, size - 9) != nullptr || ! fuzz::isShortestFormUtf8 (bytes + 8, size - 9))
        fail ("written blob's text is not UTF-8");

    const auto readBack = fuzz::expect (bytes, size, processor);

    if (! readBack.accepted)
        fail ("written blob is refused by the reader");

    if (readBack.rootTag != expectedRoot)
        fail ("written blob's root tag is not the one read");

    if (readBack.firstWithoutElement >= 0)
        fail ("written blob lacks a parameter", readBack.firstWithoutElement);

    for (int i = 0; i < numParameters; ++i)
        if (values[(size_t) i] != readBack.given[(size_t) i])
            fail ("written blob does not read back to the same values", i);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture = new Fixture(); // lives as long as the process, reachable through the pointer
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& f = *fixture;
    auto& p = *f.processor;
    std::array<float, numParameters> now {};

    const auto expected = fuzz::expect (data, size, p);
    p.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
    f.readValues (now);

    if (! expected.accepted)
    {
        for (int i = 0; i < numParameters; ++i)
            if (now[(size_t) i] != f.values[(size_t) i])
                fail ("an input that is no acceptable blob changed a parameter", i);

        juce::MemoryBlock after;
        p.getStateInformation (after);

        if (after != f.state)
            fail ("an input that is no acceptable blob changed the saved state");

        return 0;
    }

    for (int i = 0; i < numParameters; ++i)
        if (! fuzz::holdsValue (now[(size_t) i], expected.given[(size_t) i], expected.stored[(size_t) i]))
            fail ("an accepted blob left a parameter at another value than its first element's", i);

    for (auto* midi : { &f.noteOn, &f.noteOff })
    {
        f.buffer.clear();
        p.processBlock (f.buffer, *midi);

        for (int ch = 0; ch < f.buffer.getNumChannels(); ++ch)
            for (int i = 0; i < f.buffer.getNumSamples(); ++i)
                if (! std::isfinite (f.buffer.getSample (ch, i)))
                    fail ("a rendered sample is not finite");
    }

    p.getStateInformation (f.state);
    checkWrittenBlob (f.state, expected.rootTag, now, p);
    f.values = now;
    return 0;
}
