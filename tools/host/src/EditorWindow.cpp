#include <velmora_host/PluginHost.h>

#if JUCE_LINUX
 #include <X11/Xlib.h>
#endif

#include <chrono>
#include <cstdio>

namespace velmora::host
{
AudioThread::~AudioThread()
{
    stop();
}

void AudioThread::start (juce::AudioPluginInstance& target, double sampleRate, int blockSize)
{
    stop();
    target.setRateAndBufferSizeDetails (sampleRate, blockSize);
    target.prepareToPlay (sampleRate, blockSize);
    instance = &target;
    blocks = 0;
    keepRunning = true;
    thread = std::thread ([this, sampleRate, blockSize] { run (sampleRate, blockSize); });
}

void AudioThread::stop()
{
    if (instance == nullptr)
        return;

    keepRunning = false;
    thread.join();
    instance->releaseResources();
    instance = nullptr;
}

void AudioThread::run (double sampleRate, int blockSize)
{
    using Clock = std::chrono::steady_clock;

    const int channels = std::max (instance->getTotalNumOutputChannels(), instance->getTotalNumInputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (256);

    const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
    auto due = Clock::now();

    while (keepRunning)
    {
        buffer.clear();
        midi.clear();
        instance->processBlock (buffer, midi);
        ++blocks;

        // Keep the sound card's pace; after a stall, carry on from now rather than catch up.
        due += period;
        const auto now = Clock::now();

        if (due < now - period)
            due = now;

        std::this_thread::sleep_until (due);
    }
}

//==============================================================================

class EditorWindow::Window final : public juce::DocumentWindow
{
public:
    Window (const juce::String& title, juce::Colour background, EditorWindow& ownerIn)
        : DocumentWindow (title, background, 0, true), owner (ownerIn)
    {
        setUsingNativeTitleBar (true);
        setResizable (false, false);
    }

    void closeButtonPressed() override
    {
        if (owner.onCloseRequest)
            owner.onCloseRequest();
    }

private:
    EditorWindow& owner;
};

EditorWindow::EditorWindow (const juce::String& title, juce::Colour background, juce::Point<int> topLeft)
    : window (std::make_unique<Window> (title, background, *this))
{
    window->setBounds (topLeft.x, topLeft.y, 320, 240);
    window->setVisible (true);
}

EditorWindow::~EditorWindow()
{
    closeEditor();
    window.reset();
}

bool EditorWindow::connectToDisplay (juce::String& error)
{
   #if JUCE_LINUX
    const auto name = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});

    if (name.isEmpty())
    {
        error = "no X display to open a window on (DISPLAY is not set)";
        return false;
    }

    // Xlib's own handler ends the process at any protocol error. The framework installs a
    // lenient one, but each copy of it (the host's, and the plug-in's inside its module) puts
    // back the one it found when its windowing closes, so an error arriving as the editor
    // closes (a shared image attached late) ended the host. Hosts keep their own handler, set
    // first, so that it is the one put back.
    XSetErrorHandler ([] (::Display*, XErrorEvent* event) {
        std::fprintf (stderr, "velmora-host: X error %d on request %d ignored\n", (int) event->error_code,
                      (int) event->request_code);
        return 0;
    });

    // The framework only looks up the window manager's atoms, and sets WM_PROTOCOLS
    // unconditionally: on a bare X server (Xvfb without a window manager) nobody has interned
    // them yet, and the first window dies of a BadAtom error. Intern them first, on a
    // connection kept open so that the server does not reset (and forget them) in between.
    // A server that has only just started may turn the first connections away: try for a while.
    static ::Display* const keeper = [] {
        ::Display* display = nullptr;

        for (int attempt = 0; attempt < 20 && display == nullptr; ++attempt)
        {
            if (attempt > 0)
                juce::Thread::sleep (100);

            display = XOpenDisplay (nullptr);
        }

        if (display != nullptr)
            for (auto* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_STATE",
                                "WM_CHANGE_STATE" })
                XInternAtom (display, atom, False);

        return display;
    }();

    if (keeper == nullptr)
    {
        error = "cannot connect to the X display '" + name + "'";
        return false;
    }

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        error = "the X display '" + name + "' reports no screen";
        return false;
    }
   #else
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        error = "the desktop reports no screen";
        return false;
    }
   #endif

    return true;
}

bool EditorWindow::openEditor (juce::AudioPluginInstance& instance, juce::String& error)
{
    closeEditor();
    editor.reset (instance.createEditorIfNeeded());

    if (editor == nullptr)
    {
        error = "the plug-in gave no editor";
        return false;
    }

    window->setContentNonOwned (editor.get(), true);
    window->setVisible (true);
    window->toFront (true);
    return true;
}

void EditorWindow::closeEditor()
{
    if (editor == nullptr)
        return;

    window->clearContentComponent();
    editor.reset();
}

juce::uint64 EditorWindow::nativeWindowId() const
{
    auto* peer = window->getPeer();
    return peer == nullptr ? 0 : (juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle();
}

juce::Rectangle<int> EditorWindow::getScreenBounds() const
{
    return window->getScreenBounds();
}

} // namespace velmora::host
