// velmora-host: loads a VST3 or VST2 module by path, as a DAW does, and reports what a host sees,
// renders MIDI through it into a WAV file, or saves and restores its state. No editor, no display.

#include <velmora_host/PluginHost.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

using namespace velmora::host;

namespace
{
const char* const usage =
    R"(usage: velmora-host COMMAND --plugin MODULE [options]

MODULE is a .vst3 bundle or a VST2 shared object (.so).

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
              and compares every parameter value each plug-in holds (read from its own state);
              exit status 1 when any differs
                [--set INDEX=VALUE]...
)";

// The first problem met: a usage error (exit 2) or a failure (exit 1). Every step returns false
// once one is recorded.
struct Problem
{
    int exitCode = 0;
    juce::String message;

    bool usage (const juce::String& text) { return record (2, text); }
    bool failure (const juce::String& text) { return record (1, text); }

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
    std::multimap<juce::String, juce::String> options;
    juce::StringArray flags;

    bool has (const juce::String& name) const { return options.count (name) > 0 || flags.contains (name); }

    juce::String get (const juce::String& name, const juce::String& fallback = {}) const
    {
        auto it = options.find (name);
        return it == options.end() ? fallback : it->second;
    }

    juce::StringArray all (const juce::String& name) const
    {
        juce::StringArray values;
        auto range = options.equal_range (name);
        for (auto it = range.first; it != range.second; ++it)
            values.add (it->second);
        return values;
    }
};

const std::map<juce::String, juce::StringArray> commandOptions {
    { "list", { "plugin", "format", "rate", "block" } },
    { "render", { "plugin", "out", "midi", "phrase", "rate", "block", "channels", "seconds", "tail", "set",
                  "automate", "state", "blob" } },
    { "save-state", { "plugin", "out", "set" } },
    { "copy-state", { "plugin", "set" } },
};

const std::map<juce::String, juce::StringArray> commandFlags {
    { "save-state", { "raw" } },
};

bool parse (const juce::StringArray& argv, Arguments& args, Problem& problem)
{
    if (argv.isEmpty())
        return problem.usage ("no command given");

    args.command = argv[0];
    auto known = commandOptions.find (args.command);

    if (known == commandOptions.end())
        return problem.usage ("unknown command '" + args.command + "'");

    auto flags = commandFlags.count (args.command) ? commandFlags.at (args.command) : juce::StringArray();

    for (int i = 1; i < argv.size(); ++i)
    {
        if (! argv[i].startsWith ("--"))
            return problem.usage ("unexpected argument '" + argv[i] + "'");

        const auto name = argv[i].substring (2);

        if (flags.contains (name))
        {
            args.flags.add (name);
            continue;
        }

        if (! known->second.contains (name))
            return problem.usage ("unknown option --" + name + " for " + args.command);

        if (i + 1 >= argv.size())
            return problem.usage ("option --" + name + " needs a value");

        args.options.emplace (name, argv[++i]);
    }

    if (! args.has ("plugin"))
        return problem.usage ("--plugin MODULE is required");

    return true;
}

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

    if (number < 0.0 || number > 1.0)
        return problem.usage (what + " must be a normalised value from 0 to 1: '" + text + "'");

    value = (float) number;
    return true;
}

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

        if (! text.contains ("="))
            return problem.usage ("--set takes INDEX=VALUE: '" + text + "'");

        if (! parseInt (text.upToFirstOccurrenceOf ("=", false, false), "parameter index", index, problem)
            || ! parseNormalised (text.fromFirstOccurrenceOf ("=", false, false), "parameter value", value, problem))
            return false;

        settings.emplace_back (index, value);
    }

    return true;
}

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

std::unique_ptr<juce::AudioPluginInstance> load (PluginHost& host, const Arguments& args, double rate, int block,
                                                 Problem& problem)
{
    juce::String error;
    auto instance = host.createInstance (fileArgument (args.get ("plugin")), rate, block, error);

    if (instance == nullptr)
        problem.failure (error);

    return instance;
}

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

    if (settings.blockSize < 1 || settings.blockSize > 65536)
        return problem.usage ("--block must lie between 1 and 65536");

    if (settings.numChannels != 1 && settings.numChannels != 2)
        return problem.usage ("--channels is 1 or 2");

    if (settings.tailSeconds < 0.0 || (args.has ("seconds") && settings.seconds < 0.0))
        return problem.usage ("--seconds and --tail must not be negative");

    for (auto& text : args.all ("automate"))
    {
        ParameterChange change;

        if (! parseAutomation (text, change, problem))
            return false;

        settings.changes.push_back (change);
    }

    return true;
}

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

    if (! applySettings (*instance, values, problem))
        return false;

    juce::AudioBuffer<float> audio;
    const auto out = fileArgument (args.get ("out"));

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

    // What the plug-in holds, from its own state: a VST3 host's cached normalised values are
    // what it sent, not what the plug-in made of them (a skewed range does not give every
    // normalised value back bit for bit).
    const auto state = getHostState (*source);
    std::vector<SavedValue> saved, restored;
    juce::String error;

    if (! getSavedValues (*source, saved, error))
        return problem.failure (error);

    auto target = load (host, args, 44100.0, 512, problem);

    if (target == nullptr)
        return false;

    setHostState (*target, state);

    if (! getSavedValues (*target, restored, error))
        return problem.failure (error);

    juce::Array<juce::var> differences;

    for (const auto& [id, value] : saved)
    {
        const auto found = std::find_if (restored.begin(), restored.end(), [&id = id] (const SavedValue& r) { return r.id == id; });

        if (found == restored.end() || found->value.getDoubleValue() != value.getDoubleValue())
        {
            auto d = std::make_unique<juce::DynamicObject>();
            d->setProperty ("id", id);
            d->setProperty ("saved", value);
            d->setProperty ("restored", found == restored.end() ? juce::var() : juce::var (found->value));
            differences.add (d.release());
        }
    }

    auto result = std::make_unique<juce::DynamicObject>();
    result->setProperty ("stateBytes", (int) state.getSize());
    result->setProperty ("parameters", (int) saved.size());
    result->setProperty ("differences", differences);
    std::cout << juce::JSON::toString (juce::var (result.release())) << std::endl;

    if (! differences.isEmpty())
        return problem.failure (juce::String (differences.size()) + " parameter(s) differ after the restore");

    return true;
}

bool run (const Arguments& args, Problem& problem)
{
    if (args.command == "list")
        return list (args, problem);
    if (args.command == "render")
        return renderCommand (args, problem);
    if (args.command == "save-state")
        return saveState (args, problem);
    return copyState (args, problem);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray argvStrings;

    for (int i = 1; i < argc; ++i)
        argvStrings.add (juce::String::fromUTF8 (argv[i]));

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
        run (args, problem);
    }

    if (problem.exitCode == 2)
        std::cerr << "velmora-host: " << problem.message << "\n\n" << usage;
    else if (problem.exitCode != 0)
        std::cerr << "velmora-host: " << problem.message << std::endl;

    return problem.exitCode;
}
