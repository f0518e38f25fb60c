/*
 * Reads and writes a plug-in's state at two depths: the block a host stores, and the plug-in's own
 * blob inside it. For VST3 the host state is binary XML whose IComponent element carries the
 * component state in base64, and splitVst3ComponentState peels an optional bank header and an
 * optional private trailer off that. For VST2 the chunk already is the blob. setPluginBlob goes
 * the other way, and for VST3 first reads the instance's current state so that it can rebuild the
 * header with the same identity.
 */
#include <velmora_host/PluginHost.h>

namespace velmora::host
{
namespace
{
// The VST3 wrapper, when its class IDs replace a VST2 plug-in, writes the component state as a
// 16-byte "VstW" header and a 160-byte "CcnK"/"FBCh" bank header before the chunk. Every field
// is big-endian.
constexpr size_t vstwHeaderSize = 16;
constexpr size_t bankHeaderSize = 160;
// The chunk size is the last field of the bank header: 156 + 4 = 160.
constexpr size_t bankChunkSizeOffset = 156;
const char* const privateDataMagic = "JUCEPrivateData";

juce::uint32 readBigEndian (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::bigEndianInt (static_cast<const char*> (block.getData()) + offset);
}

bool hasTag (const juce::MemoryBlock& block, size_t offset, const char* tag)
{
    // The length test comes first, so a block too short for the tag gives false and memcmp does
    // not read past its end.
    return block.getSize() >= offset + 4 && std::memcmp (static_cast<const char*> (block.getData()) + offset, tag, 4) == 0;
}

void appendBigEndian (juce::MemoryOutputStream& out, juce::uint32 value)
{
    out.writeIntBigEndian ((int) value);
}

juce::MemoryBlock slice (const juce::MemoryBlock& block, size_t start, size_t size)
{
    return { static_cast<const char*> (block.getData()) + start, size };
}

bool vst3ComponentState (juce::AudioPluginInstance& instance, juce::MemoryBlock& result, juce::String& error)
{
    const auto state = getHostState (instance);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

    if (xml == nullptr || ! xml->hasTagName ("VST3PluginState"))
    {
        error = "the VST3 host state holds no plug-in state";
        return false;
    }

    auto* component = xml->getChildByName ("IComponent");

    // This is MemoryBlock's own base64 form, which carries the size in front;
    // setVst3ComponentState writes it with the matching call.
    if (component == nullptr || ! result.fromBase64Encoding (component->getAllSubText()))
    {
        error = "the VST3 host state holds no component state";
        return false;
    }

    return true;
}
} // namespace

juce::MemoryBlock getHostState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

void setHostState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    instance.setStateInformation (state.getData(), (int) state.getSize());
}

// A component state with neither wrapping is passed through, so that blob equals raw. After a
// false return, result still holds raw and may hold header fields, so use blob only after true.
bool splitVst3ComponentState (const juce::MemoryBlock& componentState, PluginStateLayers& result, juce::String& error)
{
    result = {};
    result.raw = componentState;
    auto chunk = componentState;

    if (hasTag (componentState, 0, "VstW"))
    {
        // The stored size leaves out the tag and the size field themselves, hence the 8 added. A
        // stored 8 gives 16, the one header size accepted.
        const auto headerSize = (size_t) readBigEndian (componentState, 4) + 8;

        if (headerSize != vstwHeaderSize || componentState.getSize() < headerSize + bankHeaderSize
            || ! hasTag (componentState, headerSize, "CcnK") || ! hasTag (componentState, headerSize + 8, "FBCh"))
        {
            error = "the component state has a malformed VST2 bank header";
            return false;
        }

        const auto chunkSize = (size_t) readBigEndian (componentState, headerSize + bankChunkSizeOffset);
        const auto byteSize = (size_t) readBigEndian (componentState, headerSize + 4);

        // Both sizes must match exactly, with no spare bytes at the end. For a chunk of 1000 bytes
        // the whole block is 16 + 160 + 1000 = 1176 bytes, and the bank's own size field, which
        // leaves out its first 8 bytes, holds 1152.
        if (headerSize + bankHeaderSize + chunkSize != componentState.getSize()
            || byteSize != bankHeaderSize - 8 + chunkSize)
        {
            error = "the component state's bank sizes do not match its length";
            return false;
        }

        result.hasVst2Header = true;
        result.bypassed = readBigEndian (componentState, 12) != 0;
        result.bankVersion = readBigEndian (componentState, headerSize + 12);
        result.bankPluginId = readBigEndian (componentState, headerSize + 16);
        chunk = slice (componentState, headerSize + bankHeaderSize, chunkSize);
    }

    // The wrapper's trailer: a zero int64, its private data, the data's size as an int64
    // (little-endian) and the 15 characters of its name.
    const auto magicSize = std::strlen (privateDataMagic);
    const auto size = chunk.getSize();
    const auto* bytes = static_cast<const char*> (chunk.getData());

    // The smallest trailer is 15 + 16 = 31 bytes. Without the length test the unsigned
    // subtractions here and below could wrap round.
    if (size >= magicSize + 16 && std::memcmp (bytes + size - magicSize, privateDataMagic, magicSize) == 0)
    {
        const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + size - magicSize - 8);

        // The stored size is compared with the room left for it, not added to other sizes, as such
        // a sum could overflow. A chunk of 131 bytes can hold at most 100 private bytes.
        if (privateSize > size - magicSize - 16)
        {
            error = "the component state's private trailer is longer than the state";
            return false;
        }

        // In a chunk of 150 bytes with 19 private ones, the private data starts at 150 - 15 - 8 -
        // 19 = 108, the zero fills bytes 100 to 107, and the blob is the first 100 bytes.
        const auto privateStart = size - magicSize - 8 - privateSize;

        if (juce::ByteOrder::littleEndianInt64 (bytes + privateStart - 8) != 0)
        {
            error = "the component state's private trailer does not start with a zero";
            return false;
        }

        result.hasPrivateTrailer = true;
        result.privateData = slice (chunk, privateStart, privateSize);
        result.blob = slice (chunk, 0, privateStart - 8);
    }
    else
    {
        result.blob = chunk;
    }

    return true;
}

bool getPluginState (juce::AudioPluginInstance& instance, PluginStateLayers& result, juce::String& error)
{
    result = {};

    if (formatOf (instance) == ModuleFormat::vst2)
    {
        // The false asks for the chunk of the whole bank, not of the current program;
        // setPluginBlob passes the same value.
        if (! juce::VSTPluginFormat::getChunkData (&instance, result.raw, false))
        {
            error = "the VST2 plug-in gave no chunk";
            return false;
        }

        result.blob = result.raw;
        return true;
    }

    juce::MemoryBlock componentState;
    return vst3ComponentState (instance, componentState, error)
           && splitVst3ComponentState (componentState, result, error);
}

// Lists the document's direct children that have an id, in document order and as text. Deeper
// elements are not visited, and a child without a value attribute yields an empty string.
bool getSavedValues (juce::AudioPluginInstance& instance, std::vector<SavedValue>& result, juce::String& error)
{
    result.clear();
    PluginStateLayers layers;

    if (! getPluginState (instance, layers, error))
        return false;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (layers.blob.getData(), (int) layers.blob.getSize());

    if (xml == nullptr)
    {
        error = "the plug-in's state holds no readable document";
        return false;
    }

    for (auto* child : xml->getChildIterator())
        if (child->hasAttribute ("id"))
            result.push_back ({ child->getStringAttribute ("id"), child->getStringAttribute ("value") });

    return true;
}

bool setVst3ComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentState,
                            juce::String& error)
{
    if (formatOf (instance) != ModuleFormat::vst3)
    {
        error = "not a VST3 instance";
        return false;
    }

    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    // setStateInformation returns nothing, so true from this function means that the state was
    // handed over, not that the plug-in took it.
    setHostState (instance, hostState);
    return true;
}

bool setPluginBlob (juce::AudioPluginInstance& instance, const juce::MemoryBlock& blob, juce::String& error)
{
    if (formatOf (instance) == ModuleFormat::vst2)
    {
        if (! juce::VSTPluginFormat::setChunkData (&instance, blob.getData(), (int) blob.getSize(), false))
        {
            error = "the VST2 plug-in refused the chunk";
            return false;
        }

        return true;
    }

    // Wrap the blob with the identity the instance writes into its own bank header.
    PluginStateLayers current;

    if (! getPluginState (instance, current, error))
        return false;

    juce::MemoryOutputStream out;

    if (current.hasVst2Header)
    {
        out.write ("VstW", 4);
        // The 8 counts the header bytes that follow this field; splitVst3ComponentState turns it
        // back into 16.
        appendBigEndian (out, 8);
        appendBigEndian (out, 1);
        appendBigEndian (out, current.bypassed ? 1 : 0);

        out.write ("CcnK", 4);
        appendBigEndian (out, (juce::uint32) (bankHeaderSize - 8 + blob.getSize()));
        out.write ("FBCh", 4);
        appendBigEndian (out, current.bankVersion);
        appendBigEndian (out, current.bankPluginId);
        // Offset 20 in the bank header follows the plug-in's ID. PluginStateLayers has no field
        // filled for it, so it is read from the raw bytes.
        appendBigEndian (out, readBigEndian (current.raw, vstwHeaderSize + 20)); // the plug-in's version
        // Six fields of 4 bytes are written by now, so 156 - 24 = 132 zero bytes lead up to the
        // chunk size.
        out.writeRepeatedByte (0, bankChunkSizeOffset - 24);
        appendBigEndian (out, (juce::uint32) blob.getSize());
    }

    // If the instance writes no bank header, the blob alone is the component state.
    out.write (blob.getData(), blob.getSize());
    return setVst3ComponentState (instance, out.getMemoryBlock(), error);
}

} // namespace velmora::host
