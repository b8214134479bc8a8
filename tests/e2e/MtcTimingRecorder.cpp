// mtc_timing_recorder: a JACK client with one audio input (LTC) and one MIDI input
// (MIDI Time Code) that records both on the server's frame clock, then checks the
// timing of the MTC against the LTC it was made from:
//
//   - each quarter-frame sequence's piece 0 leaves within +-1 ms of the first sample
//     of the LTC frame the sequence names, and that offset is constant (+-4 samples
//     around its mean);
//   - every gap between consecutive quarter frames is within +-2 samples of the
//     median gap (receivers lock to the spacing: bursts and holes disturb them);
//   - each sequence names the frame two after the one the sequence before named;
//   - the rate code in piece 7 is the one the LTC's rate calls for.
//
// Recording starts in the first cycle in which both inputs are connected and lasts
// --seconds. Quarter-frame sequences that start within --settle seconds of that are
// left out (the reader has not seen a full second of code yet), and so is the
// stretch around every xrun the server reports (a busy machine, not a late port);
// the summary counts what was left out. Prints one summary
// line and exits with 0 when every property holds, 1 when one fails, 2 on a usage
// or JACK error, 3 when xruns left too little to judge.
//
// --input-latency N: the capture latency the app's device reports for its input
// (JACK's total latency of the app's input port). The app schedules MTC so that it
// leaves as a frame begins at the physical input, that many samples before the frame
// reaches the app; the LTC recorded here stands for what reaches the app, so each
// frame's start is moved N samples earlier to where it began at the physical input.
//
// usage: mtc_timing_recorder --fps 24|25|29.97|30 [--seconds S] [--settle S]
//                            [--input-latency N] [--name CLIENT] [--save DIR] [--timeout S]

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
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
//==============================================================================
// Recording (process callback: writes into preallocated storage only).

struct CycleRecord
{
    int64_t firstSampleIndex;   // index into the recorded audio
    int64_t frameTime;          // the cycle's first frame, unwrapped to 64 bits
    uint32_t length;
};

struct MidiRecord
{
    int64_t frameTime;
    uint8_t size;
    uint8_t bytes[3];
};

struct Recorder
{
    jack_client_t* client = nullptr;
    jack_port_t* audioIn = nullptr;
    jack_port_t* midiIn = nullptr;

    std::vector<float> audio;
    std::vector<CycleRecord> cycles;
    std::vector<MidiRecord> midi;
    int64_t targetSamples = 0;

    // Frame times at which the server reported an xrun (some client missed its cycle).
    std::vector<uint32_t> xruns;
    std::atomic<size_t> numXruns { 0 };

    std::atomic<bool> recording { false };
    std::atomic<bool> finished { false };
    std::atomic<bool> serverGone { false };
    int64_t numSamples = 0;
    size_t numCycles = 0, numMidi = 0;
    uint64_t longMessages = 0;   // SysEx and others, not recorded
    uint64_t midiOverflow = 0;
    uint32_t lastRaw = 0;
    int64_t unwrapped = -1;

    static int process (jack_nframes_t n, void* arg)
    {
        auto& r = *static_cast<Recorder*> (arg);
        const uint32_t raw = jack_last_frame_time (r.client);
        r.unwrapped = r.unwrapped < 0 ? raw : r.unwrapped + (int64_t) (uint32_t) (raw - r.lastRaw);
        r.lastRaw = raw;

        if (r.finished.load (std::memory_order_relaxed))
            return 0;

        if (! r.recording.load (std::memory_order_relaxed))
        {
            if (jack_port_connected (r.audioIn) <= 0 || jack_port_connected (r.midiIn) <= 0)
                return 0;
            r.recording.store (true, std::memory_order_relaxed);
        }

        const auto* in = static_cast<const float*> (jack_port_get_buffer (r.audioIn, n));
        const int64_t room = (int64_t) r.audio.size() - r.numSamples;
        const uint32_t take = (uint32_t) std::min<int64_t> (n, room);
        if (r.numCycles < r.cycles.size() && take > 0)
        {
            r.cycles[r.numCycles++] = { r.numSamples, r.unwrapped, take };
            std::memcpy (r.audio.data() + r.numSamples, in, take * sizeof (float));
            r.numSamples += take;
        }

        void* midiBuffer = jack_port_get_buffer (r.midiIn, n);
        const uint32_t count = jack_midi_get_event_count (midiBuffer);
        for (uint32_t i = 0; i < count; ++i)
        {
            jack_midi_event_t e;
            if (jack_midi_event_get (&e, midiBuffer, i) != 0)
                continue;
            if (e.size == 0 || e.size > 3)
            {
                ++r.longMessages;
                continue;
            }
            if (r.numMidi >= r.midi.size())
            {
                ++r.midiOverflow;
                continue;
            }
            MidiRecord m { r.unwrapped + e.time, (uint8_t) e.size, { 0, 0, 0 } };
            std::memcpy (m.bytes, e.buffer, e.size);
            r.midi[r.numMidi++] = m;
        }

        if (r.numSamples >= r.targetSamples || r.numCycles >= r.cycles.size())
            r.finished.store (true, std::memory_order_release);
        return 0;
    }

    // On the client's notification thread, shortly after the cycle that overran.
    static int xrun (void* arg)
    {
        auto& r = *static_cast<Recorder*> (arg);
        const size_t k = r.numXruns.load();
        if (r.recording.load() && k < r.xruns.size())
        {
            r.xruns[k] = jack_last_frame_time (r.client);
            r.numXruns.store (k + 1);
        }
        return 0;
    }

    static void shutdown (void* arg)
    {
        auto& r = *static_cast<Recorder*> (arg);
        r.serverGone.store (true);
        r.finished.store (true);
    }

    // Frame time of a recorded sample.
    int64_t frameTimeOf (int64_t sampleIndex) const
    {
        const auto end = cycles.begin() + (ptrdiff_t) numCycles;
        auto it = std::upper_bound (cycles.begin(), end, sampleIndex,
                                    [] (int64_t s, const CycleRecord& c) { return s < c.firstSampleIndex; });
        if (it == cycles.begin())
            return cycles.front().frameTime + sampleIndex;
        --it;
        return it->frameTime + (sampleIndex - it->firstSampleIndex);
    }
};

//==============================================================================
// Analysis.

struct Rate
{
    double fps = 25.0;
    int nominal = 25;     // frames per second as the labels count them
    bool drop = false;
    int mtcCode = 1;
};

bool parseRate (const std::string& text, Rate& rate)
{
    if (text == "24") rate = { 24.0, 24, false, 0 };
    else if (text == "25") rate = { 25.0, 25, false, 1 };
    else if (text == "29.97" || text == "30df") rate = { 30000.0 / 1001.0, 30, true, 2 };
    else if (text == "30") rate = { 30.0, 30, false, 3 };
    else return false;
    return true;
}

// Frame count of a label, drop-frame labels counted the drop-frame way.
int64_t frameNumber (const Rate& rate, int h, int m, int s, int f)
{
    const int64_t totalMinutes = h * 60 + m;
    int64_t n = ((totalMinutes * 60) + s) * rate.nominal + f;
    if (rate.drop)
        n -= 2 * (totalMinutes - totalMinutes / 10);
    return n;
}

struct LtcFrame
{
    int64_t startFrameTime;   // the frame's first sample on the frame clock
    int64_t label;            // frameNumber of its time
};

std::vector<LtcFrame> decodeLtc (const Recorder& rec, const Rate& rate, int sampleRate, FILE* save, int64_t& refinedBy)
{
    struct Decoded
    {
        int64_t offStart, offEnd, label;
        SMPTETimecode time;
    };
    std::vector<Decoded> decoded;

    LTCDecoder* dec = ltc_decoder_create ((int) std::lround (sampleRate / rate.fps), 64);
    const float* audio = rec.audio.data();
    const int64_t total = rec.numSamples;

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
    // others at off_start. Either way the start is put on the transition (every LTC
    // bit begins with one) nearest to that estimate, a few samples either side.
    const int64_t bitPeriod = (int64_t) std::lround (sampleRate / rate.fps / 80.0);
    std::vector<LtcFrame> out;
    refinedBy = 0;
    for (size_t k = 0; k < decoded.size(); ++k)
    {
        const auto& d = decoded[k];
        int64_t estimate = d.offStart;
        if (k > 0 && decoded[k - 1].label == d.label - 1 && std::llabs (decoded[k - 1].offEnd + 1 - d.offStart) <= bitPeriod)
            estimate = decoded[k - 1].offEnd + 1;

        int64_t start = estimate;
        for (int64_t delta = 0; delta <= 3; ++delta)
        {
            auto isEdge = [&] (int64_t i) { return i >= 1 && i < total && (audio[i - 1] < 0.0f) != (audio[i] < 0.0f); };
            if (isEdge (estimate - delta)) { start = estimate - delta; break; }
            if (isEdge (estimate + delta)) { start = estimate + delta; break; }
        }
        refinedBy = std::max<int64_t> (refinedBy, std::llabs (start - estimate));

        out.push_back ({ rec.frameTimeOf (start), d.label });
        if (save != nullptr)
            std::fprintf (save, "%lld %02d:%02d:%02d:%02d off_start=%lld off_end=%lld start=%lld\n",
                          (long long) out.back().startFrameTime, d.time.hours, d.time.mins, d.time.secs, d.time.frame,
                          (long long) d.offStart, (long long) d.offEnd, (long long) start);
    }
    return out;
}

struct QuarterFrame
{
    int64_t frameTime;
    int piece;
    int value;
};

struct Sequence
{
    int64_t piece0Time;
    int64_t label;
    int rateCode;
    size_t firstQuarterFrame;   // index into the quarter-frame list
};

// Complete sequences (pieces 0..7 in a row). For each sequence cut short by something
// other than the end of the recording, brokenAt gets two times: its last piece in
// order and the message that broke in.
std::vector<Sequence> collectSequences (const std::vector<QuarterFrame>& qf, const Rate& rate, std::vector<int64_t>& brokenAt)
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
                brokenAt.push_back (qf[i + k - 1].frameTime);   // the last piece in order
                brokenAt.push_back (qf[i + k].frameTime);       // and the one that broke in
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
        out.push_back ({ qf[i].frameTime, frameNumber (rate, hours, minutes, seconds, frames), code, i });
        i += 8;
    }
    return out;
}

double median (std::vector<int64_t> v)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? (double) v[m] : 0.5 * (double) (v[m - 1] + v[m]);
}

struct Options
{
    Rate rate;
    bool rateGiven = false;
    double seconds = 10.0;
    double settle = 2.0;
    double timeout = 60.0;
    int64_t inputLatency = 0;
    std::string name = "mtc-timing";
    std::string saveDir;
};

int usage (const char* why)
{
    std::fprintf (stderr, "mtc_timing_recorder: %s\n"
                          "usage: mtc_timing_recorder --fps 24|25|29.97|30 [--seconds S] [--settle S]\n"
                          "                           [--input-latency N] [--name CLIENT] [--save DIR] [--timeout S]\n", why);
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return usage (("missing value after " + a).c_str());
        const std::string v = argv[++i];
        if (a == "--fps") { if (! parseRate (v, o.rate)) return usage ("unknown rate"); o.rateGiven = true; }
        else if (a == "--seconds") o.seconds = std::atof (v.c_str());
        else if (a == "--settle") o.settle = std::atof (v.c_str());
        else if (a == "--timeout") o.timeout = std::atof (v.c_str());
        else if (a == "--input-latency") o.inputLatency = std::atoll (v.c_str());
        else if (a == "--name") o.name = v;
        else if (a == "--save") o.saveDir = v;
        else return usage (("unknown option " + a).c_str());
    }
    if (! o.rateGiven)
        return usage ("--fps is required");
    if (o.seconds <= o.settle)
        return usage ("--seconds must be longer than --settle");

    Recorder rec;
    rec.client = jack_client_open (o.name.c_str(), JackNoStartServer, nullptr);
    if (rec.client == nullptr)
        return usage ("no JACK server");

    const int sampleRate = (int) jack_get_sample_rate (rec.client);
    const uint32_t period = jack_get_buffer_size (rec.client);
    rec.targetSamples = (int64_t) std::llround (o.seconds * sampleRate);
    rec.audio.assign ((size_t) rec.targetSamples + 8192, 0.0f);
    rec.cycles.resize ((size_t) (rec.targetSamples / 16 + 64));
    rec.midi.resize ((size_t) (o.seconds * 30 * 4 * 4 + 4096));

    rec.audioIn = jack_port_register (rec.client, "ltc_in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    rec.midiIn = jack_port_register (rec.client, "mtc_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (rec.audioIn == nullptr || rec.midiIn == nullptr)
        return usage ("cannot register ports");
    jack_set_process_callback (rec.client, Recorder::process, &rec);
    jack_on_shutdown (rec.client, Recorder::shutdown, &rec);
    rec.xruns.resize (4096);
    jack_set_xrun_callback (rec.client, Recorder::xrun, &rec);
    if (jack_activate (rec.client) != 0)
        return usage ("cannot activate the client");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (o.timeout);
    while (! rec.finished.load (std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    const bool serverGone = rec.serverGone.load();
    if (! serverGone)
        jack_deactivate (rec.client);   // the process callback has stopped: the recording is ours

    if (rec.numCycles == 0)
    {
        std::printf ("mtc-timing period=%u FAIL: nothing recorded (inputs never both connected)\n", period);
        if (! serverGone)
            jack_client_close (rec.client);
        return 1;
    }

    FILE* ltcFile = nullptr;
    FILE* mtcFile = nullptr;
    if (! o.saveDir.empty())
    {
        ltcFile = std::fopen ((o.saveDir + "/ltc-frames.txt").c_str(), "w");
        mtcFile = std::fopen ((o.saveDir + "/mtc-messages.txt").c_str(), "w");
    }

    int64_t refinedBy = 0;
    const auto ltc = decodeLtc (rec, o.rate, sampleRate, ltcFile, refinedBy);
    // label -> every start of a frame with that label: a player that stumbles on a busy
    // machine can play a stretch of code twice.
    std::map<int64_t, std::vector<int64_t>> frameStarts;
    for (const auto& f : ltc)
        frameStarts[f.label].push_back (f.startFrameTime - o.inputLatency);
    // The offset from the start of the named frame nearest in time, if the frame was recorded.
    auto offsetOf = [&] (const Sequence& s, int64_t& offset)
    {
        const auto it = frameStarts.find (s.label);
        if (it == frameStarts.end())
            return false;
        offset = s.piece0Time - it->second.front();
        for (auto start : it->second)
            if (std::llabs (s.piece0Time - start) < std::llabs (offset))
                offset = s.piece0Time - start;
        return true;
    };

    std::vector<QuarterFrame> qf;
    uint64_t otherMessages = rec.longMessages;
    for (size_t i = 0; i < rec.numMidi; ++i)
    {
        const auto& m = rec.midi[i];
        if (mtcFile != nullptr)
            std::fprintf (mtcFile, "%lld %02x %02x\n", (long long) m.frameTime, m.bytes[0], m.size > 1 ? m.bytes[1] : 0);
        if (m.size == 2 && m.bytes[0] == 0xF1)
            qf.push_back ({ m.frameTime, (m.bytes[1] >> 4) & 7, m.bytes[1] & 0x0F });
        else
            ++otherMessages;
    }
    if (ltcFile != nullptr) std::fclose (ltcFile);
    if (mtcFile != nullptr) std::fclose (mtcFile);

    std::vector<int64_t> brokenAt;
    const auto allSequences = collectSequences (qf, o.rate, brokenAt);
    const int64_t settleUntil = rec.cycles.front().frameTime + (int64_t) std::llround (o.settle * sampleRate);

    std::vector<Sequence> seqs;
    for (const auto& s : allSequences)
        if (s.piece0Time >= settleUntil)
            seqs.push_back (s);

    // Stretches around an xrun say something about the machine, not about the port:
    // they are left out of the timing checks (and counted; the offsets in them are
    // reported apart). A client that overran stamps its next block a period late; the
    // app loses the code of a cycle, its MTC jumps by a period and its pacing takes
    // up to about 0.7 s to settle again after that.
    std::vector<int64_t> xrunTimes;
    for (size_t i = 0; i < rec.numXruns.load(); ++i)
        xrunTimes.push_back (rec.cycles.front().frameTime + (int32_t) (rec.xruns[i] - (uint32_t) rec.cycles.front().frameTime));
    const int64_t guardBefore = 2 * (int64_t) period;
    const int64_t guardAfter = std::max<int64_t> (8 * (int64_t) period, sampleRate);
    auto nearXrun = [&] (int64_t t)
    {
        for (auto x : xrunTimes)
            if (t >= x - guardBefore && t <= x + guardAfter)
                return true;
        return false;
    };
    int broken = 0;
    for (size_t i = 0; i + 1 < brokenAt.size(); i += 2)
        if (brokenAt[i] >= settleUntil && ! nearXrun (brokenAt[i]) && ! nearXrun (brokenAt[i + 1]))
            ++broken;
    if (! o.saveDir.empty())
        if (FILE* f = std::fopen ((o.saveDir + "/xruns.txt").c_str(), "w"))
        {
            for (auto x : xrunTimes)
                std::fprintf (f, "%lld\n", (long long) x);
            std::fclose (f);
        }

    std::vector<std::string> failures;
    auto fail = [&] (const std::string& what) { failures.push_back (what); };

    // Offsets of piece 0 from the start of the frame it names.
    std::vector<int64_t> offsets, nearXrunOffsets;
    int unmatched = 0, seqsNearXrun = 0;
    FILE* seqFile = o.saveDir.empty() ? nullptr : std::fopen ((o.saveDir + "/sequences.txt").c_str(), "w");
    for (const auto& s : seqs)
    {
        int64_t offset = 0;
        const bool matched = offsetOf (s, offset);
        const bool skipped = nearXrun (s.piece0Time);
        if (seqFile != nullptr)
            std::fprintf (seqFile, "%lld frame=%lld offset=%s%s\n", (long long) s.piece0Time, (long long) s.label,
                          matched ? std::to_string (offset).c_str() : "none", skipped ? " near-xrun" : "");
        if (skipped)
        {
            ++seqsNearXrun;
            if (matched)
                nearXrunOffsets.push_back (offset);
        }
        else if (! matched)
        {
            // A frame is decoded only once it has ended: the last sequences may name
            // frames the recording stopped in.
            if (ltc.empty() || s.piece0Time < ltc.back().startFrameTime - o.inputLatency)
                ++unmatched;
        }
        else
            offsets.push_back (offset);
    }
    if (seqFile != nullptr)
        std::fclose (seqFile);

    double mean = 0.0;
    int64_t minOffset = 0, maxOffset = 0;
    if (! offsets.empty())
    {
        for (auto v : offsets)
            mean += (double) v;
        mean /= (double) offsets.size();
        minOffset = *std::min_element (offsets.begin(), offsets.end());
        maxOffset = *std::max_element (offsets.begin(), offsets.end());
    }
    const double oneMs = sampleRate / 1000.0;

    // Gaps between consecutive quarter frames from the first analysed sequence on.
    std::vector<int64_t> gaps;
    int gapsNearXrun = 0;
    if (! seqs.empty())
        for (size_t i = seqs.front().firstQuarterFrame + 1; i < qf.size(); ++i)
        {
            if (nearXrun (qf[i].frameTime) || nearXrun (qf[i - 1].frameTime))
                ++gapsNearXrun;
            else
                gaps.push_back (qf[i].frameTime - qf[i - 1].frameTime);
        }
    const double spacing = median (gaps);
    double gapDeviation = 0.0;
    for (auto g : gaps)
        gapDeviation = std::max (gapDeviation, std::abs ((double) g - spacing));

    int namingErrors = 0, rateCodeErrors = 0;
    for (size_t i = 0; i < seqs.size(); ++i)
    {
        // An xrun can cost the reader a block of code, and with it a frame.
        if (i > 0 && seqs[i].label != seqs[i - 1].label + 2
            && ! nearXrun (seqs[i].piece0Time) && ! nearXrun (seqs[i - 1].piece0Time))
            ++namingErrors;
        if (seqs[i].rateCode != o.rate.mtcCode)
            ++rateCodeErrors;
    }

    const double expectedSpacing = sampleRate / o.rate.fps / 4.0;

    if (seqs.size() < 5)
        fail ("only " + std::to_string (seqs.size()) + " quarter-frame sequences after settling");
    if (ltc.size() < 10)
        fail ("only " + std::to_string (ltc.size()) + " LTC frames decoded");
    if (unmatched > 0)
        fail (std::to_string (unmatched) + " sequences name a frame not in the recorded LTC");
    if (! offsets.empty() && (std::abs ((double) minOffset) > oneMs || std::abs ((double) maxOffset) > oneMs))
        fail ("piece 0 more than 1 ms from the start of the frame it names");
    if (! offsets.empty() && ((double) maxOffset - mean > 4.0 || mean - (double) minOffset > 4.0))
        fail ("offset not constant within +-4 samples");
    if (gapDeviation > 2.0)
        fail ("a quarter-frame gap deviates from the median spacing by more than 2 samples");
    if (std::abs (spacing - expectedSpacing) > 2.0)
        fail ("median spacing is not a quarter of the LTC frame");
    if (namingErrors > 0)
        fail (std::to_string (namingErrors) + " sequences do not name the frame two after the one before");
    if (rateCodeErrors > 0)
        fail (std::to_string (rateCodeErrors) + " sequences carry the wrong rate code");
    if (broken > 0)
        fail (std::to_string (broken) + " quarter-frame sequences broken off");
    if (serverGone)
        fail ("the JACK server went away");

    // Too few sequences away from xruns to judge the timing: no verdict (the caller
    // may try again on a quieter moment).
    const bool inconclusive = failures.empty() && seqs.size() >= 5 && offsets.size() * 2 < seqs.size();

    std::string aroundXruns;
    if (! nearXrunOffsets.empty())
        aroundXruns = " offsets-near-xruns=" + std::to_string (*std::min_element (nearXrunOffsets.begin(), nearXrunOffsets.end()))
                      + ".." + std::to_string (*std::max_element (nearXrunOffsets.begin(), nearXrunOffsets.end()));

    std::printf ("mtc-timing period=%u rate=%d input-latency=%lld fps=%.2f sequences=%zu offset mean=%.1f min=%lld max=%lld samples"
                 " (1 ms=%.0f) gap median=%.1f (expected %.1f) maxdev=%.1f naming-errors=%d rate-code-errors=%d"
                 " broken=%d ltc-frames=%zu ltc-start-snap=%lld other-messages=%llu"
                 " xruns=%zu left-out: sequences=%d gaps=%d%s %s\n",
                 period, sampleRate, (long long) o.inputLatency, o.rate.fps, seqs.size(), mean, (long long) minOffset, (long long) maxOffset,
                 oneMs, spacing, expectedSpacing, gapDeviation, namingErrors, rateCodeErrors, broken, ltc.size(),
                 (long long) refinedBy, (unsigned long long) otherMessages,
                 xrunTimes.size(), seqsNearXrun, gapsNearXrun, aroundXruns.c_str(),
                 inconclusive ? "INCONCLUSIVE" : failures.empty() ? "PASS" : "FAIL");
    if (inconclusive)
        std::printf ("  more than half of the sequences fell near an xrun: the machine is too busy to judge\n");
    for (const auto& f : failures)
        std::printf ("  FAIL: %s\n", f.c_str());

    if (! serverGone)
        jack_client_close (rec.client);
    return inconclusive ? 3 : failures.empty() ? 0 : 1;
}
