/*
 * Turns a MIDI sequence into audio by driving a plug-in instance block by block, and moves MIDI
 * and audio between files and memory. A sequence from makePhrase or readMidiFile has its
 * timestamps in seconds and its notes paired. render then fixes the output width, prepares the
 * instance, lets renderPrepared fill the buffer and releases the resources. renderPrepared sets up
 * neither the channels nor the playback, so a direct caller must have done both. Functions that
 * take an error string put the reason there when they return false.
 */
#include <velmora_host/PluginHost.h>

#include <algorithm>
#include <cmath>

namespace velmora::host
{
namespace
{
void addNote (juce::MidiMessageSequence& sequence, int note, float velocity, double start, double end)
{
    sequence.addEvent (juce::MidiMessage::noteOn (1, note, velocity), start);
    sequence.addEvent (juce::MidiMessage::noteOff (1, note), end);
}

// Rounds to the nearest sample instead of truncating, so 0.45 s at 44100 Hz gives 19845 even if
// the product falls a hair below it. The 64-bit result lets renderPrepared test the length before
// it narrows to int.
int64_t toSamples (double seconds, double sampleRate)
{
    return (int64_t) std::llround (seconds * sampleRate);
}
} // namespace

juce::StringArray phraseNames()
{
    return { "demo", "a440" };
}

bool makePhrase (const juce::String& name, juce::MidiMessageSequence& result)
{
    result.clear();

    if (name == "demo")
    {
        // A rising A major arpeggio, then the octave held.
        addNote (result, 69, 0.8f, 0.0, 0.45);
        addNote (result, 73, 0.8f, 0.5, 0.95);
        addNote (result, 76, 0.8f, 1.0, 1.45);
        addNote (result, 81, 0.8f, 1.5, 2.5);
    }
    else if (name == "a440")
    {
        addNote (result, 69, 0.8f, 0.0, 1.5);
    }
    else
    {
        return false;
    }

    result.updateMatchedPairs();
    return true;
}

bool readMidiFile (const juce::File& file, juce::MidiMessageSequence& result, juce::String& error)
{
    result.clear();

    if (! file.existsAsFile())
    {
        error = "no MIDI file at " + file.getFullPathName();
        return false;
    }

    juce::FileInputStream stream (file);
    juce::MidiFile midi;

    if (! stream.openedOk() || ! midi.readFrom (stream))
    {
        error = "not a readable standard MIDI file: " + file.getFullPathName();
        return false;
    }

    // A positive time format counts ticks per quarter note; a negative one means SMPTE frames.
    if (midi.getTimeFormat() <= 0)
    {
        error = "SMPTE-timed MIDI files are not supported: " + file.getFullPathName();
        return false;
    }

    // Must come before the tracks are merged, since it needs the tempo events of the whole file.
    // At 120 bpm and 480 ticks per quarter note, tick 960 becomes 1.0 s.
    midi.convertTimestampTicksToSeconds();

    // Merging keeps the events in time order, on which the event loop in renderPrepared relies.
    for (int t = 0; t < midi.getNumTracks(); ++t)
        result.addSequence (*midi.getTrack (t), 0.0);

    result.updateMatchedPairs();
    return true;
}

// Changes the main output bus alone, but judges success by the total over all output buses. An
// instance without output buses is turned away first, because the layout would have no bus 0 to
// change.
bool setOutputChannels (juce::AudioPluginInstance& instance, int numChannels)
{
    if (instance.getBusCount (false) == 0)
        return false;

    // A VST2 plug-in whose pins carry no flags shows the host one mono bus per pin; its channels
    // are used as they are.
    if (instance.getTotalNumOutputChannels() == numChannels)
        return true;

    auto layout = instance.getBusesLayout();
    layout.getChannelSet (false, 0) = juce::AudioChannelSet::canonicalChannelSet (numChannels);

    // The plug-in is asked only if the layout really differs. With a stereo main bus and a stereo
    // second bus, a request for 2 changes nothing, and the total of 4 then makes the function
    // return false.
    if (layout != instance.getBusesLayout() && ! instance.setBusesLayout (layout))
        return false;

    return instance.getTotalNumOutputChannels() == numChannels;
}

bool renderPrepared (juce::AudioPluginInstance& instance, const juce::MidiMessageSequence& sequence,
                     const RenderSettings& settings, juce::AudioBuffer<float>& result, juce::String& error)
{
    if (settings.sampleRate <= 0.0 || settings.blockSize <= 0)
    {
        error = "the sample rate and the block size must be above 0";
        return false;
    }

    // Negative seconds mean that the sequence sets the length, with a negative tail counted as 0.
    // The demo phrase ends at 2.5 s, so a tail of 1 gives 3.5 s, or 154350 samples at 44100 Hz.
    const auto lengthSeconds = settings.seconds >= 0.0 ? settings.seconds
                                                       : sequence.getEndTime() + std::max (0.0, settings.tailSeconds);
    const auto total = toSamples (lengthSeconds, settings.sampleRate);

    if (total > std::numeric_limits<int>::max())
    {
        error = "the render is too long";
        return false;
    }

    const int numOutputs = instance.getTotalNumOutputChannels();
    // processBlock reads its inputs from and writes its outputs to the same buffer, so it needs
    // the larger of the two counts.
    const int bufferChannels = std::max (numOutputs, instance.getTotalNumInputChannels());

    result.setSize (numOutputs, (int) total);
    result.clear();

    // The settings are const, so a copy is sorted. The stable sort keeps changes with equal times
    // in the order given, so the last one for a parameter wins.
    auto changes = settings.changes;
    std::stable_sort (changes.begin(), changes.end(),
                      [] (const ParameterChange& a, const ParameterChange& b) { return a.seconds < b.seconds; });

    // Checking every index before the first block lets the loop below ignore what setParameter
    // returns.
    for (auto& c : changes)
    {
        if (c.index < 0 || c.index >= instance.getParameters().size())
        {
            error = "no parameter with index " + juce::String (c.index);
            return false;
        }
    }

    juce::AudioBuffer<float> block (bufferChannels, settings.blockSize);
    juce::MidiBuffer midi;
    size_t nextChange = 0;
    int nextEvent = 0;

    for (int64_t position = 0; position < total; position += settings.blockSize)
    {
        const int n = (int) std::min<int64_t> (settings.blockSize, total - position);

        // Changes take effect at block starts only. With blocks of 512 at 44100 Hz, a change at
        // 0.01 s (sample 441) waits for the block that starts at 512.
        while (nextChange < changes.size() && toSamples (changes[nextChange].seconds, settings.sampleRate) <= position)
        {
            setParameter (instance, changes[nextChange].index, changes[nextChange].value);
            ++nextChange;
        }

        midi.clear();

        for (; nextEvent < sequence.getNumEvents(); ++nextEvent)
        {
            const auto& message = sequence.getEventPointer (nextEvent)->message;
            const auto at = toSamples (message.getTimeStamp(), settings.sampleRate);

            // The event stays for a later block, where its offset is counted from that block's
            // start: with blocks of 512, an event at sample 512 is sent with the second block at
            // offset 0.
            if (at >= position + n)
                break;

            // Meta events such as tempo or track names belong to the file and are not sent to the
            // plug-in.
            if (! message.isMetaEvent())
                midi.addEvent (message, (int) std::max<int64_t> (0, at - position));
        }

        // The last block may be shorter, and the final true keeps the allocated memory. Clearing
        // gives the plug-in silent inputs and removes the output of the block before.
        block.setSize (bufferChannels, n, false, false, true);
        block.clear();
        instance.processBlock (block, midi);

        for (int ch = 0; ch < numOutputs; ++ch)
            result.copyFrom (ch, (int) position, block, ch, 0, n);
    }

    return true;
}

bool render (juce::AudioPluginInstance& instance, const juce::MidiMessageSequence& sequence,
             const RenderSettings& settings, juce::AudioBuffer<float>& result, juce::String& error)
{
    if (settings.numChannels != 1 && settings.numChannels != 2)
    {
        error = "the output has 1 or 2 channels";
        return false;
    }

    if (! setOutputChannels (instance, settings.numChannels))
    {
        error = "the plug-in refuses an output of " + juce::String (settings.numChannels) + " channel(s)";
        return false;
    }

    instance.prepareToPlay (settings.sampleRate, settings.blockSize);
    const auto ok = renderPrepared (instance, sequence, settings, result, error);
    instance.releaseResources();
    return ok;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, juce::String& error)
{
    // An existing file is deleted first because FileOutputStream would otherwise append to it.
    if (! file.getParentDirectory().createDirectory() || (file.exists() && ! file.deleteFile()))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));

    if (writer == nullptr)
    {
        error = "cannot write a WAV file with " + juce::String (buffer.getNumChannels()) + " channel(s) at "
                + juce::String (sampleRate) + " Hz";
        return false;
    }

    stream.release(); // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
    {
        error = "writing " + file.getFullPathName() + " failed";
        return false;
    }

    return true;
}

bool readWav (const juce::File& file, juce::AudioBuffer<float>& result, double& sampleRate, juce::String& error)
{
    juce::WavAudioFormat wav;
    // With true, the stream is deleted even when no reader can be made from it; otherwise the
    // reader owns it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));

    if (reader == nullptr)
    {
        error = "not a readable WAV file: " + file.getFullPathName();
        return false;
    }

    result.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&result, 0, (int) reader->lengthInSamples, 0, true, true);
    sampleRate = reader->sampleRate;
    return true;
}

} // namespace velmora::host
