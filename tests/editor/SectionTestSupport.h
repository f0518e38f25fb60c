#pragma once

#include "MorvellAudioProcessor.h"
#include "ObjectAndLabelContainer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <stdexcept>
#include <map>
#include <string>
#include <vector>

namespace sectiontest
{

/** Runs this (the message) thread's message loop until the condition holds or time is up. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

/** The containers of a section in creation order. */
std::vector<ObjectAndLabelContainer*> containersOf (juce::Component& section);

/** The caption of a container: its label's text, which for a switch is also its own text. */
std::string captionOf (const ObjectAndLabelContainer&);

/** The container whose caption is this text; with `nth`, the nth of several ("1/2", "%"). */
ObjectAndLabelContainer& container (juce::Component& section, const std::string& caption, int nth = 0);

template <typename T>
T& control (juce::Component& section, const std::string& caption, int nth = 0)
{
    return dynamic_cast<T&> (container (section, caption, nth).getControl());
}

/** Moves a control as a user would (slider, combo box or button) and returns the IDs of the
    parameters that changed. */
std::vector<std::string> parametersMovedBy (MorvellAudioProcessor&, ObjectAndLabelContainer&);

/** A parameter's value in its own range. */
float plainValue (MorvellAudioProcessor&, const juce::String& parameterID);
void setPlainValue (MorvellAudioProcessor&, const juce::String& parameterID, float value);

/** What a host hears of the parameters: gestures and changes, by parameter ID, in order. */
class HostRecorder : public juce::AudioProcessorListener
{
public:
    explicit HostRecorder (MorvellAudioProcessor&);
    ~HostRecorder() override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    /** "begin", "change", "end" for one parameter, with repeated changes folded into one. */
    std::vector<std::string> eventsFor (const juce::String& parameterID) const;
    void clear() { events.clear(); }

private:
    MorvellAudioProcessor& processor;
    std::vector<std::pair<int, std::string>> events;
};

} // namespace sectiontest

namespace sectiontest
{
/** A double-click on a component, delivered straight to it (no window needed). */
void doubleClick (juce::Component&);
} // namespace sectiontest
