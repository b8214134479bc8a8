#pragma once

// What the JACK recorders of the end-to-end runs share: the frame clock of the cycles
// a client took part in, the code's rates and frame counts, spans of lost cycles and a
// few statistics. Plain C++ and libjack on purpose: the recorders judge the app and the
// CLI with none of their code, frame counting included.

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace e2e
{
// One process cycle a client took part in.
struct CycleRecord
{
    int64_t firstSampleIndex;   // into the client's recorded samples
    int64_t frameTime;          // the cycle's first frame, unwrapped to 64 bits
    uint32_t length;
};

// A span of the frame clock, both ends included.
struct Span
{
    int64_t from, to;
};

// The cycles of one client and where each put its samples on the frame clock. The
// storage is sized before the server starts calling; stamp() and add() run on the
// process thread and only write into it.
struct Track
{
    std::vector<CycleRecord> cycles;
    size_t numCycles = 0;
    int64_t numSamples = 0;
    uint32_t lastRaw = 0;
    int64_t unwrapped = -1;

    // Reads the cycle's frame time (call once per process callback).
    void stamp (jack_client_t* client) noexcept;
    bool full() const noexcept { return numCycles >= cycles.size(); }
    // Records this cycle as holding samples [numSamples, numSamples + length); false
    // when the storage is full.
    bool add (uint32_t length) noexcept;

    // A cycle that ran late reads the frame time of the cycle after it, which is then
    // recorded twice: the earlier one is put back a cycle before the later one. Returns
    // how many cycles were put back.
    int placeLateCycles();

    int64_t frameTimeOf (int64_t sampleIndex) const;
    // Whether the samples [a, b] come from cycles that followed each other.
    bool contiguous (int64_t a, int64_t b) const { return frameTimeOf (b) - frameTimeOf (a) == b - a; }
    // The stretches of the frame clock between recorded cycles that did not follow each
    // other: the cycles this client lost.
    std::vector<Span> holes() const;
};

// The frame times at which the server reported an xrun (some client missed its cycle).
// note() runs on the client's notification thread, shortly after the cycle that
// overran; the storage is sized before the client is activated.
struct XrunLog
{
    std::vector<uint32_t> times;
    std::atomic<size_t> count { 0 };

    void note (jack_client_t* client, bool counting) noexcept
    {
        const size_t k = count.load();
        if (counting && k < times.size())
        {
            times[k] = jack_last_frame_time (client);
            count.store (k + 1);
        }
    }
};

// Stretches of the frame clock in which some client lost a cycle.
struct LostCycles
{
    std::vector<Span> spans;

    bool touches (int64_t from, int64_t to) const;
    bool touches (int64_t t) const { return touches (t, t); }
    // How many lost frames lie in [from, to) (overlapping spans counted each time).
    int64_t framesIn (int64_t from, int64_t to) const;
};

// A rate of the code as the scripts name it: 24, 25, 29.97 (or 30df), 30.
struct Rate
{
    double fps = 25.0;
    int nominal = 25;   // frames per second as the labels count them
    bool drop = false;
    int mtcCode = 1;   // the rate code of MIDI Time Code
};

bool parseRate (const std::string& text, Rate&);

// Frame count of a label, drop-frame labels counted the drop-frame way, and back.
int64_t frameNumber (const Rate&, int h, int m, int s, int f);
std::string labelText (const Rate&, int64_t n);

// A tool's command line: "--name value" pairs, each name with what its value sets.
// read() goes through them in order; a name not in the table, a name with no value
// after it or a value its setter refuses is the problem it returns, in words (empty
// when there is none).
class CommandLine
{
public:
    using Setter = std::function<bool (const std::string&)>;   // false: the value is bad

    CommandLine& on (const std::string& name, Setter set);
    CommandLine& text (const std::string& name, std::string& to);
    CommandLine& number (const std::string& name, double& to);
    CommandLine& count (const std::string& name, int& to);
    CommandLine& count (const std::string& name, int64_t& to);

    std::string read (int argc, char** argv) const;

private:
    std::vector<std::pair<std::string, Setter>> setters;
};

double median (std::vector<int64_t> v);
double percentile (std::vector<double> v, double p);
}   // namespace e2e
