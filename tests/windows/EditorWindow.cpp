// velmora-editor-window: opens a plug-in module's editor in a desktop window, as a host does,
// for the tests that run the Windows modules under Wine.
//
//   velmora-editor-window --plugin MODULE --close-when FILE [--timeout SECONDS]
//
// Prints "open WIDTH HEIGHT" once the window is on screen, then closes the editor, releases
// the plug-in, prints "closed" and exits 0 when FILE appears; exit 1 when the module does not
// load, has no editor, or FILE has not appeared within the timeout (60 s by default).

#include <velmora_host/PluginHost.h>

#include <iostream>

namespace
{
class EditorWindow final : public juce::DocumentWindow
{
public:
    explicit EditorWindow (juce::AudioProcessorEditor& editor)
        : DocumentWindow ("Velmora", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&editor, true);
        setTopLeftPosition (40, 40);
        setVisible (true);
    }
};

class Session final : private juce::Timer
{
public:
    Session (std::unique_ptr<juce::AudioPluginInstance> pluginToShow, juce::File closeRequest, double timeoutSeconds)
        : plugin (std::move (pluginToShow)),
          request (std::move (closeRequest)),
          deadline (juce::Time::getMillisecondCounterHiRes() + timeoutSeconds * 1000.0)
    {
        editor.reset (plugin->createEditorIfNeeded());

        if (editor != nullptr)
        {
            window = std::make_unique<EditorWindow> (*editor);
            startTimer (100);
        }
    }

    ~Session() override { close(); }

    bool hasEditor() const { return editor != nullptr; }
    bool closedOnRequest() const { return requested; }

private:
    void timerCallback() override
    {
        if (! announced && window->isShowing())
        {
            // Announced only after the first timer tick, so the window has had its first paint.
            std::cout << "open " << editor->getWidth() << " " << editor->getHeight() << std::endl;
            announced = true;
        }

        requested = announced && request.existsAsFile();

        if (requested || juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            close();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

    // The editor goes before its window's content and the plug-in goes last, as a host closes them.
    void close()
    {
        stopTimer();

        if (window != nullptr)
            window->clearContentComponent();

        window.reset();
        editor.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<EditorWindow> window;
    juce::File request;
    double deadline;
    bool announced = false, requested = false;
};

int fail (const juce::String& message)
{
    std::cerr << "velmora-editor-window: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::String plugin, closeWhen;
    double timeout = 60.0;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String name (argv[i]), value (juce::String::fromUTF8 (argv[i + 1]));

        if (name == "--plugin")
            plugin = value;
        else if (name == "--close-when")
            closeWhen = value;
        else if (name == "--timeout" && velmora::host::parseFiniteNumber (value).has_value())
            timeout = *velmora::host::parseFiniteNumber (value);
        else
            return fail ("unknown option or value: " + name + " " + value);
    }

    if (plugin.isEmpty() || closeWhen.isEmpty() || argc % 2 == 0)
    {
        std::cerr << "usage: velmora-editor-window --plugin MODULE --close-when FILE [--timeout SECONDS]" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    bool closedOnRequest = false;

    {
        velmora::host::PluginHost host;
        juce::String error;
        auto instance = host.createInstance (cwd.getChildFile (plugin), 44100.0, 512, error);

        if (instance == nullptr)
            return fail (error);

        Session session (std::move (instance), cwd.getChildFile (closeWhen), timeout);

        if (! session.hasEditor())
            return fail ("the plug-in made no editor");

        juce::MessageManager::getInstance()->runDispatchLoop();
        closedOnRequest = session.closedOnRequest();
    }

    if (! closedOnRequest)
        return fail ("no close request within " + juce::String (timeout) + " s");

    std::cout << "closed" << std::endl;
    return 0;
}
