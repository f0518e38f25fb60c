/*
 * Finds the captioned controls of an editor section, operates them as a user would and reports
 * what that does to the processor's parameters and what a host hears of it. Controls are looked up
 * by caption through containersOf and container, and parametersMovedBy compares all parameter
 * values before and after one move. HostRecorder listens to the processor for as long as it lives,
 * so it must be destroyed before the processor.
 */
#include "SectionTestSupport.h"

#include "EditorTestSupport.h"

namespace sectiontest
{

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    return editortest::pumpMessagesUntil (condition, timeoutMs);
}

std::vector<ObjectAndLabelContainer*> containersOf (juce::Component& section)
{
    std::vector<ObjectAndLabelContainer*> found;

    for (auto* c : section.getChildren())
        if (auto* container = dynamic_cast<ObjectAndLabelContainer*> (c))
            found.push_back (container);

    return found;
}

std::string captionOf (const ObjectAndLabelContainer& c)
{
    return c.getCaption().getText().toStdString();
}

ObjectAndLabelContainer& container (juce::Component& section, const std::string& caption, int nth)
{
    // nth counts down only on a matching caption, because the second test runs only after the
    // first holds. With nth 1 the first match lowers it to 0 and the second match is returned.
    for (auto* c : containersOf (section))
        if (captionOf (*c) == caption && nth-- == 0)
            return *c;

    throw std::runtime_error ("no control captioned " + caption);
}

namespace
{
std::vector<float> allValues (MorvellAudioProcessor& p)
{
    std::vector<float> values;

    // Values are read through the base class and are normalised, 0 to 1, in index order.
    for (int i = 0; i < velmora::numParameters; ++i)
        values.push_back (static_cast<juce::AudioProcessorParameter&> (p.getParameterAt (i)).getValue());

    return values;
}
} // namespace

std::vector<std::string> parametersMovedBy (MorvellAudioProcessor& p, ObjectAndLabelContainer& c)
{
    const auto before = allValues (p);
    auto& control = c.getControl();

    if (auto* slider = dynamic_cast<juce::Slider*> (&control))
    {
        // The jump goes to the far side of the track, so the value is sure to change: a slider at
        // 0.3 of its length goes to 0.9, one at 0.5 or above to 0.1.
        const auto current = slider->valueToProportionOfLength (slider->getValue());
        // Sends the drag start now and the drag end when this block closes, so the change lies
        // inside one gesture.
        const juce::Slider::ScopedDragNotification drag (*slider);
        slider->setValue (slider->proportionOfLengthToValue (current < 0.5 ? 0.9 : 0.1), juce::sendNotificationSync);
    }
    else if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
    {
        // Wraps from the last item to the first; a box with nothing selected (index -1) goes to
        // item 0. The box needs two or more items for the selection to change.
        box->setSelectedItemIndex ((box->getSelectedItemIndex() + 1) % box->getNumItems(), juce::sendNotificationSync);
    }
    else if (auto* button = dynamic_cast<juce::Button*> (&control))
    {
        button->setToggleState (! button->getToggleState(), juce::sendNotificationSync);
    }

    // The notifications above were synchronous, so the parameters can be read back without pumping
    // messages.
    const auto after = allValues (p);
    std::vector<std::string> moved;

    for (int i = 0; i < velmora::numParameters; ++i)
        if (before[(size_t) i] != after[(size_t) i])
            moved.push_back (p.getParameterAt (i).paramID.toStdString());

    return moved;
}

float plainValue (MorvellAudioProcessor& p, const juce::String& id)
{
    // The ID has to exist in the tree, since getParameter returns null for an unknown one.
    auto* parameter = p.getParameterTree().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

void setPlainValue (MorvellAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

//==============================================================================
HostRecorder::HostRecorder (MorvellAudioProcessor& p) : processor (p)
{
    processor.addListener (this);
}

HostRecorder::~HostRecorder()
{
    processor.removeListener (this);
}

void HostRecorder::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    events.emplace_back (index, "change");
}

void HostRecorder::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    events.emplace_back (index, "begin");
}

void HostRecorder::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    events.emplace_back (index, "end");
}

std::vector<std::string> HostRecorder::eventsFor (const juce::String& id) const
{
    std::vector<std::string> found;

    // Other parameters are filtered out before folding, so their events in between do not split a
    // run. For one parameter, begin, change, change, end gives begin, change, end, while a second
    // gesture is listed again in full.
    for (const auto& [index, what] : events)
        if (processor.getParameterAt (index).paramID == id && (found.empty() || found.back() != what))
            found.push_back (what);

    return found;
}

} // namespace sectiontest

namespace sectiontest
{
void doubleClick (juce::Component& c)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> centre = c.getLocalBounds().getCentre().toFloat();
    const juce::MouseEvent e (source, centre, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                              juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                              juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                              &c, &c, now, centre, now, 2, false);
    // Calls the handler directly with a click count of 2, so no mouseDown or mouseUp comes before
    // it.
    c.mouseDoubleClick (e);
}
} // namespace sectiontest
