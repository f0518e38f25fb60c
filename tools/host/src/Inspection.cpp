/*
 * Questions a loaded plug-in and gathers the answers into one report, which can then be written as
 * JSON or as tab-separated text. The report is filled in a fixed order: general facts and buses,
 * then trial output layouts, then each parameter's state, and last the parameter texts at the
 * probe values. The order matters because the later steps can change what the earlier ones read.
 * Several helpers treat VST2 and VST3 differently, since some answers come from a VST3 client's
 * own interfaces while a VST2 parameter has to be moved to be asked for its text. The two writers
 * work from the finished report and do not touch the plug-in.
 */
#include <velmora_host/PluginHost.h>

#include "Vst2Calls.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

namespace velmora::host
{
namespace
{
// Copies out the preset bytes of a VST3 instance. The framework calls only the visit method that
// fits the instance, so for another format the block stays empty.
struct PresetReader final : juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override { preset = client.getPreset(); }

    juce::MemoryBlock preset;
};

// Borrows the component pointer of a VST3 instance. No reference is added, so the pointer must not
// be released here or used after the instance is gone.
struct ComponentReader final : juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }

    Steinberg::Vst::IComponent* component = nullptr;
};

// The sets hold 0, 1, 2, 3, 4, 6 and 8 channels, and the report lists its layout checks in this
// order.
std::vector<juce::AudioChannelSet> candidateOutputLayouts()
{
    using Set = juce::AudioChannelSet;
    return { Set::disabled(), Set::mono(), Set::stereo(), Set::createLCR(),
             Set::quadraphonic(), Set::create5point1(), Set::create7point1() };
}

// The empty set gets a fixed name here, so the report does not depend on how the framework
// describes a layout without channels.
juce::String layoutName (const juce::AudioChannelSet& set)
{
    return set.isDisabled() ? juce::String ("Disabled") : set.getDescription();
}

// Tries each candidate on the first output bus. A plug-in without output buses gets an empty list,
// and that early return also keeps the code below from asking for a bus 0 that does not exist.
std::vector<LayoutCheck> checkOutputLayouts (juce::AudioPluginInstance& instance)
{
    std::vector<LayoutCheck> checks;

    if (instance.getBusCount (false) == 0)
        return checks;

    const auto original = instance.getBusesLayout();

    for (const auto& set : candidateOutputLayouts())
    {
        LayoutCheck check;
        check.name = layoutName (set);
        check.numChannels = set.size();

        if (formatOf (instance) == ModuleFormat::vst2)
        {
            // The framework's VST2 hosting only compares channel counts; ask the plug-in.
            check.accepted = detail::offerVst2OutputArrangement (instance, set);
        }
        else
        {
            // Each try starts from a fresh copy of the current layout, so the inputs and the other
            // output buses keep their sets and no candidate leaks into the next check.
            auto layout = original;
            layout.getChannelSet (false, 0) = set;
            check.accepted = instance.checkBusesLayoutSupported (layout);
        }

        checks.push_back (check);
    }

    // Offer back what the host uses, in case a check was accepted and applied.
    if (formatOf (instance) == ModuleFormat::vst2)
        detail::offerVst2OutputArrangement (
            instance, juce::AudioChannelSet::canonicalChannelSet (instance.getTotalNumOutputChannels()));

    return checks;
}
} // namespace

std::vector<float> defaultProbeValues()
{
    return { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
}

juce::String hostTextFor (juce::AudioPluginInstance& instance, juce::AudioProcessorParameter& parameter,
                          float normalised)
{
    if (formatOf (instance) == ModuleFormat::vst3)
        return parameter.getText (normalised, 1024);

    const auto old = parameter.getValue();
    parameter.setValue (normalised);
    auto text = parameter.getCurrentValueAsText();
    parameter.setValue (old);
    return text;
}

// Runs the programs of all lists together into one flat array, without marking where a list ends:
// lists of 3 and 2 programs give 5 names. The result is empty for VST2 and for a component that
// does not offer the unit interface.
juce::StringArray vst3ProgramListNames (juce::AudioPluginInstance& instance)
{
    juce::StringArray names;

    if (formatOf (instance) != ModuleFormat::vst3)
        return names;

    ComponentReader reader;
    instance.getExtensions (reader);
    Steinberg::Vst::IUnitInfo* units = nullptr;

    if (reader.component == nullptr
        || reader.component->queryInterface (Steinberg::Vst::IUnitInfo_iid, (void**) &units) != Steinberg::kResultOk
        || units == nullptr)
        return names;

    for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Steinberg::Vst::ProgramListInfo info {};

        // A list that gives no information is skipped whole, unlike a single nameless program,
        // which still takes up an entry.
        if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
            continue;

        for (Steinberg::int32 program = 0; program < info.programCount; ++program)
        {
            Steinberg::Vst::String128 name {};

            // A name the plug-in does not give is listed empty, as a host shows it.
            if (units->getProgramName (info.id, program, name) == Steinberg::kResultOk)
                names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
            else
                names.add ({});
        }
    }

    // Gives back the reference that queryInterface added. The early returns above happen before
    // there is one to give back.
    units->release();
    return names;
}

juce::String vst3ClassId (juce::AudioPluginInstance& instance)
{
    if (formatOf (instance) != ModuleFormat::vst3)
        return {};

    PresetReader reader;
    instance.getExtensions (reader);

    // A VST3 preset starts with "VST3", a version number and the class ID as 32 ASCII characters.
    const auto& preset = reader.preset;

    // 40 bytes are the 4 of the tag, 4 of the version and 32 of the class ID. The size is tested
    // first so that the comparison never reads beyond a short or empty block.
    if (preset.getSize() < 40 || std::memcmp (preset.getData(), "VST3", 4) != 0)
        return {};

    // Takes bytes 8 to 39. The length is passed because the ID is not followed by a terminating
    // zero.
    return juce::String (static_cast<const char*> (preset.getData()) + 8, 32);
}

// Needs the plug-in to itself while it runs, as the layout checks and the VST2 probes may alter
// its state for a moment.
PluginReport inspect (juce::AudioPluginInstance& instance, const std::vector<float>& probeValues)
{
    PluginReport report;
    const auto description = instance.getPluginDescription();

    report.format = description.pluginFormatName;
    report.name = instance.getName();
    report.maker = description.manufacturerName;
    report.version = description.version;
    report.category = description.category;
    report.isInstrument = description.isInstrument;
    report.uniqueId = description.uniqueId;
    report.classId = vst3ClassId (instance);
    report.fileOrIdentifier = description.fileOrIdentifier;

    report.numPrograms = instance.getNumPrograms();
    report.currentProgram = instance.getCurrentProgram();

    for (int i = 0; i < report.numPrograms; ++i)
        report.programNames.add (instance.getProgramName (i));

    report.programListNames = vst3ProgramListNames (instance);

    report.tailSeconds = instance.getTailLengthSeconds();
    report.acceptsMidi = instance.acceptsMidi();
    report.producesMidi = instance.producesMidi();
    report.hasEditor = instance.hasEditor();

    report.numInputBuses = instance.getBusCount (true);
    report.numOutputBuses = instance.getBusCount (false);
    report.numOutputChannels = instance.getTotalNumOutputChannels();

    for (int i = 0; i < report.numOutputBuses; ++i)
        report.outputBusNames.add (instance.getBus (false, i)->getName());

    // The default layout has to be read before the layout checks, because an arrangement offered
    // to a VST2 plug-in may be taken up at once.
    if (report.numOutputBuses > 0)
    {
        const auto set = instance.getBus (false, 0)->getCurrentLayout();
        report.defaultOutputLayout = layoutName (set);
        report.defaultOutputChannels = set.size();
    }

    report.outputLayouts = checkOutputLayouts (instance);

    const auto& parameters = instance.getParameters();

    for (auto* p : parameters)
    {
        ParameterReport r;
        // The probing loop at the end uses this index to find the parameter again, so it must
        // equal the position in the instance's list.
        r.index = p->getParameterIndex();

        // Only hosted parameters carry an ID; for others the field keeps its initial value.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            r.id = hosted->getParameterID();

        r.name = p->getName (1024);
        r.label = p->getLabel();
        r.defaultValue = p->getDefaultValue();
        r.value = p->getValue();
        r.numSteps = p->getNumSteps();
        r.discrete = p->isDiscrete();
        r.boolean = p->isBoolean();
        r.automatable = p->isAutomatable();
        r.meta = p->isMetaParameter();
        r.currentText = p->getCurrentValueAsText();
        report.parameters.push_back (r);
    }

    // Probing changes values on VST2, so it comes after every value has been read.
    for (auto& r : report.parameters)
        for (auto v : probeValues)
            r.probes.push_back ({ v, hostTextFor (instance, *parameters[r.index], v) });

    return report;
}

// Each object is held by a unique_ptr while it is filled, then released into a var, which shares
// ownership by reference count. Nothing may delete it by hand after that.
juce::var toJson (const PluginReport& report)
{
    auto object = std::make_unique<juce::DynamicObject>();
    auto* o = object.get();

    o->setProperty ("format", report.format);
    o->setProperty ("name", report.name);
    o->setProperty ("maker", report.maker);
    o->setProperty ("version", report.version);
    o->setProperty ("category", report.category);
    o->setProperty ("isInstrument", report.isInstrument);
    o->setProperty ("uniqueId", report.uniqueId);
    o->setProperty ("classId", report.classId);
    o->setProperty ("file", report.fileOrIdentifier);
    o->setProperty ("numPrograms", report.numPrograms);
    o->setProperty ("currentProgram", report.currentProgram);

    juce::Array<juce::var> programs;
    for (auto& n : report.programNames)
        programs.add (n);
    o->setProperty ("programNames", programs);

    // Kept apart from programNames because the sources differ: those names come through the
    // framework's program calls, these from the VST3 unit interface, and the two lists need not
    // agree.
    juce::Array<juce::var> listedPrograms;
    for (auto& n : report.programListNames)
        listedPrograms.add (n);
    o->setProperty ("programListNames", listedPrograms);

    o->setProperty ("tailSeconds", report.tailSeconds);
    o->setProperty ("acceptsMidi", report.acceptsMidi);
    o->setProperty ("producesMidi", report.producesMidi);
    o->setProperty ("hasEditor", report.hasEditor);
    o->setProperty ("numInputBuses", report.numInputBuses);
    o->setProperty ("numOutputBuses", report.numOutputBuses);
    o->setProperty ("numOutputChannels", report.numOutputChannels);

    juce::Array<juce::var> busNames;
    for (auto& n : report.outputBusNames)
        busNames.add (n);
    o->setProperty ("outputBusNames", busNames);
    o->setProperty ("defaultOutputLayout", report.defaultOutputLayout);
    o->setProperty ("defaultOutputChannels", report.defaultOutputChannels);

    juce::Array<juce::var> layouts;
    for (auto& l : report.outputLayouts)
    {
        auto layout = std::make_unique<juce::DynamicObject>();
        layout->setProperty ("layout", l.name);
        layout->setProperty ("channels", l.numChannels);
        layout->setProperty ("accepted", l.accepted);
        layouts.add (layout.release());
    }
    o->setProperty ("outputLayouts", layouts);

    juce::Array<juce::var> parameters;
    for (auto& r : report.parameters)
    {
        auto p = std::make_unique<juce::DynamicObject>();
        p->setProperty ("index", r.index);
        p->setProperty ("id", r.id);
        p->setProperty ("name", r.name);
        p->setProperty ("label", r.label);
        p->setProperty ("default", r.defaultValue);
        p->setProperty ("value", r.value);
        p->setProperty ("steps", r.numSteps);
        p->setProperty ("discrete", r.discrete);
        p->setProperty ("boolean", r.boolean);
        p->setProperty ("automatable", r.automatable);
        p->setProperty ("meta", r.meta);
        p->setProperty ("text", r.currentText);

        // Each probe is stored with the value it was taken at, so a reader needs no separate list
        // of probe values.
        juce::Array<juce::var> probes;
        for (auto& t : r.probes)
        {
            auto probe = std::make_unique<juce::DynamicObject>();
            probe->setProperty ("value", t.normalised);
            probe->setProperty ("text", t.text);
            probes.add (probe.release());
        }
        p->setProperty ("texts", probes);
        parameters.add (p.release());
    }
    o->setProperty ("parameters", parameters);

    return object.release();
}

// Writes a header and one row per parameter. There are 11 fixed columns and one more for each
// probe, so the five default probe values give 16. The fields of a row must stay in the order of
// the header.
juce::String parametersToTsv (const PluginReport& report)
{
    juce::String tsv ("index\tid\tname\tlabel\tdefault\tvalue\tsteps\tdiscrete\tboolean\tautomatable\ttext");

    for (auto v : report.parameters.empty() ? std::vector<TextProbe>() : report.parameters.front().probes)
        tsv << "\ttext@" << juce::String (v.normalised);

    tsv << "\n";

    // Characters are replaced by position, so the second string needs one space for each of the
    // three in the first. A tab or line break inside a name would otherwise split the row.
    auto clean = [] (const juce::String& s) { return s.replaceCharacters ("\t\n\r", "   "); };

    for (auto& r : report.parameters)
    {
        // Both values are written with seven decimals, and the flags as 0 or 1.
        tsv << r.index << "\t" << clean (r.id) << "\t" << clean (r.name) << "\t" << clean (r.label) << "\t"
            << juce::String (r.defaultValue, 7) << "\t" << juce::String (r.value, 7) << "\t" << r.numSteps << "\t"
            << (int) r.discrete << "\t" << (int) r.boolean << "\t" << (int) r.automatable << "\t"
            << clean (r.currentText);

        for (auto& t : r.probes)
            tsv << "\t" << clean (t.text);

        tsv << "\n";
    }

    return tsv;
}

} // namespace velmora::host
