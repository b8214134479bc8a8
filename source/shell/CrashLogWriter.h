#pragma once

#include <juce_core/juce_core.h>

namespace KelStandalone
{
// Writes CrashLog.txt into the maker data folder when the process dies of a fatal signal.
//
// The file holds, each line ending in CR LF: "Stack trace recorded on <local time>",
// "Operating system: <name>", an empty line, the crashing thread's backtrace (one
// frame per line), two empty lines and the closing text "Signal <n> (<name>)"
// without a line end. Each crash replaces the previous file.
//
// The writer runs inside the signal handler, so everything that needs memory or
// locks (paths, translated month names, the system name, the time zone offset) is
// prepared by install(); the handler itself only formats into static buffers and
// uses open/write/rename, writing a hidden temporary file beside CrashLog.txt that
// then replaces it.
namespace CrashLogWriter
{
// Prepares the writer for makerDataFolder (ending in "/") and registers it with
// juce::SystemStats::setApplicationCrashHandler. The handler runs on an alternate
// signal stack, so a stack overflow of the calling thread (the message thread)
// still leaves its log; other threads run it on their own stacks.
void install (const juce::String& makerDataFolder);

// The crash hook itself; JUCE passes the signal number as the argument.
void writeCrashLog (void* crashArgument);
}
}
