#include "CrashLogWriter.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KelStandalone::CrashLogWriter
{
namespace
{
constexpr int maxFrames = 128;
constexpr size_t maxPath = 4096;

// Everything the handler needs, prepared by install() while allocation is still allowed.
struct Prepared
{
    bool ready = false;
    char folder[maxPath] {};         // ends with '/'
    char target[maxPath] {};         // folder + "CrashLog.txt"
    char tempPrefix[maxPath] {};     // folder + ".CrashLog.txt.", completed with the pid
    char osLine[512] {};             // "Operating system: <name>\n"
    char monthNames[12][64] {};      // translated three-letter names
    long utcOffsetSeconds = 0;
};

Prepared prepared;

// Scratch space for the handler: no allocation once a signal has arrived.
char symbolText[256 * 1024];
char outputBuffer[8 * 1024];
char pathBuffer[maxPath];
char scratchPath[maxPath];
char tempPath[maxPath];

// The stack the handler runs on. A stack overflow leaves no room on the thread's own
// stack for the handler's frame, so without one the second fault kills the process
// before anything is written.
alignas (16) char alternateStack[256 * 1024];

// Gives the calling thread the alternate stack, unless it has one already (a
// sanitizer's runtime installs its own).
void useAlternateStack() noexcept
{
    stack_t current {};
    if (::sigaltstack (nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
        return;

    stack_t stack {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof (alternateStack);
    stack.ss_flags = 0;
    ::sigaltstack (&stack, nullptr);
}

// JUCE installs its handler for the fatal signals with signal(); the handler is made
// to run on the alternate stack of the faulting thread.
void runHandlersOnAlternateStack() noexcept
{
    for (const int signalNumber : { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS })
    {
        struct sigaction action
        {};
        if (::sigaction (signalNumber, nullptr, &action) == 0)
        {
            action.sa_flags |= SA_ONSTACK;
            ::sigaction (signalNumber, &action, nullptr);
        }
    }
}

struct SignalName
{
    int number;
    const char* name;
};

constexpr SignalName signalNames[] = {
    { SIGFPE, "SIGFPE" }, { SIGILL, "SIGILL" }, { SIGSEGV, "SIGSEGV" },
    { SIGBUS, "SIGBUS" }, { SIGABRT, "SIGABRT" }, { SIGSYS, "SIGSYS" },
    { SIGTRAP, "SIGTRAP" }, { SIGTERM, "SIGTERM" }, { SIGINT, "SIGINT" },
};

const char* nameOfSignal (int number) noexcept
{
    for (const auto& s : signalNames)
        if (s.number == number)
            return s.name;
    return nullptr;
}

bool copyText (char* dest, size_t size, const char* src) noexcept
{
    const size_t len = std::strlen (src);
    if (len + 1 > size)
        return false;
    std::memcpy (dest, src, len + 1);
    return true;
}

// Appends to a fixed buffer; silently stops at its end.
struct Writer
{
    char* data;
    size_t size;
    size_t used = 0;

    void text (const char* s) noexcept
    {
        while (*s != 0 && used + 1 < size)
            data[used++] = *s++;
        data[used] = 0;
    }

    void number (long long value, int minDigits = 1) noexcept
    {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        unsigned long long v = negative ? (unsigned long long) (-(value + 1)) + 1 : (unsigned long long) value;

        do
        {
            digits[n++] = (char) ('0' + (int) (v % 10));
            v /= 10;
        } while (v != 0 && n < 22);

        while (n < minDigits && n < 22)
            digits[n++] = '0';

        if (negative)
            text ("-");

        char one[2] = { 0, 0 };
        while (n > 0)
        {
            one[0] = digits[--n];
            text (one);
        }
    }
};

bool writeAll (int fd, const char* data, size_t length) noexcept
{
    while (length > 0)
    {
        const ssize_t n = ::write (fd, data, length);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= (size_t) n;
    }
    return true;
}

// Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
void civilFromDays (long long z, int& year, int& month, int& day) noexcept
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = (int) (doy - (153 * mp + 2) / 5 + 1);
    month = (int) (mp < 10 ? mp + 3 : mp - 9);
    year = (int) (yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// "7 Mar 2024 9:05:03": the form of juce::Time::toString (true, true, true, true).
void appendLocalTime (Writer& w) noexcept
{
    const long long local = (long long) ::time (nullptr) + prepared.utcOffsetSeconds;
    long long days = local / 86400;
    long long secondsOfDay = local % 86400;
    if (secondsOfDay < 0)
    {
        secondsOfDay += 86400;
        --days;
    }

    int year = 0, month = 1, day = 1;
    civilFromDays (days, year, month, day);

    w.number (day);
    w.text (" ");
    w.text (prepared.monthNames[(month - 1) % 12]);
    w.text (" ");
    w.number (year);
    w.text (" ");
    w.number (secondsOfDay / 3600);
    w.text (":");
    w.number ((secondsOfDay / 60) % 60, 2);
    w.text (":");
    w.number (secondsOfDay % 60, 2);
}

void makeFolders() noexcept
{
    // mkdir each prefix ending at a '/', so missing parents are created first.
    const char* folder = prepared.folder;
    for (size_t i = 1; folder[i] != 0 && i < maxPath - 1; ++i)
    {
        if (folder[i] != '/')
            continue;
        std::memcpy (pathBuffer, folder, i);
        pathBuffer[i] = 0;
        ::mkdir (pathBuffer, 0777);
    }
}

// Reads the backtrace's symbol lines into symbolText through a scratch file, since
// backtrace_symbols itself would allocate. Returns the number of bytes read.
size_t collectSymbols (void* const* frames, int count, const char* pidText) noexcept
{
    Writer path { scratchPath, sizeof (scratchPath) };
    path.text (prepared.tempPrefix);
    path.text (pidText);
    path.text (".bt");

    const int fd = ::open (scratchPath, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;

    ::unlink (scratchPath);
    ::backtrace_symbols_fd (frames, count, fd);

    size_t used = 0;
    if (::lseek (fd, 0, SEEK_SET) == 0)
    {
        while (used < sizeof (symbolText))
        {
            const ssize_t n = ::read (fd, symbolText + used, sizeof (symbolText) - used);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            used += (size_t) n;
        }
    }

    ::close (fd);
    return used;
}

// Writes text with every "\n" turned into "\r\n" (a "\r\n" already present stays as it is).
bool writeWithCrLf (int fd, const char* data, size_t length) noexcept
{
    size_t start = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (data[i] != '\n' || (i > 0 && data[i - 1] == '\r'))
            continue;
        if (! writeAll (fd, data + start, i - start) || ! writeAll (fd, "\r\n", 2))
            return false;
        start = i + 1;
    }
    return writeAll (fd, data + start, length - start);
}

// backtrace_symbols_fd writes "file(symbol+offset)[address]"; backtrace_symbols, whose
// form the log keeps, puts a space before the "[".
bool writeSymbols (int fd, const char* data, size_t length) noexcept
{
    size_t start = 0;
    for (size_t i = 1; i < length; ++i)
    {
        if (data[i] != '[' || data[i - 1] != ')')
            continue;
        if (! writeWithCrLf (fd, data + start, i - start) || ! writeAll (fd, " ", 1))
            return false;
        start = i;
    }
    return writeWithCrLf (fd, data + start, length - start);
}
} // namespace

void writeCrashLog (void* crashArgument)
{
    if (! prepared.ready)
        return;

    const int savedErrno = errno;
    const int signalNumber = (int) (juce::pointer_sized_int) crashArgument;

    void* frames[maxFrames];
    const int frameCount = ::backtrace (frames, maxFrames);

    char pidText[24];
    {
        Writer pid { pidText, sizeof (pidText) };
        pid.number ((long long) ::getpid());
    }

    makeFolders();
    const size_t symbolBytes = collectSymbols (frames, frameCount, pidText);

    Writer temp { tempPath, sizeof (tempPath) };
    temp.text (prepared.tempPrefix);
    temp.text (pidText);
    temp.text (".tmp");

    const int fd = ::open (tempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        errno = savedErrno;
        return;   // an existing log keeps its old content
    }

    Writer head { outputBuffer, sizeof (outputBuffer) };
    head.text ("Stack trace recorded on ");
    appendLocalTime (head);
    head.text ("\n");
    head.text (prepared.osLine);
    head.text ("\n");

    bool ok = writeWithCrLf (fd, head.data, head.used)
              && writeSymbols (fd, symbolText, symbolBytes);

    Writer tail { outputBuffer, sizeof (outputBuffer) };
    tail.text ("\n\n");
    tail.text ("Signal ");
    tail.number (signalNumber);
    if (auto* name = nameOfSignal (signalNumber))
    {
        tail.text (" (");
        tail.text (name);
        tail.text (")");
    }

    ok = ok && writeWithCrLf (fd, tail.data, tail.used);
    ok = (::close (fd) == 0) && ok;

    if (ok)
        ::rename (tempPath, prepared.target);
    else
        ::unlink (tempPath);

    errno = savedErrno;
}

void install (const juce::String& makerDataFolder)
{
    Prepared p;

    auto folder = makerDataFolder;
    if (! folder.endsWithChar ('/'))
        folder << "/";

    bool fits = copyText (p.folder, sizeof (p.folder), folder.toRawUTF8())
                && copyText (p.target, sizeof (p.target), (folder + "CrashLog.txt").toRawUTF8())
                // room for the pid and the ".tmp"/".bt" suffix
                && (folder + ".CrashLog.txt.").getNumBytesAsUTF8() + 32 < maxPath
                && copyText (p.tempPrefix, sizeof (p.tempPrefix), (folder + ".CrashLog.txt.").toRawUTF8());

    const auto osLine = "Operating system: " + juce::SystemStats::getOperatingSystemName() + "\n";
    fits = fits && copyText (p.osLine, sizeof (p.osLine), osLine.toRawUTF8());

    for (int m = 0; m < 12; ++m)
    {
        const auto name = juce::Time::getMonthName (m, true);   // translated by JUCE
        if (! copyText (p.monthNames[m], sizeof (p.monthNames[m]), name.toRawUTF8()))
            copyText (p.monthNames[m], sizeof (p.monthNames[m]), name.substring (0, 3).toRawUTF8());
    }

    // localtime_r may take locks, so the offset from UTC is taken now and kept.
    const std::time_t now = std::time (nullptr);
    std::tm local {};
    if (::localtime_r (&now, &local) != nullptr)
        p.utcOffsetSeconds = local.tm_gmtoff;

    if (! fits)
        return;

    // The first backtrace() call may load libgcc; do it here rather than in the handler.
    void* warmUp[4];
    ::backtrace (warmUp, 4);

    p.ready = true;
    prepared = p;

    juce::SystemStats::setApplicationCrashHandler (writeCrashLog);
    useAlternateStack();
    runHandlersOnAlternateStack();
}
} // namespace KelStandalone::CrashLogWriter
