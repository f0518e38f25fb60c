// libFuzzer target: arbitrary bytes as host state or preset content for a prepared processor,
// then one rendered block and a fresh blob written. Built with AddressSanitizer and
// UndefinedBehaviorSanitizer; a failed expectation aborts, which libFuzzer reports as a crash.
//
// Expectations, from the input's own layout (StateOracle.h):
// - an input that is not an acceptable blob leaves every parameter and the saved state as they were;
// - an accepted one gives every parameter the value of its first element (or its default);
// - the block rendered afterwards is finite, and the blob written afterwards is well formed,
//   with the root tag as read and an element for every parameter.
// Documents nested deeper than a real state could be are only held to the last point: a
// reader may refuse them, but must not crash on them.
#include "StateOracle.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

using namespace velmora;

namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<MorvellAudioProcessor> processor = std::make_unique<MorvellAudioProcessor>();
    juce::MemoryBlock baseline;
    juce::AudioBuffer<float> buffer { 2, 256 };
    juce::MidiBuffer midi;

    Fixture()
    {
        processor->prepareToPlay (48000.0, 256);
        processor->getStateInformation (baseline);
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

void checkWrittenBlob (const juce::MemoryBlock& blob, const juce::String& expectedRoot)
{
    const auto size = blob.getSize();

    if (size < 9 || littleEndian (blob.getData()) != 0x21324356u)
        fail ("written blob lacks the marker");

    if (littleEndian ((const char*) blob.getData() + 4) != size - 9 || ((const char*) blob.getData())[size - 1] != 0)
        fail ("written blob's length field or end byte is wrong");

    const auto xml = juce::parseXML (juce::String::fromUTF8 ((const char*) blob.getData() + 8, (int) size - 9));

    if (xml == nullptr)
        fail ("written blob does not parse");

    if (expectedRoot.isNotEmpty() && xml->getTagName() != expectedRoot)
        fail ("written blob's root tag is not the one read");

    std::set<juce::String> ids;

    for (auto* child : xml->getChildIterator())
        ids.insert (child->getStringAttribute ("id"));

    for (int i = 0; i < numParameters; ++i)
        if (ids.count (fixture->processor->getParameterAt (i).paramID) == 0)
            fail ("written blob lacks a parameter", i);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture = new Fixture(); // lives as long as the process, reachable through the pointer
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& p = *fixture->processor;

    std::array<float, numParameters> before {};

    for (int i = 0; i < numParameters; ++i)
        before[(size_t) i] = p.getParameterAt (i).get();

    juce::MemoryBlock stateBefore;
    p.getStateInformation (stateBefore);

    const auto expected = fuzz::expect (data, size, p);
    p.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    for (int i = 0; i < numParameters && ! expected.undecided; ++i)
    {
        const float now = p.getParameterAt (i).get();

        if (! expected.accepted && now != before[(size_t) i])
            fail ("an input that is no acceptable blob changed a parameter", i);

        if (expected.accepted && now != expected.given[(size_t) i] && now != expected.stored[(size_t) i])
            fail ("an accepted blob left a parameter at another value than its first element's", i);
    }

    if (! expected.accepted && ! expected.undecided)
    {
        juce::MemoryBlock stateAfter;
        p.getStateInformation (stateAfter);

        if (stateAfter != stateBefore)
            fail ("an input that is no acceptable blob changed the saved state");
    }

    auto& buffer = fixture->buffer;
    auto& midi = fixture->midi;
    buffer.clear();
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    p.processBlock (buffer, midi);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                fail ("a rendered sample is not finite");

    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
    buffer.clear();
    p.processBlock (buffer, midi);

    juce::MemoryBlock written;
    p.getStateInformation (written);
    checkWrittenBlob (written, expected.accepted ? expected.rootTag : juce::String());

    // Inputs stay independent of each other: an accepted one is undone.
    if (expected.accepted || expected.undecided)
        p.setStateInformation (fixture->baseline.getData(), (int) fixture->baseline.getSize());

    return 0;
}
