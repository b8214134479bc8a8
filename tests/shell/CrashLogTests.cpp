// The crash log: a forked child installs the writer and dies of a real fault; the
// parent reads the file it left.

#include "shell/CrashLogWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
enum class Fault
{
    nullWrite,
    abort,
    divideByZero,
    raiseBus,
    raiseSys,
    raiseIll,
    unnamedSignal,
    stackOverflow
};

// A signal the crash handler has no name for.
constexpr int unnamedSignalNumber = 64;

volatile int zero = 0;

// Recurses until the stack runs out; the volatile frame keeps each call's stack in use.
__attribute__ ((noinline)) int overflowStack (int depth)
{
    if (zero == 1)   // never: the test only needs the recursion to look finite
        return depth;
    volatile char frame[1024];
    frame[0] = (char) depth;
    return overflowStack (depth + 1) + frame[0];
}

// The faults are meant: the undefined-behaviour checker must let them reach the CPU.
[[noreturn]] __attribute__ ((no_sanitize ("undefined"))) void crash (Fault fault)
{
    switch (fault)
    {
        case Fault::nullWrite:    *(volatile int*) nullptr = 1; break;
        case Fault::abort:        std::abort();
        case Fault::divideByZero: zero = 10 / zero; break;
        case Fault::raiseBus:     ::raise (SIGBUS); break;
        case Fault::raiseSys:     ::raise (SIGSYS); break;
        case Fault::raiseIll:     ::raise (SIGILL); break;
        case Fault::stackOverflow: zero = overflowStack (0); break;
        case Fault::unnamedSignal:
            // JUCE installs its handler for named signals only: call the hook as it
            // would, then end as it does.
            KelStandalone::CrashLogWriter::writeCrashLog ((void*) (juce::pointer_sized_int) unnamedSignalNumber);
            ::kill (::getpid(), SIGKILL);
            break;
    }
    ::_exit (3);   // only if the fault did not fault
}

// Runs the crash in a child; returns the signal that ended it (0 if it exited).
int crashChild (const juce::String& folder, Fault fault)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        KelStandalone::CrashLogWriter::install (folder);
        crash (fault);
    }

    int status = 0;
    ::waitpid (pid, &status, 0);
    return WIFSIGNALED (status) ? WTERMSIG (status) : 0;
}

juce::String readRaw (const juce::File& f)
{
    juce::MemoryBlock data;
    f.loadFileAsData (data);
    return juce::String::fromUTF8 ((const char*) data.getData(), (int) data.getSize());
}

// Every time string the crash could have stamped, from just before to just after it.
juce::StringArray timesBetween (juce::Time from, juce::Time to)
{
    juce::StringArray texts;
    for (auto t = from.toMilliseconds() / 1000 * 1000; t <= to.toMilliseconds() + 1000; t += 1000)
        texts.addIfNotAlreadyThere (juce::Time (t).toString (true, true, true, true));
    return texts;
}

// The form backtrace_symbols gives a frame: "file(symbol+offset) [address]", or
// "[address]" alone when the frame lies in no known file.
bool isBacktraceSymbolsLine (const juce::String& line)
{
    const auto address = line.fromLastOccurrenceOf ("[0x", false, false);
    if (! line.endsWithChar (']') || ! address.dropLastCharacters (1).containsOnly ("0123456789abcdef"))
        return false;

    return line.startsWith ("[0x") || line.contains (") [0x");
}

struct CrashCase
{
    Fault fault;
    int signal;
    const char* closing;
};

class CrashLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::createTempFile ("crashlog");
        // Two folder levels that do not exist yet, like Brindlewave/Tachyframe/ on a first crash.
        folder = root.getChildFile ("Brindlewave").getChildFile ("Tachyframe");
    }

    void TearDown() override { root.deleteRecursively(); }

    juce::String folderText() const { return folder.getFullPathName() + "/"; }
    juce::File logFile() const { return folder.getChildFile ("CrashLog.txt"); }

    juce::File root, folder;
};

class CrashLogLayout : public CrashLog, public ::testing::WithParamInterface<CrashCase>
{
};

TEST_P (CrashLogLayout, IsExact)
{
    const auto before = juce::Time::getCurrentTime();
    EXPECT_EQ (crashChild (folderText(), GetParam().fault), SIGKILL);   // the handler ends with SIGKILL
    const auto after = juce::Time::getCurrentTime();

    ASSERT_TRUE (logFile().existsAsFile());
    const auto text = readRaw (logFile());

    // Every line ends in CR LF; the closing text has no line end.
    for (int i = 0; i < text.length(); ++i)
        if (text[i] == '\n')
        {
            ASSERT_TRUE (i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
    EXPECT_FALSE (text.endsWithChar ('\n'));

    juce::StringArray lines;
    for (auto rest = text;;)
    {
        const int end = rest.indexOf ("\r\n");
        if (end < 0)
        {
            lines.add (rest);
            break;
        }
        lines.add (rest.substring (0, end));
        rest = rest.substring (end + 2);
    }

    ASSERT_GE (lines.size(), 7);
    ASSERT_TRUE (lines[0].startsWith ("Stack trace recorded on ")) << lines[0];
    EXPECT_TRUE (timesBetween (before, after).contains (lines[0].fromFirstOccurrenceOf ("recorded on ", false, false))) << lines[0];
    EXPECT_EQ (lines[1], "Operating system: " + juce::SystemStats::getOperatingSystemName());
    EXPECT_EQ (lines[2], "");

    const int last = lines.size() - 1;
    EXPECT_EQ (lines[last], GetParam().closing);
    EXPECT_EQ (lines[last - 1], "");
    EXPECT_EQ (lines[last - 2], "");

    // The backtrace: one non-empty backtrace_symbols line per frame, at most 128.
    const int frames = last - 2 - 3;
    EXPECT_GE (frames, 2);
    EXPECT_LE (frames, 128);
    for (int i = 3; i < last - 2; ++i)
        EXPECT_TRUE (isBacktraceSymbolsLine (lines[i])) << lines[i];

    // Nothing but the log is left in the folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

INSTANTIATE_TEST_SUITE_P (Faults, CrashLogLayout,
                          ::testing::Values (CrashCase { Fault::nullWrite, SIGSEGV, "Signal 11 (SIGSEGV)" },
                                             CrashCase { Fault::abort, SIGABRT, "Signal 6 (SIGABRT)" },
                                             CrashCase { Fault::divideByZero, SIGFPE, "Signal 8 (SIGFPE)" },
                                             CrashCase { Fault::raiseBus, SIGBUS, "Signal 7 (SIGBUS)" },
                                             CrashCase { Fault::raiseSys, SIGSYS, "Signal 31 (SIGSYS)" },
                                             CrashCase { Fault::raiseIll, SIGILL, "Signal 4 (SIGILL)" },
                                             CrashCase { Fault::unnamedSignal, unnamedSignalNumber, "Signal 64" },
                                             // The handler has no stack left of its own: it runs on the alternate one.
                                             CrashCase { Fault::stackOverflow, SIGSEGV, "Signal 11 (SIGSEGV)" }));

TEST_F (CrashLog, SecondCrashReplacesTheFirst)
{
    crashChild (folderText(), Fault::nullWrite);
    ASSERT_TRUE (readRaw (logFile()).endsWith ("Signal 11 (SIGSEGV)"));

    crashChild (folderText(), Fault::abort);
    const auto text = readRaw (logFile());

    EXPECT_TRUE (text.endsWith ("Signal 6 (SIGABRT)"));
    EXPECT_FALSE (text.contains ("SIGSEGV"));
    EXPECT_EQ (text.indexOf ("Stack trace recorded on "), 0);
    EXPECT_EQ (text.lastIndexOf ("Stack trace recorded on "), 0);
}

TEST_F (CrashLog, FolderWithoutTrailingSlashStillNamesTheSameFile)
{
    crashChild (folder.getFullPathName(), Fault::nullWrite);
    EXPECT_TRUE (logFile().existsAsFile());
}

} // namespace
