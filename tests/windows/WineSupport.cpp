/*
 * Runs Windows programs through Wine as child processes, with their output in files and a deadline
 * on each wait. runUnderWine joins the parts: it names output files in workFolder, builds the
 * variables with wineEnvironment, then starts a ChildProcess, waits for it, kills it if needed and
 * reads the files back. ChildProcess rests on its pid and exit code: once the code is set, the
 * process has been reaped and its pid must not be signalled or waited for again.
 */
#include "WineSupport.h"

#include <csignal>
#include <fcntl.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora::winetest
{
juce::File windowsModuleFor (ModuleFormat format)
{
    return juce::File (format == ModuleFormat::vst3 ? VELMORA_WINDOWS_VST3 : VELMORA_WINDOWS_VST2);
}

juce::String windowsPath (const juce::File& file)
{
    // The full path starts with a slash, so /tmp/a.wav becomes Z:\tmp\a.wav.
    return "Z:" + file.getFullPathName().replaceCharacter ('/', '\\');
}

juce::File workFolder()
{
    // Remembers which tests already had their folder emptied in this process. Later calls from the
    // same test must find its files intact, since runUnderWine calls this again after a test has
    // put its input there.
    static std::set<std::string> emptied;
    // Null outside a running test, so call this from a test body or fixture only.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto name = juce::String (info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names: A/B.C/0 becomes the single folder A_B.C_0
    // instead of nested ones.
    const auto folder = juce::File (VELMORA_WINE_WORK).getChildFile (name.replaceCharacters ("/:", "__"));

    if (emptied.insert (name.toStdString()).second)
    {
        folder.deleteRecursively();
        folder.createDirectory();
    }

    return folder;
}

//==============================================================================

ChildProcess::~ChildProcess()
{
    kill();
}

bool ChildProcess::start (const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                          const juce::File& stdoutFile, const juce::File& stderrFile, int extraFd)
{
    // These hold pointers into the caller's strings, which outlive the spawn call. argv needs at
    // least one entry, as args[0] is the program to look up.
    std::vector<char*> args, env;

    for (auto& a : argv)
        args.push_back (const_cast<char*> (a.c_str()));

    for (auto& e : environment)
        env.push_back (const_cast<char*> (e.c_str()));

    args.push_back (nullptr);
    env.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, stdoutFile.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, stderrFile.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);

    if (extraFd >= 0)
        posix_spawn_file_actions_adddup2 (&actions, extraFd, 3);

    // A group of its own, so a deadline ends the program and whatever it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's pid its group number too, which is what lets kill() signal the
    // group as -pid.
    posix_spawnattr_setpgroup (&attributes, 0);

    const auto result = posix_spawnp (&pid, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);

    // posix_spawnp returns the error itself and leaves pid unspecified, so -1 marks "not started"
    // for the other methods.
    if (result != 0)
        pid = -1;

    exitCode.reset();
    return pid > 0;
}

std::optional<int> ChildProcess::waitFor (double seconds)
{
    // A reaped pid can be waited for only once and may be reused by the system, so the stored code
    // answers later calls.
    if (pid <= 0 || exitCode.has_value())
        return exitCode;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    for (;;)
    {
        int status = 0;
        const auto done = waitpid (pid, &status, WNOHANG);

        if (done == pid)
        {
            // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            return exitCode;
        }

        if (done < 0 || juce::Time::getMillisecondCounterHiRes() > deadline)
            return std::nullopt;

        juce::Thread::sleep (10);
    }
}

bool ChildProcess::isRunning()
{
    // This may reap the child, in which case the exit code is kept for the next waitFor.
    return pid > 0 && ! waitFor (0.0).has_value();
}

void ChildProcess::kill()
{
    if (isRunning())
    {
        ::kill (-pid, SIGKILL);
        // Collects the killed child so that no zombie stays behind.
        waitFor (10.0);
    }
}

//==============================================================================

std::vector<std::string> environmentWith (const std::vector<std::string>& entries,
                                          const std::vector<std::string>& removed)
{
    std::vector<std::string> result;

    for (auto** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        // An entry without an equals sign counts as a name in full.
        const auto name = entry.substr (0, entry.find ('='));

        if (std::find (removed.begin(), removed.end(), name) == removed.end())
            result.push_back (entry);
    }

    // Nothing here drops duplicates, so a variable to be replaced must be named in removed as
    // well.
    result.insert (result.end(), entries.begin(), entries.end());
    return result;
}

juce::File runPrefix()
{
    return juce::File (VELMORA_WINE_PREFIX);
}

std::vector<std::string> wineEnvironment (const juce::String& display, const juce::File& prefix)
{
    // No Mono or Gecko installer prompts, no debug channels.
    std::vector<std::string> entries { "WINEPREFIX=" + prefix.getFullPathName().toStdString(), "WINEARCH=win64",
                                       "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=" };

    if (display.isNotEmpty())
        entries.push_back ("DISPLAY=" + display.toStdString());

    // DISPLAY goes even when no new one is given; otherwise a headless run would open windows on
    // the desktop the tests were started from.
    return environmentWith (entries, { "DISPLAY", "WAYLAND_DISPLAY", "WINEPREFIX", "WINEARCH", "WINEDEBUG",
                                       "WINEDLLOVERRIDES", "WINESERVER", "WINELOADER" });
}

Run runUnderWine (const juce::File& program, const juce::StringArray& args, double seconds)
{
    // Counts over the whole process, so several runs in one test write run1.out, run2.out and so
    // on without overwriting each other.
    static int count = 0;
    const auto folder = workFolder();
    const auto stem = "run" + juce::String (++count);
    const auto out = folder.getChildFile (stem + ".out"), err = folder.getChildFile (stem + ".err");

    std::vector<std::string> argv { VELMORA_WINE, program.getFullPathName().toStdString() };

    for (auto& a : args)
        argv.push_back (a.toStdString());

    Run run;
    ChildProcess child;

    if (child.start (argv, wineEnvironment(), out, err))
    {
        const auto code = child.waitFor (seconds);
        run.finished = code.has_value();
        run.exitCode = code.value_or (-1);
    }

    // Comes before the files are read, so a program past its deadline is no longer writing to
    // them. Does nothing after a normal end.
    child.kill();
    run.out = out.loadFileAsString();
    run.err = err.loadFileAsString();

    if (! run.finished)
        run.err << "\n(not finished within " << seconds << " s: killed)";

    return run;
}

Run runWindowsHost (const juce::StringArray& args, double seconds)
{
    return runUnderWine (juce::File (VELMORA_WINDOWS_HOST), args, seconds);
}

std::string describe (const Run& run, const juce::StringArray& args)
{
    return ("wine velmora-host.exe " + args.joinIntoString (" ") + "\n  exit " + juce::String (run.exitCode)
            + "\n  stdout: " + run.out.substring (0, 2000) + "\n  stderr: " + run.err.substring (0, 2000))
        .toStdString();
}

bool waitUntil (double seconds, const std::function<bool()>& condition)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    // The condition is tested before the clock, so it runs at least once even with zero seconds,
    // and a success found late still counts.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::Thread::sleep (20);
    }

    return true;
}

} // namespace velmora::winetest
