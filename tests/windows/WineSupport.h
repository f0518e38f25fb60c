// The Windows modules and programs of the cross build, run under Wine beside the Linux modules
// that the host tests load in-process. Every child process has a deadline and is killed with
// its process group when it passes it, so a hung Wine fails the test instead of the run.
#pragma once

#include "HostTestSupport.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::winetest
{
using host::ModuleFormat;

/** The Windows module of a format: the Velmora.vst3 bundle or Velmora.dll. */
juce::File windowsModuleFor (ModuleFormat);

/** A path as Windows programs under Wine see it (Wine's Z: drive is the root folder). */
juce::String windowsPath (const juce::File&);

/** A scratch folder of the running test, emptied when first asked for. */
juce::File workFolder();

/** A child process with its own process group, its output sent to files. */
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    /** Starts argv[0] (looked up on PATH) with the environment given (NAME=VALUE entries);
        extraFd, when not negative, becomes the child's descriptor 3. */
    bool start (const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const juce::File& stdoutFile, const juce::File& stderrFile, int extraFd = -1);

    /** The exit code, or nothing when the process has not ended within the time (or died of a signal,
        which is reported as 128 + signal). */
    std::optional<int> waitFor (double seconds);

    bool isRunning();
    void kill();

private:
    pid_t pid = -1;
    std::optional<int> exitCode;
};

/** This process's environment without the variables named, plus the entries given. */
std::vector<std::string> environmentWith (const std::vector<std::string>& entries,
                                          const std::vector<std::string>& removed);

/** The test run's Wine prefix, made by the wine_prefix test before the others run. */
juce::File runPrefix();

/** Wine's settings for a prefix (the run's by default). With no display, none is given to Wine.
    All programs of one prefix share its Wine server and desktop, which takes the display of the
    first one, so programs that show windows need a prefix of their own. */
std::vector<std::string> wineEnvironment (const juce::String& display = {}, const juce::File& prefix = runPrefix());

struct Run
{
    bool finished = false; // false: not started, or killed at its deadline
    int exitCode = -1;
    juce::String out, err;
};

/** Runs a Windows program of the cross build under Wine, headless, and waits for it. */
Run runUnderWine (const juce::File& program, const juce::StringArray& args, double seconds = 120.0);

/** The cross-built test host (velmora-host.exe) with these arguments. */
Run runWindowsHost (const juce::StringArray& args, double seconds = 120.0);

/** Describes a run that went wrong: its command, exit code and output. */
std::string describe (const Run&, const juce::StringArray& args);

/** Waits until the condition holds, checking every few milliseconds; false at the deadline. */
bool waitUntil (double seconds, const std::function<bool()>& condition);

} // namespace velmora::winetest
