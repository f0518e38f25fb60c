// Writes the fuzzer's seed corpus: real blobs of the processor and the near misses that
// reading must tell apart from them.
//
//   velmora_fuzz_seeds <folder>
#include "MorvellAudioProcessor.h"
#include "ParameterScheme.h"

#include <juce_events/juce_events.h>

#include <cstdio>

using namespace velmora;

namespace
{
// Builds a blob around any text: four marker bytes, the text's byte count in little-endian order,
// the text and one zero byte. sizeInBytes counts the terminator, hence the minus 1: "<Velmora/>"
// gives a length of 10 and a blob of 19 bytes.
juce::MemoryBlock wrap (const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    const auto length = (juce::uint32) utf8.sizeInBytes() - 1;
    juce::MemoryBlock blob;
    const juce::uint8 header[8] = { 0x56, 0x43, 0x32, 0x21, (juce::uint8) length, (juce::uint8) (length >> 8),
                                    (juce::uint8) (length >> 16), (juce::uint8) (length >> 24) };
    blob.append (header, 8);
    blob.append (utf8.getAddress(), length);
    blob.append ("", 1);
    return blob;
}

// Undoes wrap: skips the 8 header bytes and drops the closing zero, so the blob must hold at least
// 9 bytes.
juce::String textOf (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 ((const char*) blob.getData() + 8, (int) blob.getSize() - 9);
}

// Uses a processor of its own for each call, so the values set here never show up in the fresh
// blob.
juce::MemoryBlock stateWithAll (float normalised)
{
    MorvellAudioProcessor p;

    for (int i = 0; i < numParameters; ++i)
        p.getParameterAt (i).setValueNotifyingHost (normalised);

    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: velmora_fuzz_seeds <folder>\n");
        return 2;
    }

    // Must come before the first processor; as the earlier local it is also destroyed after them.
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! folder.createDirectory())
        return 1;

    MorvellAudioProcessor fresh;
    juce::MemoryBlock freshBlob;
    fresh.getStateInformation (freshBlob);
    const auto freshText = textOf (freshBlob);

    // The header still announces the full text length, although only about half of the bytes
    // follow it.
    juce::MemoryBlock truncated (freshBlob.getData(), freshBlob.getSize() / 2);

    // The trailer sits behind the end byte and the length field is left alone, so the announced
    // text stays the same.
    juce::MemoryBlock withTrailer (freshBlob);
    const juce::uint8 zeros[8] = {};
    withTrailer.append (zeros, 8);
    withTrailer.append ("JUCEPrivateData", 15);

    juce::MemoryBlock reversedMarker (freshBlob);
    std::swap (static_cast<char*> (reversedMarker.getData())[0], static_cast<char*> (reversedMarker.getData())[3]);
    std::swap (static_cast<char*> (reversedMarker.getData())[1], static_cast<char*> (reversedMarker.getData())[2]);

    // Clears only bytes 4 to 7, the length field; the text still follows.
    juce::MemoryBlock zeroLength (freshBlob);
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);

    // The names become file names, so they must differ. StateOracle.h settles what each seed
    // should lead to: "duplicate-ids" gives volume -12, from the first element, and
    // "foreign-elements" leaves volume at its default, since the nested PARAM is no direct child
    // of the root. "eight-bytes" is refused for having a header and no text.
    const std::pair<const char*, juce::MemoryBlock> seeds[] = {
        { "fresh", freshBlob },
        { "all-at-top", stateWithAll (1.0f) },
        { "all-at-bottom", stateWithAll (0.0f) },
        { "truncated", truncated },
        { "wrong-case-root", wrap (freshText.replace ("Velmora>", "VELMORA>").replace ("<Velmora", "<vELMORA")) },
        { "root-one-longer", wrap (freshText.replace ("Velmora", "Velmoras")) },
        { "empty-root", wrap ("<Velmora/>") },
        { "ids-without-values", wrap ("<Velmora><PARAM id=\"tabOnOff0\"/><PARAM id=\"volume\"/></Velmora>") },
        { "duplicate-ids", wrap ("<Velmora><PARAM id=\"volume\" value=\"-12\"/><PARAM id=\"volume\" value=\"3\"/></Velmora>") },
        { "not-a-number", wrap ("<Velmora><PARAM id=\"filterFrequency0\" value=\"abc\"/><PARAM id=\"octave1\" value=\"1e9\"/></Velmora>") },
        { "copy-request", wrap ("<Velmora><PARAM id=\"copyLocation\" value=\"1\"/><PARAM id=\"copyButton\" value=\"1\"/>"
                                "<PARAM id=\"copyTarget\" value=\"2\"/><PARAM id=\"tabOnOff1\" value=\"1\"/></Velmora>") },
        { "foreign-elements", wrap ("<Velmora><EXTRA a=\"1\"><PARAM id=\"volume\" value=\"1\"/></EXTRA>"
                                    "<PARAM id=\"balance\" value=\"0.5\" other=\"x\"/></Velmora>") },
        { "vst3-trailer", withTrailer },
        { "reversed-marker", reversedMarker },
        { "zero-length", zeroLength },
        { "eight-bytes", juce::MemoryBlock (freshBlob.getData(), 8) },
    };

    // Replaces files left by an earlier run; the first failed write ends the program and leaves
    // the seeds already written.
    for (auto& [name, blob] : seeds)
        if (! folder.getChildFile (juce::String (name) + ".blob").replaceWithData (blob.getData(), blob.getSize()))
            return 1;

    std::printf ("velmora_fuzz_seeds: %d seeds in %s\n", (int) std::size (seeds), folder.getFullPathName().toRawUTF8());
    return 0;
}
