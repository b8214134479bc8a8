// mtc_timing_recorder: a JACK client with one audio input (LTC) and one MIDI input
// (MIDI Time Code) that records both on the server's frame clock, then checks the
// timing of the MTC against the LTC it was made from.
//
// Every quarter-frame sequence whose piece 0 leaves --settle seconds or more after the
// recording began is judged, xruns or not. What a lost cycle damaged is known from the
// frame clock: a hole in this client's own cycles (it, or the player before it, lost
// them), and with --watch PORT a hole in the cycles of a second client "<name>-watch"
// whose input is connected from PORT (an output of the app's audio client): that one
// runs after the app in every cycle, so it loses exactly the cycles the app lost. On
// JACK a client not waiting on the late one loses nothing (tests/e2e/XrunInjector.cpp
// says more). What the app makes in a cycle leaves two periods later, and what fell due
// meanwhile leaves at once when it can: a lost cycle damages the MTC from its start to
// the first frame two periods after its end. A cycle the app's MTC port client alone
// lost shows in no hole, only in the server's xrun report: it damages from a period
// before the report to the first frame two periods after. A sequence with a piece in such a span
// (straddling) may be off or missing and is reported apart. Across the span the names
// must count on, by as many frames as the time between the sequences either side holds,
// with or without the frames lost (the stream may skip what fell due in the lost
// cycles, or send it late and take the delay out afterwards). The timing must be back
// within 0.2 s: a sequence whose piece 0 leaves within 0.2 s after the span
// (recovering) is not timed, nor are its gaps; later ones are judged in full. For
// every sequence neither straddling nor recovering:
//
//   - piece 0 leaves within +-1 ms of the first sample of the LTC frame it names;
//   - it names the frame two after the one the sequence before named, unless the
//     played LTC itself jumped in between;
//   - gaps between quarter frames not touching a straddling sequence are within
//     +-2 samples of the median gap (receivers lock to the spacing).
//
// Over all sequences neither straddling nor recovering: at least 95 % have piece 0 within +-2 samples of
// the median offset; none carries a wrong rate code. There is no
// stop (no gap between quarter frames longer than two frames, not counting the cycles
// this client lost, nor the silence the app's lost cycles made) and no sequence broken
// off away from a lost cycle, but for a locate where the code jumped. Full-frame
// messages are recorded too: the MTC's start must come with one before its first
// quarter frame, another is allowed only where the LTC jumped, and each must name the
// frame that begins as it leaves (+-1 ms).
//
// The LTC is judged on its line: frames that follow each other on it (the labels
// counting as the samples do) form one stretch, and a frame missing from a stretch (a
// dropout, a cycle lost here) begins where the stretch's line puts it. So a sequence
// that freewheels across a dropout is timed against where its frame would have been.
// Where the line jumps, a new stretch begins: a player that stumbled, or one whose
// code a cycle the dummy server lost did not take, so that it goes on a period later.
//
// Worn code (the LTC has dropouts and one frame with a wrong time in it):
//   --dropouts N    the recorded LTC must show at least N dropouts after settling;
//   --bad-label L   the bad frame's label: it must be in the recording, but no quarter
//                   frame sequence nor full frame may name it.
//
// --input-latency N: the capture latency the app's device reports for its input
// (JACK's total latency of the app's input port). The app schedules MTC so that it
// leaves as a frame begins at the physical input, that many samples before the frame
// reaches the app; the LTC recorded here stands for what reaches the app, so each
// frame's start is moved N samples earlier to where it began at the physical input.
//
// Recording starts in the first cycle in which both inputs are connected and lasts
// --seconds. Prints one summary line, then one line per failed property, and exits
// with 0 when every property holds, 1 when one fails, 2 on a usage or JACK error, 3
// when too little was recorded to judge (the recording or the LTC in it cut short).
//
// usage: mtc_timing_recorder --fps 24|25|29.97|30 [--seconds S] [--settle S]
//                            [--input-latency N] [--name CLIENT] [--save DIR] [--timeout S]
//                            [--dropouts N] [--bad-label HH:MM:SS:FF] [--watch PORT]

#include "RecorderSupport.h"

#include <jack/jack.h>
#include <jack/midiport.h>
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
// Recording (process callback: writes into preallocated storage only).

constexpr size_t maxMessageSize = 16;   // a full frame is 10 bytes

struct MidiRecord
{
    size_t cycle;       // index into the cycle records
    uint32_t offset;    // within that cycle
    uint8_t size;
    uint8_t bytes[maxMessageSize];
};

struct Recorder
{
    jack_client_t* client = nullptr;
    jack_port_t* audioIn = nullptr;
    jack_port_t* midiIn = nullptr;

    // The watching client: its cycles while recording, stamped on the frame clock.
    jack_client_t* watchClient = nullptr;
    jack_port_t* watchIn = nullptr;
    Track watchTrack;
    std::atomic<uint64_t> watchRuns { 0 };   // its process callbacks, recording or not

    std::vector<float> audio;
    Track track;
    std::vector<MidiRecord> midi;
    int64_t targetSamples = 0;

    XrunLog xruns;

    std::atomic<bool> recording { false };
    std::atomic<bool> finished { false };
    std::atomic<bool> serverGone { false };
    size_t numMidi = 0;
    uint64_t longMessages = 0;   // longer than maxMessageSize, not recorded
    uint64_t midiOverflow = 0;

    static int process (jack_nframes_t n, void* arg)
    {
        auto& r = *static_cast<Recorder*> (arg);
        r.track.stamp (r.client);

        if (r.finished.load (std::memory_order_relaxed))
            return 0;

        if (! r.recording.load (std::memory_order_relaxed))
        {
            if (jack_port_connected (r.audioIn) <= 0 || jack_port_connected (r.midiIn) <= 0)
                return 0;
            r.recording.store (true, std::memory_order_relaxed);
        }

        const auto* in = static_cast<const float*> (jack_port_get_buffer (r.audioIn, n));
        const int64_t room = (int64_t) r.audio.size() - r.track.numSamples;
        const uint32_t take = (uint32_t) std::min<int64_t> (n, room);
        if (r.track.full() || take == 0)
        {
            r.finished.store (true, std::memory_order_release);
            return 0;
        }
        const size_t cycle = r.track.numCycles;
        std::memcpy (r.audio.data() + r.track.numSamples, in, take * sizeof (float));
        r.track.add (take);

        void* midiBuffer = jack_port_get_buffer (r.midiIn, n);
        const uint32_t count = jack_midi_get_event_count (midiBuffer);
        for (uint32_t i = 0; i < count; ++i)
        {
            jack_midi_event_t e;
            if (jack_midi_event_get (&e, midiBuffer, i) != 0)
                continue;
            if (e.size == 0 || e.size > maxMessageSize)
            {
                ++r.longMessages;
                continue;
            }
            if (r.numMidi >= r.midi.size())
            {
                ++r.midiOverflow;
                continue;
            }
            MidiRecord m { cycle, e.time, (uint8_t) e.size, {} };
            std::memcpy (m.bytes, e.buffer, e.size);
            r.midi[r.numMidi++] = m;
        }

        if (r.track.numSamples >= r.targetSamples || r.track.full())
            r.finished.store (true, std::memory_order_release);
        return 0;
    }

    static int watch (jack_nframes_t n, void* arg)
    {
        auto& r = *static_cast<Recorder*> (arg);
        r.watchRuns.fetch_add (1, std::memory_order_relaxed);
        jack_port_get_buffer (r.watchIn, n);
        r.watchTrack.stamp (r.watchClient);
        if (r.recording.load (std::memory_order_relaxed) && ! r.finished.load (std::memory_order_relaxed))
            r.watchTrack.add (n);
        return 0;
    }

    // On the client's notification thread, shortly after the cycle that overran.
    static int xrun (void* arg)
    {
        auto& r = *static_cast<Recorder*> (arg);
        r.xruns.note (r.client, r.recording.load());
        return 0;
    }

    static void shutdown (void* arg)
    {
        auto& r = *static_cast<Recorder*> (arg);
        r.serverGone.store (true);
        r.finished.store (true);
    }

    int placeLateCycles() { return track.placeLateCycles() + watchTrack.placeLateCycles(); }
    int64_t frameTimeOf (const MidiRecord& m) const { return track.cycles[m.cycle].frameTime + m.offset; }
    int64_t frameTimeOf (int64_t sampleIndex) const { return track.frameTimeOf (sampleIndex); }
    bool contiguous (int64_t a, int64_t b) const { return track.contiguous (a, b); }
};

//==============================================================================
// Analysis.

struct LtcFrame
{
    int64_t start;    // the frame's first sample on the frame clock, at the physical input
    int64_t label;    // frameNumber of its time
};

// Decodes the recorded LTC. A frame whose samples straddle a cycle this client lost is
// left out: part of it is missing, so its start is not where the decoder puts it.
std::vector<LtcFrame> decodeLtc (const Recorder& rec, const Rate& rate, int sampleRate, int64_t inputLatency,
                                 FILE* save, int64_t& refinedBy)
{
    struct Decoded
    {
        int64_t offStart, offEnd, label;
        SMPTETimecode time;
    };
    std::vector<Decoded> decoded;

    LTCDecoder* dec = ltc_decoder_create ((int) std::lround (sampleRate / rate.fps), 64);
    const float* audio = rec.audio.data();
    const int64_t total = rec.track.numSamples;

    std::vector<float> chunk (1024);
    for (int64_t pos = 0; pos < total; pos += (int64_t) chunk.size())
    {
        const auto n = (size_t) std::min<int64_t> ((int64_t) chunk.size(), total - pos);
        for (size_t i = 0; i < n; ++i)   // libltc maps to 8 bits without a clamp
            chunk[i] = std::clamp (audio[pos + (int64_t) i], -1.0f, 1.0f);
        ltc_decoder_write_float (dec, chunk.data(), n, (ltc_off_t) pos);

        LTCFrameExt f;
        while (ltc_decoder_read (dec, &f) != 0)
        {
            if (f.reverse)
                continue;
            Decoded d {};
            ltc_frame_to_time (&d.time, &f.ltc, 0);
            d.offStart = f.off_start;
            d.offEnd = f.off_end;
            d.label = frameNumber (rate, d.time.hours, d.time.mins, d.time.secs, d.time.frame);
            decoded.push_back (d);
        }
    }
    ltc_decoder_free (dec);

    // libltc's off_start is an estimate from the bit rate; its off_end is the sample
    // before the transition that ends the sync word, which is where the next frame
    // begins. So a frame that follows a decoded one starts at that one's off_end + 1;
    // others (after a dropout, say) a frame's length before their own off_end + 1.
    // Either way the start is put on the transition (every LTC bit begins with one)
    // nearest to that estimate, a few samples either side.
    const int64_t bitPeriod = (int64_t) std::lround (sampleRate / rate.fps / 80.0);
    auto isEdge = [&] (int64_t i) { return i >= 1 && i < total && (audio[i - 1] < 0.0f) != (audio[i] < 0.0f); };
    auto snap = [&] (int64_t estimate, int64_t& snappedBy)
    {
        for (int64_t delta = 0; delta <= 3; ++delta)
        {
            if (isEdge (estimate - delta)) { snappedBy = std::max (snappedBy, delta); return estimate - delta; }
            if (isEdge (estimate + delta)) { snappedBy = std::max (snappedBy, delta); return estimate + delta; }
        }
        return estimate;
    };
    const auto length = (int64_t) std::llround (sampleRate / rate.fps);
    std::vector<LtcFrame> out;
    refinedBy = 0;
    for (size_t k = 0; k < decoded.size(); ++k)
    {
        const auto& d = decoded[k];
        const bool chained = k > 0 && decoded[k - 1].label == d.label - 1
                             && std::llabs (decoded[k - 1].offEnd + 1 - d.offStart) <= bitPeriod;
        const int64_t start = chained ? snap (decoded[k - 1].offEnd + 1, refinedBy) : snap (d.offEnd + 1, refinedBy) - length;
        const bool whole = start >= 0 && rec.contiguous (start, std::max (start, d.offEnd));
        if (whole)
            out.push_back ({ rec.frameTimeOf (start) - inputLatency, d.label });
        if (save != nullptr)
            std::fprintf (save, "%lld %02d:%02d:%02d:%02d off_start=%lld off_end=%lld start=%lld%s%s\n",
                          (long long) (rec.frameTimeOf (std::max<int64_t> (0, start)) - inputLatency), d.time.hours, d.time.mins,
                          d.time.secs, d.time.frame, (long long) d.offStart, (long long) d.offEnd, (long long) start,
                          chained ? "" : " from-its-end", whole ? "" : " across-lost-cycle");
    }
    return out;
}

// The LTC's line: stretches of frames whose labels count as the samples do. Where the
// played code jumps (a player that stumbled, a locate) a new stretch begins; inside a
// stretch, frames may be missing (a dropout) and begin where the line puts them.
struct LtcLine
{
    struct Stretch
    {
        std::vector<LtcFrame> frames;   // in order
    };
    std::vector<Stretch> stretches;
    std::vector<int64_t> jumps;     // where each stretch after the first begins
    std::vector<int64_t> dropouts;  // where each run of missing frames inside a stretch begins
    double frameLength = 1920.0;
    int64_t maxReach = 50;          // labels a start is put on the line beyond a stretch's frames
    int64_t followWithin = 0;       // how long after a jump the old line still counts

    LtcLine (const std::vector<LtcFrame>& frames, double length, int64_t reach, int64_t follow)
        : frameLength (length), maxReach (reach), followWithin (follow)
    {
        // Decoded starts are good to a few samples; a stumbling player moves the code
        // by at least a block of its own.
        constexpr double tolerance = 16.0;
        for (const auto& f : frames)
        {
            if (! stretches.empty())
            {
                const auto& last = stretches.back().frames.back();
                const double expected = (double) last.start + (double) (f.label - last.label) * frameLength;
                if (f.label > last.label && std::abs ((double) f.start - expected) <= tolerance)
                {
                    if (f.label > last.label + 1)
                        dropouts.push_back (std::llround ((double) last.start + frameLength));
                    stretches.back().frames.push_back (f);
                    continue;
                }
                jumps.push_back (f.start);
            }
            stretches.push_back ({ { f } });
        }
    }

    // Where the frame with this label begins, on the stretch that puts it nearest to
    // `near`; false when no stretch reaches the label. A stretch counts until a little
    // after the next one began: by then the code as it runs now is to be followed.
    bool startOf (int64_t label, int64_t near, int64_t& start) const
    {
        bool found = false;
        for (size_t k = 0; k < stretches.size(); ++k)
        {
            const auto& fs = stretches[k].frames;
            if (label < fs.front().label - maxReach || label > fs.back().label + maxReach)
                continue;
            if (k < jumps.size() && near >= jumps[k] + followWithin)
                continue;
            auto it = std::lower_bound (fs.begin(), fs.end(), label, [] (const LtcFrame& f, int64_t l) { return f.label < l; });
            if (it == fs.end() || (it != fs.begin() && label - std::prev (it)->label < it->label - label))
                it = it == fs.begin() ? it : std::prev (it);
            const auto candidate = it->start + (int64_t) std::llround ((double) (label - it->label) * frameLength);
            if (! found || std::llabs (candidate - near) < std::llabs (start - near))
                start = candidate;
            found = true;
        }
        return found;
    }
};

struct QuarterFrame
{
    int64_t frameTime;
    int piece;
    int value;
    size_t order;   // index among all recorded messages
};

struct FullFrame
{
    int64_t frameTime;
    int64_t label;
    int rateCode;
    size_t order;
};

struct Sequence
{
    int64_t piece0Time, piece7Time;
    int64_t label;
    int rateCode;
    size_t firstQuarterFrame;   // index into the quarter-frame list
};

// Complete sequences (pieces 0..7 in a row). For each sequence cut short by something
// other than the end of the recording, brokenAt gets two quarter-frame indices: its
// last piece in order and the one that broke in.
std::vector<Sequence> collectSequences (const std::vector<QuarterFrame>& qf, const Rate& rate, std::vector<size_t>& brokenAt)
{
    std::vector<Sequence> out;
    for (size_t i = 0; i < qf.size();)
    {
        if (qf[i].piece != 0)
        {
            ++i;
            continue;
        }
        size_t k = 1;
        while (k < 8 && i + k < qf.size() && qf[i + k].piece == (int) k)
            ++k;
        if (k < 8)
        {
            if (i + k < qf.size())   // the end of the recording is no fault
            {
                brokenAt.push_back (i + k - 1);   // the last piece in order
                brokenAt.push_back (i + k);       // and the one that broke in
            }
            i += k;
            continue;
        }
        int v[8];
        for (size_t p = 0; p < 8; ++p)
            v[p] = qf[i + p].value;
        const int frames = v[0] | (v[1] << 4);
        const int seconds = v[2] | (v[3] << 4);
        const int minutes = v[4] | (v[5] << 4);
        const int hours = v[6] | ((v[7] & 1) << 4);
        const int code = (v[7] >> 1) & 3;
        out.push_back ({ qf[i].frameTime, qf[i + 7].frameTime, frameNumber (rate, hours, minutes, seconds, frames), code, i });
        i += 8;
    }
    return out;
}

struct Options
{
    Rate rate;
    bool rateGiven = false;
    double seconds = 10.0;
    double settle = 1.0;
    double timeout = 60.0;
    int64_t inputLatency = 0;
    std::string name = "mtc-timing";
    std::string saveDir;
    int dropouts = 0;
    std::string badLabel;
    std::string watch;
};

int usage (const char* why)
{
    std::fprintf (stderr, "mtc_timing_recorder: %s\n"
                          "usage: mtc_timing_recorder --fps 24|25|29.97|30 [--seconds S] [--settle S]\n"
                          "                           [--input-latency N] [--name CLIENT] [--save DIR] [--timeout S]\n"
                          "                           [--dropouts N] [--bad-label HH:MM:SS:FF] [--watch PORT]\n",
                  why);
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    Options o;
    const auto problem = e2e::CommandLine()
                             .on ("--fps", [&o] (const std::string& v) { return o.rateGiven = parseRate (v, o.rate); })
                             .number ("--seconds", o.seconds)
                             .number ("--settle", o.settle)
                             .number ("--timeout", o.timeout)
                             .count ("--input-latency", o.inputLatency)
                             .text ("--name", o.name)
                             .text ("--save", o.saveDir)
                             .count ("--dropouts", o.dropouts)
                             .text ("--bad-label", o.badLabel)
                             .text ("--watch", o.watch)
                             .read (argc, argv);
    if (! problem.empty())
        return usage (problem.c_str());
    if (! o.rateGiven)
        return usage ("--fps is required");
    if (o.seconds <= o.settle)
        return usage ("--seconds must be longer than --settle");
    int64_t badLabel = -1;
    if (! o.badLabel.empty())
    {
        int h = 0, m = 0, s = 0, f = 0;
        if (std::sscanf (o.badLabel.c_str(), "%d:%d:%d:%d", &h, &m, &s, &f) != 4)
            return usage ("--bad-label takes HH:MM:SS:FF");
        badLabel = frameNumber (o.rate, h, m, s, f);
    }

    Recorder rec;
    rec.client = jack_client_open (o.name.c_str(), JackNoStartServer, nullptr);
    if (rec.client == nullptr)
        return usage ("no JACK server");

    const int sampleRate = (int) jack_get_sample_rate (rec.client);
    const uint32_t period = jack_get_buffer_size (rec.client);
    rec.targetSamples = (int64_t) std::llround (o.seconds * sampleRate);
    rec.audio.assign ((size_t) rec.targetSamples + 8192, 0.0f);
    rec.track.cycles.resize ((size_t) (rec.targetSamples / 16 + 64));
    rec.midi.resize ((size_t) (o.seconds * 30 * 4 * 4 + 4096));

    rec.audioIn = jack_port_register (rec.client, "ltc_in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    rec.midiIn = jack_port_register (rec.client, "mtc_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (rec.audioIn == nullptr || rec.midiIn == nullptr)
        return usage ("cannot register ports");
    jack_set_process_callback (rec.client, Recorder::process, &rec);
    jack_on_shutdown (rec.client, Recorder::shutdown, &rec);
    rec.xruns.times.resize (4096);
    jack_set_xrun_callback (rec.client, Recorder::xrun, &rec);
    if (jack_activate (rec.client) != 0)
        return usage ("cannot activate the client");
    const std::string watchName = o.name + "-watch";
    if (! o.watch.empty())
    {
        rec.watchTrack.cycles.resize (rec.track.cycles.size());
        // A second client in this process can come up dead (seen in about half the runs
        // with jackd 1.9.21 while the scripts run jack_lsp and jack_connect beside it;
        // libjack keeps one table of wake-ups per process): the server then waits for it
        // in vain every cycle, an xrun each time. So the watching client must be seen to
        // run before it is used, or is opened anew.
        bool alive = false;
        for (int attempt = 0; attempt < 5 && ! alive; ++attempt)
        {
            if (rec.watchClient != nullptr)
            {
                std::fprintf (stderr, "mtc-timing: the watching client does not run; opening it again\n");
                jack_deactivate (rec.watchClient);
                jack_client_close (rec.watchClient);
            }
            rec.watchClient = jack_client_open (watchName.c_str(), JackNoStartServer, nullptr);
            if (rec.watchClient == nullptr)
                return usage ("cannot open the watching client");
            rec.watchIn = jack_port_register (rec.watchClient, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            if (rec.watchIn == nullptr)
                return usage ("cannot register the watching port");
            jack_set_process_callback (rec.watchClient, Recorder::watch, &rec);
            jack_on_shutdown (rec.watchClient, Recorder::shutdown, &rec);
            if (jack_activate (rec.watchClient) != 0)
                return usage ("cannot activate the watching client");
            const uint64_t before = rec.watchRuns.load();
            for (int waited = 0; waited < 50 && ! alive; ++waited)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
                alive = rec.watchRuns.load() >= before + 8;
            }
        }
        if (! alive)
            return usage ("the watching client never runs");
    }

    // The watched port may come later (a program started after this one): it is
    // connected as soon as it is there, before the recording begins.
    bool watching = o.watch.empty();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (o.timeout);
    while (! rec.finished.load (std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
    {
        if (! watching && ! rec.recording.load() && jack_port_by_name (rec.watchClient, o.watch.c_str()) != nullptr)
            watching = jack_connect (rec.watchClient, o.watch.c_str(), (watchName + ":in").c_str()) == 0;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    const bool serverGone = rec.serverGone.load();
    if (! serverGone)
    {
        jack_deactivate (rec.client);   // the process callbacks have stopped: the recording is ours
        if (rec.watchClient != nullptr)
            jack_deactivate (rec.watchClient);
    }

    if (rec.track.numCycles == 0)
    {
        std::printf ("mtc-timing period=%u FAIL: nothing recorded (inputs never both connected)\n", period);
        if (! serverGone)
        {
            jack_client_close (rec.client);
            if (rec.watchClient != nullptr)
                jack_client_close (rec.watchClient);
        }
        return 1;
    }

    const int lateCycles = rec.placeLateCycles();
    auto openSaved = [&] (const char* name) { return o.saveDir.empty() ? nullptr : std::fopen ((o.saveDir + "/" + name).c_str(), "w"); };
    const double frameLength = sampleRate / o.rate.fps;
    const double oneMs = sampleRate / 1000.0;
    const int64_t recordStart = rec.track.cycles.front().frameTime;
    const int64_t recordEnd = rec.frameTimeOf (rec.track.numSamples - 1) + 1;
    const int64_t settleUntil = recordStart + (int64_t) std::llround (o.settle * sampleRate);

    //--------------------------------------------------------------------------
    // Lost cycles: holes in this client's cycles and in the watching client's. What the
    // app makes in a cycle leaves two periods later: the app's MTC port (a client of its
    // own) goes on sending what was made before the hole, then stays silent for as long
    // as the hole lasted, and what fell due in that silence leaves at once in the first
    // cycle after it. So a hole damages the MTC from its first frame to the first frame
    // of the cycle two periods after its end. No hole shows a cycle that the MTC port's
    // own client lost or ran late in (the client this one hears is not late when it
    // skips a cycle): what fell due in it leaves at once in the next. The server's xrun
    // report, read within a period of the cycle lost, stands for that: a period before
    // it to the first frame two periods after. The watching client may see a hole a
    // cycle shorter than the app lost: the app's first cycle after it runs late, when
    // its hold-up ends, and the watcher runs after it in the same cycle. What the app
    // makes then can miss its MTC port's cycle and leave a period later still, so the
    // damage of a hole the watcher saw reaches a period further (measured: holes of 3
    // cycles seen as 2 in one run in three, and a sequence due in the hole leaving
    // exactly three periods after the end the watcher saw).
    const int64_t sendingDelay = 2 * (int64_t) period;
    LostCycles lost;
    std::vector<int64_t> xrunTimes;
    for (size_t i = 0; i < rec.xruns.count.load(); ++i)
    {
        xrunTimes.push_back (recordStart + (int32_t) (rec.xruns.times[i] - (uint32_t) recordStart));
        lost.spans.push_back ({ xrunTimes.back() - (int64_t) period, xrunTimes.back() + 2 * (int64_t) period });
    }
    // Where nothing could be heard: this client's holes, and the app's two periods on.
    LostCycles silent;
    auto holesOf = [&] (const Track& t, int64_t delay, int64_t& lostFrames) {
        const auto holes = t.holes();
        for (const auto& h : holes)
        {
            lostFrames += h.to + 1 - h.from;
            lost.spans.push_back ({ h.from, h.to + 1 + sendingDelay + (delay > 0 ? (int64_t) period : 0) });
            silent.spans.push_back ({ h.from + delay, h.to + delay });
        }
        return (int) holes.size();
    };
    int64_t recorderLost = 0, appLost = 0;
    const int recorderHoles = holesOf (rec.track, 0, recorderLost);
    const size_t firstWatchHole = lost.spans.size();
    const int watchHoles = holesOf (rec.watchTrack, sendingDelay, appLost);
    auto unheard = [&] (int64_t from, int64_t to) {
        int64_t frames = 0;   // the spans may overlap: each frame is counted once
        for (int64_t t = from; t < to; ++t)
            frames += silent.touches (t) ? 1 : 0;
        return frames;
    };
    const auto damage = lost.spans;   // before the jumps of the played code join them
    if (FILE* f = openSaved ("xruns.txt"))
    {
        for (auto x : xrunTimes)
            std::fprintf (f, "%lld server\n", (long long) x);
        for (size_t i = 0; i < lost.spans.size(); ++i)
        {
            const char* what = i < firstWatchHole ? "recorder" : "app";
            std::fprintf (f, "%lld..%lld %s\n", (long long) lost.spans[i].from, (long long) lost.spans[i].to,
                          i < xrunTimes.size() ? "xrun" : what);
        }
        std::fclose (f);
    }
    // A sequence whose piece 0 leaves within this long after a damaged span is still
    // coming back; from then on the stream is judged in full.
    const auto recovery = (int64_t) std::llround (0.2 * sampleRate);
    auto recovering = [&] (int64_t t) {
        return std::any_of (damage.begin(), damage.end(), [&] (const Span& d) { return t > d.to && t <= d.to + recovery; });
    };

    //--------------------------------------------------------------------------
    // The LTC and its line.
    int64_t refinedBy = 0;
    FILE* ltcFile = openSaved ("ltc-frames.txt");
    auto decoded = decodeLtc (rec, o.rate, sampleRate, o.inputLatency, ltcFile, refinedBy);
    if (ltcFile != nullptr)
        std::fclose (ltcFile);
    std::vector<int64_t> badFrameStarts;
    if (badLabel >= 0)
    {
        for (const auto& f : decoded)
            if (f.label == badLabel)
                badFrameStarts.push_back (f.start);
        decoded.erase (std::remove_if (decoded.begin(), decoded.end(), [&] (const LtcFrame& f) { return f.label == badLabel; }),
                       decoded.end());
    }
    // A freewheel lasts a second by default; two reach beyond it. A jump is followed
    // when the frame after it continues from it: the app may take a few frames to.
    const auto followWithin = (int64_t) std::llround (6.0 * frameLength);
    const LtcLine line (decoded, frameLength, 2 * o.rate.nominal, followWithin);
    // Dropouts the played code had: frames missing from the line, those lost with a
    // cycle and the bad frame's place aside (it was played, only left off the line).
    // A dropout that a lost cycle ran into may read as the cycle's loss: it counts.
    int dropoutsAfterSettling = 0;
    for (auto d : line.dropouts)
        if (d >= settleUntil
            && std::none_of (badFrameStarts.begin(), badFrameStarts.end(),
                             [&] (int64_t b) { return std::abs ((double) (b - d)) < frameLength / 2.0; }))
            ++dropoutsAfterSettling;
    // A jump of the played code (a player that lost a cycle of its own) is a disturbance
    // the app hears of only from the frames after it: the stream is judged again from
    // 0.25 s on, by when it must be back on the line.
    for (auto j : line.jumps)
        lost.spans.push_back ({ j - 2 * (int64_t) period, j + (int64_t) std::llround (0.25 * sampleRate) });
    // Near a jump in the played code the app may freewheel, then follow the new line:
    // the naming between sequences there is not judged, nor is a full frame a fault.
    auto nearJump = [&] (int64_t from, int64_t to)
    {
        for (auto j : line.jumps)
            if (j <= to && j >= from - followWithin)
                return true;
        return false;
    };

    //--------------------------------------------------------------------------
    // The MIDI messages.
    std::vector<QuarterFrame> qf;
    std::vector<FullFrame> fullFrames;
    uint64_t otherMessages = rec.longMessages;
    FILE* mtcFile = openSaved ("mtc-messages.txt");
    for (size_t i = 0; i < rec.numMidi; ++i)
    {
        const auto& m = rec.midi[i];
        if (mtcFile != nullptr)
        {
            std::fprintf (mtcFile, "%lld", (long long) rec.frameTimeOf (m));
            for (size_t b = 0; b < m.size; ++b)
                std::fprintf (mtcFile, " %02x", m.bytes[b]);
            std::fprintf (mtcFile, "\n");
        }
        const auto* b = m.bytes;
        if (m.size == 2 && b[0] == 0xF1)
            qf.push_back ({ rec.frameTimeOf (m), (b[1] >> 4) & 7, b[1] & 0x0F, i });
        else if (m.size == 10 && b[0] == 0xF0 && b[1] == 0x7F && b[3] == 0x01 && b[4] == 0x01 && b[9] == 0xF7)
            fullFrames.push_back ({ rec.frameTimeOf (m), frameNumber (o.rate, b[5] & 0x1F, b[6], b[7], b[8]), (b[5] >> 5) & 3, i });
        else
            ++otherMessages;
    }
    if (mtcFile != nullptr)
        std::fclose (mtcFile);

    std::vector<size_t> brokenAt;
    const auto allSequences = collectSequences (qf, o.rate, brokenAt);
    std::vector<Sequence> seqs;
    for (const auto& s : allSequences)
        if (s.piece0Time >= settleUntil)
            seqs.push_back (s);

    std::vector<std::string> failures;
    auto fail = [&] (const std::string& what) { failures.push_back (what); };
    auto ms = [&] (int64_t samples) { char t[32]; std::snprintf (t, sizeof t, "%.2f ms", (double) samples / oneMs); return std::string (t); };

    //--------------------------------------------------------------------------
    // Sequences: where piece 0 leaves against the start of the frame it names.
    std::vector<char> straddles (seqs.size(), 0), matched (seqs.size(), 0), recovers (seqs.size(), 0);
    std::vector<int64_t> offsetOf (seqs.size(), 0);
    std::vector<int64_t> offsets;   // of the sequences neither straddling a lost cycle nor recovering
    int numStraddling = 0, numRecovering = 0, unmatched = 0, outsideOneMs = 0, countOnErrors = 0;
    int64_t worstOutside = 0, straddlingMin = 0, straddlingMax = 0, worstRecovering = 0;
    bool anyStraddlingOffset = false;
    for (size_t i = 0; i < seqs.size(); ++i)
    {
        const auto& s = seqs[i];
        straddles[i] = lost.touches (s.piece0Time, s.piece7Time);
        recovers[i] = ! straddles[i] && recovering (s.piece0Time);
        int64_t start = 0;
        matched[i] = line.startOf (s.label, s.piece0Time, start);
        offsetOf[i] = s.piece0Time - start;
        if (straddles[i])
        {
            ++numStraddling;
            if (matched[i])
            {
                straddlingMin = anyStraddlingOffset ? std::min (straddlingMin, offsetOf[i]) : offsetOf[i];
                straddlingMax = anyStraddlingOffset ? std::max (straddlingMax, offsetOf[i]) : offsetOf[i];
                anyStraddlingOffset = true;
            }
            continue;
        }
        if (! matched[i])
        {
            ++unmatched;
            continue;
        }
        if (recovers[i])
        {
            ++numRecovering;   // still coming back: reported
            worstRecovering = std::llabs (offsetOf[i]) > std::llabs (worstRecovering) ? offsetOf[i] : worstRecovering;
            continue;
        }
        offsets.push_back (offsetOf[i]);
        if (std::abs ((double) offsetOf[i]) > oneMs)
        {
            ++outsideOneMs;
            if (std::llabs (offsetOf[i]) > std::llabs (worstOutside))
                worstOutside = offsetOf[i];
        }
    }
    const double medianOffset = median (offsets);
    int withinTwo = 0;
    for (size_t i = 0; i < seqs.size(); ++i)
        if (! straddles[i] && ! recovers[i] && matched[i] && std::abs ((double) offsetOf[i] - medianOffset) <= 2.0)
            ++withinTwo;
    const size_t undamaged = seqs.size() - (size_t) numStraddling - (size_t) std::count (recovers.begin(), recovers.end(), 1);
    const double shareWithinTwo = undamaged == 0 ? 0.0 : 100.0 * withinTwo / (double) undamaged;
    const int64_t minOffset = offsets.empty() ? 0 : *std::min_element (offsets.begin(), offsets.end());
    const int64_t maxOffset = offsets.empty() ? 0 : *std::max_element (offsets.begin(), offsets.end());

    // Naming and rate codes.
    int namingErrors = 0, rateCodeErrors = 0, namingBadFrame = 0;
    for (size_t i = 0; i < seqs.size(); ++i)
    {
        // A sequence between the two that a lost cycle broke (the server dropped the
        // port's output of that cycle) leaves a gap in the naming, not an error.
        if (i > 0 && ! straddles[i] && ! straddles[i - 1] && seqs[i].label != seqs[i - 1].label + 2
            && ! nearJump (seqs[i - 1].piece0Time, seqs[i].piece0Time)
            && ! lost.touches (seqs[i - 1].piece7Time, seqs[i].piece0Time))
            ++namingErrors;
        // Across damage (straddling sequences, or sequences lost with a cycle) the names
        // count on as the time between the sequences either side of it does, with or
        // without the frames lost.
        if (i > 0 && ! straddles[i] && (straddles[i - 1] || lost.touches (seqs[i - 1].piece7Time, seqs[i].piece0Time)))
        {
            size_t j = i - 1;
            while (j > 0 && straddles[j])
                --j;
            const auto between = (double) (seqs[i].piece0Time - seqs[j].piece0Time);
            const auto most = std::llround (between / frameLength);
            const auto least = std::llround ((between - (double) unheard (seqs[j].piece0Time, seqs[i].piece0Time)) / frameLength);
            const auto named = seqs[i].label - seqs[j].label;
            if (! straddles[j] && ! nearJump (seqs[j].piece0Time, seqs[i].piece0Time) && (named < least || named > most))
                ++countOnErrors;
        }
        if (seqs[i].rateCode != o.rate.mtcCode)
            ++rateCodeErrors;
    }
    for (const auto& s : allSequences)
        if (badLabel >= 0 && s.label == badLabel)
            ++namingBadFrame;

    if (FILE* f = openSaved ("sequences.txt"))
    {
        for (size_t i = 0; i < seqs.size(); ++i)
            std::fprintf (f, "%lld %s offset=%s%s\n", (long long) seqs[i].piece0Time, labelText (o.rate, seqs[i].label).c_str(),
                          matched[i] ? std::to_string (offsetOf[i]).c_str() : "none", straddles[i] ? " straddling" : "");
        std::fclose (f);
    }

    //--------------------------------------------------------------------------
    // Quarter-frame gaps from the first judged sequence on. A gap touches a straddling
    // (or recovering) sequence when either end is one of its pieces; a piece of no
    // complete sequence counts as straddling when it is in a lost cycle.
    std::vector<char> excused (qf.size(), 0);
    for (size_t i = 0; i < seqs.size(); ++i)
        if (straddles[i] || recovers[i])
            std::fill_n (excused.begin() + (ptrdiff_t) seqs[i].firstQuarterFrame, 8, (char) 1);
    std::vector<char> inSequence (qf.size(), 0);
    for (const auto& s : allSequences)
        std::fill_n (inSequence.begin() + (ptrdiff_t) s.firstQuarterFrame, 8, (char) 1);
    for (size_t i = 0; i < qf.size(); ++i)
        if (! inSequence[i] && lost.touches (qf[i].frameTime))
            excused[i] = 1;

    std::vector<int64_t> gaps;
    std::vector<size_t> gapEnds;
    if (! seqs.empty())
        for (size_t i = seqs.front().firstQuarterFrame + 1; i < qf.size(); ++i)
        {
            gaps.push_back (qf[i].frameTime - qf[i - 1].frameTime);
            gapEnds.push_back (i);
        }
    const double spacing = median (gaps);
    std::vector<double> deviations;
    double maxDeviation = 0.0, judgedMaxDeviation = 0.0;
    int gapsOff = 0, stops = 0;
    int64_t longestGap = 0;
    for (size_t k = 0; k < gaps.size(); ++k)
    {
        const double d = std::abs ((double) gaps[k] - spacing);
        deviations.push_back (d);
        maxDeviation = std::max (maxDeviation, d);
        const size_t i = gapEnds[k];
        // A full frame between the two (a locate) starts fresh sequences.
        bool locate = false;
        for (const auto& f : fullFrames)
            locate = locate || (f.order > qf[i - 1].order && f.order < qf[i].order);
        if (! excused[i] && ! excused[i - 1] && ! locate)
        {
            judgedMaxDeviation = std::max (judgedMaxDeviation, d);
            if (d > 2.0)
                ++gapsOff;
        }
        longestGap = std::max (longestGap, gaps[k]);
        if ((double) (gaps[k] - unheard (qf[i - 1].frameTime, qf[i].frameTime)) > 2.0 * frameLength)
            ++stops;
    }
    if (! qf.empty() && (double) (recordEnd - qf.back().frameTime) > 2.0 * frameLength)
        ++stops;   // the MTC stopped before the recording did
    const double p95Deviation = percentile (deviations, 0.95);
    const double expectedSpacing = frameLength / 4.0;

    // A sequence may be cut short at a lost cycle, or by a full frame where the code
    // jumped (a locate starts fresh sequences).
    int broken = 0;
    for (size_t i = 0; i + 1 < brokenAt.size(); i += 2)
    {
        const auto& last = qf[brokenAt[i]];
        const auto& next = qf[brokenAt[i + 1]];
        const bool locate = std::any_of (fullFrames.begin(), fullFrames.end(),
                                         [&] (const FullFrame& f) { return f.order > last.order && f.order < next.order; });
        if (last.frameTime >= settleUntil && ! lost.touches (last.frameTime, next.frameTime)
            && ! (locate && nearJump (last.frameTime, next.frameTime)))
            ++broken;
    }

    //--------------------------------------------------------------------------
    // Full frames: one as the MTC starts (before its first quarter frame), others only
    // at a jump in the code; each names the frame that begins as it leaves.
    int fullFrameErrors = 0, fullFramesMisplaced = 0, fullFramesStraddling = 0, fullFramesNamingBad = 0;
    bool startFullFrame = false;
    const bool startRecorded = ! qf.empty() && (double) (qf.front().frameTime - recordStart) > 2.0 * frameLength;
    FILE* fullFile = openSaved ("full-frames.txt");
    for (const auto& f : fullFrames)
    {
        int64_t start = 0;
        const bool found = line.startOf (f.label, f.frameTime, start);
        const bool beforeFirstQuarterFrame = qf.empty() || f.order < qf.front().order;
        const bool straddling = lost.touches (f.frameTime);
        if (fullFile != nullptr)
            std::fprintf (fullFile, "%lld %s rate-code=%d offset=%s%s\n", (long long) f.frameTime, labelText (o.rate, f.label).c_str(),
                          f.rateCode, found ? std::to_string (f.frameTime - start).c_str() : "none", straddling ? " straddling" : "");
        startFullFrame = startFullFrame || beforeFirstQuarterFrame;
        if (! beforeFirstQuarterFrame && ! nearJump (f.frameTime, f.frameTime))
            ++fullFramesMisplaced;
        if (f.rateCode != o.rate.mtcCode)
            ++rateCodeErrors;
        if (badLabel >= 0 && f.label == badLabel)
            ++fullFramesNamingBad;
        if (straddling)
            ++fullFramesStraddling;
        else if (! found || std::abs ((double) (f.frameTime - start)) > oneMs)
            ++fullFrameErrors;
    }
    if (fullFile != nullptr)
        std::fclose (fullFile);

    //--------------------------------------------------------------------------
    // The verdict. Too little recorded to judge is no verdict: the recording cut short,
    // or a player that delivered next to no code.
    const bool tooLittle = (double) (recordEnd - settleUntil) < 5.0 * 2.0 * frameLength || decoded.size() < 10;

    if (seqs.size() < 5)
        fail ("only " + std::to_string (seqs.size()) + " quarter-frame sequences after settling");
    if (unmatched > 0)
        fail (std::to_string (unmatched) + " sequences name a frame not on the recorded LTC's line");
    if (outsideOneMs > 0)
        fail (std::to_string (outsideOneMs) + " sequences away from lost cycles have piece 0 more than 1 ms from the start of the frame"
              " they name (worst " + std::to_string (worstOutside) + " samples, " + ms (worstOutside) + ")");
    if (! seqs.empty() && shareWithinTwo < 95.0)
    {
        char t[160];
        std::snprintf (t, sizeof t, "only %.1f %% of the sequences have piece 0 within +-2 samples of the median offset (%.1f)",
                       shareWithinTwo, medianOffset);
        fail (t);
    }
    if (gapsOff > 0)
        fail (std::to_string (gapsOff) + " quarter-frame gaps away from lost cycles deviate from the median spacing by more than 2 samples");
    if (countOnErrors > 0)
        fail (std::to_string (countOnErrors) + " sequences after lost cycles do not count on across them");
    if (! o.watch.empty() && rec.watchTrack.numCycles == 0)
        fail ("the app's port " + o.watch + " was not watched while recording");
    if (! gaps.empty() && std::abs (spacing - expectedSpacing) > 2.0)
        fail ("median spacing is not a quarter of the LTC frame");
    if (stops > 0)
        fail ("the MTC stopped " + std::to_string (stops) + " times (longest gap " + std::to_string (longestGap) + " samples, "
              + ms (longestGap) + ")");
    if (namingErrors > 0)
        fail (std::to_string (namingErrors) + " sequences do not name the frame two after the one before");
    if (rateCodeErrors > 0)
        fail (std::to_string (rateCodeErrors) + " messages carry the wrong rate code");
    if (broken > 0)
        fail (std::to_string (broken) + " quarter-frame sequences broken off away from lost cycles");
    if (startRecorded && ! startFullFrame)
        fail ("the MTC started without a full frame before its first quarter frame");
    if (fullFramesMisplaced > 0)
        fail (std::to_string (fullFramesMisplaced) + " full frames with neither a start nor a jump in the code");
    if (fullFrameErrors > 0)
        fail (std::to_string (fullFrameErrors) + " full frames do not name the frame beginning as they leave (+-1 ms)");
    if (badLabel >= 0 && badFrameStarts.empty())
        fail ("the bad frame " + o.badLabel + " is not in the recorded LTC");
    if (namingBadFrame + fullFramesNamingBad > 0)
        fail (std::to_string (namingBadFrame + fullFramesNamingBad) + " messages name the bad frame " + o.badLabel);
    // A dropout that a lost cycle of the player ran into reads as a jump of the code.
    int jumpsAtLostCycles = 0;
    for (auto j : line.jumps)
        if (j >= settleUntil && lost.touches (j - (int64_t) std::llround (20.0 * frameLength), j - 2 * (int64_t) period - 1))
            ++jumpsAtLostCycles;
    if (dropoutsAfterSettling + jumpsAtLostCycles < o.dropouts)
        fail ("the recorded LTC shows " + std::to_string (dropoutsAfterSettling) + " dropouts after settling, not "
              + std::to_string (o.dropouts));
    if (serverGone)
        fail ("the JACK server went away");

    std::string straddling;
    if (anyStraddlingOffset)
        straddling = " (offsets " + std::to_string (straddlingMin) + ".." + std::to_string (straddlingMax) + ")";
    std::string worn;
    if (badLabel >= 0 || o.dropouts > 0)
        worn = " ltc-dropouts=" + std::to_string (dropoutsAfterSettling) + " bad-frame-seen=" + std::to_string (badFrameStarts.size());

    std::printf ("mtc-timing period=%u rate=%d input-latency=%lld fps=%.2f sequences=%zu straddling=%d%s"
                 " recovering=%d (worst %lld) count-on-errors=%d"
                 " offset median=%.1f min=%lld max=%lld samples (1 ms=%.0f) within-2=%.1f%%"
                 " gap median=%.1f (expected %.1f) p95dev=%.1f maxdev=%.1f judged-maxdev=%.1f"
                 " naming-errors=%d rate-code-errors=%d broken=%d stops=%d full-frames=%zu%s"
                 " ltc-frames=%zu ltc-jumps=%zu%s ltc-start-snap=%lld other-messages=%llu xruns=%zu recorder-holes=%d (%lld frames)"
                 " app-holes=%d (%lld frames) recorder-late=%d %s\n",
                 period, sampleRate, (long long) o.inputLatency, o.rate.fps, seqs.size(), numStraddling, straddling.c_str(),
                 numRecovering, (long long) worstRecovering, countOnErrors, medianOffset, (long long) minOffset, (long long) maxOffset, oneMs, shareWithinTwo,
                 spacing, expectedSpacing, p95Deviation, maxDeviation, judgedMaxDeviation,
                 namingErrors, rateCodeErrors, broken, stops, fullFrames.size(), startFullFrame ? " (start)" : "",
                 decoded.size(), line.jumps.size(), worn.c_str(), (long long) refinedBy, (unsigned long long) otherMessages,
                 xrunTimes.size(), recorderHoles, (long long) recorderLost, watchHoles, (long long) appLost, lateCycles,
                 tooLittle ? "INCONCLUSIVE" : failures.empty() ? "PASS"
                                                               : "FAIL");
    if (tooLittle)
        std::printf ("  too little was recorded to judge (%.1f s, %zu LTC frames)\n",
                     (double) (recordEnd - recordStart) / sampleRate, decoded.size());
    else
        for (const auto& f : failures)
            std::printf ("  FAIL: %s\n", f.c_str());

    if (! serverGone)
    {
        jack_client_close (rec.client);
        if (rec.watchClient != nullptr)
            jack_client_close (rec.watchClient);
    }
    return tooLittle ? 3 : failures.empty() ? 0 : 1;
}
