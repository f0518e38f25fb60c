// In-process plug-in hosting on the framework's VST3 and VST2 hosting classes: what velmora-host
// does, as a library for the host-level tests and the benchmarks.
//
// Everything here runs on the message thread: the caller keeps a juce::ScopedJuceInitialiser_GUI
// alive on the thread that calls in. Only the editor window needs a display.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace velmora::host
{
enum class ModuleFormat
{
    vst3,
    vst2
};

juce::String formatName (ModuleFormat);

/** Loads plug-in modules by file path, the way a DAW does after its scan. */
class PluginHost
{
public:
    PluginHost();

    /** Describes the plug-ins in a module: a .vst3 bundle or a VST2 shared object. */
    bool describe (const juce::File& module, juce::PluginDescription& result, juce::String& error);

    /** Creates an instance of the first plug-in in the module. Null (and error set) on failure. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::File& module, double sampleRate,
                                                               int blockSize, juce::String& error);

    juce::AudioPluginFormatManager& getFormatManager() { return formats; }

private:
    juce::AudioPluginFormatManager formats;
};

ModuleFormat formatOf (const juce::AudioPluginInstance&);

//==============================================================================
// What a host sees.

struct TextProbe
{
    float normalised = 0.0f;
    juce::String text;
};

struct ParameterReport
{
    int index = 0;
    juce::String id;      // as the format reports it: a number for both formats
    juce::String name;
    juce::String label;
    float defaultValue = 0.0f; // normalised; VST2 carries no default, the host reports 0
    float value = 0.0f;        // normalised, as read before any probing
    int numSteps = 0;
    bool discrete = false;
    bool boolean = false;
    bool automatable = false;
    bool meta = false;
    juce::String currentText;
    std::vector<TextProbe> probes;
};

struct LayoutCheck
{
    juce::String name;
    int numChannels = 0;
    bool accepted = false;
};

struct PluginReport
{
    juce::String format;
    juce::String name;
    juce::String maker;
    juce::String version;
    juce::String category;
    bool isInstrument = false;
    int uniqueId = 0;           // VST2: the effect's unique ID
    juce::String classId;       // VST3: the component's class ID, 32 hex digits
    juce::String fileOrIdentifier;

    int numPrograms = 0;
    int currentProgram = 0;
    juce::StringArray programNames;

    double tailSeconds = 0.0;
    bool acceptsMidi = false;
    bool producesMidi = false;
    bool hasEditor = false;

    int numInputBuses = 0;
    int numOutputBuses = 0;
    int numOutputChannels = 0;
    juce::StringArray outputBusNames;
    juce::String defaultOutputLayout;
    int defaultOutputChannels = 0;
    std::vector<LayoutCheck> outputLayouts;

    std::vector<ParameterReport> parameters;
};

/** Normalised values whose host text the report lists for each parameter. */
std::vector<float> defaultProbeValues();

/** The text the plug-in gives for a normalised value. VST3 asks the controller for the value's
    text; VST2 can only show the current value, so the value is set, read and set back. */
juce::String hostTextFor (juce::AudioPluginInstance&, juce::AudioProcessorParameter&, float normalised);

/** Reads identity, programs, buses, MIDI flags and parameters. Parameter values are read first;
    the text probes then change and restore them. The instance must not be prepared. */
PluginReport inspect (juce::AudioPluginInstance&, const std::vector<float>& probeValues);

/** VST3: the component's class ID as 32 hex digits, read from the plug-in's own preset
    header. Empty for VST2 or when the plug-in writes no preset. */
juce::String vst3ClassId (juce::AudioPluginInstance&);

juce::var toJson (const PluginReport&);
juce::String parametersToTsv (const PluginReport&);

//==============================================================================
// Rendering.

/** A parameter set to a normalised value at the first block that starts at or after the time. */
struct ParameterChange
{
    int index = 0;
    double seconds = 0.0;
    float value = 0.0f;
};

struct RenderSettings
{
    double sampleRate = 44100.0;
    int blockSize = 512;
    int numChannels = 2;      // 1 or 2: the main output layout asked for
    double seconds = -1.0;    // length of the render; below 0: the MIDI's end plus tailSeconds
    double tailSeconds = 1.0;
    std::vector<ParameterChange> changes;
};

/** Named phrases: "demo" (a short melody on note 69 and above) and "a440" (note 69 held for
    1.5 seconds). Timestamps in seconds. False for an unknown name. */
bool makePhrase (const juce::String& name, juce::MidiMessageSequence& result);
juce::StringArray phraseNames();

/** Reads a standard MIDI file, all tracks merged, timestamps converted to seconds. */
bool readMidiFile (const juce::File&, juce::MidiMessageSequence& result, juce::String& error);

/** Renders into result (numChannels x length) on a prepared instance, without preparing or
    releasing it. Block-wise: MIDI events land at their sample offset within the block. */
bool renderPrepared (juce::AudioPluginInstance&, const juce::MidiMessageSequence&, const RenderSettings&,
                     juce::AudioBuffer<float>& result, juce::String& error);

/** Sets the output layout, prepares, renders and releases. */
bool render (juce::AudioPluginInstance&, const juce::MidiMessageSequence&, const RenderSettings&,
             juce::AudioBuffer<float>& result, juce::String& error);

/** Asks for a main output layout of one or two channels; false when the plug-in refuses it. */
bool setOutputChannels (juce::AudioPluginInstance&, int numChannels);

/** 32-bit float WAV, so renders compare exactly after a round trip through a file. */
bool writeWav (const juce::File&, const juce::AudioBuffer<float>&, double sampleRate, juce::String& error);
bool readWav (const juce::File&, juce::AudioBuffer<float>& result, double& sampleRate, juce::String& error);

//==============================================================================
// State.

/** The host's own state of the instance, in the hosting format's wrapping. */
juce::MemoryBlock getHostState (juce::AudioPluginInstance&);
void setHostState (juce::AudioPluginInstance&, const juce::MemoryBlock&);

/** The plug-in's own state as the format carries it, unwrapped. VST2: the chunk (effGetChunk).
    VST3: the component state, taken apart into its layers. */
struct PluginStateLayers
{
    juce::MemoryBlock raw;       // VST2 chunk, or the VST3 component state as the plug-in wrote it
    juce::MemoryBlock blob;      // the processor's own state
    bool hasVst2Header = false;  // VST3: "VstW" header and "CcnK"/"FBCh" bank before the blob
    bool bypassed = false;
    juce::uint32 bankPluginId = 0;
    juce::uint32 bankVersion = 0;
    bool hasPrivateTrailer = false; // VST3: the wrapper's "JUCEPrivateData" trailer after the blob
    juce::MemoryBlock privateData;
};

bool getPluginState (juce::AudioPluginInstance&, PluginStateLayers& result, juce::String& error);

/** Hands a blob to the plug-in as its own state: VST2 as the chunk, VST3 as a component state
    wrapped the way the framework's wrapper writes one (header and bank, no private trailer). */
bool setPluginBlob (juce::AudioPluginInstance&, const juce::MemoryBlock& blob, juce::String& error);

/** VST3: hands exactly these bytes to the component and the controller as the component state. */
bool setVst3ComponentState (juce::AudioPluginInstance&, const juce::MemoryBlock& componentState, juce::String& error);

/** Splits a VST3 component state written by the framework's wrapper into its layers. */
bool splitVst3ComponentState (const juce::MemoryBlock& componentState, PluginStateLayers& result,
                              juce::String& error);

//==============================================================================
// The editor in a real window, with audio running.

/** Renders silent blocks through an instance on a thread of its own, one block per block
    duration, as a sound card's callback drives a host. */
class AudioThread
{
public:
    AudioThread() = default;
    ~AudioThread();

    /** Prepares the instance at the rate and block size (message thread) and starts rendering. */
    void start (juce::AudioPluginInstance&, double sampleRate, int blockSize);

    /** Stops rendering, then releases the instance's resources. Does nothing when not started. */
    void stop();

    bool isRunning() const { return instance != nullptr; }
    juce::int64 blocksRendered() const { return blocks.load(); }

private:
    void run (double sampleRate, int blockSize);

    juce::AudioPluginInstance* instance = nullptr;
    std::thread thread;
    std::atomic<bool> keepRunning { false };
    std::atomic<juce::int64> blocks { 0 };

    JUCE_DECLARE_NON_COPYABLE (AudioThread)
};

/** A top-level desktop window (X11 on Linux) that shows an instance's editor at the editor's
    size, as a DAW's plug-in window does. Message thread only; needs a display. */
class EditorWindow
{
public:
    /** The window shows the background colour where no editor covers it. */
    EditorWindow (const juce::String& title, juce::Colour background, juce::Point<int> topLeft);
    ~EditorWindow();

    /** Connects to the X display (DISPLAY) before any window opens; false (and error set) when
        there is none to connect to. */
    static bool connectToDisplay (juce::String& error);

    /** Puts the instance's editor into the window, which takes the editor's size, and shows the
        window. False (and error set) when the plug-in gives no editor. */
    bool openEditor (juce::AudioPluginInstance&, juce::String& error);

    /** Deletes the editor; the window stays, empty. */
    void closeEditor();

    bool hasEditor() const { return editor != nullptr; }

    /** The top-level window's native handle: its X window ID on Linux. */
    juce::uint64 nativeWindowId() const;

    /** The window's content area on the screen. */
    juce::Rectangle<int> getScreenBounds() const;

    /** Called when the window system asks the window to close. */
    std::function<void()> onCloseRequest;

private:
    class Window;
    std::unique_ptr<Window> window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE (EditorWindow)
};

//==============================================================================

/** Normalised values of all parameters, in host index order. */
std::vector<float> parameterValues (juce::AudioPluginInstance&);

/** VST2: a host that resumes a running plug-in once more, at a new sample rate (a second
    prepare without a release in between). The framework's hosting only passes a new rate to a
    running VST2 plug-in, which keeps the old one until its next resume. */
bool resumeVst2Again (juce::AudioPluginInstance&, double sampleRate);

/** Sets a parameter as a host's automation does. False when the index does not exist. */
bool setParameter (juce::AudioPluginInstance&, int index, float normalised);

/** A command-line number: the whole text (surrounding spaces aside) must be one finite number. */
std::optional<double> parseFiniteNumber (const juce::String& text);

} // namespace velmora::host
