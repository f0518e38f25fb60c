// Host state: the plug-in's own blob as each format carries it, restoring into a second
// instance, and the two modules agreeing on the blob.

#include "HostTestSupport.h"

using namespace velmora;
using namespace velmora::hosttest;

namespace
{
// Host changes of several kinds: continuous, stepped, skewed, switches. Stepped values lie on
// their steps so a host's cached value and the plug-in's snapped value agree exactly.
const std::vector<std::pair<int, float>> hostChanges {
    { 0, 0.3f },    // waveShapeL0
    { 6, 0.75f },   // semitoneL0: +12
    { 18, 0.5f },   // filterFrequency0: 5012 Hz
    { 21, 1.0f },   // filterOnOff0
    { 38, 0.25f },  // LFOFrequency0
    { 42, 0.0f },   // tabOnOff0 off
    { 89, 1.0f },   // tabOnOff1 on
    { 187, 0.6f },  // portamentoTime3
    { 192, 0.3f },  // filterFrequency (main)
    { 194, 0.8f },  // filterGainFactor
    { 200, 0.4f },  // volume
};

std::vector<float> expectedAfterChanges()
{
    std::vector<float> values;

    for (auto& e : expectedParameters())
        values.push_back (e.toNormalised (initialPlainValue (e)));

    for (auto& [index, v] : hostChanges)
    {
        auto& e = expectedParameters()[(size_t) index];
        values[(size_t) index] = e.toNormalised (e.toPlain (v));
    }

    return values;
}

void applyChanges (juce::AudioPluginInstance& instance)
{
    for (auto& [index, v] : hostChanges)
        ASSERT_TRUE (host::setParameter (instance, index, v));
}

void expectValues (juce::AudioPluginInstance& instance, const std::vector<float>& expected)
{
    const auto values = host::parameterValues (instance);
    ASSERT_GE (values.size(), (size_t) numParameters);

    for (size_t i = 0; i < (size_t) numParameters; ++i)
        EXPECT_NEAR (values[i], expected[i], 1.0e-6) << expectedParameters()[i].id;
}

juce::MemoryBlock blobOf (juce::AudioPluginInstance& instance)
{
    host::PluginStateLayers layers;
    juce::String error;
    EXPECT_TRUE (host::getPluginState (instance, layers, error)) << error;
    return layers.blob;
}

juce::String xmlTextOf (const juce::MemoryBlock& blob)
{
    return blob.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8,
                                                        (int) blob.getSize() - 9)
                              : juce::String();
}

// Equal blobs, or where their texts part.
::testing::AssertionResult sameBlobs (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    if (a == b)
        return ::testing::AssertionSuccess();

    const auto x = xmlTextOf (a), y = xmlTextOf (b);
    int i = 0;

    while (i < x.length() && i < y.length() && x[i] == y[i])
        ++i;

    return ::testing::AssertionFailure() << "blobs of " << a.getSize() << " and " << b.getSize()
                                         << " bytes part at text offset " << i << ":\n  "
                                         << x.substring (i - 40, i + 80) << "\n  " << y.substring (i - 40, i + 80);
}

class State : public EachModule
{
};

TEST_P (State, FreshBlobLayoutAndText)
{
    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);
    const auto blob = blobOf (*instance);
    ASSERT_GT (blob.getSize(), 9u);

    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    // One line, the parameters in host index order with the values they hold right after
    // construction: the plug-in's defaults with tab 0 on.
    juce::String expected ("<Velmora>");

    for (auto& e : expectedParameters())
        expected << "<PARAM id=\"" << e.id << "\" value=\"" << blobValueText (initialPlainValue (e)) << "\"/>";

    expected << "</Velmora>";
    EXPECT_EQ (xmlTextOf (blob), expected);
}

TEST (Vst3State, ComponentStateLayers)
{
    auto instance = load (ModuleFormat::vst3);
    ASSERT_NE (instance, nullptr);

    host::PluginStateLayers layers;
    juce::String error;
    ASSERT_TRUE (host::getPluginState (*instance, layers, error)) << error;

    // The wrapper stands in for the VST2 plug-in: a VST2 bank header with the VST2 identity
    // around the blob, and its own private data after it.
    EXPECT_TRUE (layers.hasVst2Header);
    EXPECT_FALSE (layers.bypassed);
    EXPECT_EQ (layers.bankPluginId, (juce::uint32) juce::ByteOrder::bigEndianInt ("Kzpw"));
    ASSERT_TRUE (layers.hasPrivateTrailer);

    const auto privateTree = juce::ValueTree::readFromData (layers.privateData.getData(), layers.privateData.getSize());
    EXPECT_TRUE (privateTree.hasProperty ("Bypass"));
    EXPECT_FALSE ((bool) privateTree.getProperty ("Bypass"));

    EXPECT_TRUE (xmlTextOf (layers.blob).startsWith ("<Velmora><PARAM id=\"waveShapeL0\" value=\"0\"/>"));
}

TEST_P (State, RestoredIntoASecondInstanceRightAfterHostChanges)
{
    auto source = load (GetParam());
    ASSERT_NE (source, nullptr);
    applyChanges (*source);

    // No message loop runs between the changes and the save.
    const auto state = host::getHostState (*source);
    const auto expected = expectedAfterChanges();
    expectValues (*source, expected);

    auto target = load (GetParam());
    ASSERT_NE (target, nullptr);
    host::setHostState (*target, state);
    expectValues (*target, expected);
    EXPECT_TRUE (sameBlobs (blobOf (*target), blobOf (*source)));
}

TEST_P (State, SavedRightAfterConstructionRestoresEveryValue)
{
    auto fresh = load (GetParam());
    ASSERT_NE (fresh, nullptr);
    const auto state = host::getHostState (*fresh);

    // The target holds other values first, so the restore has to bring back each one.
    auto target = load (GetParam());
    ASSERT_NE (target, nullptr);
    applyChanges (*target);
    host::setHostState (*target, state);

    std::vector<float> initial;
    for (auto& e : expectedParameters())
        initial.push_back (e.toNormalised (initialPlainValue (e)));

    expectValues (*target, initial);
    EXPECT_EQ (host::parameterValues (*target)[42], 1.0f); // tab 0 stays on
}

TEST_P (State, BlobCrossesToTheOtherModule)
{
    const auto other = GetParam() == ModuleFormat::vst3 ? ModuleFormat::vst2 : ModuleFormat::vst3;

    auto source = load (GetParam());
    ASSERT_NE (source, nullptr);
    applyChanges (*source);
    const auto blob = blobOf (*source);

    auto sameSettings = load (other);
    ASSERT_NE (sameSettings, nullptr);
    applyChanges (*sameSettings);
    EXPECT_TRUE (sameBlobs (blobOf (*sameSettings), blob)) << "the modules write different blobs for the same settings";

    auto target = load (other);
    ASSERT_NE (target, nullptr);
    juce::String error;
    ASSERT_TRUE (host::setPluginBlob (*target, blob, error)) << error;
    expectValues (*target, expectedAfterChanges());
}

TEST (Vst3State, WrapperTrailerAndBareBlobsAreRead)
{
    auto source = load (ModuleFormat::vst3);
    ASSERT_NE (source, nullptr);
    applyChanges (*source);
    host::PluginStateLayers layers;
    juce::String error;
    ASSERT_TRUE (host::getPluginState (*source, layers, error)) << error;
    ASSERT_TRUE (layers.hasVst2Header);

    // The chunk as the wrapper wrote it (blob and private trailer), without the bank header.
    const auto chunk = juce::MemoryBlock (static_cast<const char*> (layers.raw.getData()) + 176,
                                          layers.raw.getSize() - 176);
    const auto expected = expectedAfterChanges();

    auto vst3 = load (ModuleFormat::vst3);
    ASSERT_NE (vst3, nullptr);
    ASSERT_TRUE (host::setVst3ComponentState (*vst3, chunk, error)) << error;
    expectValues (*vst3, expected);

    auto bare = load (ModuleFormat::vst3);
    ASSERT_NE (bare, nullptr);
    ASSERT_TRUE (host::setVst3ComponentState (*bare, layers.blob, error)) << error;
    expectValues (*bare, expected);

    // The VST2 module reads the same chunk, its trailing bytes after the XML ignored.
    auto vst2 = load (ModuleFormat::vst2);
    ASSERT_NE (vst2, nullptr);
    ASSERT_TRUE (host::setPluginBlob (*vst2, chunk, error)) << error;
    expectValues (*vst2, expected);
}

TEST (Vst2State, GarbageChunkChangesNothing)
{
    auto instance = load (ModuleFormat::vst2);
    ASSERT_NE (instance, nullptr);
    applyChanges (*instance);
    const auto before = host::parameterValues (*instance);

    const char garbage[] = "VC2!\x05\x00\x00\x00<Velmora";
    juce::String error;
    host::setPluginBlob (*instance, juce::MemoryBlock (garbage, sizeof (garbage)), error);
    EXPECT_EQ (host::parameterValues (*instance), before);
}

VELMORA_FOR_BOTH_MODULES (State);
} // namespace
