// jam_recorder: plays LTC from a WAV into the app's input and records the app's two
// outputs, both on the JACK server's frame clock, then checks the code the app
// regenerates (jam sync) against the code played.
//
// Two clients in one process: "<name>-play" (port out, connected to the app's input
// 1) and "<name>-rec" (ports in_1 and in_2, connected from the app's outputs 1 and
// 2). One client doing both would close a loop through the app, which JACK can run
// only with one side of it a cycle late; as two clients the chain player -> app ->
// recorder runs in one cycle, and every cycle of each is stamped with its frame time.
//
// The app stands for a device whose connectors are latent: what reaches its input port
// at frame time T arrived at the input connector at T - Lin (the capture latency JACK
// gives the app's input port), and what it writes at T leaves the output connector at
// T + Lout (the playback latency of its output port). Jammed code leaves the connector
// as the input's frame of the same time arrives at its connector, so each output frame
// must begin Lin + Lout samples before the played frame of the same time, on the
// clock. Every output frame after --settle seconds is matched by time with a played
// frame (one missing from a dropout begins where the played line puts it) and judged:
//
//   - its start minus the played frame's start is -(Lin + Lout) within +-2 samples;
//   - the output runs on without a break: each frame begins where the one before
//     ended, and counts on from it by one;
//   - a --splice (the played code jumps forward to that time) allows the count one
//     jump, onto the new code. Before it the app runs on with the old count: it takes
//     a jump once a second frame of the new code confirms it (one alone may be a bad
//     frame), and by then has written its output the latency ahead, a period at most
//     beyond; no more old frames than that may follow the splice (or --follow N).
//     With --catch-up N the first N frames after the jump are not timed: where the
//     new code begins off the old code's line, the app takes the phase out over a
//     few frames;
//   - --dropouts N: the played code shows at least N dropouts (it is the worn code);
//   - output 2 carries the same samples as output 1.
//
// Lost cycles are known from the frame clock: a hole in the recording client's cycles
// (it runs after the app, so it loses every cycle the app lost, and what the app would
// have written in them never left) or in the playing client's (the played code goes on
// a period or more later: it moved). On JACK a client not waiting on the late one loses
// nothing (tests/e2e/XrunInjector.cpp says more), so an xrun report alone damages
// nothing and is only counted. An output frame touching a hole of the recording is
// damaged: it may be missing or broken and is not judged, only reported. Around it:
//
//   - the labels count on: where samples were lost between two undamaged frames (what
//     a cut frame reads as is no label: its samples come from either side of the cut),
//     the labels go on by as many frames as the time between their starts holds, with
//     or without the samples lost (the app may skip what it could not write, or write
//     it late and take the delay out afterwards);
//   - the timing is back within 0.2 s: an output frame that begins within 0.2 s after
//     a hole (recovering) is not timed, only reported, nor, where the code moved, one
//     the app wrote ahead before the move reached it; later ones are judged in full.
//     Where the code moved, the count is taken across those frames as across a cut
//     (the app follows a move of a frame or more as a jump of the input).
//
// Prints one summary line, then one line per failed property, and exits with 0 when
// every property holds, 1 when one fails, 2 on a usage or JACK error, 3 when too little
// was recorded to judge.
//
// usage: jam_recorder --play LTC.wav --fps 24|25|29.97|30 [--app CLIENT] [--name NAME]
//                     [--settle S] [--splice HH:MM:SS:FF] [--follow N] [--catch-up N]
//                     [--dropouts N] [--save DIR] [--timeout S] [--play-after PORT]
//
// --play-after PORT connects PORT (an xrun_injector's output) to an input of the player
// that is never read, so JACK runs the player after that client: a cycle it holds up is
// lost to the player too, and the played code goes on later, as when the whole graph
// stalls.

#include "RecorderSupport.h"

#include <jack/jack.h>
#include <ltc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace e2e;

namespace
{
//==============================================================================
// Reading the WAV to play: PCM of 16, 24 or 32 bits or 32-bit float, first channel.

uint32_t le (const std::vector<uint8_t>& d, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= (uint32_t) d[at + (size_t) i] << (8 * i);
    return v;
}

bool readWav (const std::string& path, std::vector<float>& out, int& rate)
{
    FILE* f = std::fopen (path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::vector<uint8_t> d;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread (chunk, 1, sizeof chunk, f)) > 0;)
        d.insert (d.end(), chunk, chunk + n);
    std::fclose (f);
    if (d.size() < 12 || std::memcmp (d.data(), "RIFF", 4) != 0 || std::memcmp (d.data() + 8, "WAVE", 4) != 0)
        return false;

    int format = 0, channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= d.size();)
    {
        const uint32_t size = le (d, at + 4, 4);
        const size_t body = at + 8;
        if (body + size > d.size())
            return false;
        if (std::memcmp (d.data() + at, "fmt ", 4) == 0 && size >= 16)
        {
            format = (int) le (d, body, 2);
            channels = (int) le (d, body + 2, 2);
            rate = (int) le (d, body + 4, 4);
            bits = (int) le (d, body + 14, 2);
            if (format == 0xfffe && size >= 26)   // extensible: the sub-format's tag
                format = (int) le (d, body + 24, 2);
        }
        else if (std::memcmp (d.data() + at, "data", 4) == 0 && channels > 0)
        {
            const size_t bytes = (size_t) bits / 8, frame = bytes * (size_t) channels;
            if (bytes == 0 || (format == 3 && bits != 32) || (format == 1 && bits != 16 && bits != 24 && bits != 32)
                || (format != 1 && format != 3))
                return false;
            for (size_t p = body; p + frame <= body + size; p += frame)
            {
                const uint32_t raw = le (d, p, (int) bytes);
                float v = 0.0f;
                if (format == 3)
                    std::memcpy (&v, &raw, 4);
                else
                {
                    const int shift = 32 - bits;
                    v = (float) ((double) ((int32_t) (raw << shift)) / 2147483648.0);
                }
                out.push_back (v);
            }
            return ! out.empty();
        }
        at = body + size + (size & 1);
    }
    return false;
}

bool writeFloatWav (const std::string& path, const std::vector<float>& samples, size_t count, int rate)
{
    FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    auto put = [f] (uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            std::fputc ((int) ((v >> (8 * i)) & 0xff), f);
    };
    const auto dataBytes = (uint32_t) (count * 4);
    std::fputs ("RIFF", f);
    put (36 + dataBytes, 4);
    std::fputs ("WAVEfmt ", f);
    put (16, 4);
    put (3, 2);   // IEEE float
    put (1, 2);
    put ((uint32_t) rate, 4);
    put ((uint32_t) rate * 4, 4);
    put (4, 2);
    put (32, 2);
    std::fputs ("data", f);
    put (dataBytes, 4);
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t raw = 0;
        std::memcpy (&raw, &samples[i], 4);
        put (raw, 4);
    }
    return std::fclose (f) == 0;
}

//==============================================================================
// Playing and recording (process callbacks: preallocated storage only).

struct Session
{
    jack_client_t* playClient = nullptr;
    jack_client_t* recClient = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* in1 = nullptr;
    jack_port_t* in2 = nullptr;

    std::vector<float> toPlay;
    Track played;

    std::vector<float> rec1, rec2;
    Track recorded;
    int64_t targetSamples = 0;

    XrunLog xruns;

    std::atomic<bool> go { false };
    std::atomic<uint64_t> playRuns { 0 }, recRuns { 0 };   // process callbacks, from activation on
    std::atomic<bool> playDone { false };
    std::atomic<bool> recDone { false };
    std::atomic<bool> serverGone { false };

    static int play (jack_nframes_t n, void* arg)
    {
        auto& s = *static_cast<Session*> (arg);
        s.playRuns.fetch_add (1, std::memory_order_relaxed);
        auto* buffer = static_cast<float*> (jack_port_get_buffer (s.out, n));
        s.played.stamp (s.playClient);
        auto& t = s.played;
        const int64_t left = (int64_t) s.toPlay.size() - t.numSamples;
        if (! s.go.load (std::memory_order_acquire) || left <= 0 || t.full())
        {
            std::fill (buffer, buffer + n, 0.0f);
            if (left <= 0 || t.full())
                s.playDone.store (true, std::memory_order_release);
            return 0;
        }
        const auto take = (uint32_t) std::min<int64_t> (n, left);
        std::memcpy (buffer, s.toPlay.data() + t.numSamples, take * sizeof (float));
        std::fill (buffer + take, buffer + n, 0.0f);
        t.add (take);
        return 0;
    }

    static int record (jack_nframes_t n, void* arg)
    {
        auto& s = *static_cast<Session*> (arg);
        s.recRuns.fetch_add (1, std::memory_order_relaxed);
        s.recorded.stamp (s.recClient);
        auto& t = s.recorded;
        if (! s.go.load (std::memory_order_acquire) || s.recDone.load (std::memory_order_relaxed))
            return 0;
        const auto take = (uint32_t) std::min<int64_t> (n, (int64_t) s.rec1.size() - t.numSamples);
        if (take == 0 || t.full())
        {
            s.recDone.store (true, std::memory_order_release);
            return 0;
        }
        const auto* a = static_cast<const float*> (jack_port_get_buffer (s.in1, n));
        const auto* b = static_cast<const float*> (jack_port_get_buffer (s.in2, n));
        std::memcpy (s.rec1.data() + t.numSamples, a, take * sizeof (float));
        std::memcpy (s.rec2.data() + t.numSamples, b, take * sizeof (float));
        t.add (take);
        if (t.numSamples >= s.targetSamples)
            s.recDone.store (true, std::memory_order_release);
        return 0;
    }

    // On the notification thread, shortly after the cycle that overran.
    static int xrun (void* arg)
    {
        auto& s = *static_cast<Session*> (arg);
        s.xruns.note (s.recClient, s.go.load());
        return 0;
    }

    static void shutdown (void* arg)
    {
        auto& s = *static_cast<Session*> (arg);
        s.serverGone.store (true);
        s.playDone.store (true);
        s.recDone.store (true);
    }
};

//==============================================================================
// Analysis.

struct Frame
{
    int64_t start;   // first sample, on the frame clock
    int64_t end;     // last sample, on the frame clock
    int64_t label;
    bool chained;   // began where the decoded frame before it ended
    bool whole;     // its samples come from cycles that followed each other
};

// Decodes a track. A frame's start is the sample after the previous frame's end when it
// follows one (libltc's off_end is the sample before the transition that ends the sync
// word, where the next frame begins), else a frame's length before its own end; either
// way put on the nearest transition (every LTC bit begins with one).
std::vector<Frame> decode (const std::vector<float>& audio, int64_t total, const Track& track, const Rate& rate, int sampleRate)
{
    struct Decoded
    {
        int64_t offStart, offEnd, label;
    };
    std::vector<Decoded> decoded;
    LTCDecoder* dec = ltc_decoder_create ((int) std::lround (sampleRate / rate.fps), 64);
    std::vector<float> chunk (1024);
    for (int64_t pos = 0; pos < total; pos += (int64_t) chunk.size())
    {
        const auto n = (size_t) std::min<int64_t> ((int64_t) chunk.size(), total - pos);
        for (size_t i = 0; i < n; ++i)   // libltc maps to 8 bits without a clamp
            chunk[i] = std::clamp (audio[(size_t) pos + i], -1.0f, 1.0f);
        ltc_decoder_write_float (dec, chunk.data(), n, (ltc_off_t) pos);
        LTCFrameExt f;
        while (ltc_decoder_read (dec, &f) != 0)
        {
            if (f.reverse)
                continue;
            SMPTETimecode t {};
            ltc_frame_to_time (&t, &f.ltc, 0);
            decoded.push_back ({ f.off_start, f.off_end, frameNumber (rate, t.hours, t.mins, t.secs, t.frame) });
        }
    }
    ltc_decoder_free (dec);

    const int64_t bitPeriod = (int64_t) std::lround (sampleRate / rate.fps / 80.0);
    const auto length = (int64_t) std::llround (sampleRate / rate.fps);
    auto isEdge = [&] (int64_t i) { return i >= 1 && i < total && (audio[(size_t) i - 1] < 0.0f) != (audio[(size_t) i] < 0.0f); };
    auto snap = [&] (int64_t estimate) {
        for (int64_t delta = 0; delta <= 3; ++delta)
        {
            if (isEdge (estimate - delta))
                return estimate - delta;
            if (isEdge (estimate + delta))
                return estimate + delta;
        }
        return estimate;
    };
    std::vector<Frame> out;
    for (size_t k = 0; k < decoded.size(); ++k)
    {
        const auto& d = decoded[k];
        const bool chained = k > 0 && std::llabs (decoded[k - 1].offEnd + 1 - d.offStart) <= bitPeriod;
        const int64_t start = chained ? snap (decoded[k - 1].offEnd + 1) : snap (d.offEnd + 1) - length;
        if (start < 0)
            continue;
        out.push_back ({ track.frameTimeOf (start), track.frameTimeOf (d.offEnd), d.label, chained,
                         track.contiguous (start, d.offEnd) });
    }
    return out;
}

// Where a played frame begins: decoded, or (inside a dropout) put on the line between
// the decoded frames either side, when those count on as the samples do. Cycles the
// player lost inside the dropout moved the code on by as many samples: the frame goes
// on the line before them or, when its place is past them, after them.
bool playedStart (const std::vector<Frame>& played, const LostCycles& playLost, int64_t label, double frameLength, int64_t& start)
{
    // Labels run in order only between jumps (a splice): every frame is looked at.
    for (const auto& f : played)
        if (f.label == label)
        {
            start = f.start;
            return true;
        }
    for (size_t k = 1; k < played.size(); ++k)
    {
        const auto& a = played[k - 1];
        const auto& b = played[k];
        const int64_t moved = playLost.framesIn (a.end, b.start);
        if (a.label < label && label < b.label
            && std::abs ((double) (b.start - a.start - moved) - (double) (b.label - a.label) * frameLength) <= 16.0)
        {
            start = a.start + (int64_t) std::llround ((double) (label - a.label) * (double) (b.start - a.start - moved) / (double) (b.label - a.label));
            if (moved > 0 && playLost.framesIn (a.end, start) > 0)
                start += moved;
            return true;
        }
    }
    return false;
}

int holesOf (const Track& t, LostCycles& lost, int64_t& lostFrames)
{
    const auto holes = t.holes();
    for (const auto& h : holes)
    {
        lostFrames += h.to + 1 - h.from;
        lost.spans.push_back (h);
    }
    return (int) holes.size();
}

struct PortLatency
{
    jack_latency_range_t range { 0, 0 };
    jack_nframes_t total = 0;   // the older call JUCE's JACK device reads
    bool found = false;
};

PortLatency latencyOf (jack_client_t* client, const std::string& name, jack_latency_callback_mode_t mode)
{
    PortLatency l;
    if (jack_port_t* p = jack_port_by_name (client, name.c_str()))
    {
        jack_port_get_latency_range (p, mode, &l.range);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        l.total = jack_port_get_total_latency (client, p);
#pragma GCC diagnostic pop
        l.found = true;
    }
    return l;
}

struct Options
{
    std::string playPath;
    Rate rate;
    bool rateGiven = false;
    std::string app = "Tachyframe";
    std::string name = "jam";
    double settle = 1.0;
    double timeout = 60.0;
    std::string splice;
    int follow = -1;   // worked out from the latency and the period
    int catchUp = 0;
    int dropouts = 0;
    std::string saveDir;
    std::string playAfter;   // an output port the player's cycles wait on
};

int usage (const char* why)
{
    std::fprintf (stderr, "jam_recorder: %s\n"
                          "usage: jam_recorder --play LTC.wav --fps 24|25|29.97|30 [--app CLIENT] [--name NAME]\n"
                          "                    [--settle S] [--splice HH:MM:SS:FF] [--follow N] [--catch-up N]\n"
                          "                    [--dropouts N] [--save DIR] [--timeout S] [--play-after PORT]\n",
                  why);
    return 2;
}

}   // namespace

int main (int argc, char** argv)
{
    Options o;
    const auto problem = e2e::CommandLine()
                             .text ("--play", o.playPath)
                             .on ("--fps", [&o] (const std::string& v) { return o.rateGiven = parseRate (v, o.rate); })
                             .text ("--app", o.app)
                             .text ("--name", o.name)
                             .number ("--settle", o.settle)
                             .number ("--timeout", o.timeout)
                             .text ("--splice", o.splice)
                             .count ("--follow", o.follow)
                             .count ("--catch-up", o.catchUp)
                             .count ("--dropouts", o.dropouts)
                             .text ("--save", o.saveDir)
                             .text ("--play-after", o.playAfter)
                             .read (argc, argv);
    if (! problem.empty())
        return usage (problem.c_str());
    if (! o.rateGiven || o.playPath.empty())
        return usage ("--play and --fps are required");
    int64_t spliceTo = -1;
    if (! o.splice.empty())
    {
        int h = 0, m = 0, s = 0, f = 0;
        if (std::sscanf (o.splice.c_str(), "%d:%d:%d:%d", &h, &m, &s, &f) != 4)
            return usage ("--splice takes HH:MM:SS:FF");
        spliceTo = frameNumber (o.rate, h, m, s, f);
    }

    Session s;
    int fileRate = 0;
    if (! readWav (o.playPath, s.toPlay, fileRate))
        return usage (("cannot read " + o.playPath).c_str());

    // Two clients in one process: either can come up dead (seen with jackd 1.9.21 while
    // the scripts run jack_lsp and jack_connect beside it; libjack keeps one table of
    // wake-ups per process), and the server then waits for it in vain every cycle, an
    // xrun each time. So each is seen to run before it is used, or is opened anew.
    auto openClient = [&] (const std::string& name, JackProcessCallback callback, std::atomic<uint64_t>& runs, bool recorder) -> jack_client_t* {
        jack_client_t* client = nullptr;
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (client != nullptr)
            {
                std::fprintf (stderr, "jam: the client %s does not run; opening it again\n", name.c_str());
                jack_deactivate (client);
                jack_client_close (client);
            }
            client = jack_client_open (name.c_str(), JackNoStartServer, nullptr);
            if (client == nullptr)
                return nullptr;
            if (recorder)
            {
                s.in1 = jack_port_register (client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
                s.in2 = jack_port_register (client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
                jack_set_xrun_callback (client, Session::xrun, &s);
            }
            else
            {
                s.out = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
                // An input that is never read: connected from --play-after's port, it puts
                // the player after that client in every cycle, so a cycle the client holds
                // up is lost to the player as well and the played code goes on later (the
                // whole graph stalled).
                if (! o.playAfter.empty() && jack_port_register (client, "after", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0) == nullptr)
                    return nullptr;
            }
            (recorder ? s.recClient : s.playClient) = client;
            jack_set_process_callback (client, callback, &s);
            jack_on_shutdown (client, Session::shutdown, &s);
            if (jack_activate (client) != 0)
                return nullptr;
            const uint64_t before = runs.load();
            for (int waited = 0; waited < 50; ++waited)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
                if (runs.load() >= before + 8)
                    return client;
            }
        }
        return nullptr;
    };

    // Sized from the file's rate before the clients run (the server's is checked after).
    s.targetSamples = (int64_t) s.toPlay.size() + fileRate / 2;
    s.rec1.assign ((size_t) s.targetSamples + 8192, 0.0f);
    s.rec2.assign (s.rec1.size(), 0.0f);
    s.played.cycles.resize (s.toPlay.size() / 16 + 64);
    s.recorded.cycles.resize (s.rec1.size() / 16 + 64);
    s.xruns.times.resize (4096);

    if (openClient (o.name + "-play", Session::play, s.playRuns, false) == nullptr
        || openClient (o.name + "-rec", Session::record, s.recRuns, true) == nullptr)
        return usage ("cannot open, register or activate the clients, or they never run");
    if (s.out == nullptr || s.in1 == nullptr || s.in2 == nullptr)
        return usage ("cannot register ports");
    const int sampleRate = (int) jack_get_sample_rate (s.recClient);
    const uint32_t period = jack_get_buffer_size (s.recClient);
    if (sampleRate != fileRate)
        return usage ("the WAV's rate is not the server's");

    const std::string playPort = o.name + "-play:out";
    if (jack_connect (s.playClient, playPort.c_str(), (o.app + ":in_1").c_str()) != 0
        || jack_connect (s.recClient, (o.app + ":out_1").c_str(), (o.name + "-rec:in_1").c_str()) != 0
        || jack_connect (s.recClient, (o.app + ":out_2").c_str(), (o.name + "-rec:in_2").c_str()) != 0)
        return usage (("cannot connect to the ports of " + o.app).c_str());
    if (! o.playAfter.empty() && jack_connect (s.playClient, o.playAfter.c_str(), (o.name + "-play:after").c_str()) != 0)
        return usage (("cannot connect " + o.playAfter + " to the player").c_str());

    // The latencies as they stand with everything connected: JACK recomputes them on a
    // connection, so they are read a moment later.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    const auto inLatency = latencyOf (s.recClient, o.app + ":in_1", JackCaptureLatency);
    const auto outLatency = latencyOf (s.recClient, o.app + ":out_1", JackPlaybackLatency);
    if (! inLatency.found || ! outLatency.found)
        return usage ("the app's ports are gone");
    s.go.store (true, std::memory_order_release);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (o.timeout);
    while (! (s.playDone.load() && s.recDone.load()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    const bool serverGone = s.serverGone.load();
    if (! serverGone)
    {
        jack_deactivate (s.playClient);
        jack_deactivate (s.recClient);
    }
    if (s.played.numCycles == 0 || s.recorded.numCycles == 0)
    {
        std::printf ("jam period=%u FAIL: nothing played or recorded\n", period);
        return 1;
    }

    //--------------------------------------------------------------------------
    const int lateCycles = s.played.placeLateCycles() + s.recorded.placeLateCycles();
    const double frameLength = sampleRate / o.rate.fps;
    auto openSaved = [&] (const char* file) { return o.saveDir.empty() ? nullptr : std::fopen ((o.saveDir + "/" + file).c_str(), "w"); };

    // Lost cycles: holes in the recording (what the app wrote in them never left) and in
    // the playing (the code moved on). The xruns the server reported are only counted.
    LostCycles outputLost, playLost;
    int64_t outputLostFrames = 0, playLostFrames = 0;
    const int outputHoles = holesOf (s.recorded, outputLost, outputLostFrames);
    const int playHoles = holesOf (s.played, playLost, playLostFrames);
    if (FILE* f = openSaved ("lost-cycles.txt"))
    {
        for (size_t i = 0; i < s.xruns.count.load(); ++i)
            std::fprintf (f, "%u server\n", s.xruns.times[i]);
        for (const auto& span : outputLost.spans)
            std::fprintf (f, "%lld..%lld recording\n", (long long) span.from, (long long) span.to);
        for (const auto& span : playLost.spans)
            std::fprintf (f, "%lld..%lld playing\n", (long long) span.from, (long long) span.to);
        std::fclose (f);
    }

    const auto played = decode (s.toPlay, s.played.numSamples, s.played, o.rate, sampleRate);
    const auto output = decode (s.rec1, s.recorded.numSamples, s.recorded, o.rate, sampleRate);
    // The app writes both outputs alike. Up to two periods after a hole its first cycle
    // runs late, beside the next cycle, and the server can take one port's buffer before
    // the app has written it: what differs there is the lost cycles' damage.
    int64_t channelsDiffer = 0, channelsTorn = 0, firstDiffer = -1;
    for (int64_t i = 0; i < s.recorded.numSamples; ++i)
        if (s.rec1[(size_t) i] != s.rec2[(size_t) i])
        {
            const int64_t t = s.recorded.frameTimeOf (i);
            if (outputLost.touches (t - 2 * (int64_t) period, t))
                ++channelsTorn;
            else if (channelsDiffer++ == 0)
                firstDiffer = t;
        }

    const int64_t latency = (int64_t) inLatency.range.max + (int64_t) outLatency.range.max;
    // Coming back: within 0.2 s after a hole. Where the code moved (a hole of the
    // playing), from the output frame before the one the app wrote ahead of the move.
    const auto recovery = (int64_t) std::llround (0.2 * sampleRate);
    auto followingMove = [&] (int64_t t) {
        for (const auto& span : playLost.spans)
            if ((double) t > (double) (span.from - latency) - frameLength && t <= span.to + recovery)
                return true;
        return false;
    };
    auto afterOutputHole = [&] (int64_t t) {
        for (const auto& span : outputLost.spans)
            if (t > span.to && t <= span.to + recovery)
                return true;
        return false;
    };
    auto recovering = [&] (int64_t t) { return afterOutputHole (t) || followingMove (t); };
    const int64_t expected = -latency;
    const int64_t settleUntil = s.played.cycles.front().frameTime + (int64_t) std::llround (o.settle * sampleRate);
    // The played code ends mid-recording: its last frames' output is not judged.
    const int64_t playEnd = s.played.frameTimeOf (s.played.numSamples - 1) - latency - 2 * (int64_t) std::llround (frameLength);

    std::vector<std::string> failures;
    auto fail = [&] (const std::string& why) { failures.push_back (why); };

    std::vector<int64_t> offsets;
    int64_t worstResidue = 0, outside = 0, unmatched = 0, straddling = 0, worstRecovering = 0;
    int jumps = 0, breaks = 0, repeats = 0, judgedFrames = 0, recoveringFrames = 0, countOnErrors = 0;
    std::string countOnText;
    std::string jumpText;
    // The splice: where the new code begins, and the first time the old code did not
    // reach. Output frames from that time up to the new code's are the old count run on.
    int64_t spliceStart = -1, oldCountFrom = -1, gapAtSplice = 0;
    if (spliceTo >= 0)
        if (int64_t at = 0; playedStart (played, playLost, spliceTo, frameLength, at))
        {
            spliceStart = at;
            for (const auto& p : played)
                if (p.start < at && p.label < spliceTo && p.label + 1 > oldCountFrom)
                {
                    oldCountFrom = p.label + 1;
                    gapAtSplice = at - (p.end + 1);
                }
        }
    int oldCountAfterSplice = 0, catchingUp = 0;
    bool spliceCrossedInHole = false;
    int64_t firstNewLabel = -1;
    int64_t worstCatchingUp = 0;
    // At most this many old frames: up to a period past the latency ahead of where the
    // second frame of the new code ends.
    const int followLimit = o.follow >= 0 ? o.follow
                                          : (int) std::ceil ((double) (gapAtSplice + latency + (int64_t) period) / frameLength + 2.0);

    FILE* list = openSaved ("output-frames.txt");
    const Frame* before = nullptr;     // the last undamaged frame the count is taken from
    const Frame* previous = nullptr;   // the last undamaged frame
    for (const auto& f : output)
    {
        if (f.start < settleUntil || f.start > playEnd)
            continue;
        const bool disturbed = ! f.whole || outputLost.touches (f.start - 1, f.end + 1);
        int64_t in = 0;
        const bool matched = playedStart (played, playLost, f.label, frameLength, in);
        const bool oldCount = oldCountFrom >= 0 && f.label >= oldCountFrom && f.label < spliceTo;
        if (list != nullptr)
            std::fprintf (list, "%lld %s end=%lld%s%s offset=%s\n", (long long) f.start, labelText (o.rate, f.label).c_str(),
                          (long long) f.end, f.chained ? "" : " unchained", disturbed ? " across-lost-cycle" : "",
                          matched ? std::to_string (f.start - in).c_str() : "none");

        oldCountAfterSplice += oldCount ? 1 : 0;
        if (disturbed)
        {
            ++straddling;
            continue;
        }

        // The count from the last undamaged frame: on by one, or across lost samples by
        // as many frames as the time between the two starts holds, with or without them.
        // Where the code moved, the app follows it as a jump of the input (a move of a
        // frame or more) or by stretching frames: the count is taken across that too.
        const bool following = followingMove (f.start);
        // Never a time again or back, recovering or not.
        if (previous != nullptr && ! following && f.label <= previous->label)
        {
            if (f.label == previous->label)
                ++repeats;
            else
            {
                ++jumps;
                jumpText += " " + labelText (o.rate, previous->label) + "->" + labelText (o.rate, f.label);
            }
        }
        if (! following)
            previous = &f;
        if (before != nullptr && ! following)
        {
            const bool gap = ! f.chained || std::llabs (f.start - (before->end + 1)) > 3;
            const int64_t lostBetween = outputLost.framesIn (before->start, f.start);
            if (gap && lostBetween == 0)
                ++breaks;
            if (lostBetween > 0)
            {
                // Where the code moved on the way (the player lost cycles too), it stood
                // still for as long as the move.
                const double between = (double) (f.start - before->start - playLost.framesIn (before->start + latency, f.start + latency));
                const auto most = std::llround (between / frameLength);
                const auto least = std::max<int64_t> (1, std::llround ((between - (double) lostBetween) / frameLength));
                // A splice the lost cycles hid: the output takes it across them.
                const bool spliceInHole = spliceStart >= 0 && spliceStart - latency > before->start && spliceStart - latency <= f.start
                                          && before->label < spliceTo && f.label >= spliceTo;
                if (spliceInHole)
                {
                    // Counted once: the frames after it are taken from the same frame before
                    // the hole for a while.
                    if (! spliceCrossedInHole)
                    {
                        ++jumps;
                        jumpText += " " + labelText (o.rate, before->label) + "->" + labelText (o.rate, f.label) + " (across lost cycles)";
                    }
                    spliceCrossedInHole = true;
                }
                else if (f.label - before->label < least || f.label - before->label > most)
                {
                    ++countOnErrors;
                    countOnText += " " + labelText (o.rate, before->label) + "->" + labelText (o.rate, f.label) + " over "
                                   + std::to_string (f.start - before->start) + " samples (" + std::to_string (lostBetween)
                                   + " lost)";
                }
            }
            else if (f.label == before->label + 1)
                ;   // counts on
            else if (f.label <= before->label)
                ;   // counted above
            else
            {
                ++jumps;
                jumpText += " " + labelText (o.rate, before->label) + "->" + labelText (o.rate, f.label);
            }
        }
        // Within 0.2 s after a lost output cycle the app may still be finding out whether
        // the code ran on through it (it skips forward then) or waited with the device:
        // the count is taken from the last frame before the cut, across the lost samples.
        if (! following && ! afterOutputHole (f.start))
            before = &f;
        if (oldCount)
            continue;   // the count the app ran on before it heard the splice: no played frame
        if (! matched)
        {
            ++unmatched;
            continue;
        }
        const int64_t offset = f.start - in;
        if (spliceTo >= 0 && f.label >= spliceTo && firstNewLabel < 0)
            firstNewLabel = f.label;
        if (firstNewLabel >= 0 && f.label < firstNewLabel + o.catchUp)
        {
            // A frame of the new code that the app may still be bringing into phase.
            ++catchingUp;
            if (std::llabs (offset - expected) > std::llabs (worstCatchingUp))
                worstCatchingUp = offset - expected;
            continue;
        }
        if (recovering (f.start))
        {
            // Within 0.2 s after a lost cycle: on its way back.
            ++recoveringFrames;
            if (std::llabs (offset - expected) > std::llabs (worstRecovering))
                worstRecovering = offset - expected;
            continue;
        }
        ++judgedFrames;
        offsets.push_back (offset);
        const int64_t residue = offset - expected;
        if (std::llabs (residue) > std::llabs (worstResidue))
            worstResidue = residue;
        if (std::llabs (residue) > 2)
            ++outside;
    }
    if (list != nullptr)
        std::fclose (list);
    if (FILE* f = openSaved ("played-frames.txt"))
    {
        for (const auto& p : played)
            std::fprintf (f, "%lld %s end=%lld%s\n", (long long) p.start, labelText (o.rate, p.label).c_str(), (long long) p.end,
                          p.chained ? "" : " unchained");
        std::fclose (f);
    }
    if (! o.saveDir.empty())
    {
        writeFloatWav (o.saveDir + "/played.wav", s.toPlay, (size_t) s.played.numSamples, sampleRate);
        writeFloatWav (o.saveDir + "/output.wav", s.rec1, (size_t) s.recorded.numSamples, sampleRate);
    }

    // Dropouts of the played code: frames missing between two that keep to one line (moved
    // on by the cycles the player lost between them).
    int playedDropouts = 0;
    for (size_t k = 1; k < played.size(); ++k)
    {
        const int64_t moved = playLost.framesIn (played[k - 1].end, played[k].start);
        if (played[k].label > played[k - 1].label + 1
            && std::abs ((double) (played[k].start - played[k - 1].start - moved) - (double) (played[k].label - played[k - 1].label) * frameLength)
                   <= 16.0)
            ++playedDropouts;
    }

    const bool tooLittle = judgedFrames < 25;
    if (offsets.empty())
        fail ("no output frame could be matched with a played one");
    if (outside > 0)
        fail (std::to_string (outside) + " output frames begin more than 2 samples from the played frame's start less the latency (worst "
              + std::to_string (worstResidue) + ")");
    if (unmatched > 0)
        fail (std::to_string (unmatched) + " output frames carry a time the played code does not have");
    if (breaks > 0)
        fail ("the output broke off " + std::to_string (breaks) + " times (a frame not beginning where the one before ended)");
    if (repeats > 0)
        fail (std::to_string (repeats) + " output frames repeat the time of the one before");
    if (countOnErrors > 0)
        fail ("the output does not count on across lost cycles:" + countOnText);
    if (spliceTo < 0 && jumps > 0)
        fail ("the output count jumped:" + jumpText);
    if (spliceTo >= 0)
    {
        if (spliceStart < 0)
            fail ("the splice's frame " + o.splice + " is not in the played code");
        if (jumps != 1)
            fail ("the output count jumped " + std::to_string (jumps) + " times, not once at the splice:" + jumpText);
        if (oldCountAfterSplice > followLimit)
            fail ("the output ran on with the old count for " + std::to_string (oldCountAfterSplice) + " frames after the splice, not "
                  + std::to_string (followLimit) + " at most");
    }
    if (playedDropouts < o.dropouts)
        fail ("the played code shows " + std::to_string (playedDropouts) + " dropouts, not " + std::to_string (o.dropouts));
    if (channelsDiffer > 0)
        fail ("output 2 differs from output 1 in " + std::to_string (channelsDiffer) + " samples, from frame " + std::to_string (firstDiffer));
    if (serverGone)
        fail ("the JACK server went away");

    std::printf ("jam period=%u capture-latency=%u..%u (total %u) playback-latency=%u..%u (total %u) expected-offset=%lld"
                 " frames=%d offset median=%.1f worst-residue=%lld outside-2=%lld straddling=%lld unmatched=%lld"
                 " jumps=%d%s old-count-after-splice=%d (at most %d) catching-up=%d (worst %lld) breaks=%d"
                 " recovering=%d (worst %lld) count-on-errors=%d"
                 " played-frames=%zu played-dropouts=%d output-frames=%zu"
                 " xruns=%zu output-holes=%d (%lld frames) played-holes=%d (%lld frames) late=%d torn-after-holes=%lld %s\n",
                 period, inLatency.range.min, inLatency.range.max, inLatency.total, outLatency.range.min, outLatency.range.max,
                 outLatency.total, (long long) expected, judgedFrames, median (offsets), (long long) worstResidue,
                 (long long) outside, (long long) straddling, (long long) unmatched, jumps, jumpText.c_str(),
                 oldCountAfterSplice, followLimit, catchingUp, (long long) worstCatchingUp, breaks, recoveringFrames,
                 (long long) worstRecovering, countOnErrors, played.size(), playedDropouts, output.size(), s.xruns.count.load(),
                 outputHoles, (long long) outputLostFrames, playHoles, (long long) playLostFrames, lateCycles,
                 (long long) channelsTorn, tooLittle ? "INCONCLUSIVE" : failures.empty() ? "PASS"
                                                               : "FAIL");
    for (const auto& f : failures)
        std::printf ("  FAIL: %s\n", f.c_str());

    if (! serverGone)
    {
        jack_client_close (s.playClient);
        jack_client_close (s.recClient);
    }
    return tooLittle ? 3 : failures.empty() ? 0
                                            : 1;
}
