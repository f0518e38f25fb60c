#pragma once

#include "TabComponent.h"

#include "BrowserComponent.h"
#include "CopyComponent.h"
#include "MainFilterComponent.h"
#include "ModComponent.h"
#include "VolComponent.h"

/** The main page (page 4): the master settings, tab copy and presets. */
class MainComponent : public TabComponent
{
public:
    static constexpr int mainPageIndex = 4;

    MainComponent (MorvellAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~MainComponent() override;

    void resized() override;

private:
    // Destroyed in reverse: the master control first, the mod wheel settings last.
    std::unique_ptr<ModComponent> modComponent;
    std::unique_ptr<MainFilterComponent> mainFilterComponent;
    std::unique_ptr<CopyComponent> copyComponent;
    std::unique_ptr<BrowserComponent> browserComponent;
    std::unique_ptr<VolComponent> volComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
