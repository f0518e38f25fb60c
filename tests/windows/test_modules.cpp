// The Windows modules under Wine, through the cross-built test host, against the Linux modules
// loaded in-process: what a host lists, the sound of a phrase, and the state blob both ways.

#include "WineSupport.h"

using namespace velmora;
using namespace velmora::hosttest;
using namespace velmora::winetest;

namespace
{
class WindowsModule : public EachModule
{
protected:
    // In Windows form, because it goes onto the command line of a program under Wine.
    juce::String windowsModule() const { return windowsPath (windowsModuleFor (GetParam())); }
};

// Where two parsed listings first differ, as a path into them; empty when they agree.
juce::String firstDifference (const juce::var& a, const juce::var& b, const juce::String& path)
{
    // Walks both trees depth first, following the shape of a: objects by member name, arrays by
    // index, anything else by value. The path grows on the way down, so a result reads like
    // listing.parameters[3].name: "A" vs "B".
    if (auto* x = a.getDynamicObject())
    {
        auto* y = b.getDynamicObject();

        // Equal member counts, together with every name of a being found in b, prove that both
        // have the same members. Their order is not compared.
        if (y == nullptr || x->getProperties().size() != y->getProperties().size())
            return path + ": other members";

        for (auto& p : x->getProperties())
        {
            if (! y->hasProperty (p.name))
                return path + "." + p.name.toString() + ": missing";

            auto d = firstDifference (p.value, y->getProperty (p.name), path + "." + p.name.toString());

            if (d.isNotEmpty())
                return d;
        }

        return {};
    }

    if (auto* x = a.getArray())
    {
        auto* y = b.getArray();

        if (y == nullptr || x->size() != y->size())
            return path + ": other length";

        for (int i = 0; i < x->size(); ++i)
        {
            auto d = firstDifference ((*x)[i], (*y)[i], path + "[" + juce::String (i) + "]");

            if (d.isNotEmpty())
                return d;
        }

        return {};
    }

    // The comparison of two vars converts between types, so the texts must match too before the
    // values count as the same.
    return a == b && a.toString() == b.toString() ? juce::String()
                                                  : path + ": " + a.toString().quoted() + " vs " + b.toString().quoted();
}

TEST_P (WindowsModule, ListsWhatTheLinuxModuleLists)
{
    const juce::StringArray args { "list", "--plugin", windowsModule() };
    const auto run = runWindowsHost (args);
    ASSERT_TRUE (run.finished && run.exitCode == 0) << describe (run, args);

    auto windows = juce::JSON::parse (run.out);
    ASSERT_TRUE (windows.isObject()) << describe (run, args);

    EXPECT_EQ (windows["name"].toString(), "Velmora");
    EXPECT_EQ (windows["maker"].toString(), "Tandrell");
    EXPECT_TRUE ((bool) windows["isInstrument"]);
    EXPECT_EQ (windows["numInputBuses"], juce::var (0));
    EXPECT_EQ (windows["numOutputBuses"], juce::var (1));
    EXPECT_EQ (windows["defaultOutputChannels"], juce::var (2));
    // The plug-in's 202 first, in the scheme's order; the VST3 wrapper adds its own after them.
    const auto& parameters = windows["parameters"];
    ASSERT_TRUE (parameters.isArray());
    ASSERT_GE (parameters.size(), numParameters);

    if (GetParam() == ModuleFormat::vst2)
        EXPECT_EQ (parameters.size(), numParameters);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (parameters[i]["name"].toString(), expectedParameters()[(size_t) i].name) << i;

    if (GetParam() == ModuleFormat::vst3)
    {
        EXPECT_EQ (windows["version"].toString(), "1.1.4c");
        EXPECT_EQ (windows["outputBusNames"][0].toString(), "Output");
        // The bundle's library, where a Windows host finds it.
        EXPECT_TRUE (windows["file"].toString().endsWith ("\\Velmora.vst3\\Contents\\x86_64-win\\Velmora.vst3"))
            << windows["file"].toString();
    }

    // Everything else as the Linux module reports it, down to every parameter's texts.
    auto native = load (GetParam());
    ASSERT_NE (native, nullptr);
    // The Linux report goes through JSON text and back because the Windows listing arrived that
    // way. Both sides then have the same value types and number rounding, and firstDifference sees
    // real differences only.
    auto expected = juce::JSON::parse (juce::JSON::toString (host::toJson (host::inspect (*native, host::defaultProbeValues()))));
    // The module's path differs between the two systems by nature. It must go from both sides, or
    // the member counts would no longer match.
    windows.getDynamicObject()->removeProperty ("file");
    expected.getDynamicObject()->removeProperty ("file");

    EXPECT_EQ (firstDifference (windows, expected, "listing"), "");
}

// One set of parameter values, as pairs of host index and normalised value. It reaches the Windows
// module as command-line text through setArguments and the Linux module directly through apply, so
// both sides must read an index the same way.
struct Patch
{
    const char* name;
    std::vector<std::pair<int, float>> values;
};

// The defaults, and a patch that changes the sound in many ways: wave shapes, detune, filter on
// and swept by the LFO, a second tab on with its own shape, portamento, main filter and volume.
const std::vector<Patch>& patches()
{
    // The order matters: the render test takes the first entry as its baseline, and the blob tests
    // use [0] as the defaults and [1] as the changed sound.
    static const std::vector<Patch> all {
        { "defaults", {} },
        { "patch", { { 0, 0.45f }, { 7, 0.8f }, { 13, 0.25f }, { 18, 0.3f }, { 21, 1.0f }, { 38, 0.6f },
                     { 89, 1.0f }, { 47, 0.7f }, { 187, 0.6f }, { 192, 0.3f }, { 200, 0.8f } } },
    };
    return all;
}

juce::StringArray setArguments (const Patch& patch)
{
    juce::StringArray args;

    for (auto& [index, value] : patch.values)
    {
        // The pair { 13, 0.25f } becomes the two arguments --set and 13=0.25.
        args.add ("--set");
        args.add (juce::String (index) + "=" + juce::String (value));
    }

    return args;
}

void apply (juce::AudioPluginInstance& instance, const Patch& patch)
{
    // A failed ASSERT leaves this function only. The test is marked as failed, but the caller
    // carries on with the patch partly applied.
    for (auto& [index, value] : patch.values)
        ASSERT_TRUE (host::setParameter (instance, index, value));
}

juce::AudioBuffer<float> linuxRender (ModuleFormat format, const Patch& patch, const host::RenderSettings& settings)
{
    juce::MidiMessageSequence phrase;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE (host::makePhrase ("demo", phrase));
    auto instance = load (format, settings.sampleRate, settings.blockSize);

    if (instance == nullptr)
        return {};

    apply (*instance, patch);
    return renderOrFail (*instance, phrase, settings);
}

// Renders the demo phrase through the Windows module; empty (and the test failed) on error.
juce::AudioBuffer<float> windowsRender (const juce::String& module, const juce::StringArray& extraArgs,
                                        const host::RenderSettings& settings)
{
    // A test may render several times into the same folder, so each render gets an unused file
    // name.
    const auto wav = workFolder().getNonexistentChildFile ("render", ".wav");
    // Of the settings, only the rate and the block size are passed on. A test that sets another
    // field, such as the tail, would change the Linux render alone and the two would stop
    // matching.
    juce::StringArray args { "render", "--plugin", module, "--phrase", "demo", "--out", windowsPath (wav),
                             "--rate", juce::String (settings.sampleRate), "--block", juce::String (settings.blockSize) };
    args.addArray (extraArgs);
    const auto run = runWindowsHost (args);

    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    juce::String error;

    // A failure recorded here does not end the test. After a failed run the caller gets an empty
    // buffer, which the render test's channel check then stops on.
    if (! run.finished || run.exitCode != 0)
        ADD_FAILURE() << describe (run, args);
    else if (! host::readWav (wav, audio, rate, error))
        ADD_FAILURE() << error;
    else
        EXPECT_EQ (rate, settings.sampleRate);

    return audio;
}

TEST_P (WindowsModule, RendersTheSamplesTheLinuxModuleRenders)
{
    host::RenderSettings settings;
    // Both values differ from the RenderSettings defaults of 44100 and 512, which
    // LoadsABlobSavedOnLinux uses.
    settings.sampleRate = 48000.0;
    settings.blockSize = 480;
    juce::AudioBuffer<float> defaults;

    for (auto& patch : patches())
    {
        SCOPED_TRACE (patch.name);
        const auto windows = windowsRender (windowsModule(), setArguments (patch), settings);
        const auto native = linuxRender (GetParam(), patch, settings);

        ASSERT_EQ (windows.getNumChannels(), 2);
        // At 48000 Hz this asks for more than 120000 samples. With the level check below, it keeps
        // two short or silent renders from passing as equal.
        ASSERT_GT (windows.getNumSamples(), (int) (2.5 * settings.sampleRate));
        EXPECT_GT (windows.getMagnitude (0, windows.getNumSamples()), 0.05f);
        // Exact equality is possible because the WAV file holds 32-bit floats, so the trip through
        // it loses nothing.
        EXPECT_EQ (maxDifference (windows, native), 0.0f);

        // Empty only on the first pass, as the length check above has ruled out an empty render.
        // Every later patch is compared with that first one.
        if (defaults.getNumSamples() == 0)
            defaults = windows;
        else
            EXPECT_GT (maxDifference (windows, defaults), 0.01f) << "the patch should change the sound";
    }
}

// Returns the processor's own state without the format's wrapping, or an empty block when no
// instance loads.
juce::MemoryBlock linuxBlob (ModuleFormat format, const Patch& patch)
{
    auto instance = load (format);
    host::PluginStateLayers layers;
    juce::String error;

    if (instance != nullptr)
    {
        apply (*instance, patch);
        EXPECT_TRUE (host::getPluginState (*instance, layers, error)) << error;
    }

    return layers.blob;
}

TEST_P (WindowsModule, WritesTheLinuxModulesBlobForTheSameValues)
{
    for (auto& patch : patches())
    {
        SCOPED_TRACE (patch.name);
        const auto file = workFolder().getNonexistentChildFile ("blob", ".bin");
        auto args = juce::StringArray { "save-state", "--raw", "--plugin", windowsModule(), "--out", windowsPath (file) };
        args.addArray (setArguments (patch));
        const auto run = runWindowsHost (args);
        ASSERT_TRUE (run.finished && run.exitCode == 0) << describe (run, args);

        juce::MemoryBlock windows;
        ASSERT_TRUE (file.loadFileAsData (windows));
        const auto native = linuxBlob (GetParam(), patch);

        // A floor on the size, so that two empty or stub blobs cannot count as a match.
        EXPECT_GT (windows.getSize(), 1000u);
        EXPECT_TRUE (windows == native) << "Windows blob of " << windows.getSize() << " bytes, Linux blob of "
                                        << native.getSize() << " bytes";
    }
}

TEST_P (WindowsModule, LoadsABlobSavedOnLinux)
{
    const auto& patch = patches()[1];
    const auto file = workFolder().getChildFile ("linux.bin");
    const auto blob = linuxBlob (GetParam(), patch);
    ASSERT_TRUE (file.replaceWithData (blob.getData(), blob.getSize()));

    // Loaded on Windows, the blob plays what the patch plays on Linux, not the defaults.
    host::RenderSettings settings;
    // No --set arguments are given, so a sound other than the defaults can only come from the
    // blob.
    const auto windows = windowsRender (windowsModule(), { "--blob", windowsPath (file) }, settings);
    EXPECT_EQ (maxDifference (windows, linuxRender (GetParam(), patch, settings)), 0.0f);
    // Shows that the blob was really applied: the patch must also be audibly apart from the
    // defaults on Linux.
    EXPECT_GT (maxDifference (windows, linuxRender (GetParam(), patches()[0], settings)), 0.01f);
}

TEST_P (WindowsModule, BlobSavedOnWindowsLoadsOnLinux)
{
    const auto& patch = patches()[1];
    const auto file = workFolder().getChildFile ("windows.bin");
    auto args = juce::StringArray { "save-state", "--raw", "--plugin", windowsModule(), "--out", windowsPath (file) };
    args.addArray (setArguments (patch));
    const auto run = runWindowsHost (args);
    ASSERT_TRUE (run.finished && run.exitCode == 0) << describe (run, args);

    juce::MemoryBlock blob;
    ASSERT_TRUE (file.loadFileAsData (blob));

    // Two fresh instances: expected gets the patch through setParameter, target gets it only
    // through the blob saved under Wine.
    auto expected = load (GetParam());
    auto target = load (GetParam());
    ASSERT_NE (expected, nullptr);
    ASSERT_NE (target, nullptr);
    // Must be read before the blob is set, or it would hold the restored values and the last check
    // would compare them with themselves.
    const auto defaults = host::parameterValues (*target);
    apply (*expected, patch);

    juce::String error;
    ASSERT_TRUE (host::setPluginBlob (*target, blob, error)) << error;
    const auto values = host::parameterValues (*target), wanted = host::parameterValues (*expected);
    // Guards the indexing below. Parameters that a wrapper adds after the plug-in's own are not
    // compared with the wanted values.
    ASSERT_GE (values.size(), (size_t) numParameters);

    // As close as a restore on Linux comes: a skewed value read back from its text may move by an ulp.
    for (size_t i = 0; i < (size_t) numParameters; ++i)
        EXPECT_NEAR (values[i], wanted[i], 1.0e-6) << expectedParameters()[i].id;

    // At least one value must have moved, which a blob that was accepted but ignored would not
    // achieve.
    EXPECT_NE (values, defaults);
}

VELMORA_FOR_BOTH_MODULES (WindowsModule);
} // namespace
