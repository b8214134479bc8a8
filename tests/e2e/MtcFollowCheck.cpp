// mtc_follow_check: a MIDI Time Code master for the Follow MTC end-to-end run, and
// the judge of the LTC that follows it.
//
// One JACK client ("<name>") with a MIDI output "mtc" and an audio input "ltc". Once
// its "mtc" port is connected (tachyframe-cli live --follow-mtc <name>:mtc does that)
// and the app's output 1 reaches "ltc" (connected here), it plays a session on the
// server's frame clock: rolls from 01:00:00:00 for --roll seconds, locates while rolling
// to 02:00:00:00 for --locate seconds, then stops with a full message and stays silent
// for --stop seconds. Quarter frames are sent as a DAW sends them, each when the
// master's position passes it, moved by uniform jitter of +-jitter ms (a fixed seed);
// the master's frames begin at exact frames of the clock. The app's LTC is recorded on
// the same clock and decoded with libltc.
//
// The app compensates its output latency: each LTC frame must begin at the frame time
// the master's frame of the same time began, less the playback latency JACK gives the
// app's output port. Judged:
//   - every master frame from 4 frames after the first complete quarter-frame sequence
//     (2 after the locate's first) to 2 frames before the roll ends is in the output
//     exactly once, with its time, and nothing else is; the first such frame within
//     those 4 (2) frames, or within the output latency and two periods where those
//     are longer (at period 1024);
//   - from --settle seconds into the roll on, the frame starts' deviation from the
//     master's line (root mean square) is under 0.1 ms and each within --max-ms;
//     without jitter their mean is within a sample of the line;
//   - after the stop the stopped frame repeats (stationary code), then silence.
// Prints one summary line with the figures, one line per failure; exits 0 when all
// holds, 1 when not, 2 on a usage or JACK error.
//
// With --reference PORT it plays nothing: another master (Ardour) sends the MIDI Time
// Code, and PORT is that master's own LTC output. Both LTC streams are recorded for
// --seconds and every frame of the master's (from 6 frames into its first roll, 4 into
// a later one, to 2 before a roll ends) must be in the app's output with its time; the
// app's frame starts' offset from the master's is reported, their deviation under
// 0.1 ms.
//
// usage: mtc_follow_check [--fps 25|29.97df] [--name NAME] [--app CLIENT] [--roll S]
//                         [--locate S] [--stop S] [--jitter MS] [--settle S] [--max-ms MS]
//                         [--timeout S] [--reference PORT --seconds S]

#include "RecorderSupport.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <ltc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Options
{
    int fps = 25;
    bool drop = false;
    std::string name = "mtc-master", app = "Tachyframe";
    double roll = 20.0, locate = 5.0, stop = 2.5, jitterMs = 2.0, settle = 10.0, maxMs = 0.5, timeout = 60.0;
    std::string reference;   // a master's own LTC port: judge against it instead
    double seconds = 20.0;   // recorded, with --reference
};

// Frame counts within the day; drop-frame numbering for 29.97 drop frame.
int64_t labelOf (int h, int m, int s, int f, const Options& o)
{
    int64_t label = ((int64_t) (h * 60 + m) * 60 + s) * o.fps + f;
    if (o.drop)
    {
        const int64_t minutes = h * 60 + m;
        label -= 2 * (minutes - minutes / 10);
    }
    return label;
}

void timeOf (int64_t label, const Options& o, int& h, int& m, int& s, int& f)
{
    if (o.drop)
    {
        const int64_t tens = label / 17982, rest = label % 17982;
        label += 18 * tens + (rest > 1 ? 2 * ((rest - 2) / 1798) : 0);
    }
    f = (int) (label % o.fps);
    s = (int) (label / o.fps % 60);
    m = (int) (label / (o.fps * 60) % 60);
    h = (int) (label / (o.fps * 3600) % 24);
}

struct Event
{
    double at = 0.0;   // frames after the session's start, jittered
    uint8_t bytes[10] {};
    int size = 0;
};

struct MasterFrame
{
    int64_t label;
    double start;   // frames after the session's start
    int run;
};

struct Session
{
    std::vector<Event> events;
    std::vector<MasterFrame> frames;
    std::map<int, double> firstComplete;   // per run: piece 7 of its first sequence sent
    double rollEnd[3] {};
    int64_t stoppedLabel = 0;
    double stopAt = 0.0, end = 0.0;
};

Session makeSession (const Options& o, double rate)
{
    Session s;
    std::mt19937 random (20270104);
    std::uniform_real_distribution<double> jitter (-o.jitterMs, o.jitterMs);
    const int rateCode = o.fps == 24 ? 0 : o.fps == 25 ? 1
                                       : o.drop        ? 2
                                                       : 3;
    const double realFps = o.drop ? 30000.0 / 1001.0 : o.fps;
    const double quarter = rate / (4.0 * realFps);
    double clock = 0.0;
    int64_t label = 0;

    auto roll = [&] (int run, int64_t from, double seconds) {
        const auto count = (int64_t) std::floor (seconds * rate / quarter);
        for (int64_t i = 0; i < count; ++i)
        {
            const double t = clock + (double) i * quarter;
            const int piece = (int) (i % 8);
            const int64_t sequence = from + (i - piece) / 4;
            if (i % 4 == 0)
                s.frames.push_back ({ from + i / 4, t, run });
            if (piece == 7 && s.firstComplete.count (run) == 0)
                s.firstComplete[run] = t;
            int h, m, sec, f;
            timeOf (sequence, o, h, m, sec, f);
            const int values[8] = { f & 15, f >> 4, sec & 15, sec >> 4, m & 15, m >> 4, h & 15, (rateCode << 1) | (h >> 4) };
            Event e;
            e.at = t + jitter (random) * rate / 1000.0;
            e.bytes[0] = 0xF1;
            e.bytes[1] = (uint8_t) ((piece << 4) | values[piece]);
            e.size = 2;
            s.events.push_back (e);
        }
        clock += (double) count * quarter;
        label = from + count / 4;
        s.rollEnd[run] = clock;
    };

    clock = 0.0;
    roll (1, labelOf (1, 0, 0, 0, o), o.roll);
    roll (2, labelOf (2, 0, 0, 0, o), o.locate);
    // The stop: a full message at the frame it stands on.
    s.stoppedLabel = label;
    s.stopAt = clock;
    int h, m, sec, f;
    timeOf (label, o, h, m, sec, f);
    Event e;
    e.at = clock;
    const uint8_t full[10] = { 0xF0, 0x7F, 0x7F, 0x01, 0x01, (uint8_t) ((rateCode << 5) | h), (uint8_t) m, (uint8_t) sec, (uint8_t) f, 0xF7 };
    std::memcpy (e.bytes, full, 10);
    e.size = 10;
    s.events.push_back (e);
    s.end = clock + o.stop * rate;
    std::stable_sort (s.events.begin(), s.events.end(), [] (const Event& a, const Event& b) { return a.at < b.at; });
    return s;
}

struct Shared
{
    jack_client_t* client = nullptr;
    jack_port_t* mtc = nullptr;
    jack_port_t* ltc = nullptr;
    jack_port_t* ref = nullptr;
    const Session* session = nullptr;
    std::atomic<bool> go { false };
    std::atomic<bool> started { false };
    std::atomic<uint32_t> startFrame { 0 };
    size_t next = 0;
    std::vector<float> recorded;     // from startFrame on
    std::vector<float> referenced;   // the reference port, from startFrame on
    std::atomic<int64_t> recordedUpTo { 0 };
};

int process (jack_nframes_t n, void* arg)
{
    auto& sh = *static_cast<Shared*> (arg);
    void* midi = jack_port_get_buffer (sh.mtc, n);
    jack_midi_clear_buffer (midi);
    const auto* in = static_cast<const float*> (jack_port_get_buffer (sh.ltc, n));
    const uint32_t cycle = jack_last_frame_time (sh.client);
    if (! sh.go.load())
        return 0;
    if (! sh.started.load())
    {
        sh.startFrame.store (cycle + n);   // the session starts with the next cycle
        sh.started.store (true);
        return 0;
    }
    const auto rel = (int64_t) (int32_t) (cycle - sh.startFrame.load());
    if (rel < 0)
        return 0;

    const auto& events = sh.session->events;
    while (sh.next < events.size() && events[sh.next].at < (double) (rel + n))
    {
        const auto& e = events[sh.next++];
        const auto offset = (jack_nframes_t) std::clamp<int64_t> ((int64_t) std::floor (e.at) - rel, 0, (int64_t) n - 1);
        jack_midi_event_write (midi, offset, e.bytes, (size_t) e.size);
    }
    const auto* refIn = sh.ref != nullptr ? static_cast<const float*> (jack_port_get_buffer (sh.ref, n)) : nullptr;
    for (jack_nframes_t i = 0; i < n && rel + i < (int64_t) sh.recorded.size(); ++i)
    {
        sh.recorded[(size_t) (rel + i)] = in[i];
        if (refIn != nullptr)
            sh.referenced[(size_t) (rel + i)] = refIn[i];
    }
    sh.recordedUpTo.store (rel + n);
    return 0;
}

struct Decoded
{
    int64_t first;
    int64_t label;
};

std::vector<Decoded> decode (const std::vector<float>& signal, const Options& o, double rate)
{
    LTCDecoder* decoder = ltc_decoder_create ((int) (rate / o.fps), 64);
    std::vector<Decoded> out;
    for (size_t pos = 0; pos < signal.size(); pos += 1024)
    {
        const size_t n = std::min<size_t> (1024, signal.size() - pos);
        ltc_decoder_write_float (decoder, const_cast<float*> (signal.data() + pos), n, (ltc_off_t) pos);
        LTCFrameExt f;
        while (ltc_decoder_read (decoder, &f))
        {
            SMPTETimecode t {};
            ltc_frame_to_time (&t, &f.ltc, 0);
            int64_t first = std::min (f.off_start, f.off_end);
            // Every frame begins with a transition: the nearest one is its start.
            for (int64_t d = 0; d <= 8; ++d)
            {
                bool found = false;
                for (const int64_t j : { first - d, first + d })
                    if (j > 0 && j < (int64_t) signal.size() && (signal[(size_t) j] > 0.0f) != (signal[(size_t) j - 1] > 0.0f)
                        && signal[(size_t) j - 1] != 0.0f)
                    {
                        first = j;
                        found = true;
                        break;
                    }
                if (found)
                    break;
            }
            out.push_back ({ first, labelOf (t.hours, t.mins, t.secs, t.frame, o) });
        }
    }
    ltc_decoder_free (decoder);
    return out;
}

// Against a master's own LTC (--reference): each of its frames, from a few frames into
// each of its runs to two before the run ends, must be in the output with its time,
// and the output's frame starts are timed against the master's.
int judgeAgainstReference (const Options& o, const std::vector<Decoded>& output, const std::vector<Decoded>& reference, double rate,
                           double latency)
{
    const double frame = rate / (o.drop ? 30000.0 / 1001.0 : o.fps);
    std::vector<std::string> failures;
    // Runs: the master's frames counting on by one, each where the one before ended.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < reference.size(); ++i)
        if (i == 0 || reference[i].label != reference[i - 1].label + 1 || (double) (reference[i].first - reference[i - 1].first) > 1.5 * frame)
            runs.push_back ({ i, i + 1 });
        else
            runs.back().second = i + 1;
    std::multimap<int64_t, const Decoded*> byLabel;
    for (const auto& d : output)
        byLabel.emplace (d.label, &d);

    int judged = 0, missing = 0, timed = 0;
    double sum = 0.0, sumSq = 0.0, worst = 0.0;
    std::string locks;
    for (size_t r = 0; r < runs.size(); ++r)
    {
        const auto [from, to] = runs[r];
        if (to - from < 25)
            continue;   // too short to be a roll
        int lock = -1;
        for (size_t i = from; i < to; ++i)
        {
            const auto& f = reference[i];
            const Decoded* match = nullptr;
            auto [lo, hi] = byLabel.equal_range (f.label);
            for (auto it = lo; it != hi; ++it)
                if (std::abs ((double) (it->second->first - f.first)) < 0.5 * frame)
                    match = it->second;
            if (match != nullptr && lock < 0)
                lock = (int) (i - from);
            // Two frames for the master's first sequence, then 4 (2 after a locate).
            const size_t allowed = r == 0 ? 6 : 4;
            if (i < from + allowed || i + 2 >= to)
                continue;
            ++judged;
            if (match == nullptr)
            {
                ++missing;
                if (failures.size() < 10)
                    failures.push_back ("the master's frame " + std::to_string (f.label) + " is not in the output");
                continue;
            }
            if ((double) (f.first - reference[from].first) > 3.0 * rate)
            {
                const double ms = (double) (match->first - f.first) / rate * 1000.0;
                sum += ms;
                sumSq += ms * ms;
                worst = std::max (worst, std::abs (ms));
                ++timed;
            }
        }
        locks += (locks.empty() ? "" : ",") + std::to_string (lock);
        if (lock < 0 || lock > (r == 0 ? 6 : 4))
            failures.push_back ("run " + std::to_string (r + 1) + " locked after " + std::to_string (lock) + " frames");
    }
    const double mean = timed > 0 ? sum / timed : 0.0;
    const double sd = timed > 0 ? std::sqrt (std::max (0.0, sumSq / timed - mean * mean)) : 0.0;
    if (judged < 100)
        failures.push_back ("too few of the master's frames judged: " + std::to_string (judged));
    if (sd >= 0.1)
        failures.push_back ("frame starts' standard deviation against the master's LTC " + std::to_string (sd) + " ms");
    // The app writes its frames its output latency ahead; the offset is also given
    // without that share.
    std::printf ("follow-reference fps=%s runs=%zu judged=%d missing=%d timed=%d offset-mean=%.4fms (%.4fms less the output latency "
                 "%.0f) sd=%.4fms max=%.4fms first-right-frame=%s %s\n",
                 o.drop ? "29.97df" : "25", runs.size(), judged, missing, timed, mean, mean + latency / rate * 1000.0, latency, sd, worst,
                 locks.c_str(), failures.empty() ? "PASS" : "FAIL");
    for (const auto& f : failures)
        std::printf ("  %s\n", f.c_str());
    return failures.empty() ? 0 : 1;
}

int usage (const char* why)
{
    std::fprintf (stderr, "mtc_follow_check: %s\n", why);
    return 2;
}
}   // namespace

int main (int argc, char** argv)
{
    Options o;
    const auto problem = e2e::CommandLine()
                             .on ("--fps",
                                  [&o] (const std::string& v) {
                                      o.fps = v == "25" ? 25 : 30;
                                      o.drop = v == "29.97df";
                                      return v == "25" || v == "29.97df";
                                  })
                             .text ("--name", o.name)
                             .text ("--app", o.app)
                             .number ("--roll", o.roll)
                             .number ("--locate", o.locate)
                             .number ("--stop", o.stop)
                             .number ("--jitter", o.jitterMs)
                             .number ("--settle", o.settle)
                             .number ("--max-ms", o.maxMs)
                             .number ("--timeout", o.timeout)
                             .text ("--reference", o.reference)
                             .number ("--seconds", o.seconds)
                             .read (argc, argv);
    if (! problem.empty())
        return usage ((problem + " (--fps takes 25 or 29.97df)").c_str());

    Shared sh;
    sh.client = jack_client_open (o.name.c_str(), JackNoStartServer, nullptr);
    if (sh.client == nullptr)
        return usage ("no JACK server");
    const double rate = jack_get_sample_rate (sh.client);
    Session session = makeSession (o, rate);
    if (! o.reference.empty())
    {
        // The master is elsewhere: nothing is sent, its LTC is recorded beside ours.
        session.events.clear();
        session.end = o.seconds * rate;
        sh.ref = jack_port_register (sh.client, "ref", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        sh.referenced.assign ((size_t) session.end + 1, 0.0f);
    }
    sh.session = &session;
    sh.recorded.assign ((size_t) session.end + 1, 0.0f);
    sh.mtc = jack_port_register (sh.client, "mtc", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    sh.ltc = jack_port_register (sh.client, "ltc", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (sh.mtc == nullptr || sh.ltc == nullptr)
        return usage ("cannot register the ports");
    jack_set_process_callback (sh.client, process, &sh);
    if (jack_activate (sh.client) != 0)
        return usage ("cannot activate the client");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (o.timeout);
    const std::string appOut = o.app + ":out_1";
    // The app's output into "ltc" (connected here), and "mtc" into the app (by the app).
    auto ready = [&] {
        if (! o.reference.empty())
            return jack_port_connected (sh.ltc) != 0 && jack_port_connected (sh.ref) != 0;
        return jack_port_connected (sh.ltc) != 0 && jack_port_connected (sh.mtc) != 0;
    };
    while (! ready())
    {
        if (jack_port_connected (sh.ltc) == 0)
            jack_connect (sh.client, appOut.c_str(), (o.name + ":ltc").c_str());
        if (sh.ref != nullptr && jack_port_connected (sh.ref) == 0)
            jack_connect (sh.client, o.reference.c_str(), (o.name + ":ref").c_str());
        if (std::chrono::steady_clock::now() > deadline)
            return usage ("the app's ports were not connected in time");
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    jack_latency_range_t playback { 0, 0 };
    if (jack_port_t* p = jack_port_by_name (sh.client, appOut.c_str()))
        jack_port_get_latency_range (p, JackPlaybackLatency, &playback);
    const double latency = playback.max;
    const double periodFrames = jack_get_buffer_size (sh.client);

    sh.go.store (true);
    while (sh.recordedUpTo.load() < (int64_t) sh.recorded.size())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return usage ("the session did not end in time");
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    jack_deactivate (sh.client);
    jack_client_close (sh.client);

    const auto output = decode (sh.recorded, o, rate);
    if (! o.reference.empty())
        return judgeAgainstReference (o, output, decode (sh.referenced, o, rate), rate, latency);
    const double frame = rate / (o.drop ? 30000.0 / 1001.0 : o.fps);
    std::vector<std::string> failures;
    auto failure = [&failures] (const std::string& what) {
        if (failures.size() < 20)
            failures.push_back (what);
    };

    const double causal = (latency + 2.0 * periodFrames) / frame;
    auto lockWithin = [causal] (int run) { return std::max (run == 1 ? 4.0 : 2.0, causal); };

    // Master frames, each found once in the output, where it began less the latency.
    int judged = 0, timed = 0;
    double sum = 0.0, sumSq = 0.0, worst = 0.0;
    std::multimap<int64_t, const Decoded*> byLabel;
    for (const auto& d : output)
        byLabel.emplace (d.label, &d);
    std::map<int, double> lockFrames;
    for (const auto& f : session.frames)
    {
        const double ideal = f.start - latency;
        int found = 0;
        double error = 0.0;
        auto [lo, hi] = byLabel.equal_range (f.label);
        for (auto it = lo; it != hi; ++it)
            if (std::abs ((double) it->second->first - ideal) < 0.5 * frame)
                ++found, error = (double) it->second->first - ideal;
        const double firstComplete = session.firstComplete.at (f.run);
        if (found > 0 && lockFrames.count (f.run) == 0 && f.start >= firstComplete - frame)
            lockFrames[f.run] = (f.start - firstComplete) / frame;
        const double from = firstComplete + lockWithin (f.run) * frame;
        if (f.start < from || f.start > session.rollEnd[f.run] - 2.0 * frame)
            continue;
        ++judged;
        if (found != 1)
        {
            int h, m, s, fr;
            timeOf (f.label, o, h, m, s, fr);
            char line[128];
            std::snprintf (line, sizeof (line), "%02d:%02d:%02d:%02d found %d times in the output", h, m, s, fr, found);
            failure (line);
            continue;
        }
        if (f.run == 1 && f.start >= o.settle * rate)
        {
            const double ms = error / rate * 1000.0;
            sum += ms;
            sumSq += ms * ms;
            worst = std::max (worst, std::abs (ms));
            ++timed;
        }
    }
    // Nothing else inside the judged stretches.
    for (const auto& d : output)
        for (int run = 1; run <= 2; ++run)
        {
            const double from = session.firstComplete.at (run) + lockWithin (run) * frame - latency;
            if ((double) d.first < from || (double) d.first > session.rollEnd[run] - 2.0 * frame - latency)
                continue;
            bool matches = false;
            for (const auto& f : session.frames)
                matches = matches || (f.run == run && f.label == d.label && std::abs ((double) d.first - (f.start - latency)) < 0.5 * frame);
            if (! matches)
                failure ("a frame at " + std::to_string (d.first) + " is no master frame");
        }

    const double mean = timed > 0 ? sum / timed : 0.0;
    const double sd = timed > 0 ? std::sqrt (std::max (0.0, sumSq / timed - mean * mean)) : 0.0;
    if (timed < 25)
        failure ("too few frames timed: " + std::to_string (timed));
    // Against the line itself: the deviation's mean counts too (the loop's error wanders
    // slowly, so a few seconds' mean need not be near 0 with jitter). Without jitter the
    // frames must sit on the line to a sample.
    const double rms = std::sqrt (mean * mean + sd * sd);
    if (rms >= 0.1)
        failure ("frame starts' deviation from the master's line " + std::to_string (rms) + " ms");
    if (o.jitterMs == 0.0 && std::abs (mean) > 1.0 / rate * 1000.0)
        failure ("frame starts " + std::to_string (mean) + " ms off the master's line on average");
    if (worst > o.maxMs)
        failure ("a frame start " + std::to_string (worst) + " ms off the master's line");
    // Lock within 4 frames of the first complete sequence, a locate followed within 2,
    // unless the output latency and the period alone take longer: the sequence reaches
    // the app a period after it arrived at the earliest, and the frame it writes then
    // leaves the latency later.
    for (int run = 1; run <= 2; ++run)
        if (lockFrames.count (run) == 0 || lockFrames[run] > lockWithin (run))
            failure ("roll " + std::to_string (run) + " not locked in time");

    // Parked: the stopped frame repeats, then silence (the freewheel second).
    int parked = 0, others = 0, late = 0;
    for (const auto& d : output)
    {
        const double t = (double) d.first - session.stopAt;
        if (t > 3.0 * frame && t < 0.8 * rate)
            (d.label == session.stoppedLabel ? parked : others) += 1;
        if (t > 1.3 * rate)
            ++late;
    }
    if (parked < 10 || others > 0)
        failure ("after the stop " + std::to_string (parked) + " stationary frames and " + std::to_string (others) + " others");
    if (late > 0)
        failure (std::to_string (late) + " frames after the freewheel time");

    std::printf ("follow-mtc fps=%s jitter=+-%.1fms latency=%.0f judged=%d timed=%d mean=%.4fms sd=%.4fms rms=%.4fms max=%.4fms "
                 "lock=%.2f locate=%.2f frames parked=%d %s\n",
                 o.drop ? "29.97df" : "25", o.jitterMs, latency, judged, timed, mean, sd, rms, worst, lockFrames.count (1) ? lockFrames[1] : -1.0,
                 lockFrames.count (2) ? lockFrames[2] : -1.0, parked, failures.empty() ? "PASS" : "FAIL");
    for (const auto& f : failures)
        std::printf ("  %s\n", f.c_str());
    return failures.empty() ? 0 : 1;
}
