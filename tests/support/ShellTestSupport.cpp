/*
 * Runs the child processes the shell tests need, above all a JACK server, and sets the environment
 * that leads clients to it. Starting the server claims a name by file lock, exports it, spawns the
 * server and then waits for it to answer. The export has to come before the spawns, because
 * children receive the environment as it stands at that moment. Ending goes the other way: the
 * process first, then the lock.
 */
#include "ShellTestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace shelltest
{
pid_t spawn (const std::vector<std::string>& args, int keepOpenFd)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    // The array must end in a null pointer. The other entries point into args, which outlives the
    // call.
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    if (keepOpenFd >= 0)
        posix_spawn_file_actions_adddup2 (&actions, keepOpenFd, keepOpenFd);   // clears FD_CLOEXEC

    pid_t pid = -1;
    if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);
    return pid;
}

void stop (pid_t pid)
{
    // kill() takes 0 and negative numbers as process groups or, for -1, every process it may
    // signal, so a failed spawn's -1 must not reach it.
    if (pid <= 0)
        return;

    ::kill (pid, SIGTERM);

    // Up to 50 polls 100 ms apart, so about 5 seconds of grace.
    for (int i = 0; i < 50; ++i)
    {
        if (::waitpid (pid, nullptr, WNOHANG) == pid)
            return;
        ::usleep (100 * 1000);
    }

    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
}

bool JackDummyServer::start (int sampleRate, int bufferSize)
{
    // The first pool name no one else holds (or the one still held from before); a
    // stale registry entry of that name is reclaimed when the server starts.
    for (int i = 0; i < 6 && name.empty(); ++i)
    {
        const auto candidate = "tf-jack-" + std::to_string (i);
        // O_CLOEXEC keeps the lock out of the spawned server, so it ends with this process's
        // descriptor.
        const int fd = ::open (("/tmp/tachyframe-" + candidate + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            continue;
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            // The lock lasts while this descriptor is open. With name set, a later start skips the
            // loop and reuses both.
            nameLock = fd;
            name = candidate;
        }
        else
        {
            ::close (fd);
        }
    }
    if (name.empty())
        return false;

    ::setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
    ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);

    pid = spawn ({ "jackd", "--no-realtime", "-d", "dummy", "-r", std::to_string (sampleRate), "-p", std::to_string (bufferSize) });
    if (pid <= 0)
        return false;

    // jack_wait exits with 0 once the server is up, or gives up after 10 seconds.
    const pid_t waiter = spawn ({ "jack_wait", "-w", "-t", "10" });
    int status = 0;
    return waiter > 0 && ::waitpid (waiter, &status, 0) == waiter && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

JackDummyServer::~JackDummyServer()
{
    // The server must be gone before the name is released, or another process could claim it too
    // early.
    stop (pid);
    if (nameLock >= 0)
        ::close (nameLock);
}

void JackDummyServer::stopKeepingTheName()
{
    stop (pid);
    // The old process is reaped and its number may be reused, so the destructor must not signal
    // it.
    pid = -1;
}

void useNoJackServer()
{
    ::setenv ("JACK_DEFAULT_SERVER", ("tf-none-" + std::to_string (::getpid())).c_str(), 1);
}

BlobProcessor::BlobProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

ManualDevice::ManualDevice (double r, int size)
    : juce::AudioIODevice ("Manual", "Manual"), rate (r), bufferSize (size)
{
}
}   // namespace shelltest
