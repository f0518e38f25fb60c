// velmora-bench: what Velmora costs, through the test host and the built VST3 module, beside
// other instruments rendering the same MIDI through the same host. It prints figures; it
// judges nothing.

#include "Chart.h"
#include "EditorProbe.h"
#include "Measure.h"
#include "Report.h"
#include "Workloads.h"

#include <velmora_host/PluginHost.h>

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>

using namespace velmora::bench;
namespace host = velmora::host;

namespace
{
// Printed to standard output for --help and to standard error after a parse error. The defaults
// named here are written out by hand from Options, the quick settings in parse and
// knownInstruments, so a change to one of those needs a change here. The probe options that this
// program passes to its own child processes are left out.
const char* const usage =
    R"(usage: velmora-bench [options]

Renders idle, one tab, four tabs, four tabs in the worst case and a release tail through
Velmora's VST3 module at every sample rate and block size, and the same MIDI through other
instruments (a polyphonic one holds a four-note chord, to match four tabs), on an
audio thread at a real-time priority where the system grants one, and prints per run: the audio thread's wall time per block (median, 99th
percentile, max) as a share of the block's duration, the real-time factor (audio time per
unit of audio-thread wall time), the CPU time of the whole process per second of audio, and
the resident memory of an instance. With an X display (DISPLAY), also Velmora's editor: the
time to open it (construct, show, first paint as the screen shows it), the CPU of an open,
untouched editor, and the CPU while a knob is dragged up and down with the X pointer.

options:
  --quick                a short smoke run: 48000 Hz, blocks 64 and 512, one 0.5 s run each
  --out FILE             also write the figures to FILE: TSV, or JSON when FILE ends in .json
  --format tsv|json      the format of --out, whatever its extension
  --plugin MODULE        Velmora's .vst3 bundle (default: the one this build made)
  --compare NAME=MODULE  a comparison instrument (VST2 .so, .vst3, or an LV2 plug-in's URI);
                         repeatable; replaces the default list (Nekobi, amsynth and mda JX10
                         from Debian's packages)
  --chart FILE           also draw the ratios against the targets as a PNG image
  --no-compare           no comparison instruments
  --rates LIST           sample rates, comma-separated (default 44100,48000,96000)
  --blocks LIST          block sizes, comma-separated (default 32,64,128,512,2048)
  --workloads LIST       some of idle,one-tab,four-tabs,four-tabs-worst,tail (default: all)
  --seconds S            audio measured per run, at least (default 8; --quick 0.5)
  --min-blocks N         blocks measured per run, at least (default 500; --quick 16)
  --repeat N             runs of every configuration, each on a fresh instance, pooled
                         (default 3; --quick 1)
  --editor-seconds S     how long the open editor is left untouched, and each knob dragged
                         (default 5; --quick 1)
  --help                 this text
)";

// Comparison instruments that Debian packages: VST2 modules, and an LV2 plug-in by its URI
// (with the bundle that holds it).
struct KnownInstrument
{
    // Labels the instrument's runs. targetRows looks some of these instruments up by this exact
    // text, so a rename must be made there too.
    const char* name;
    // A module path or an LV2 URI; isLv2Uri tells them apart.
    const char* identifier;
    // Set for an LV2 plug-in: its URI is not a path, so this is what loadInstruments checks for on
    // disk.
    const char* bundle;
    // Named in the message when the module is not installed.
    const char* package;
    bool playsChords; // polyphonic: a held four-note chord, against four tabs
};

const KnownInstrument knownInstruments[] {
    { "Nekobi", "/usr/lib/vst/Nekobi-vst.so", nullptr, "dpf-plugins-vst", false },
    { "amsynth", "/usr/lib/vst/amsynth_vst.so", nullptr, "amsynth", false },
    { "JX10", "http://drobilla.net/plugins/mda/JX10", "/usr/lib/lv2/mda.lv2", "mda-lv2", true },
    // ZynAddSubFX is left out: it opens a network port for remote control while loaded.
};

// Decides how an identifier is treated throughout: a URI is passed on unchanged, while anything
// else is resolved as a file path.
bool isLv2Uri (const juce::String& identifier) { return identifier.contains ("://"); }

// Velmora's VST2 module, measured idle beside the VST3 one.
const char* const velmoraVst2Name = "Velmora VST2";

// The audio thread's priority, as audio servers give theirs.
constexpr int audioThreadPriority = 70;
// The targets are looked up at this rate alone, so a run with --rates 44100 yields no target rows.
constexpr double targetRate = 48000.0;

// Memory is read at this one configuration whatever --rates and --blocks say; the meta section of
// the output records it.
constexpr double memorySampleRate = 48000.0;
constexpr int memoryBlockSize = 512;

// The first usage error met; every parse step returns false once one is recorded.
struct Problem
{
    juce::String message;

    // Returns false in every case, so that a parse step can report and give up in one statement. A
    // later message does not replace the first.
    bool fail (const juce::String& text)
    {
        if (message.isEmpty())
            message = text;
        return false;
    }
};

struct Options
{
    bool quick = false;
    juce::String out;
    // Empty leaves the choice to writeOut, which then goes by the extension of out.
    juce::String format;
    juce::String chart;
    // Stays unset without --plugin or --editor-probe; parse then fills in defaultPlugin().
    juce::File plugin;
    bool noCompare = false;
    // Name and identifier of each --compare. One entry is enough to replace the whole built-in
    // list.
    std::vector<std::pair<juce::String, juce::String>> compare;
    std::vector<double> rates { 44100.0, 48000.0, 96000.0 };
    std::vector<int> blocks { 32, 64, 128, 512, 2048 };
    // Pointers into the static list behind workloads(), in the order they were asked for and
    // without repeats. parse fills it, with all of them when none is named.
    std::vector<const Workload*> workloads;
    double seconds = 8.0;
    int minBlocks = 500;
    int repeats = 3;

    EditorProbeSettings editor;

    // The child process that reads one instance's memory.
    bool memoryProbe = false;
    // Set from the arguments measureMemory passes. probeMidi holds one of midiName's words and
    // probeSettings a workload name; the latter stays empty for a comparison instrument, which is
    // probed at its own defaults.
    juce::String probeIdentifier;
    juce::String probeMidi;
    juce::String probeSettings;

    // The child process that opens the editor.
    bool editorProbe = false;
};

juce::File defaultPlugin()
{
    // The VST3 target's file lies in Velmora.vst3/Contents/<arch>-linux; hosts load the bundle.
    return juce::File (VELMORA_BENCH_VST3_MODULE_DIR).getParentDirectory().getParentDirectory();
}

juce::File fileArgument (const juce::String& path)
{
    // getChildFile returns an absolute path as it is, so relative and absolute arguments both
    // work.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Leaves value untouched on failure, so a caller may pass a field of Options directly and keep its
// default until the text has been read as a number.
bool parseNumber (const juce::String& text, const juce::String& what, double& value, Problem& problem)
{
    const auto number = host::parseFiniteNumber (text);

    if (! number.has_value())
        return problem.fail (what + " is not a number: '" + text + "'");

    value = *number;
    return true;
}

bool parseWhole (const juce::String& text, const juce::String& what, int lowest, int highest, int& result,
                 Problem& problem)
{
    double value = 0.0;

    if (! parseNumber (text, what, value, problem))
        return false;

    // The checks are made on the double, before the cast: 2.5 fails the comparison with its floor,
    // and a number too large for an int is refused by the range instead of overflowing.
    if (value != std::floor (value) || value < lowest || value > highest)
        return problem.fail (what + " must be a whole number from " + juce::String (lowest) + " to "
                             + juce::String (highest) + ": '" + text + "'");

    result = (int) value;
    return true;
}

bool listItems (const juce::String& text, const juce::String& what, juce::StringArray& items, Problem& problem)
{
    items.clear();
    items.addTokens (text, ",", "");
    items.trim();

    // Items are trimmed first, so "64, 128" is accepted, while "44100,,48000" holds an empty item
    // and is refused.
    if (items.isEmpty() || items.contains (""))
        return problem.fail (what + " takes a comma-separated list: '" + text + "'");

    return true;
}

// Handles the option at argv[i] and moves i on to its value when it takes one, so the loop in
// parse goes on with the next option. Values are checked here one by one; conflicts between
// options are left to parse, which has seen them all.
bool parseOption (const juce::StringArray& argv, int& i, Options& o, juce::StringArray& workloadNames, Problem& problem)
{
    const auto& a = argv[i];
    juce::String v;
    juce::StringArray items;

    // Takes the next argument whatever it looks like, so the -1 in "--seconds -1" reaches the
    // range check instead of being read as an option. It reads a from argv by reference, which
    // stays valid because argv is not changed.
    auto value = [&] {
        if (i + 1 >= argv.size())
            return problem.fail ("option " + a + " needs a value");
        v = argv[++i];
        return true;
    };

    // In the branches below, an expression such as (o.out = v, true) assigns the value and yields
    // true, so such an option fails just when its value is missing.
    if (a == "--quick")
        o.quick = true;
    else if (a == "--no-compare")
        o.noCompare = true;
    else if (a == "--out")
        return value() && (o.out = v, true);
    else if (a == "--chart")
        return value() && (o.chart = v, true);
    else if (a == "--format")
    {
        if (! value())
            return false;
        o.format = v;
        if (o.format != "tsv" && o.format != "json")
            return problem.fail ("--format is tsv or json, not '" + o.format + "'");
    }
    else if (a == "--plugin")
        return value() && (o.plugin = fileArgument (v), true);
    else if (a == "--compare")
    {
        if (! value())
            return false;

        // Splits at the first "=", so a path or URI may contain further ones.
        const auto name = v.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto path = v.fromFirstOccurrenceOf ("=", false, false).trim();

        if (! v.contains ("=") || name.isEmpty() || path.isEmpty())
            return problem.fail ("--compare takes NAME=MODULE: '" + v + "'");

        // A file path becomes absolute because the identifier is later handed to a child process
        // as an argument and compared with files on disk; a URI has to stay as it was typed.
        o.compare.emplace_back (name, isLv2Uri (path) ? path : fileArgument (path).getFullPathName());
    }
    else if (a == "--rates")
    {
        if (! value() || ! listItems (v, "--rates", items, problem))
            return false;

        // A given list replaces the default rates instead of adding to them.
        o.rates.clear();

        for (auto& item : items)
        {
            double rate = 0.0;
            if (! parseNumber (item, "sample rate", rate, problem))
                return false;
            if (rate < 8000.0 || rate > 384000.0)
                return problem.fail ("a sample rate must lie between 8000 and 384000: '" + item + "'");
            o.rates.push_back (rate);
        }
    }
    else if (a == "--blocks")
    {
        if (! value() || ! listItems (v, "--blocks", items, problem))
            return false;

        o.blocks.clear();

        for (auto& item : items)
        {
            int block = 0;
            if (! parseWhole (item, "block size", 1, 65536, block, problem))
                return false;
            o.blocks.push_back (block);
        }
    }
    else if (a == "--workloads")
        return value() && listItems (v, "--workloads", workloadNames, problem);
    else if (a == "--seconds")
    {
        if (! value() || ! parseNumber (v, "--seconds", o.seconds, problem))
            return false;
        if (o.seconds <= 0.0 || o.seconds > 3600.0)
            return problem.fail ("--seconds must lie above 0 and at most 3600");
    }
    else if (a == "--min-blocks")
        return value() && parseWhole (v, "--min-blocks", 1, 10000000, o.minBlocks, problem);
    else if (a == "--repeat")
        return value() && parseWhole (v, "--repeat", 1, 1000, o.repeats, problem);
    else if (a == "--memory-probe")
    {
        if (! value())
            return false;
        // Marks this process as a child that reads memory; main then runs memoryProbe instead of
        // the benchmark.
        o.memoryProbe = true;
        o.probeIdentifier = isLv2Uri (v) ? v : fileArgument (v).getFullPathName();
    }
    else if (a == "--editor-seconds")
    {
        if (! value() || ! parseNumber (v, "--editor-seconds", o.editor.idleSeconds, problem))
            return false;
        if (o.editor.idleSeconds <= 0.0 || o.editor.idleSeconds > 3600.0)
            return problem.fail ("--editor-seconds must lie above 0 and at most 3600");
    }
    else if (a == "--editor-reopens")
        return value() && parseWhole (v, "--editor-reopens", 0, 1000, o.editor.reopens, problem);
    else if (a == "--editor-probe")
    {
        if (! value())
            return false;
        // Marks this process as the child that opens the editor. It shares o.plugin with --plugin,
        // so the default module is not filled in afterwards.
        o.editorProbe = true;
        o.plugin = fileArgument (v);
    }
    else if (a == "--probe-midi")
        return value() && (o.probeMidi = v, true);
    else if (a == "--probe-settings")
        return value() && (o.probeSettings = v, true);
    else
        return problem.fail ("unknown argument '" + a + "'");

    return true;
}

// Reads all arguments first and settles defaults and conflicts afterwards, so options may come in
// any order. On false, problem holds the message for the user and o is only partly filled.
bool parse (const juce::StringArray& argv, Options& o, Problem& problem)
{
    juce::StringArray workloadNames;

    for (int i = 0; i < argv.size(); ++i)
        if (! parseOption (argv, i, o, workloadNames, problem))
            return false;

    // Quick lowers just those values that were not named on the command line: "--seconds 2
    // --quick" and "--quick --seconds 2" both measure 2 s, at 48000 Hz with blocks of 64 and 512.
    if (o.quick)
    {
        if (! argv.contains ("--rates"))
            o.rates = { 48000.0 };
        if (! argv.contains ("--blocks"))
            o.blocks = { 64, 512 };
        if (! argv.contains ("--seconds"))
            o.seconds = 0.5;
        if (! argv.contains ("--min-blocks"))
            o.minBlocks = 16;
        if (! argv.contains ("--repeat"))
            o.repeats = 1;
        if (! argv.contains ("--editor-seconds"))
            o.editor.idleSeconds = 1.0;
        if (! argv.contains ("--editor-reopens"))
            o.editor.reopens = 2;
    }

    if (o.noCompare && ! o.compare.empty())
        return problem.fail ("give --compare or --no-compare, not both");

    if (o.format.isNotEmpty() && o.out.isEmpty())
        return problem.fail ("--format needs --out FILE");

    // Naming the default workloads here sends them through the same lookup as the ones a user
    // names.
    if (workloadNames.isEmpty())
        for (auto& w : workloads())
            workloadNames.add (w.name);

    for (auto& name : workloadNames)
    {
        auto* w = findWorkload (name);
        if (w == nullptr)
            return problem.fail ("unknown workload '" + name + "'");
        // A workload named twice would otherwise run twice as often, with both sets of runs pooled
        // under one key. Comparing pointers is enough, because findWorkload returns addresses
        // within one static list.
        if (std::find (o.workloads.begin(), o.workloads.end(), w) == o.workloads.end())
            o.workloads.push_back (w);
    }

    if (o.plugin == juce::File())
        o.plugin = defaultPlugin();

    return true;
}

//==============================================================================

struct Instrument
{
    // Part of the key of runs and of memory figures, so two instruments given the same name would
    // share their entries.
    juce::String name;
    // Unset for an LV2 plug-in given by --compare, whose bundle is not known.
    juce::File module;        // the module, or an LV2 plug-in's bundle
    juce::String identifier;  // what the host loads: the module's path, or an LV2 URI
    juce::String package;     // Debian package that ships it, when known
    bool isVelmora = false;
    bool playsChords = false;
    bool idleOnly = false;    // measured without notes only: Velmora's VST2 module, for what a host's hosting adds
    // Set by loadInstruments. runOne can later change "ok" to "failed", after which the remaining
    // runs, the memory probe and the comparisons pass the instrument over.
    juce::String status;  // "ok", "missing", "failed"
    // Format, name and version when the instrument loaded, otherwise what went wrong.
    juce::String detail;
    juce::PluginDescription description;
    // Output channels of the instance created last; 0 when none was created.
    int channels = 0;

    bool ok() const { return status == "ok"; }
};

struct Key
{
    juce::String instrument, workload;
    // Compared exactly, which works because lookups use the very values from options.rates that
    // stored the runs, and targetRate equals a rate parsed from "48000".
    double rate;
    int block;

    bool operator< (const Key& o) const
    {
        // Orders by instrument, then workload, rate and block; results is walked in this order.
        return std::tie (instrument, workload, rate, block) < std::tie (o.instrument, o.workload, o.rate, o.block);
    }
};

struct Memory
{
    // A negative value means not read: mebibytes prints it as a dash.
    int64_t first = -1; // the first instance, with the module it loads
    int64_t next = -1;  // one more instance of an already loaded module
    juce::String error;
};

// Runs of comparison instruments are labelled by what they play.
juce::String comparisonWorkload (Midi midi)
{
    // Several workloads share one kind of MIDI: one-tab, four-tabs and four-tabs-worst all play
    // the phrase, so all three are set against the same "playing" run of a comparison instrument,
    // which is measured once.
    switch (midi)
    {
        case Midi::none:   return "idle";
        case Midi::phrase: return "playing";
        case Midi::tail:   return "tail";
        case Midi::chord:  return "chord";
    }

    return {};
}

/** Describes a VST3 bundle, a VST2 module or (by its URI) an LV2 plug-in. */
bool describeInstrument (host::PluginHost& pluginHost, const juce::String& identifier, juce::PluginDescription& result,
                         juce::String& error)
{
    if (! isLv2Uri (identifier))
        return pluginHost.describe (juce::File (identifier), result, error);

    // LV2 is found by its format name among those registered, so addLv2Hosting has to run first;
    // without it the loop ends in the error below.
    for (auto* format : pluginHost.getFormatManager().getFormats())
    {
        if (format->getName() != "LV2")
            continue;

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, identifier);

        if (found.isEmpty())
        {
            error = "no LV2 plug-in " + identifier;
            return false;
        }

        // Copied out, because found owns the descriptions and deletes them when this function
        // returns.
        result = *found.getFirst();
        return true;
    }

    error = "no LV2 hosting in this build";
    return false;
}

/** The framework's LV2 hosting beside the host's VST3 and VST2. */
void addLv2Hosting (host::PluginHost& pluginHost)
{
    // The format manager takes ownership of the new format.
    pluginHost.getFormatManager().addFormat (new juce::LV2PluginFormat());
}

std::vector<Midi> midiKinds (const std::vector<const Workload*>& list)
{
    std::vector<Midi> kinds;

    // Keeps the order of first use: the five default workloads give none, phrase and tail.
    for (auto* w : list)
        if (std::find (kinds.begin(), kinds.end(), w->midi) == kinds.end())
            kinds.push_back (w->midi);

    return kinds;
}

juce::String rateText (double rate)
{
    return rate == std::floor (rate) ? juce::String ((int) rate) : juce::String (rate);
}

juce::String percent (double fraction, int decimals = 2)
{
    // 0.0123 becomes "1.23%". NaN, the mark of a missing figure, becomes a dash, which toText
    // still accepts in a right-aligned column.
    return std::isfinite (fraction) ? juce::String (fraction * 100.0, decimals) + "%" : juce::String ("-");
}

juce::String times (double ratio, int decimals = 2)
{
    return std::isfinite (ratio) ? juce::String (ratio, decimals) + "x" : juce::String ("-");
}

juce::String mebibytes (int64_t bytes)
{
    return bytes < 0 ? juce::String ("-") : juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MiB";
}

double ratio (double a, double b)
{
    // The test covers a missing divisor as well as zero: memory that was not read is -1, and a NaN
    // fails the comparison too. The NaN returned prints as a dash in the report and as null in the
    // files.
    return b > 0.0 ? a / b : std::numeric_limits<double>::quiet_NaN();
}

juce::String firstLineOf (const juce::File& file, const juce::String& prefix)
{
    juce::StringArray lines;
    file.readLines (lines);

    // For a line like "model name : X" this returns "X". A missing file or prefix gives an empty
    // string, not an error.
    for (auto& line : lines)
        if (line.startsWith (prefix))
            return line.fromFirstOccurrenceOf (":", false, false).trim();

    return {};
}

juce::String gitCommit()
{
    juce::ChildProcess git;

    // Asks the source tree at run time, wherever the program was started, so the answer is the
    // tree's present commit, which need not be the one the binary was built from.
    if (! git.start (juce::StringArray { "git", "-C", VELMORA_BENCH_SOURCE_DIR, "rev-parse", "--short", "HEAD" },
                     juce::ChildProcess::wantStdOut))
        return "unknown";

    // Reading to the end of the output comes before asking for the exit code, which is known once
    // git has finished.
    const auto out = git.readAllProcessOutput().trim();
    return git.getExitCode() == 0 && out.isNotEmpty() ? out : juce::String ("unknown");
}

// The 1, 5 and 15 minute load averages.
juce::String loadAverage()
{
    juce::StringArray fields;
    fields.addTokens (juce::File ("/proc/loadavg").loadFileAsString(), " ", "");
    fields.removeEmptyStrings();

    // /proc/loadavg goes on with process counts and the latest process id, so the first three
    // fields are kept and the rest dropped.
    if (fields.size() < 3)
        return "unknown";

    fields.removeRange (3, fields.size());
    return fields.joinIntoString (" ");
}

juce::String kernel()
{
    utsname u {};
    if (uname (&u) != 0)
        return "unknown";

    return juce::String (u.sysname) + " " + juce::String (u.release) + " " + juce::String (u.machine);
}

//==============================================================================

class Bench
{
public:
    // The load average is read while the members are initialised, before this program puts load of
    // its own on the machine. The LV2 format is added in the body, when host exists, and so before
    // loadInstruments describes a plug-in.
    explicit Bench (Options o) : options (std::move (o)), loadAtStart (loadAverage()) { addLv2Hosting (host); }

    // Loads, measures, prints and writes, in that order. A Velmora that cannot be loaded ends the
    // run at once, while one that fails midway still gets its memory, editor and report steps. The
    // exit status is 0 when the runs are complete and the requested files were written.
    int run()
    {
        if (! loadInstruments())
            return 1;

        const auto complete = measureAll();
        measureMemory();
        measureEditorFigures();
        report();
        // Both results are stored before they are combined, so a figures file that cannot be
        // written does not keep the chart from being drawn.
        const bool written = writeOut();
        const bool drawn = drawChart();
        return written && drawn && complete ? 0 : 1;
    }

private:
    Options options;
    juce::String loadAtStart; // other work on the machine moves every figure
    host::PluginHost host;
    // One thread serves all measured runs, so the instruments are timed under the same scheduling.
    AudioThread audioThread { audioThreadPriority };
    std::vector<Instrument> instruments;
    // Gains one entry per configuration and pass; measureAll pools each list into results when the
    // passes are over.
    std::map<Key, std::vector<RawRun>> rawRuns;
    std::map<Key, RunResult> results;
    // Keyed by instrument name and run label, without rate or block, because memory is read at a
    // single configuration.
    std::map<std::pair<juce::String, juce::String>, Memory> memory;
    EditorFigures editor;

    static Instrument comparison (const juce::String& name, const juce::String& identifier, const char* bundle,
                                  const juce::String& package, bool playsChords)
    {
        Instrument i;
        i.name = name;
        i.identifier = identifier;
        // A known bundle is preferred. A URI without one leaves the file unset, which
        // loadInstruments takes to mean there is nothing to look for on disk.
        i.module = bundle != nullptr ? juce::File (bundle) : isLv2Uri (identifier) ? juce::File() : juce::File (identifier);
        i.package = package;
        i.playsChords = playsChords;
        return i;
    }

    // Fills the list with Velmora first; document and report rely on instruments.front() being it.
    // Comparison instruments that are missing or cannot be described stay in the list with their
    // status, so the output tells why they have no figures. False is returned for Velmora alone.
    bool loadInstruments()
    {
        Instrument velmora;
        velmora.name = "Velmora";
        velmora.module = options.plugin;
        velmora.identifier = options.plugin.getFullPathName();
        velmora.isVelmora = true;
        instruments.push_back (velmora);

        if (! options.noCompare)
        {
            // Without --compare the built-in list and Velmora's VST2 module are used. With it, an
            // LV2 plug-in counts as polyphonic and gets the chord, while a module given by its
            // path plays the phrase.
            if (options.compare.empty())
            {
                for (auto& k : knownInstruments)
                    instruments.push_back (comparison (k.name, k.identifier, k.bundle, k.package, k.playsChords));

                // The same plug-in through the other format's wrapper and hosting: the idle block
                // is mostly theirs.
                auto vst2 = comparison (velmoraVst2Name, VELMORA_BENCH_VST2_MODULE, nullptr, {}, false);
                // The module is handled as a comparison instrument, not as Velmora: it gets no
                // workload settings, and playedBy gives it silence alone.
                vst2.idleOnly = true;
                instruments.push_back (vst2);
            }
            else
                for (auto& [name, identifier] : options.compare)
                    instruments.push_back (comparison (name, identifier, nullptr, {}, isLv2Uri (identifier)));
        }

        for (auto& inst : instruments)
        {
            // An unset module skips this check and is left to describeInstrument, which looks the
            // URI up among the installed plug-ins.
            if (inst.module != juce::File() && ! inst.module.exists())
            {
                inst.status = "missing";
                inst.detail = "no module at " + inst.module.getFullPathName()
                              + (inst.package.isNotEmpty() ? " (Debian package " + inst.package + ")" : juce::String());
            }
            else
            {
                juce::String error;
                inst.status = describeInstrument (host, inst.identifier, inst.description, error) ? "ok" : "failed";
                inst.detail = inst.ok() ? (inst.description.pluginFormatName + " " + inst.description.name + " "
                                               + inst.description.version).trim()
                                        : error;
            }

            if (inst.isVelmora && ! inst.ok())
            {
                std::cerr << "velmora-bench: Velmora " << inst.status << ": " << inst.detail << std::endl;
                return false;
            }

            if (! inst.ok())
                std::cout << "comparison instrument " << inst.name << ": " << inst.status << ", " << inst.detail
                          << "; carrying on without it" << std::endl;
        }

        return true;
    }

    // Returns null on failure, with error filled in even when the framework gave no reason, so
    // callers can print it as it is.
    std::unique_ptr<juce::AudioPluginInstance> create (Instrument& inst, double rate, int block, juce::String& error)
    {
        auto instance = host.getFormatManager().createPluginInstance (inst.description, rate, block, error);

        if (instance != nullptr)
            inst.channels = instance->getTotalNumOutputChannels();
        else if (error.isEmpty())
            error = "the instance could not be created";

        return instance;
    }

    RunSettings runSettings (Midi midi, double rate, int block) const
    {
        RunSettings s;
        s.sampleRate = rate;
        s.blockSize = block;
        // Long enough for both minimums. At 48000 Hz, 500 blocks of 2048 last 21.3 s, which
        // exceeds the default 8 s; 500 blocks of 32 last 0.33 s, so there the 8 s count. A tail
        // run is then rounded up to whole cycles, 24 s in the first case.
        s.seconds = runSeconds (midi, std::max (options.seconds, options.minBlocks * block / rate));
        s.warmUpSeconds = options.quick ? 0.05 : 0.25;
        return s;
    }

    // False when the instrument failed and is dropped from the rest of the run.
    bool runOne (Instrument& inst, const Workload* settings, Midi midi, const juce::String& label, double rate,
                 int block, int index, int total)
    {
        // Progress goes to standard error, apart from the report on standard output.
        std::cerr << "velmora-bench: [" << index << "/" << total << "] " << inst.name << " " << label << ", "
                  << rateText (rate) << " Hz, block " << block << std::endl;

        juce::String error;
        auto instance = create (inst, rate, block, error);

        // applySettings may have set some parameters before it failed, so the instance is dropped
        // and the failure handled like one that could not be created.
        if (instance != nullptr && settings != nullptr && ! applySettings (*instance, *settings, error))
            instance.reset();

        if (instance == nullptr)
        {
            // From here on measureAll skips this instrument at all rates and block sizes. Runs it
            // has already finished stay in rawRuns and are still reported.
            inst.status = "failed";
            inst.detail = error;
            std::cout << inst.name << " failed at " << rateText (rate) << " Hz, block " << block << ": " << error
                      << (inst.isVelmora ? "" : "; carrying on without it") << std::endl;
            return false;
        }

        const auto s = runSettings (midi, rate, block);
        // Built for the length in s, which may exceed the seconds asked for; with the shorter
        // length the end of the run would have no notes.
        const auto sequence = makeMidi (midi, s.seconds);
        // measure prepares and warms up the instance on this thread and passes the measured blocks
        // through here to the audio thread.
        auto onAudioThread = [this] (const std::function<void()>& work) { audioThread.run (work); };
        rawRuns[{ inst.name, label, rate, block }].push_back (measure (*instance, sequence, midi, s, onAudioThread));
        return true;
    }

    // False when Velmora itself failed; what was measured until then is still reported.
    bool measureAll()
    {
        // Counts the runs for one rate and block size: one per workload for Velmora plus what each
        // loaded comparison instrument plays.
        size_t runsPerConfiguration = options.workloads.size();

        for (auto& inst : instruments)
            if (! inst.isVelmora && inst.ok())
                runsPerConfiguration += playedBy (inst).size();

        // With the defaults and all instruments loaded this is 3 repeats x 15 rate and block pairs
        // x 14 runs = 630. The number serves the progress display; if an instrument fails on the
        // way, the index ends below it.
        const int total = options.repeats * (int) (options.rates.size() * options.blocks.size() * runsPerConfiguration);
        int index = 0;
        bool complete = true;

        // Each pass runs every configuration of every instrument once, so a drift in the
        // machine's load falls on all of them alike; the passes are pooled afterwards.
        for (int pass = 0; pass < options.repeats && complete; ++pass)
            for (auto rate : options.rates)
                for (auto block : options.blocks)
                    for (auto& inst : instruments)
                    {
                        // After Velmora has failed, the rest of the current pass runs through here
                        // without measuring anything, and the loop condition stops further passes.
                        if (! inst.ok() || ! complete)
                            continue;

                        if (inst.isVelmora)
                        {
                            for (auto* w : options.workloads)
                                if (! runOne (inst, w, w->midi, w->name, rate, block, ++index, total))
                                {
                                    complete = false;
                                    break;
                                }
                        }
                        else
                        {
                            for (auto midi : playedBy (inst))
                                if (! runOne (inst, nullptr, midi, comparisonWorkload (midi), rate, block, ++index,
                                              total))
                                    break;
                        }
                    }

        // Also reached after a failure, so the passes that did finish are pooled and reported.
        for (auto& [key, runs] : rawRuns)
            results[key] = pool (runs);

        return complete;
    }

    // One instance's memory is read in a child process of its own, so that neither earlier
    // instances nor the allocator's retained memory blur it.
    void measureMemory()
    {
        // The probe is this same program, started again with internal options.
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

        for (auto& inst : instruments)
        {
            if (! inst.ok())
                continue;

            // Each entry pairs a run label with extra arguments for the child. The labels must be
            // those labelsOf gives, because the output looks memory up by them.
            std::vector<std::pair<juce::String, juce::StringArray>> probes;

            if (inst.isVelmora)
                for (auto* w : options.workloads)
                    probes.push_back ({ w->name, { "--probe-midi", midiName (w->midi), "--probe-settings", w->name } });
            else
                for (auto midi : playedBy (inst))
                    probes.push_back ({ comparisonWorkload (midi), { "--probe-midi", midiName (midi) } });

            for (auto& [label, extra] : probes)
            {
                std::cerr << "velmora-bench: memory of " << inst.name << " " << label << std::endl;

                juce::StringArray args { self.getFullPathName(), "--memory-probe", inst.identifier };
                args.addArray (extra);

                Memory m;
                juce::ChildProcess child;

                // Only standard output is captured, so the child has to print its errors there
                // too.
                if (! child.start (args, juce::ChildProcess::wantStdOut))
                {
                    m.error = "the memory probe did not start";
                }
                else
                {
                    juce::StringArray lines;
                    // Returns when the child's output ends, so the probes run one after another
                    // and do not compete for memory.
                    lines.addLines (child.readAllProcessOutput());

                    for (auto& line : lines)
                    {
                        // The child prints "rss-first N" and "rss-next N", or "error" and a
                        // message. Other lines, such as what a plug-in prints itself, are passed
                        // over.
                        if (line.startsWith ("rss-first "))
                            m.first = line.fromFirstOccurrenceOf (" ", false, false).getLargeIntValue();
                        else if (line.startsWith ("rss-next "))
                            m.next = line.fromFirstOccurrenceOf (" ", false, false).getLargeIntValue();
                        else if (line.startsWith ("error "))
                            m.error = line.fromFirstOccurrenceOf (" ", false, false);
                    }

                    // A child that crashed has printed no error line, so its exit status becomes
                    // the message.
                    if (child.getExitCode() != 0 && m.error.isEmpty())
                        m.error = "the memory probe exited with status " + juce::String (child.getExitCode());
                }

                memory[{ inst.name, label }] = m;
            }
        }
    }

    // Velmora's editor, in a child process of its own: its first open is that process's first.
    void measureEditorFigures()
    {
        std::cerr << "velmora-bench: editor of Velmora" << std::endl;
        editor = measureEditor (juce::File::getSpecialLocation (juce::File::currentExecutableFile), options.plugin,
                                options.editor);
    }

    // Takes a copy, since it sorts: 3, 1, 2 gives 2, and 4, 1, 2, 3 gives 2.5, the mean of the
    // middle pair. No values give NaN, which is written as null or a dash.
    static double median (std::vector<double> values)
    {
        if (values.empty())
            return std::numeric_limits<double>::quiet_NaN();

        std::sort (values.begin(), values.end());
        const auto n = values.size();
        return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    }

    static double lowest (const std::vector<double>& values)
    {
        return values.empty() ? std::numeric_limits<double>::quiet_NaN() : *std::min_element (values.begin(), values.end());
    }

    static double highest (const std::vector<double>& values)
    {
        return values.empty() ? std::numeric_limits<double>::quiet_NaN() : *std::max_element (values.begin(), values.end());
    }

    static double figure (double value)
    {
        // A negative value marks a figure that was not measured; as NaN it is written as null
        // instead of a misleading number.
        return value < 0.0 ? std::numeric_limits<double>::quiet_NaN() : value;
    }

    //==========================================================================

    std::vector<const Instrument*> comparisonsOk() const
    {
        std::vector<const Instrument*> list;

        // The pointers stay valid because the list does not grow after loadInstruments. Velmora's
        // VST2 module counts as a comparison here.
        for (auto& inst : instruments)
            if (! inst.isVelmora && inst.ok())
                list.push_back (&inst);

        return list;
    }

    const RunResult* find (const juce::String& instrument, const juce::String& workload, double rate, int block) const
    {
        auto it = results.find ({ instrument, workload, rate, block });
        // Null means this configuration was not measured, for example because the instrument
        // failed before it; callers leave the row out or show dashes.
        return it == results.end() ? nullptr : &it->second;
    }

    Memory memoryOf (const juce::String& instrument, const juce::String& workload) const
    {
        auto it = memory.find ({ instrument, workload });
        // Without an entry both figures are -1, the mark for not read.
        return it == memory.end() ? Memory() : it->second;
    }

    // Labels of the runs an instrument has, in the order they ran.
    std::vector<std::pair<juce::String, Midi>> labelsOf (const Instrument& inst) const
    {
        std::vector<std::pair<juce::String, Midi>> labels;

        if (inst.isVelmora)
            for (auto* w : options.workloads)
                labels.push_back ({ w->name, w->midi });
        else
            for (auto midi : playedBy (inst))
                labels.push_back ({ comparisonWorkload (midi), midi });

        return labels;
    }

    // What a comparison instrument plays: Velmora's MIDI, or for a polyphonic one the chord
    // that matches four tabs, and silence.
    std::vector<Midi> playedBy (const Instrument& inst) const
    {
        if (inst.idleOnly)
        {
            // Without the idle workload in the run this instrument plays nothing at all.
            const auto all = midiKinds (options.workloads);
            return std::find (all.begin(), all.end(), Midi::none) != all.end() ? std::vector<Midi> { Midi::none }
                                                                                : std::vector<Midi> {};
        }

        if (! inst.playsChords)
            return midiKinds (options.workloads);

        std::vector<Midi> kinds;

        for (auto midi : midiKinds (options.workloads))
            if (midi == Midi::none && std::find (kinds.begin(), kinds.end(), midi) == kinds.end())
                kinds.push_back (midi);

        // One phrase workload is enough to add the chord, once however many there are. The tail is
        // not among the kinds returned, so a polyphonic instrument has no tail figures.
        for (auto* w : options.workloads)
            if (w->midi == Midi::phrase)
            {
                kinds.push_back (Midi::chord);
                break;
            }

        return kinds;
    }

    Document document() const
    {
        Document doc;
        // Pairs are written in this order. The commit and date are taken when the file is written,
        // after the measuring, while the load average dates from the start.
        doc.meta = {
            { "format", "velmora-bench/1" },
            { "date", juce::Time::getCurrentTime().toISO8601 (true) },
            { "commit", gitCommit() },
            { "mode", options.quick ? "quick" : "full" },
            { "cpu", firstLineOf (juce::File ("/proc/cpuinfo"), "model name") },
            { "cores", juce::String (juce::SystemStats::getNumCpus()) },
            { "kernel", kernel() },
            { "load_average_at_start", loadAtStart },
            { "audio_thread_scheduling", audioThread.getScheduling() },
            { "voice_thread_scheduling", velmoraVoiceScheduling() },
            { "memory_configuration", rateText (memorySampleRate) + " Hz, block " + juce::String (memoryBlockSize) },
            { "units", "median/p99/max: audio-thread wall time per block / block duration; rtf: audio time / "
                       "audio-thread wall time; cpu_per_s: process CPU seconds (all threads) per audio second; "
                       "rss_*: bytes resident" },
        };

        // In each table the cells of a row must follow the order of its column names, as nothing
        // but their position ties them together.
        Table inst { "instruments", { "instrument", "status", "module", "detail", "channels" }, {} };

        for (auto& i : instruments)
            inst.add ({ i.name, i.status, i.module.getFullPathName(), i.detail, i.channels });

        Table runs { "runs",
                     { "instrument", "workload", "rate", "block", "runs", "blocks", "audio_s", "median", "p99", "max",
                       "rtf", "cpu_per_s", "median_lowest_run", "median_highest_run", "peak", "voice_scheduling" },
                     {} };
        Table mem { "memory", { "instrument", "workload", "rss_first", "rss_next", "error" }, {} };
        Table tails { "tails",
                      { "instrument", "rate", "block", "playing_median", "release_median", "silence_median",
                        "release_ratio", "silence_ratio", "tail_p99_ratio", "tail_max_ratio" },
                      {} };
        Table ratios { "ratios",
                       { "workload", "versus", "rate", "block", "median_ratio", "p99_ratio", "cpu_ratio",
                         "rss_first_ratio", "rss_next_ratio" },
                       {} };

        for (auto& i : instruments)
        {
            for (auto& [label, midi] : labelsOf (i))
            {
                for (auto rate : options.rates)
                    for (auto block : options.blocks)
                        if (auto* r = find (i.name, label, rate, block))
                            runs.add ({ i.name, label, rate, block, r->runs, r->blocks, r->audioSeconds,
                                        r->all.median, r->all.p99, r->all.max, r->realTimeFactor(),
                                        r->cpuPerAudioSecond(), r->lowestRunMedian, r->highestRunMedian,
                                        (double) r->peak, r->voiceScheduling });

                const auto m = memoryOf (i.name, label);
                // Neither a figure nor an error means no probe was made for this label, so it gets
                // no row.
                if (m.first >= 0 || m.error.isNotEmpty())
                    mem.add ({ i.name, label, (int64_t) m.first, (int64_t) m.next, m.error });

                if (midi != Midi::tail)
                    continue;

                for (auto rate : options.rates)
                    for (auto block : options.blocks)
                        if (auto* r = find (i.name, label, rate, block))
                        {
                            // The ratios come from the same helper the printed report uses, so
                            // both show the same figures.
                            const auto t = tailFigures (*r);
                            tails.add ({ i.name, rate, block, t.playing, t.release, t.silence, t.releaseRatio,
                                         t.silenceRatio, t.p99Ratio, t.maxRatio });
                        }
            }
        }

        for (auto* w : options.workloads)
            for (auto* c : comparisonsOk())
                for (auto rate : options.rates)
                    for (auto block : options.blocks)
                    {
                        auto* v = find ("Velmora", w->name, rate, block);
                        // A polyphonic instrument has a "chord" run but no "playing" run, so the
                        // phrase workloads find nothing here and are skipped. Its chord is set
                        // against four tabs in targetRows instead.
                        auto* o = find (c->name, comparisonWorkload (w->midi), rate, block);

                        if (v == nullptr || o == nullptr)
                            continue;

                        const auto vm = memoryOf ("Velmora", w->name);
                        const auto om = memoryOf (c->name, comparisonWorkload (w->midi));
                        // Velmora is the dividend throughout, so a value above 1 means it costs
                        // more than the other.
                        ratios.add ({ w->name, c->name, rate, block, ratio (v->all.median, o->all.median),
                                      ratio (v->all.p99, o->all.p99),
                                      ratio (v->cpuPerAudioSecond(), o->cpuPerAudioSecond()),
                                      ratio ((double) vm.first, (double) om.first),
                                      ratio ((double) vm.next, (double) om.next) });
                    }

        Table targets { "targets",
                        { "figure", "versus", "rate", "block", "median_ratio", "p99_ratio", "cpu_ratio",
                          "velmora_median_us", "velmora_p99_share", "other_median_us", "target", "met" },
                        {} };

        for (auto& t : targetRows())
            targets.add ({ t.figure, t.versus, targetRate, t.block, t.median, t.p99, t.cpu, t.velmoraMedianUs,
                           t.velmoraP99Share, t.otherMedianUs, t.target, t.met });


        Table ed { "editor",
                   { "instrument", "format", "status", "first_open_ms", "reopens", "reopen_median_ms",
                     "reopen_min_ms", "reopen_max_ms", "idle_s", "idle_cpu_per_s", "idle_message_thread_cpu_per_s",
                     "empty_window_cpu_per_s" },
                   {} };
        // This row is written also when the editor was not measured; the status column then holds
        // the reason.
        ed.add ({ "Velmora", instruments.front().description.pluginFormatName, editor.status,
                  figure (editor.firstOpenMs), (int) editor.reopenMs.size(), median (editor.reopenMs),
                  lowest (editor.reopenMs), highest (editor.reopenMs), figure (editor.idleSeconds),
                  figure (editor.idleCpuPerSecond), figure (editor.idleMessageThreadCpuPerSecond),
                  figure (editor.emptyWindowCpuPerSecond) });

        Table drags { "editor_drags",
                      { "instrument", "format", "section", "knob", "parameter", "status", "drag_s", "steps",
                        "cpu_per_s", "message_thread_cpu_per_s", "parameter_changes" },
                      {} };

        // A failed drag keeps its row with status, steps and parameter changes, but its CPU
        // figures are replaced: figure (-1.0) gives NaN, which is written as null.
        for (auto& d : editor.drags)
            drags.add ({ "Velmora", instruments.front().description.pluginFormatName, d.section, d.caption, d.parameter,
                         d.status, figure (d.seconds), d.steps, d.ok() ? figure (d.cpuPerSecond) : figure (-1.0),
                         d.ok() ? figure (d.messageThreadCpuPerSecond) : figure (-1.0), d.parameterChanges });

        doc.tables = { inst, runs, mem, tails, ratios, targets, ed, drags };
        return doc;
    }

    struct TailFigures
    {
        double playing, release, silence, releaseRatio, silenceRatio, p99Ratio, maxRatio;
    };

    // Sets the segments of a tail run against its own playing blocks, so the ratios do not depend
    // on how fast the machine is in absolute terms. They become NaN when the playing figure is
    // zero.
    static TailFigures tailFigures (const RunResult& r)
    {
        const auto& playing = r.bySegment[(size_t) Segment::playing];
        const auto& release = r.bySegment[(size_t) Segment::release];
        const auto& silence = r.bySegment[(size_t) Segment::silence];
        // The worse of the two segments counts: with a p99 of 3% in release, 1% in silence and 2%
        // while playing, p99Ratio is 1.5.
        const auto tailP99 = std::max (release.p99, silence.p99);
        const auto tailMax = std::max (release.max, silence.max);

        return { playing.median, release.median, silence.median, ratio (release.median, playing.median),
                 ratio (silence.median, playing.median), ratio (tailP99, playing.p99), ratio (tailMax, playing.max) };
    }

    //==========================================================================

    void report() const
    {
        std::cout << "\nvelmora-bench" << (options.quick ? " (quick)" : "") << ", " << juce::SystemStats::getNumCpus()
                  << " cores, load average at start " << loadAtStart << "\n"
                  << "the audio thread runs " << audioThread.getScheduling() << ", Velmora's voice threads "
                  << (velmoraVoiceScheduling().isNotEmpty() ? velmoraVoiceScheduling() : juce::String ("-")) << "\n"
                  << "median, p99, max: audio-thread wall time per block as a share of the block's duration;\n"
                  << "rtf: audio time rendered per unit of audio-thread wall time (above 1 keeps up);\n"
                  << "cpu/s: CPU time of the whole process (all threads) per second of audio;\n"
                  << "each figure pools " << options.repeats << " run(s) on fresh instances.\n\n";

        std::cout << "Instruments\n";
        {
            std::vector<juce::StringArray> rows;
            for (auto& i : instruments)
                rows.push_back ({ i.name, i.status, i.detail, i.module.getFullPathName() });
            std::cout << toText ({ "instrument", "status", "detail", "module" }, rows) << "\n";
        }

        for (auto& inst : instruments)
        {
            // A missing instrument has no runs. A failed one may have finished some before it
            // failed, so it is still looked at, and the test for empty rows below drops it if it
            // has none.
            if (inst.status == "missing")
                continue;

            std::vector<juce::StringArray> rows;

            // The last column shows how far the medians of the separate runs lie apart; a single
            // run has no spread and gets a dash.
            for (auto& [label, midi] : labelsOf (inst))
                for (auto rate : options.rates)
                    for (auto block : options.blocks)
                        if (auto* r = find (inst.name, label, rate, block))
                            rows.push_back ({ label, rateText (rate), juce::String (block), percent (r->all.median),
                                              percent (r->all.p99), percent (r->all.max),
                                              times (r->realTimeFactor(), 1), percent (r->cpuPerAudioSecond(), 1),
                                              r->runs > 1 ? percent (r->lowestRunMedian) + ".." + percent (r->highestRunMedian)
                                                          : juce::String ("-") });

            if (rows.empty())
                continue;

            std::cout << inst.name << (inst.isVelmora ? " (" + inst.description.pluginFormatName + ")" : juce::String())
                      << "\n"
                      << toText ({ "workload", "rate", "block", "median", "p99", "max", "rtf", "cpu/s",
                                   "median of each run" },
                                 rows)
                      << "\n";
        }

        std::cout << "Resident memory (" << rateText (memorySampleRate) << " Hz, block " << memoryBlockSize
                  << "; first: with the module it loads; next: one more instance)\n";
        {
            std::vector<juce::StringArray> rows;
            for (auto& inst : instruments)
                for (auto& [label, midi] : labelsOf (inst))
                {
                    // Looked up directly, not through memoryOf, so a label that was not probed
                    // gets no row while one whose probe failed shows its error.
                    auto it = memory.find ({ inst.name, label });
                    if (it != memory.end())
                        rows.push_back ({ inst.name, label, mebibytes (it->second.first), mebibytes (it->second.next),
                                          it->second.error });
                }
            std::cout << toText ({ "instrument", "workload", "first", "next", "" }, rows) << "\n";
        }

        // The 600 ms in this text are tailSilenceStart minus tailReleaseStart, 1.6 - 1.0 s,
        // written out by hand, so a change to those constants needs one here.
        std::cout << "Release tail into silence: per-block cost after the notes end against a playing block's\n"
                     "(release: the first 600 ms after the last note-off; silence: the rest of the cycle)\n";
        {
            std::vector<juce::StringArray> rows;
            for (auto& inst : instruments)
                for (auto& [label, midi] : labelsOf (inst))
                    if (midi == Midi::tail)
                        for (auto rate : options.rates)
                            for (auto block : options.blocks)
                                if (auto* r = find (inst.name, label, rate, block))
                                {
                                    const auto t = tailFigures (*r);
                                    rows.push_back ({ inst.name, rateText (rate), juce::String (block),
                                                      percent (t.playing), percent (t.release), percent (t.silence),
                                                      times (t.releaseRatio), times (t.silenceRatio),
                                                      times (t.p99Ratio), times (t.maxRatio) });
                                }
            std::cout << toText ({ "instrument", "rate", "block", "playing", "release", "silence", "release/playing",
                                   "silence/playing", "tail p99/playing p99", "tail max/playing max" },
                                 rows)
                      << "\n";
        }

        std::cout << "Editor (" << instruments.front().description.pluginFormatName
                  << "; open: construct, show and first paint as the X display shows it; idle: the open\n"
                     "editor left untouched, CPU per second of the whole process and of its message thread)\n";

        if (editor.ok())
        {
            // Reopen figures are NaN when the editor was not reopened, as with --editor-reopens 0,
            // and print as a dash.
            auto ms = [] (double v) { return std::isfinite (v) ? juce::String (v, 1) : juce::String ("-"); };
            std::cout << toText ({ "first open", "reopen median", "reopen min..max", "idle", "idle cpu/s",
                                   "message thread", "empty window cpu/s" },
                                 { { ms (editor.firstOpenMs) + " ms", ms (median (editor.reopenMs)) + " ms",
                                     ms (lowest (editor.reopenMs)) + ".." + ms (highest (editor.reopenMs)) + " ms ("
                                         + juce::String ((int) editor.reopenMs.size()) + ")",
                                     juce::String (editor.idleSeconds, 1) + " s", percent (editor.idleCpuPerSecond, 2),
                                     percent (editor.idleMessageThreadCpuPerSecond, 2),
                                     percent (editor.emptyWindowCpuPerSecond, 2) } })
                      << "\n";

            std::cout << "Editor, a knob dragged (the pointer up and down 60 pixels, a step every 10 ms, the value\n"
                         "popup showing; CPU per second from press to release; changes: of the knob's parameter,\n"
                         "as the host heard them)\n";
            std::vector<juce::StringArray> rows;

            // A failed drag keeps its row, with dashes for the CPU figures and the reason in the
            // last column, which has no heading.
            for (auto& d : editor.drags)
                rows.push_back ({ d.section, d.caption, juce::String (d.seconds, 1) + " s", juce::String (d.steps),
                                  d.ok() ? percent (d.cpuPerSecond, 2) : juce::String ("-"),
                                  d.ok() ? percent (d.messageThreadCpuPerSecond, 2) : juce::String ("-"),
                                  juce::String (d.parameterChanges), d.ok() ? juce::String() : "failed: " + d.status });

            std::cout << toText ({ "section", "knob", "drag", "steps", "cpu/s", "message thread", "changes", "" }, rows)
                      << "\n";
        }
        else
        {
            std::cout << "not measured: " << editor.status << "\n\n";
        }

        const auto others = comparisonsOk();

        // Returning here also leaves the target section out of the printed report. document calls
        // targetRows itself, so the file still holds those rows.
        if (others.empty())
        {
            std::cout << "No comparison instrument was measured.\n";
            return;
        }

        std::cout << "Velmora against the others on the same MIDI (Velmora / other; above 1: Velmora costs more)\n"
                     "geometric mean over every rate and block size, with the lowest and highest ratio\n";
        std::vector<juce::StringArray> rows;

        for (auto* w : options.workloads)
            for (auto* c : others)
            {
                std::vector<double> medians, cpus;

                for (auto rate : options.rates)
                    for (auto block : options.blocks)
                    {
                        auto* v = find ("Velmora", w->name, rate, block);
                        auto* o = find (c->name, comparisonWorkload (w->midi), rate, block);

                        // A pair is used when both sides have this configuration. One side may
                        // lack it because it failed partway or, like a polyphonic instrument, does
                        // not play this MIDI.
                        if (v != nullptr && o != nullptr)
                        {
                            medians.push_back (ratio (v->all.median, o->all.median));
                            cpus.push_back (ratio (v->cpuPerAudioSecond(), o->cpuPerAudioSecond()));
                        }
                    }

                // No common configuration, so there is nothing to summarise for this pair.
                if (medians.empty())
                    continue;

                const auto vm = memoryOf ("Velmora", w->name);
                const auto om = memoryOf (c->name, comparisonWorkload (w->midi));
                rows.push_back ({ w->name, c->name + " " + comparisonWorkload (w->midi), summary (medians),
                                  summary (cpus), times (ratio ((double) vm.next, (double) om.next)) });
            }

        std::cout << toText ({ "workload", "versus", "median", "cpu/s", "memory (next)" }, rows) << "\n";

        const auto targets = targetRows();

        // Empty when the target rate, the block sizes 512 and 64, or the workloads with targets
        // were not part of the run.
        if (targets.empty())
            return;

        std::cout << "Against the targets at " << rateText (targetRate) << " Hz (Velmora / other: audio-thread median "
                     "and p99 per block, process CPU per second of audio)\n";
        std::vector<juce::StringArray> targetText;

        for (auto& t : targets)
            targetText.push_back ({ t.figure, t.versus, juce::String (t.block), times (t.median), times (t.p99), times (t.cpu),
                                    microseconds (t.velmoraMedianUs), percent (t.velmoraP99Share),
                                    microseconds (t.otherMedianUs), t.target, t.met });

        std::cout << toText ({ "figure", "versus", "block", "median", "p99", "cpu/s", "Velmora median", "Velmora p99",
                               "other median", "target", "met" },
                             targetText)
                  << "\n";
    }

    static juce::String microseconds (double us)
    {
        // 3.456 prints as "3.46 us" and 42.71 as "42.7 us", about three digits either way.
        return std::isfinite (us) ? juce::String (us, us < 10.0 ? 2 : 1) + " us" : juce::String ("-");
    }

    // How Velmora's voice threads ran in its last run that had them.
    juce::String velmoraVoiceScheduling() const
    {
        juce::String found;

        // results is sorted by Key, so the text kept is that of the last entry by workload name,
        // then rate, then block, among those that have one.
        for (auto& [key, r] : results)
            if (key.instrument == "Velmora" && r.voiceScheduling.isNotEmpty())
                found = r.voiceScheduling;

        return found;
    }

    struct TargetRow
    {
        juce::String figure, versus;
        int block = 0;
        // Ratios stay NaN when the other instrument has no matching run, and show as dashes.
        double median = nan(), p99 = nan(), cpu = nan();
        double velmoraMedianUs = nan(), velmoraP99Share = nan(), otherMedianUs = nan();
        // Both are empty for a row that is shown without a target, such as one tab.
        juce::String target, met;
        double limit = nan(); // the target on the median ratio, for the chart

        static double nan() { return std::numeric_limits<double>::quiet_NaN(); }
    };

    // The figures with targets: four tabs and the worst case against JX10's chord, one tab
    // against Nekobi's line, idle; at blocks 512 and 64, 48 kHz.
    std::vector<TargetRow> targetRows() const
    {
        std::vector<TargetRow> rows;

        // Adds a row when the measured side has this configuration and returns it, so that the
        // caller can fill in the target and verdict; otherwise returns null. The other side may be
        // missing: the row then carries just the figures that need no comparison.
        auto add = [&] (const juce::String& figure, const juce::String& workload, const juce::String& other,
                        const juce::String& otherWorkload, int block, const juce::String& instrument = "Velmora")
        {
            auto* v = find (instrument, workload, targetRate, block);
            auto* o = find (other, otherWorkload, targetRate, block);

            if (v == nullptr)
                return (TargetRow*) nullptr;

            TargetRow t;
            t.figure = figure;
            t.versus = o != nullptr ? other + " " + otherWorkload : juce::String ("-");
            t.block = block;
            // Turns a share of the block into time: 512 samples at 48000 Hz last 10667 us, so a
            // median of 1% is about 107 us.
            const double blockUs = 1.0e6 * block / targetRate;
            t.velmoraMedianUs = v->all.median * blockUs;
            t.velmoraP99Share = v->all.p99;

            if (o != nullptr)
            {
                t.median = ratio (v->all.median, o->all.median);
                t.p99 = ratio (v->all.p99, o->all.p99);
                t.cpu = ratio (v->cpuPerAudioSecond(), o->cpuPerAudioSecond());
                t.otherMedianUs = o->all.median * blockUs;
            }

            rows.push_back (t);
            // Points into rows, and the next push_back may move the elements, so it holds until
            // the next call of add. The callers below finish with it before that.
            return &rows.back();
        };

        auto verdict = [] (bool met) { return juce::String (met ? "yes" : "no"); };

        for (int block : { 512, 64 })
        {
            if (auto* t = add ("four tabs", "four-tabs", "JX10", "chord", block))
            {
                // The median has a target at block 512 alone; at 64 it counts as met and the CPU
                // ratio decides.
                const bool medianMet = block != 512 || t->median <= 2.0;
                t->target = block == 512 ? "median <= 2x (aim 1x), cpu <= 3x" : "cpu <= 3x";
                // A comparison with NaN is false, so the verdict is "no" when the other instrument
                // has no run.
                t->met = verdict (medianMet && t->cpu <= 3.0);
                t->limit = block == 512 ? 2.0 : TargetRow::nan();
            }
        }

        for (int block : { 512, 64 })
        {
            if (auto* t = add ("worst case", "four-tabs-worst", "JX10", "chord", block))
            {
                if (block == 512)
                {
                    t->target = "median <= 4x";
                    t->met = verdict (t->median <= 4.0);
                    t->limit = 4.0;
                }
                else
                {
                    t->target = "p99 <= 3% of the block";
                    // Needs no other instrument. A block of 64 lasts 1333 us at 48000 Hz, so 3%
                    // allows 40 us.
                    t->met = verdict (t->velmoraP99Share <= 0.03);
                }
            }
        }

        // These rows get no target or verdict; they are listed for comparison.
        for (int block : { 512, 64 })
            add ("one tab", "one-tab", "Nekobi", "playing", block);

        if (auto* t = add ("idle", "idle", "JX10", "idle", 512))
        {
            t->target = "median <= 0.5 us per block";
            // An absolute limit: 0.5 us is about 0.005% of a block of 512 at 48000 Hz.
            t->met = verdict (t->velmoraMedianUs <= 0.5);
        }

        // The same idle block through the VST2 module and the framework's VST2 hosting.
        if (auto* t = add ("idle, VST2", "idle", "JX10", "idle", 512, velmoraVst2Name))
        {
            // This module is measured as part of the built-in comparison list, so with --compare
            // or --no-compare the row does not appear.
            t->target = "median <= 0.5 us per block";
            t->met = verdict (t->velmoraMedianUs <= 0.5);
        }

        return rows;
    }

    bool drawChart() const
    {
        // Not being asked for a chart counts as success, because run turns false into a failing
        // exit status.
        if (options.chart.isEmpty())
            return true;

        std::vector<ChartRow> bars;
        juce::StringArray notes;

        for (auto& t : targetRows())
        {
            // The idle target is a time, not a ratio, so this row and the VST2 one go into the
            // notes below the bars. They are recognised by their figure text, which must match
            // targetRows.
            if (t.figure == "idle")
            {
                notes.add ("idle, block 512: Velmora " + microseconds (t.velmoraMedianUs) + " per block (target 0.5 us), JX10 "
                           + microseconds (t.otherMedianUs));
                continue;
            }

            if (t.figure == "idle, VST2")
            {
                notes.add ("idle, block 512, through the VST2 module and hosting: Velmora " + microseconds (t.velmoraMedianUs)
                           + " per block");
                continue;
            }

            // The target of this row is on p99 as a share of the block, which a ratio bar cannot
            // show, so it gets a note as well as its bar.
            if (t.figure == "worst case" && t.block == 64)
                notes.add ("worst case, block 64: audio-thread p99 " + percent (t.velmoraP99Share)
                           + " of the block's duration (target 3%)");

            // The last two values are the limits on the median and on the CPU ratio. The 3.0
            // repeats the CPU target that targetRows sets for four tabs, and NaN stands for no
            // limit.
            bars.push_back ({ t.figure + " vs " + t.versus + ", block " + juce::String (t.block), t.median, t.p99, t.cpu,
                              t.limit, t.figure == "four tabs" ? 3.0 : TargetRow::nan() });
        }

        notes.add ("audio thread " + audioThread.getScheduling() + "; Velmora's voice threads "
                   + velmoraVoiceScheduling() + "; " + juce::String (juce::SystemStats::getNumCpus())
                   + " cores, load average at start " + loadAtStart + "; commit " + gitCommit());

        const auto file = fileArgument (options.chart);

        if (! drawRatioChart (bars, notes, "Velmora against other instruments at " + rateText (targetRate) + " Hz", file))
        {
            std::cerr << "velmora-bench: cannot write " << file.getFullPathName() << std::endl;
            return false;
        }

        std::cout << "Chart written to " << file.getFullPathName() << std::endl;
        return true;
    }

    // Gives the geometric mean with the lowest and highest ratio. It suits ratios because opposite
    // ones cancel: 0.5 and 2 give 1, where the arithmetic mean would give 1.25.
    static juce::String summary (const std::vector<double>& ratios)
    {
        // Starting at plus and minus infinity lets the first usable ratio set both ends.
        double logSum = 0.0, lo = HUGE_VAL, hi = -HUGE_VAL;
        int n = 0;

        for (auto r : ratios)
            if (std::isfinite (r) && r > 0.0)
            {
                logSum += std::log (r);
                lo = std::min (lo, r);
                hi = std::max (hi, r);
                ++n;
            }

        if (n == 0)
            return "-";

        return times (std::exp (logSum / n)) + " (" + juce::String (lo, 2) + ".." + juce::String (hi, 2) + ")";
    }

    bool writeOut() const
    {
        if (options.out.isEmpty())
            return true;

        const auto file = fileArgument (options.out);
        // An explicit --format wins over the extension; without one, .json selects JSON and
        // anything else TSV.
        const auto json = options.format.isNotEmpty() ? options.format == "json" : file.hasFileExtension ("json");
        const auto doc = document();

        // createDirectory also succeeds when the directory already exists, so this covers new and
        // existing places alike.
        if (! file.getParentDirectory().createDirectory() || ! file.replaceWithText (json ? toJson (doc) : toTsv (doc)))
        {
            std::cerr << "velmora-bench: cannot write " << file.getFullPathName() << std::endl;
            return false;
        }

        std::cout << "Figures written to " << file.getFullPathName() << std::endl;
        return true;
    }
};

//==============================================================================

// The child side of the memory reading: one instance, then a second, each prepared and playing.
int memoryProbe (const Options& options)
{
    // The words are those of midiName; "none" and anything unknown mean no notes.
    const auto midi = options.probeMidi == "phrase" ? Midi::phrase
                    : options.probeMidi == "tail"   ? Midi::tail
                    : options.probeMidi == "chord"  ? Midi::chord
                                                    : Midi::none;
    const Workload* settings = options.probeSettings.isEmpty() ? nullptr : findWorkload (options.probeSettings);

    // The parent captures standard output alone and looks for a line that starts with "error ", so
    // failures are reported there.
    auto fail = [] (const juce::String& error) {
        std::cout << "error " << error << std::endl;
        return 1;
    };

    if (options.probeSettings.isNotEmpty() && settings == nullptr)
        return fail ("unknown workload '" + options.probeSettings + "'");

    host::PluginHost host;
    addLv2Hosting (host);
    // Read before the plug-in is described, so that whatever describing it loads is counted in the
    // first figure.
    const auto before = residentBytes();

    juce::PluginDescription description;
    juce::String error;

    if (! describeInstrument (host, options.probeIdentifier, description, error))
        return fail (error);

    RunSettings s;
    s.sampleRate = memorySampleRate;
    s.blockSize = memoryBlockSize;
    // Half a second is enough to have voices sounding; a tail run is rounded up to one cycle of 3
    // s.
    s.seconds = runSeconds (midi, 0.5);
    s.warmUpSeconds = 0.05;
    // Keeps the instance prepared, so the buffers it uses while playing are still held when the
    // resident size is read.
    s.releaseAfter = false;

    // Keeps both instances alive until the figures are printed. If the first were deleted early,
    // the second could reuse its memory and rss-next would come out too small. Declared after
    // host, they are destroyed before it.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    std::vector<int64_t> resident { before };

    for (int i = 0; i < 2; ++i)
    {
        auto instance = host.getFormatManager().createPluginInstance (description, s.sampleRate, s.blockSize, error);

        if (instance == nullptr)
            return fail (error.isEmpty() ? juce::String ("the instance could not be created") : error);

        if (settings != nullptr && ! applySettings (*instance, *settings, error))
            return fail (error);

        // No audio thread is passed, so the blocks run on this thread. The timings are dropped, as
        // this process is here for its memory.
        measure (*instance, makeMidi (midi, s.seconds), midi, s);
        resident.push_back (residentBytes());
        instances.push_back (std::move (instance));
    }

    // The list holds the size before, after the first and after the second instance: with 100, 130
    // and 138 MiB, the first accounts for 30 MiB and the next for 8. The values are printed in
    // bytes.
    std::cout << "rss-first " << (resident[1] - resident[0]) << "\nrss-next " << (resident[2] - resident[1]) << std::endl;

    for (auto& instance : instances)
        instance->releaseResources();

    return 0;
}

// The framework's hosting code logs every module it loads; the figures are the output here.
struct QuietLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};
} // namespace

// Returns 2 for a usage error and otherwise the status of the role that ran. The same program
// serves as the benchmark and as its own child processes, told apart by their options.
int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Looked for before parsing, so the help is shown even beside arguments that are not valid.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usage;
        return 0;
    }

    Options options;
    Problem problem;

    if (! parse (args, options, problem))
    {
        std::cerr << "velmora-bench: " << problem.message << "\n\n" << usage;
        return 2;
    }

    QuietLogger quiet;
    // Set before the framework starts and in the child processes too, since they also come through
    // main.
    juce::Logger::setCurrentLogger (&quiet);
    int status = 0;

    {
        // Every instance is created, driven and deleted on this thread, before the framework shuts down.
        juce::ScopedJuceInitialiser_GUI framework;
        // The child roles are told by --memory-probe and --editor-probe. Bench is a temporary that
        // is destroyed at the end of this statement, along with its plug-in host and audio thread,
        // while the framework is still up.
        status = options.memoryProbe ? memoryProbe (options)
               : options.editorProbe ? runEditorProbe (options.plugin, options.editor)
                                     : Bench (options).run();
    }

    // The framework does not own the logger, so the pointer is cleared before quiet goes out of
    // scope.
    juce::Logger::setCurrentLogger (nullptr);
    return status;
}
