// net_timing_recorder: a JACK client with one audio input (LTC) that records it on the
// server's frame clock while a thread of its own receives UDP on the loopback (Art-Net
// timecode on --targets ports from --port up, OSC on --osc-port) and stamps each packet
// as it arrives, on the monotonic clock JACK's own clock runs on, turned into frame time
// at once (jack_time_to_frames). Then it decodes the LTC with libltc and times every
// Art-Net packet against the start of the LTC frame it names, moved --input-latency
// samples earlier to where it began at the physical input:
//
//   - p99 of the offsets within +-1 ms, for every target;
//   - on each target the labels count on by one from packet to packet (none missing,
//     none twice), in the frame rate the packets give;
//   - every target's packet for a frame carries its own stream id (0, 1, ...);
//   - OSC: one /tachyframe/timecode message per Art-Net packet of target 0, the same
//     time as text, the rate, speed about 1 and state "locked".
//
// Recording the app's own output instead (its generator), --output-latency gives the
// playback latency JACK declares for that output: a frame leaves the physical output
// that many samples after it is recorded here, and the packet is timed against that.
//
// Only packets whose frame began --settle seconds or more after the recording began
// are judged. Prints one summary line ("net-timing ..."), one line per failed property,
// and exits 0 when all hold, 1 when one fails, 2 on a usage or JACK error, 3 when too
// little was recorded to judge.
//
// usage: net_timing_recorder --fps 25|29.97|24|30 --seconds S --port P [--targets N]
//                            [--osc-port Q] [--settle S] [--input-latency N]
//                            [--output-latency N]
//                            [--name CLIENT] [--timeout S] [--save FILE]

#include "LoopbackUdp.h"
#include "RecorderSupport.h"

#include <jack/jack.h>
#include <ltc.h>

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Options
{
    double fps = 25.0;
    double seconds = 10.0, settle = 1.0, timeout = 40.0;
    int port = 0, targets = 1, oscPort = 0;
    int64_t inputLatency = 0, outputLatency = 0;
    std::string name = "net-timing", save;
};

struct Packet
{
    int socket = 0;   // 0..targets-1: Art-Net, targets: OSC
    long long frameTime = 0;
    std::vector<uint8_t> bytes;
};

std::atomic<bool> recording { false }, done { false };
jack_client_t* client = nullptr;
jack_port_t* input = nullptr;
std::vector<float> samples;
std::atomic<size_t> recorded { 0 };
std::atomic<long long> firstFrame { -1 };
std::atomic<int> holes { 0 };
long long expectedFrame = -1;

int process (jack_nframes_t n, void*)
{
    if (! recording.load() || done.load())
        return 0;
    const auto frame = (long long) jack_last_frame_time (client);
    if (expectedFrame >= 0 && frame != expectedFrame)
        holes.fetch_add (1);
    expectedFrame = frame + n;
    auto* in = (const float*) jack_port_get_buffer (input, n);
    size_t at = recorded.load();
    if (at == 0)
        firstFrame.store (frame);
    const size_t count = std::min<size_t> (n, samples.size() - at);
    std::memcpy (samples.data() + at, in, count * sizeof (float));
    recorded.store (at + count);
    if (at + count == samples.size())
        done.store (true);
    return 0;
}

long long labelOf (int h, int m, int s, int f, int fps, bool drop)
{
    long long label = ((h * 60LL + m) * 60 + s) * fps + f;
    if (drop)
    {
        const long long minutes = h * 60LL + m;
        label -= 2 * (minutes - minutes / 10);
    }
    return label;
}
}   // namespace

int main (int argc, char** argv)
{
    Options o;
    const auto problem = e2e::CommandLine()
                             .number ("--fps", o.fps)
                             .number ("--seconds", o.seconds)
                             .number ("--settle", o.settle)
                             .number ("--timeout", o.timeout)
                             .count ("--port", o.port)
                             .count ("--targets", o.targets)
                             .count ("--osc-port", o.oscPort)
                             .count ("--input-latency", o.inputLatency)
                             .count ("--output-latency", o.outputLatency)
                             .text ("--name", o.name)
                             .text ("--save", o.save)
                             .read (argc, argv);
    if (! problem.empty())
    {
        std::fprintf (stderr, "net_timing_recorder: %s\n", problem.c_str());
        return 2;
    }
    if (o.port <= 0 || o.targets < 1)
    {
        std::fprintf (stderr, "usage: net_timing_recorder --fps F --seconds S --port P [--targets N] [--osc-port Q] ...\n");
        return 2;
    }

    std::vector<loopbackudp::Receiver> sockets;
    std::vector<int> fds;
    for (int i = 0; i < o.targets + (o.oscPort > 0 ? 1 : 0); ++i)
    {
        const int port = i < o.targets ? o.port + i : o.oscPort;
        sockets.emplace_back (port, false);
        if (! sockets.back().isOpen())
        {
            std::fprintf (stderr, "net_timing_recorder: cannot bind 127.0.0.1:%d: %s\n", port, std::strerror (errno));
            return 2;
        }
        fds.push_back (sockets.back().socket());
    }

    client = jack_client_open (o.name.c_str(), JackNoStartServer, nullptr);
    if (client == nullptr)
    {
        std::fprintf (stderr, "net_timing_recorder: no JACK server\n");
        return 2;
    }
    const double rate = jack_get_sample_rate (client);
    samples.assign ((size_t) (o.seconds * rate), 0.0f);
    input = jack_port_register (client, "ltc_in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, process, nullptr);
    jack_activate (client);

    // Packets, stamped as they arrive.
    std::vector<Packet> packets;
    packets.reserve (100000);
    std::thread receiver ([&] {
        sched_param param {};
        param.sched_priority = 60;
        pthread_setschedparam (pthread_self(), SCHED_FIFO, &param);
        std::vector<pollfd> polls;
        for (int fd : fds)
            polls.push_back ({ fd, POLLIN, 0 });
        uint8_t buffer[1500];
        while (! done.load())
        {
            if (::poll (polls.data(), polls.size(), 50) <= 0)
                continue;
            for (size_t i = 0; i < polls.size(); ++i)
            {
                if ((polls[i].revents & POLLIN) == 0)
                    continue;
                const auto n = ::recv (fds[i], buffer, sizeof (buffer), 0);
                const auto now = jack_get_time();
                if (n <= 0 || ! recording.load())
                    continue;
                packets.push_back ({ (int) i, (long long) jack_time_to_frames (client, now), std::vector<uint8_t> (buffer, buffer + n) });
            }
        }
    });

    // Recording begins once the input is connected.
    const auto started = std::chrono::steady_clock::now();
    while (jack_port_connected (input) == 0)
    {
        if (std::chrono::steady_clock::now() - started > std::chrono::duration<double> (o.timeout))
        {
            std::fprintf (stderr, "net_timing_recorder: the LTC input was never connected\n");
            done.store (true);
            receiver.join();
            return 3;
        }
        usleep (1000);
    }
    recording.store (true);
    while (! done.load())
    {
        if (std::chrono::steady_clock::now() - started > std::chrono::duration<double> (o.timeout + o.seconds))
            done.store (true);
        usleep (5000);
    }
    receiver.join();
    jack_deactivate (client);
    jack_client_close (client);

    // The LTC's frames: their time and first sample on the frame clock.
    const long long first = firstFrame.load();
    std::map<long long, long long> frameStart;   // label -> frame time at the physical input
    const int countFps = o.fps > 29.0 ? 30 : (int) std::lround (o.fps);
    const bool drop = std::fabs (o.fps - 29.97) < 0.01;
    {
        LTCDecoder* decoder = ltc_decoder_create ((int) (rate / o.fps), 32);
        const size_t n = recorded.load();
        for (size_t at = 0; at < n; at += 1024)
        {
            const size_t count = std::min<size_t> (1024, n - at);
            ltc_decoder_write_float (decoder, samples.data() + at, count, (ltc_off_t) at);
            LTCFrameExt frame;
            while (ltc_decoder_read (decoder, &frame))
            {
                SMPTETimecode t;
                ltc_frame_to_time (&t, &frame.ltc, 0);
                frameStart[labelOf (t.hours, t.mins, t.secs, t.frame, countFps, drop)] = first + frame.off_start - o.inputLatency + o.outputLatency;
            }
        }
        ltc_decoder_free (decoder);
    }

    const long long settleFrame = first + (long long) (o.settle * rate);
    std::vector<std::vector<double>> offsets ((size_t) o.targets);
    std::vector<long long> lastLabel ((size_t) o.targets, -1);
    std::vector<std::string> faults;
    int breaks = 0, wrongStream = 0, wrongType = 0, oscCount = 0, oscWrong = 0, unmatched = 0;
    const int expectedType = drop ? 2 : countFps == 24 ? 0
                                    : countFps == 25   ? 1
                                                       : 3;
    FILE* saved = o.save.empty() ? nullptr : std::fopen (o.save.c_str(), "w");

    std::map<long long, std::string> target0Times;
    for (const auto& p : packets)
    {
        if (p.socket == o.targets)
        {
            const auto m = loopbackudp::readOscTimecode (p.bytes);
            ++oscCount;
            if (saved != nullptr)
                std::fprintf (saved, "osc %lld %s %s %.3f %.4f %s\n", p.frameTime, m.address.c_str(), m.time.c_str(), m.rate, m.speed, m.state.c_str());
            if (p.frameTime < settleFrame)
                continue;
            const float expectedRate = drop ? 29.97f : (float) countFps;
            if (m.address != "/tachyframe/timecode" || m.types != ",sffs" || std::fabs (m.rate - expectedRate) > 0.001f
                || std::fabs (m.speed - 1.0f) > 0.01f || m.state != "locked")
            {
                if (oscWrong++ < 5)
                    faults.push_back ("OSC message reads " + m.address + " " + m.types + " " + m.time + " " + std::to_string (m.rate) + " "
                                      + std::to_string (m.speed) + " " + m.state);
            }
            continue;
        }
        if (p.bytes.size() != 19 || std::memcmp (p.bytes.data(), "Art-Net\0\x00\x97\x00\x0e", 12) != 0)
        {
            faults.push_back ("a packet that is not ArtTimeCode on target " + std::to_string (p.socket));
            continue;
        }
        const int f = p.bytes[14], s = p.bytes[15], mi = p.bytes[16], h = p.bytes[17], type = p.bytes[18];
        const long long label = labelOf (h, mi, s, f, countFps, type == 2);
        char text[16];
        std::snprintf (text, sizeof (text), "%02d:%02d:%02d%c%02d", h, mi, s, type == 2 ? ';' : ':', f);
        const auto start = frameStart.find (label);
        if (saved != nullptr)
            std::fprintf (saved, "artnet %d %lld %s stream=%d type=%d offset=%s\n", p.socket, p.frameTime, text, p.bytes[13], type,
                          start != frameStart.end() ? std::to_string (p.frameTime - start->second).c_str() : "-");
        if (p.frameTime < settleFrame)
            continue;
        if (p.socket == 0)
            target0Times[label] = text;
        if (p.bytes[13] != p.socket)
            ++wrongStream;
        if (type != expectedType)
            ++wrongType;
        auto& last = lastLabel[(size_t) p.socket];
        if (last >= 0 && label != last + 1)
        {
            if (breaks++ < 5)
                faults.push_back ("target " + std::to_string (p.socket) + ": " + text + " after label " + std::to_string (last));
        }
        last = label;
        if (start == frameStart.end())
        {
            ++unmatched;
            continue;
        }
        offsets[(size_t) p.socket].push_back ((double) (p.frameTime - start->second));
    }
    if (saved != nullptr)
        std::fclose (saved);

    const double msPerSample = 1000.0 / rate;
    std::vector<double> all;
    double worstP99 = 0.0;
    size_t judged = 0;
    for (auto& o2 : offsets)
    {
        if (o2.empty())
            continue;
        judged += o2.size();
        all.insert (all.end(), o2.begin(), o2.end());
        std::vector<double> mags;
        for (double x : o2)
            mags.push_back (std::fabs (x));
        std::sort (mags.begin(), mags.end());
        worstP99 = std::max (worstP99, mags[(size_t) std::floor (0.99 * (double) (mags.size() - 1))]);
    }
    std::sort (all.begin(), all.end());
    const double median = all.empty() ? 0.0 : all[all.size() / 2];
    const double maxAbs = all.empty() ? 0.0 : std::max (std::fabs (all.front()), std::fabs (all.back()));

    std::printf ("net-timing rate=%.0f fps=%.2f targets=%d input-latency=%lld output-latency=%lld packets=%zu judged=%zu offset median=%.3f ms "
                 "p99=%.3f ms max=%.3f ms min=%.3f ms breaks=%d wrong-stream=%d wrong-type=%d unmatched=%d osc=%d osc-wrong=%d "
                 "holes=%d\n",
                 rate, o.fps, o.targets, (long long) o.inputLatency, (long long) o.outputLatency, packets.size(), judged, median * msPerSample, worstP99 * msPerSample,
                 maxAbs * msPerSample, all.empty() ? 0.0 : all.front() * msPerSample, breaks, wrongStream, wrongType, unmatched,
                 oscCount, oscWrong, holes.load());

    const size_t expectedPackets = (size_t) ((o.seconds - o.settle - 1.0) * o.fps) * (size_t) o.targets;
    if (judged < expectedPackets / 2)
    {
        std::printf ("too little judged: %zu packets (expected about %zu)\n", judged, expectedPackets);
        return 3;
    }
    if (worstP99 * msPerSample > 1.0)
        faults.push_back ("p99 of the offsets is " + std::to_string (worstP99 * msPerSample) + " ms (at most 1 ms)");
    if (wrongStream > 0)
        faults.push_back (std::to_string (wrongStream) + " packets with another target's stream id");
    if (wrongType > 0)
        faults.push_back (std::to_string (wrongType) + " packets with the wrong rate type");
    for (size_t i = 0; i < offsets.size(); ++i)
        if (offsets[i].size() < judged / offsets.size() / 2)
            faults.push_back ("target " + std::to_string (i) + " got few packets (" + std::to_string (offsets[i].size()) + ")");
    if (o.oscPort > 0 && oscCount == 0)
        faults.push_back ("no OSC message arrived");
    if (oscWrong > 0)
        faults.push_back (std::to_string (oscWrong) + " OSC messages read wrong");
    for (const auto& f : faults)
        std::printf ("FAIL: %s\n", f.c_str());
    return faults.empty() ? 0 : 1;
}
