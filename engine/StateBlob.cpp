#include "StateBlob.h"
#include "MorvellAudioProcessor.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace velmora
{

juce::String formatStateNumber (double value)
{
    // Locale-independent: a host that sets a comma decimal locale must not change the format.
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 20);
    return juce::String (text, (size_t) (result.ptr - text));
}

static std::unique_ptr<juce::XmlElement> treeToXml (const juce::ValueTree& tree)
{
    auto xml = std::make_unique<juce::XmlElement> (tree.getType());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);
        xml->setAttribute (name, value.isDouble() ? formatStateNumber ((double) value) : value.toString());
    }

    for (const auto& child : tree)
        xml->addChildElement (treeToXml (child).release());

    return xml;
}

juce::String stateTreeToText (const juce::ValueTree& tree)
{
    return treeToXml (tree)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

void writeStateBlob (const juce::ValueTree& tree, juce::MemoryBlock& dest)
{
    const auto text = stateTreeToText (tree).toUTF8();
    const auto length = (juce::uint32) text.sizeInBytes() - 1;

    dest.setSize (8 + (size_t) length + 1, false);
    auto* bytes = static_cast<char*> (dest.getData());

    const juce::uint32 magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    const juce::uint32 size = juce::ByteOrder::swapIfBigEndian (length);
    std::memcpy (bytes, &magic, 4);
    std::memcpy (bytes + 4, &size, 4);
    std::memcpy (bytes + 8, text.getAddress(), length);
    bytes[8 + length] = 0;
}

} // namespace velmora

using namespace velmora;

void MorvellAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState writes every parameter's current value into the tree first, so a blob taken
    // before the framework's mirror timer has run still carries the values.
    writeStateBlob (parameters.copyState(), destData);
}

void MorvellAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    auto newState = juce::ValueTree::fromXml (*xml);

    if (! newState.isValid())
        return;

    static const juce::Identifier idProperty ("id"), valueProperty ("value"), paramType ("PARAM");

    // Values in host order, the first element of an ID counting; parameters the blob lacks
    // get an element appended and return to their defaults.
    std::array<float, numParameters> values {};

    for (int i = 0; i < numParameters; ++i)
    {
        auto& parameter = getParameterAt (i);
        auto child = newState.getChildWithProperty (idProperty, parameter.paramID);

        if (! child.isValid())
        {
            child = juce::ValueTree (paramType, { { idProperty, parameter.paramID } });
            newState.appendChild (child, nullptr);
        }

        const float defaultValue = parameter.convertFrom0to1 (static_cast<juce::AudioProcessorParameter&> (parameter).getDefaultValue());
        auto value = child.hasProperty (valueProperty) ? (float) (double) child.getProperty (valueProperty)
                                                       : defaultValue;

        // Text that is no number counts as 0, as any other unreadable number does.
        values[(size_t) i] = std::isnan (value) ? 0.0f : value;
    }

    auto applyValues = [this, &values]
    {
        for (int i = 0; i < numParameters; ++i)
        {
            auto& parameter = getParameterAt (i);

            if (values[(size_t) i] != parameter.get())
                parameter.setValueNotifyingHost (parameter.convertTo0to1 (values[(size_t) i]));
        }
    };

    applyValues();

    // The framework re-binds its parameters to the new tree, the last element of a repeated
    // ID winning there; the second pass puts the first element's value back.
    parameters.replaceState (newState);
    applyValues();
}
