// Speed and memory of `tachyframe-cli check` on long recordings: 25 fps LTC at 48 kHz
// (mono 16-bit WAV) of 10 minutes and one hour, each with a dropout and a splice every
// ten minutes. The executable runs as a child process, so its peak resident memory is
// its own: Linux counts a child's memory before exec towards its peak, so this program
// stays small itself and writes the recordings in a forked child. The files are read
// once beforehand so the page cache holds them.
//
// Usage: check_report [DIR]   (files go to DIR, default the temporary folder, and stay
// there for the next run)

#include "LtcSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

extern char** environ;

namespace
{
constexpr double sampleRate = 48000.0;

// Writes `minutes` of code one minute at a time, so the writer never holds more.
void writeRecording (const juce::File& file, int minutes)
{
    juce::WavAudioFormat wav;
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 1, 16, {}, 0));
    for (int m = 0; m < minutes; ++m)
    {
        testsignals::LtcSignalOptions o;
        // Every tenth minute starts somewhere else: a splice.
        const int minuteOfCode = (m % 10 == 9) ? m + 20 : m;
        o.start = { 1 + minuteOfCode / 60, minuteOfCode % 60, 0, 0 };
        o.numFrames = 25 * 60;
        auto ltc = testsignals::makeLtc (o);
        if (m % 10 == 4)   // and a two-second dropout in the middle of every tenth minute
            std::fill (ltc.samples.begin() + (int64_t) (30 * sampleRate), ltc.samples.begin() + (int64_t) (32 * sampleRate), 0.0f);
        const float* channels[] = { ltc.samples.data() };
        writer->writeFromFloatArrays (channels, 1, (int) ltc.samples.size());
    }
}

struct Run
{
    double seconds = 0.0;
    long maxRssKiB = 0;
    int status = -1;
};

Run runCheck (const juce::String& file)
{
    const std::string cli = TACHYFRAME_CLI_PATH, command = "check", json = "--json", path = file.toStdString();
    char* argv[] = { const_cast<char*> (cli.c_str()), const_cast<char*> (command.c_str()), const_cast<char*> (json.c_str()),
                     const_cast<char*> (path.c_str()), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);

    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn (&pid, cli.c_str(), &actions, nullptr, argv, environ) != 0)
        return run;
    int status = 0;
    rusage usage {};
    wait4 (pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    run.maxRssKiB = usage.ru_maxrss;
    run.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    posix_spawn_file_actions_destroy (&actions);
    return run;
}
} // namespace

int main (int argc, char** argv)
{
    const auto dir = argc > 1 ? juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]))
                              : juce::File::getSpecialLocation (juce::File::tempDirectory);

    std::printf ("| recording (48 kHz, 25 fps) | check time | real-time factor | peak memory (RSS) |\n");
    std::printf ("|---|---|---|---|\n");
    for (const int minutes : { 10, 60 })
    {
        const auto file = dir.getChildFile ("tachyframe-check-" + juce::String (minutes) + "min.wav");
        if (file.getSize() < (int64_t) (minutes * 60 * sampleRate * 2))
        {
            const pid_t writer = fork();
            if (writer == 0)
            {
                writeRecording (file, minutes);
                _exit (0);
            }
            int status = 0;
            waitpid (writer, &status, 0);
        }
        {
            juce::FileInputStream warm (file);   // into the page cache
            char chunk[1 << 16];
            while (warm.read (chunk, sizeof (chunk)) > 0) {}
        }
        const auto r = runCheck (file.getFullPathName());
        if (r.status != 0)
        {
            std::fprintf (stderr, "check failed on %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf ("| %d min | %.2f s | %.0fx | %.1f MiB |\n", minutes, r.seconds, minutes * 60.0 / r.seconds,
                     (double) r.maxRssKiB / 1024.0);
    }
    return 0;
}
