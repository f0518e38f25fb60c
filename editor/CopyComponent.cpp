/*
 * Offers a source tab, a target tab and a button that requests the copy; no tab data is moved
 * here.
 */
#include "CopyComponent.h"

#include "ParameterScheme.h"

CopyComponent::CopyComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int page)
    : SynthSubComponent (processor, tree, page)
{
    // Both lists must be filled before the combo boxes below are built from them.
    fillTabItems (sourceItems, false);
    fillTabItems (targetItems, true);

    sourceContainer = addComboBox (source, sourceAttachment, "copyLocation", "Copy From", 1, sourceItems);
    copyButtonContainer = addToggle (copyButton, copyButtonAttachment, "copyButton", "COPY", 1);
    targetContainer = addComboBox (target, targetAttachment, "copyTarget", "Copy To", 1, targetItems);

    // A TextButton does not toggle on a click by default; without this the attachment would keep
    // reading an unchanged off state.
    copyButton.setClickingTogglesState (true);
}

CopyComponent::~CopyComponent() = default;

void CopyComponent::fillTabItems (juce::StringArray& items, bool isTarget)
{
    const juce::String prefix = isTarget ? "Paste To:\n" : "Copy:\n";

    // Appends without clearing, so a second call on the same list would repeat its entries.
    for (int tab = 0; tab < velmora::numTabs; ++tab)
        items.add (prefix + "Tab " + juce::String (tab));
}

void CopyComponent::resized()
{
    const auto a = (float) (getWidth() / 2);
    const auto b = (float) (getHeight() / 3);

    sourceContainer->setBounds (0, 0, units (a, 2), units (b, 1));
    copyButtonContainer->setBounds (0, units (b, 1), units (a, 2), units (b, 1));
    targetContainer->setBounds (0, units (b, 2), units (a, 2), units (b, 1));
}
