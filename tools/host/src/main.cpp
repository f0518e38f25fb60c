// velmora-host: loads a VST3 or VST2 module by path, as a DAW does, and reports what a host sees,
// renders MIDI through it into a WAV file, saves and restores its state, or opens its editor in
// a real window while audio runs (the only command that needs a display).

#include <velmora_host/PluginHost.h>

#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <iostream>
#include <map>

using namespace velmora::host;

namespace
{
// main prints this on stdout for a help request and on stderr after a usage error. parse does not
// read it, so a new option must be added both here and to the tables below.
const char* const usage =
    R"(usage: velmora-host COMMAND --plugin MODULE [options]

MODULE is a .vst3 bundle or a VST2 shared object (.so; .dll on Windows).

commands:
  list        identity, programs, buses, MIDI flags and parameters as a host sees them
                [--format json|tsv]   json (default) or the parameter table as TSV
                [--rate 44100] [--block 512]   what the instance is created with
  render      renders MIDI into a 32-bit float WAV file
                --out FILE.wav
                [--midi FILE.mid | --phrase demo|a440]   (default: --phrase demo)
                [--rate 44100] [--block 512] [--channels 2]
                [--seconds S]   length of the render (default: end of the MIDI + --tail)
                [--tail 1]      seconds rendered after the last MIDI event
                [--set INDEX=VALUE]...             normalised value set before rendering
                [--automate INDEX@SECONDS=VALUE]... normalised value set during rendering
                [--state FILE]  restore a host state written by save-state first
                [--blob FILE]   restore a plug-in state written by save-state --raw first
  save-state  writes the state of a fresh instance (after any --set) to a file
                --out FILE [--raw]   --raw: the plug-in's own state, unwrapped from the format
                [--set INDEX=VALUE]...
  copy-state  saves the state of one instance (after any --set), restores it into a second
              and compares every parameter value; exit status 1 when any differs
                [--set INDEX=VALUE]...
  window      opens the editor in a top-level window (needs DISPLAY) while an audio thread
              renders silent blocks, and answers commands on stdin, one per line, each with
              one JSON line on stdout; the first line on stdout tells the window's X ID
                [--rate 44100] [--block 512]   what the instance is prepared with
                [--title TEXT]     the window title (default: velmora-host: NAME (FORMAT))
                [--set INDEX=VALUE]...         normalised value set before the editor opens
                [--state-out FILE] write every parameter's value to FILE as JSON at exit
              commands (PARAMETER: a host index or a parameter name as the host shows it):
                get PARAMETER            index, name, normalised value and text, and how
                                         many changes and change gestures (begun, ended)
                                         the plug-in has reported for it
                set PARAMETER VALUE      sets a normalised value, as host automation does
                state-out FILE           every parameter's value into FILE as JSON
                state-values             the values in the plug-in's state, by its own IDs
                info                     window ID and bounds, audio blocks rendered so far
                reopen                   closes the editor and opens a new one in the window
                quit                     closes the editor, stops the audio, exits (so does
                                         the end of stdin)
)";

// The first problem met: a usage error (exit 2) or a failure (exit 1). Every step returns false
// once one is recorded.
struct Problem
{
    // 0 means that nothing has gone wrong so far; main returns this value as the process's exit
    // status.
    int exitCode = 0;
    juce::String message;

    bool usage (const juce::String& text) { return record (2, text); }
    bool failure (const juce::String& text) { return record (1, text); }

    // Later calls change nothing, so a general failure reported further up cannot replace the
    // first, more exact message. The constant false lets a caller record and leave in one
    // statement, as in return problem.usage (...).
    bool record (int code, const juce::String& text)
    {
        if (exitCode == 0)
        {
            exitCode = code;
            message = text;
        }

        return false;
    }
};

struct Arguments
{
    juce::String command;
    // A multimap, because --set and --automate may be given several times.
    std::multimap<juce::String, juce::String> options;
    juce::StringArray flags;

    bool has (const juce::String& name) const { return options.count (name) > 0 || flags.contains (name); }

    // find promises no particular value when an option was repeated, which is why the repeatable
    // ones are read with all.
    juce::String get (const juce::String& name, const juce::String& fallback = {}) const
    {
        auto it = options.find (name);
        return it == options.end() ? fallback : it->second;
    }

    // Gives the values in command-line order, since a multimap keeps equal keys as they were
    // inserted. An option that was not given yields an empty list, so the loops over it do
    // nothing.
    juce::StringArray all (const juce::String& name) const
    {
        juce::StringArray values;
        auto range = options.equal_range (name);
        for (auto it = range.first; it != range.second; ++it)
            values.add (it->second);
        return values;
    }
};

// The options that take a value, for each command. The keys are also parse's list of known
// commands: a new command needs an entry here and a branch in run, which would otherwise treat it
// as copy-state.
const std::map<juce::String, juce::StringArray> commandOptions {
    { "list", { "plugin", "format", "rate", "block" } },
    { "render", { "plugin", "out", "midi", "phrase", "rate", "block", "channels", "seconds", "tail", "set",
                  "automate", "state", "blob" } },
    { "save-state", { "plugin", "out", "set" } },
    { "copy-state", { "plugin", "set" } },
    { "window", { "plugin", "rate", "block", "title", "set", "state-out" } },
};

// The options that take no value. A command without any needs no entry.
const std::map<juce::String, juce::StringArray> commandFlags {
    { "save-state", { "raw" } },
};

// Expects the arguments without the program's name, the command first. It checks names and that
// values are present; what a value means is left to the commands.
bool parse (const juce::StringArray& argv, Arguments& args, Problem& problem)
{
    if (argv.isEmpty())
        return problem.usage ("no command given");

    args.command = argv[0];
    auto known = commandOptions.find (args.command);

    if (known == commandOptions.end())
        return problem.usage ("unknown command '" + args.command + "'");

    // The count keeps at from throwing for a command that has no flags.
    auto flags = commandFlags.count (args.command) ? commandFlags.at (args.command) : juce::StringArray();

    for (int i = 1; i < argv.size(); ++i)
    {
        if (! argv[i].startsWith ("--"))
            return problem.usage ("unexpected argument '" + argv[i] + "'");

        const auto name = argv[i].substring (2);

        // Flags are looked up first because they must not swallow the argument after them.
        if (flags.contains (name))
        {
            args.flags.add (name);
            continue;
        }

        if (! known->second.contains (name))
            return problem.usage ("unknown option --" + name + " for " + args.command);

        if (i + 1 >= argv.size())
            return problem.usage ("option --" + name + " needs a value");

        // The next argument is taken as the value whatever it looks like, even if it starts with
        // dashes. In list --plugin a.vst3 --rate 48000, i moves from 1 to 2 here and the loop goes
        // on at 3.
        args.options.emplace (name, argv[++i]);
    }

    if (! args.has ("plugin"))
        return problem.usage ("--plugin MODULE is required");

    return true;
}

// Turns an unreadable number into a usage error that names the option or field. On failure value
// keeps what it had, and the range is the caller's affair.
bool parseNumber (const juce::String& text, const juce::String& what, double& value, Problem& problem)
{
    const auto number = parseFiniteNumber (text);

    if (! number.has_value())
        return problem.usage (what + " is not a number: '" + text + "'");

    value = *number;
    return true;
}

bool parseInt (const juce::String& text, const juce::String& what, int& value, Problem& problem)
{
    double number = 0.0;

    if (! parseNumber (text, what, number, problem))
        return false;

    // Comparing with the floor rejects 2.5, which would otherwise be cut to 2. The limit keeps the
    // cast below within the range of an int. Negative whole numbers pass.
    if (number != std::floor (number) || std::abs (number) > 1.0e9)
        return problem.usage (what + " is not a whole number: '" + text + "'");

    value = (int) number;
    return true;
}

bool parseNormalised (const juce::String& text, const juce::String& what, float& value, Problem& problem)
{
    double number = 0.0;

    if (! parseNumber (text, what, number, problem))
        return false;

    // Both ends are allowed. The test is made on the double, before rounding to float could move a
    // value just above 1 onto it.
    if (number < 0.0 || number > 1.0)
        return problem.usage (what + " must be a normalised value from 0 to 1: '" + text + "'");

    value = (float) number;
    return true;
}

// A relative path is taken from the working directory, and an absolute one is used as it is.
juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

using Settings = std::vector<std::pair<int, float>>;

// Every --set INDEX=VALUE.
bool parseSettings (const Arguments& args, Settings& settings, Problem& problem)
{
    for (auto& text : args.all ("set"))
    {
        int index = 0;
        float value = 0.0f;

        // Without this test a text such as 3 would pass as an index with an empty value, and the
        // message would complain about the value instead of the form.
        if (! text.contains ("="))
            return problem.usage ("--set takes INDEX=VALUE: '" + text + "'");

        if (! parseInt (text.upToFirstOccurrenceOf ("=", false, false), "parameter index", index, problem)
            || ! parseNormalised (text.fromFirstOccurrenceOf ("=", false, false), "parameter value", value, problem))
            return false;

        // A repeated index is kept, and as the settings are applied in order, the last value given
        // for it stands.
        settings.emplace_back (index, value);
    }

    return true;
}

// Stops at the first index that does not exist; the settings before it have been applied by then.
// The index can be checked only here, when the plug-in is loaded and its parameter count is known.
bool applySettings (juce::AudioPluginInstance& instance, const Settings& settings, Problem& problem)
{
    for (auto [index, value] : settings)
        if (! setParameter (instance, index, value))
            return problem.failure ("no parameter with index " + juce::String (index) + " (the plug-in has "
                                    + juce::String (instance.getParameters().size()) + ")");

    return true;
}

// INDEX@SECONDS=VALUE
bool parseAutomation (const juce::String& text, ParameterChange& change, Problem& problem)
{
    if (! text.contains ("@") || ! text.contains ("="))
        return problem.usage ("--automate takes INDEX@SECONDS=VALUE: '" + text + "'");

    const auto rest = text.fromFirstOccurrenceOf ("@", false, false);

    if (! parseInt (text.upToFirstOccurrenceOf ("@", false, false), "parameter index", change.index, problem)
        || ! parseNumber (rest.upToFirstOccurrenceOf ("=", false, false), "automation time", change.seconds, problem)
        || ! parseNormalised (rest.fromFirstOccurrenceOf ("=", false, false), "parameter value", change.value, problem))
        return false;

    if (change.seconds < 0.0)
        return problem.usage ("automation time must not be negative: '" + text + "'");

    return true;
}

// Returns null with the failure already recorded, so callers just return false.
std::unique_ptr<juce::AudioPluginInstance> load (PluginHost& host, const Arguments& args, double rate, int block,
                                                 Problem& problem)
{
    juce::String error;
    auto instance = host.createInstance (fileArgument (args.get ("plugin")), rate, block, error);

    if (instance == nullptr)
        problem.failure (error);

    return instance;
}

// Expects an empty block, because loadFileAsData appends to what is there. renderCommand can use
// one block for --state and --blob since it accepts only one of the two.
bool readFile (const juce::File& file, juce::MemoryBlock& data, Problem& problem)
{
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        return problem.failure ("cannot read " + file.getFullPathName());

    return true;
}

bool list (const Arguments& args, Problem& problem)
{
    const auto format = args.get ("format", "json");
    double rate = 0.0;
    int block = 0;

    if (format != "json" && format != "tsv")
        return problem.usage ("--format is json or tsv");

    if (! parseNumber (args.get ("rate", "44100"), "--rate", rate, problem)
        || ! parseInt (args.get ("block", "512"), "--block", block, problem))
        return false;

    // Declared before the instance here and in the other commands, so that the instance is
    // destroyed first.
    PluginHost host;
    auto instance = load (host, args, rate, block, problem);

    if (instance == nullptr)
        return false;

    const auto report = inspect (*instance, defaultProbeValues());

    if (format == "json")
        std::cout << juce::JSON::toString (toJson (report)) << std::endl;
    else
        std::cout << parametersToTsv (report);

    return true;
}

// Defaults are given as text and take the same path as typed values. Without --seconds the field
// keeps its initial value.
bool readRenderSettings (const Arguments& args, RenderSettings& settings, Problem& problem)
{
    if (! parseNumber (args.get ("rate", "44100"), "--rate", settings.sampleRate, problem)
        || ! parseInt (args.get ("block", "512"), "--block", settings.blockSize, problem)
        || ! parseInt (args.get ("channels", "2"), "--channels", settings.numChannels, problem)
        || ! parseNumber (args.get ("tail", "1"), "--tail", settings.tailSeconds, problem)
        || (args.has ("seconds") && ! parseNumber (args.get ("seconds"), "--seconds", settings.seconds, problem)))
        return false;

    if (settings.sampleRate < 8000.0 || settings.sampleRate > 384000.0)
        return problem.usage ("--rate must lie between 8000 and 384000");

    // renderPrepared has a check of its own for sizes below 1, but by then the plug-in is loaded
    // and the exit status would be 1, not 2.
    if (settings.blockSize < 1 || settings.blockSize > 65536)
        return problem.usage ("--block must lie between 1 and 65536");

    if (settings.numChannels != 1 && settings.numChannels != 2)
        return problem.usage ("--channels is 1 or 2");

    // The sign of --seconds is tested only when the option was given, because a negative length is
    // what tells renderPrepared to follow the sequence.
    if (settings.tailSeconds < 0.0 || (args.has ("seconds") && settings.seconds < 0.0))
        return problem.usage ("--seconds and --tail must not be negative");

    // The indices are not compared with the plug-in's parameters, which are unknown at this point;
    // renderPrepared does that.
    for (auto& text : args.all ("automate"))
    {
        ParameterChange change;

        if (! parseAutomation (text, change, problem))
            return false;

        settings.changes.push_back (change);
    }

    return true;
}

// Settles what the arguments alone can tell, and reads the MIDI, before it loads the module, so a
// mistyped option costs no plug-in start.
bool renderCommand (const Arguments& args, Problem& problem)
{
    if (! args.has ("out"))
        return problem.usage ("render needs --out FILE.wav");

    if (args.has ("midi") && args.has ("phrase"))
        return problem.usage ("give --midi or --phrase, not both");

    if (args.has ("state") && args.has ("blob"))
        return problem.usage ("give --state or --blob, not both");

    RenderSettings settings;
    Settings values;

    if (! readRenderSettings (args, settings, problem) || ! parseSettings (args, values, problem))
        return false;

    juce::MidiMessageSequence sequence;
    juce::String error;

    if (args.has ("midi"))
    {
        if (! readMidiFile (fileArgument (args.get ("midi")), sequence, error))
            return problem.failure (error);
    }
    else if (! makePhrase (args.get ("phrase", "demo"), sequence))
    {
        // An absent --phrase cannot lead here, because the default demo is known to makePhrase.
        return problem.usage ("unknown phrase '" + args.get ("phrase") + "' (known: "
                              + phraseNames().joinIntoString (", ") + ")");
    }

    PluginHost host;
    auto instance = load (host, args, settings.sampleRate, settings.blockSize, problem);

    if (instance == nullptr)
        return false;

    juce::MemoryBlock state;

    if (args.has ("state"))
    {
        if (! readFile (fileArgument (args.get ("state")), state, problem))
            return false;

        setHostState (*instance, state);
    }

    if (args.has ("blob"))
    {
        if (! readFile (fileArgument (args.get ("blob")), state, problem))
            return false;

        if (! setPluginBlob (*instance, state, error))
            return problem.failure (error);
    }

    // Comes after the state or blob, which would otherwise overwrite these values. Automation
    // comes later still, inside render, so it replaces a --set of the same parameter once its time
    // is reached.
    if (! applySettings (*instance, values, problem))
        return false;

    juce::AudioBuffer<float> audio;
    const auto out = fileArgument (args.get ("out"));

    // writeWav runs only when render succeeded, so a failed render leaves an existing output file
    // alone.
    if (! render (*instance, sequence, settings, audio, error) || ! writeWav (out, audio, settings.sampleRate, error))
        return problem.failure (error);

    std::cout << "rendered " << audio.getNumSamples() << " samples, " << audio.getNumChannels() << " channel(s) at "
              << settings.sampleRate << " Hz, peak " << audio.getMagnitude (0, audio.getNumSamples()) << ", to "
              << out.getFullPathName() << std::endl;
    return true;
}

bool saveState (const Arguments& args, Problem& problem)
{
    Settings values;

    if (! args.has ("out"))
        return problem.usage ("save-state needs --out FILE");

    if (! parseSettings (args, values, problem))
        return false;

    PluginHost host;
    // save-state has no --rate or --block, so these fixed values apply, as in copyState.
    auto instance = load (host, args, 44100.0, 512, problem);

    if (instance == nullptr || ! applySettings (*instance, values, problem))
        return false;

    juce::MemoryBlock data;

    if (args.flags.contains ("raw"))
    {
        PluginStateLayers layers;
        juce::String error;

        if (! getPluginState (*instance, layers, error))
            return problem.failure (error);

        // This form is what render takes back with --blob; the host state in the other branch goes
        // with --state.
        data = layers.blob;
    }
    else
    {
        data = getHostState (*instance);
    }

    const auto out = fileArgument (args.get ("out"));

    if (! out.replaceWithData (data.getData(), data.getSize()))
        return problem.failure ("cannot write " + out.getFullPathName());

    std::cout << "wrote " << data.getSize() << " bytes to " << out.getFullPathName() << std::endl;
    return true;
}

bool copyState (const Arguments& args, Problem& problem)
{
    Settings values;

    if (! parseSettings (args, values, problem))
        return false;

    PluginHost host;
    auto source = load (host, args, 44100.0, 512, problem);

    if (source == nullptr || ! applySettings (*source, values, problem))
        return false;

    // The state and the values to expect are both read before the second instance is made, from
    // the same settled source.
    const auto state = getHostState (*source);
    const auto expected = parameterValues (*source);

    // The source is still alive here, so the module must cope with two instances in one process.
    auto target = load (host, args, 44100.0, 512, problem);

    if (target == nullptr)
        return false;

    setHostState (*target, state);
    const auto restored = parameterValues (*target);

    juce::Array<juce::var> differences;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        // The comparison is exact, with no tolerance for rounding. A parameter that the second
        // instance lacks counts as a difference and is reported with an empty restored value.
        if (i >= restored.size() || restored[i] != expected[i])
        {
            auto d = std::make_unique<juce::DynamicObject>();
            d->setProperty ("index", (int) i);
            d->setProperty ("saved", expected[i]);
            d->setProperty ("restored", i < restored.size() ? juce::var (restored[i]) : juce::var());
            // var counts references to the object, so the raw pointer is handed over and must not
            // be deleted here. The other release calls in this file work the same way.
            differences.add (d.release());
        }
    }

    auto result = std::make_unique<juce::DynamicObject>();
    result->setProperty ("stateBytes", (int) state.getSize());
    result->setProperty ("parameters", (int) expected.size());
    result->setProperty ("differences", differences);
    std::cout << juce::JSON::toString (juce::var (result.release())) << std::endl;

    // Checked after printing, so the JSON with the list of differences reaches stdout even when
    // the exit status is 1.
    if (! differences.isEmpty())
        return problem.failure (juce::String (differences.size()) + " parameter(s) differ after the restore");

    return true;
}

//==============================================================================
// The window command.

juce::String jsonLine (const juce::DynamicObject::Ptr& object)
{
    // The true puts the whole object on one line, which the one-line-per-reply protocol of the
    // window command depends on.
    return juce::JSON::toString (juce::var (object.get()), true);
}

// Answers a window command that could not be carried out. It records no Problem, so the session
// goes on and the exit status is not touched.
juce::String errorLine (const juce::String& text)
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("ok", false);
    o->setProperty ("error", text);
    return jsonLine (o);
}

// What the plug-in tells the host about each parameter: value changes and the begin and end
// of every change gesture (a drag in the editor), which hosts need to record automation.
class ParameterWatch final : private juce::AudioProcessorParameter::Listener
{
public:
    // The counters are allocated before the first addListener, because a callback may arrive as
    // soon as the watch is registered.
    explicit ParameterWatch (juce::AudioPluginInstance& instanceIn)
        : instance (instanceIn), counts ((size_t) instanceIn.getParameters().size())
    {
        for (auto* p : instance.getParameters())
            p->addListener (this);
    }

    // Without this the parameters would go on calling an object that is gone. It also means that
    // the instance must outlive the watch.
    ~ParameterWatch() override
    {
        for (auto* p : instance.getParameters())
            p->removeListener (this);
    }

    struct Counts
    {
        // Atomic, because a plug-in may report a change on another thread than the one that
        // answers get.
        std::atomic<int> changes { 0 }, gestureStarts { 0 }, gestureEnds { 0 };
    };

    // Does no range check; callers pass an index that comes from one of the instance's own
    // parameters.
    const Counts& of (int index) const { return counts[(size_t) index]; }

private:
    void parameterValueChanged (int index, float) override { ++counts[(size_t) index].changes; }

    void parameterGestureChanged (int index, bool starting) override
    {
        // The conditional picks one of the two counters and increments it. A drag that moves the
        // value three times should show 1 start, 3 changes and 1 end; unequal starts and ends mean
        // a gesture is still open.
        ++(starting ? counts[(size_t) index].gestureStarts : counts[(size_t) index].gestureEnds);
    }

    juce::AudioPluginInstance& instance;
    // Atomics can be neither copied nor moved, so the vector gets its full size at construction
    // and cannot grow later.
    std::vector<Counts> counts;
};

// The counters are added only when a watch is given: get passes one, while writeParameterFile does
// not and stores just the index, name, value and text.
juce::var parameterJson (juce::AudioProcessorParameter& p, const ParameterWatch* watch = nullptr)
{
    auto o = std::make_unique<juce::DynamicObject>();
    o->setProperty ("index", p.getParameterIndex());
    o->setProperty ("name", p.getName (1024));
    o->setProperty ("value", p.getValue());
    o->setProperty ("text", p.getCurrentValueAsText());

    if (watch != nullptr)
    {
        const auto& c = watch->of (p.getParameterIndex());
        o->setProperty ("changes", c.changes.load());
        o->setProperty ("gesture_starts", c.gestureStarts.load());
        o->setProperty ("gesture_ends", c.gestureEnds.load());
    }

    return o.release();
}

// A host index in decimal digits, or the parameter's name as the host shows it.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& key)
{
    const auto& parameters = instance.getParameters();

    // Digits are read as an index, so a parameter whose name is a plain number can be found by its
    // index only.
    if (key.isNotEmpty() && key.containsOnly ("0123456789"))
    {
        // Read as 64 bits, so that 4294967296 is seen as too large and does not wrap round to
        // index 0.
        const auto index = key.getLargeIntValue();
        return index < parameters.size() ? parameters[(int) index] : nullptr;
    }

    // The whole name must match, including case. If several parameters share it, the first one is
    // returned, and the others need their index.
    for (auto* p : parameters)
        if (p->getName (1024) == key)
            return p;

    return nullptr;
}

bool writeParameterFile (juce::AudioPluginInstance& instance, const juce::File& file, juce::String& error)
{
    juce::Array<juce::var> list;

    for (auto* p : instance.getParameters())
        list.add (parameterJson (*p));

    auto o = std::make_unique<juce::DynamicObject>();
    o->setProperty ("format", formatName (formatOf (instance)));
    o->setProperty ("parameters", list);

    // Missing parent directories are created first, as the file could not be written without them.
    if (! file.getParentDirectory().createDirectory()
        || ! file.replaceWithText (juce::JSON::toString (juce::var (o.release())) + "\n"))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    return true;
}

// Reads stdin on a thread of its own and hands every line to the message thread, in order; the
// end of stdin counts as "quit". Polls, so that it also stops when the session ends otherwise.
class CommandReader
{
public:
    explicit CommandReader (std::function<void (juce::String)> handlerIn) : handler (std::move (handlerIn))
    {
        // Started in the constructor's body, when handler and keepReading are ready, because run
        // uses both at once.
        thread = std::thread ([this] { run(); });
    }

    ~CommandReader()
    {
        // Must be cleared before join, which would otherwise wait for the end of stdin. run looks
        // at it again when its poll returns, after 100 ms at most if no input comes.
        keepReading = false;
        thread.join();
    }

private:
    void run()
    {
        // Holds raw bytes until their newline arrives. Decoding whole lines only means that a
        // UTF-8 character split between two reads comes out intact.
        std::string pending;
        char chunk[4096];

        while (keepReading)
        {
            pollfd fd { STDIN_FILENO, POLLIN, 0 };

            // 0 is the timeout, and a negative result covers an interrupted call; both lead back
            // to the test of keepReading.
            if (poll (&fd, 1, 100) <= 0)
                continue;

            const auto n = read (STDIN_FILENO, chunk, sizeof (chunk));

            // A hang-up also makes poll return above 0, so a closed pipe shows up here as a read
            // of 0 bytes.
            if (n <= 0)
            {
                post ("quit");
                return;
            }

            pending.append (chunk, (size_t) n);

            // One read may bring several lines or a part of one. From the text get 1, a newline
            // and set 2 0, the first line is posted and set 2 0 waits for the rest.
            for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
            {
                const auto line = juce::String::fromUTF8 (pending.data(), (int) end).trim();
                pending.erase (0, end + 1);

                if (line.isNotEmpty())
                    post (line);

                // Stops at once, so lines that follow quit in the same chunk are not posted.
                if (line == "quit")
                    return;
            }
        }
    }

    void post (const juce::String& line)
    {
        // The lambda holds copies of the handler and the line, so it does not touch this reader's
        // members when it runs on the message thread.
        juce::MessageManager::callAsync ([h = handler, line] { h (line); });
    }

    std::function<void (juce::String)> handler;
    std::atomic<bool> keepReading { true };
    std::thread thread;
};

// Keeps what lives on between window commands: the editor window, the audio thread and the change
// counters. Commands reach handle on the message thread, so finished needs no lock. Both quit and
// a close request end in finish, whichever comes first.
class WindowSession
{
public:
    WindowSession (juce::AudioPluginInstance& instanceIn, const juce::String& titleIn, const juce::File& stateOutIn)
        : instance (instanceIn),
          title (titleIn),
          stateOut (stateOutIn),
          window (title, juce::Colours::black, { 0, 0 })
    {
        window.onCloseRequest = [this] { finish(); };
    }

    // The audio is running before the editor opens, as it would be in a host during playback. Its
    // ready line is the first on stdout because windowCommand starts the reader only after this
    // has returned.
    bool open (double rate, int block, Problem& problem)
    {
        audio.start (instance, rate, block);
        juce::String error;

        if (! window.openEditor (instance, error))
            return problem.failure (error);

        auto o = info();
        o->setProperty ("ready", true);
        o->setProperty ("format", formatName (formatOf (instance)));
        o->setProperty ("title", title);
        reply (jsonLine (o));
        return true;
    }

    void handle (const juce::String& line)
    {
        // Lines may still be queued when finish has run; they get no reply.
        if (finished)
            return;

        const auto command = line.upToFirstOccurrenceOf (" ", false, false);
        const auto rest = line.fromFirstOccurrenceOf (" ", false, false).trim();

        if (command == "get")
            reply (get (rest));
        else if (command == "set")
            reply (set (rest));
        else if (command == "state-out")
            reply (writeState (rest));
        else if (command == "state-values")
            reply (stateValues());
        else if (command == "info")
            reply (jsonLine (info()));
        else if (command == "reopen")
            reply (reopen());
        else if (command == "quit")
            finish();
        else
            reply (errorLine ("unknown command '" + command
                              + "' (get, set, state-out, state-values, info, reopen, quit)"));
    }

    // Closes the editor, stops the audio, writes --state-out and leaves the message loop.
    void finish()
    {
        if (finished)
            return;

        // Set before anything is closed, so that a second request, or one that comes while the
        // editor closes, returns at the top.
        finished = true;
        window.closeEditor();
        // Read before the thread stops, so the final reply tells how much was rendered while it
        // ran.
        const auto blocks = audio.blocksRendered();
        audio.stop();

        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        juce::String error;

        // A default File means that no --state-out was given. The values are read after the audio
        // has stopped, so rendering no longer changes them.
        if (stateOut != juce::File() && ! writeParameterFile (instance, stateOut, error))
        {
            problem.failure (error);
            o->setProperty ("ok", false);
            o->setProperty ("error", error);
        }
        else
        {
            o->setProperty ("ok", true);
        }

        o->setProperty ("quit", true);
        o->setProperty ("blocks", (juce::int64) blocks);
        reply (jsonLine (o));
        // Comes last: it lets runDispatchLoop in windowCommand return, after which the session is
        // torn down.
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    // finish has no caller to report to, so it records here, and windowCommand takes the problem
    // over when the loop has ended.
    Problem problem;

private:
    // Builds the common part of three replies: the ready line, info and reopen. It is filled anew
    // each time, as the bounds and the block count change.
    juce::DynamicObject::Ptr info()
    {
        const auto bounds = window.getScreenBounds();
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("ok", true);
        o->setProperty ("window", (juce::int64) window.nativeWindowId());
        o->setProperty ("x", bounds.getX());
        o->setProperty ("y", bounds.getY());
        o->setProperty ("width", bounds.getWidth());
        o->setProperty ("height", bounds.getHeight());
        o->setProperty ("editor", window.hasEditor());
        o->setProperty ("blocks", (juce::int64) audio.blocksRendered());
        return o;
    }

    juce::String get (const juce::String& key)
    {
        auto* p = findParameter (instance, key);

        if (p == nullptr)
            return errorLine ("no parameter '" + key + "'");

        auto o = parameterJson (*p, &watch);
        // The var refers to the same object, so the property appears in the text made from it
        // below.
        o.getDynamicObject()->setProperty ("ok", true);
        return juce::JSON::toString (o, true);
    }

    juce::String set (const juce::String& arguments)
    {
        // Split at the last space, because names may contain spaces: Filter Cutoff 0.5 gives the
        // key Filter Cutoff and the value 0.5.
        const auto key = arguments.upToLastOccurrenceOf (" ", false, false).trim();
        const auto valueText = arguments.fromLastOccurrenceOf (" ", false, false);
        const auto value = parseFiniteNumber (valueText);
        auto* p = findParameter (instance, key);

        // The form is judged before the lookup's result, so a missing value is reported as such
        // and not as an unknown parameter.
        if (! arguments.contains (" ") || ! value.has_value() || *value < 0.0 || *value > 1.0)
            return errorLine ("set takes PARAMETER VALUE, the value normalised from 0 to 1: '" + arguments + "'");

        if (p == nullptr)
            return errorLine ("no parameter '" + key + "'");

        // setValue, unlike setValueNotifyingHost, does not call the listeners itself, so the
        // change counter is not raised by the command as such.
        p->setValue ((float) *value);
        // The reply is read back from the parameter, so it shows the value and text it now has.
        // Passing the index avoids a second search by name, which could meet a namesake.
        return get (juce::String (p->getParameterIndex()));
    }

    juce::String writeState (const juce::String& path)
    {
        // An empty path would resolve to the working directory itself.
        if (path.isEmpty())
            return errorLine ("state-out takes a FILE");

        const auto file = fileArgument (path);
        juce::String error;

        if (! writeParameterFile (instance, file, error))
            return errorLine (error);

        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("ok", true);
        o->setProperty ("file", file.getFullPathName());
        return jsonLine (o);
    }

    // The values in the state the plug-in gives the host to store (what a project keeps), by
    // the plug-in's own parameter IDs: also what the plug-in changed on the audio thread, which
    // the framework's VST3 hosting passes on to the plug-in's controller only.
    juce::String stateValues()
    {
        PluginStateLayers layers;
        juce::String error;

        if (! getPluginState (instance, layers, error))
            return errorLine (error);

        const auto xml = juce::AudioProcessor::getXmlFromBinary (layers.blob.getData(), (int) layers.blob.getSize());

        if (xml == nullptr)
            return errorLine ("the plug-in's state is not the framework's binary XML");

        auto values = std::make_unique<juce::DynamicObject>();

        // Takes only children that have both attributes, and numbers only: text that is not a
        // number reads as 0. If an id occurs twice, the later value replaces the earlier one.
        for (auto* child : xml->getChildIterator())
            if (child->hasAttribute ("id") && child->hasAttribute ("value"))
                values->setProperty (child->getStringAttribute ("id"), child->getDoubleAttribute ("value"));

        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("ok", true);
        o->setProperty ("root", xml->getTagName());
        o->setProperty ("values", values.release());
        return jsonLine (o);
    }

    juce::String reopen()
    {
        juce::String error;
        window.closeEditor();

        // If this fails, the window stays without an editor and the session goes on, so reopen can
        // be tried again.
        if (! window.openEditor (instance, error))
            return errorLine (error);

        return jsonLine (info());
    }

    // endl flushes, without which a program that waits for the answer on a pipe could wait in
    // vain.
    static void reply (const juce::String& line) { std::cout << line << std::endl; }

    juce::AudioPluginInstance& instance;
    juce::String title;
    juce::File stateOut;
    // Built from instance, so it has to be declared after it. Being declared before audio and
    // window, it is destroyed after both and counts until the end.
    ParameterWatch watch { instance };
    AudioThread audio;    // stops after the window has closed the editor
    EditorWindow window;
    bool finished = false;
};

bool windowCommand (const Arguments& args, Problem& problem)
{
    double rate = 0.0;
    int block = 0;
    Settings values;

    if (! parseNumber (args.get ("rate", "44100"), "--rate", rate, problem)
        || ! parseInt (args.get ("block", "512"), "--block", block, problem) || ! parseSettings (args, values, problem))
        return false;

    if (rate < 8000.0 || rate > 384000.0)
        return problem.usage ("--rate must lie between 8000 and 384000");

    if (block < 1 || block > 65536)
        return problem.usage ("--block must lie between 1 and 65536");

    // An empty value would otherwise name the working directory.
    if (args.has ("state-out") && args.get ("state-out").isEmpty())
        return problem.usage ("--state-out needs a FILE");

    juce::String displayError;

    // Comes before the plug-in is loaded, so a missing display is reported without starting the
    // module.
    if (! EditorWindow::connectToDisplay (displayError))
        return problem.failure (displayError);

    PluginHost host;
    auto instance = load (host, args, rate, block, problem);

    if (instance == nullptr || ! applySettings (*instance, values, problem))
        return false;

    const auto title = args.get ("title", "velmora-host: " + instance->getName() + " ("
                                              + formatName (formatOf (*instance)) + ")");
    // The default File is what finish reads as no file wanted.
    const auto stateOut = args.has ("state-out") ? fileArgument (args.get ("state-out")) : juce::File();

    {
        // The block makes the session end before the instance, to which it holds a reference.
        WindowSession session (*instance, title, stateOut);

        if (! session.open (rate, block, problem))
            return false;

        {
            // The handler refers to the session, so the inner block joins the reader's thread
            // before the session can be destroyed.
            CommandReader reader ([&session] (juce::String line) { session.handle (line); });
            // Blocks until finish stops the loop; commands, window events and the close request
            // are all served from here.
            juce::MessageManager::getInstance()->runDispatchLoop();
        }

        // Copied only if something was recorded.
        if (session.problem.exitCode != 0)
            problem = session.problem;
    }

    return problem.exitCode == 0;
}

bool run (const Arguments& args, Problem& problem)
{
    if (args.command == "list")
        return list (args, problem);
    if (args.command == "render")
        return renderCommand (args, problem);
    if (args.command == "save-state")
        return saveState (args, problem);
    if (args.command == "window")
        return windowCommand (args, problem);
    // What remains can only be copy-state, because parse lets no unknown command through.
    return copyState (args, problem);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray argvStrings;

    for (int i = 1; i < argc; ++i)
        argvStrings.add (juce::String::fromUTF8 (argv[i]));

    // Recognised only as the single argument, and handled before the framework starts, so help
    // works without a display.
    if (argvStrings.size() == 1 && (argvStrings[0] == "help" || argvStrings[0] == "--help" || argvStrings[0] == "-h"))
    {
        std::cout << usage;
        return 0;
    }

    Problem problem;
    Arguments args;

    if (parse (argvStrings, args, problem))
    {
        // The framework's message manager lives on this thread; every instance is created,
        // driven and deleted here, before the framework shuts down.
        juce::ScopedJuceInitialiser_GUI framework;
        // The result can be ignored, because a command that fails has recorded its reason in
        // problem. Both objects are declared outside the block, so the message is still there
        // after the framework has shut down.
        run (args, problem);
    }

    // Only a usage error is followed by the usage text. Problems go to stderr, which keeps stdout
    // for the JSON and the other results.
    if (problem.exitCode == 2)
        std::cerr << "velmora-host: " << problem.message << "\n\n" << usage;
    else if (problem.exitCode != 0)
        std::cerr << "velmora-host: " << problem.message << std::endl;

    return problem.exitCode;
}
