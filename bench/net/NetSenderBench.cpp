// Cost of the network timecode sender per packet, as ratios against a plain send() of
// the same 19 bytes on a connected loopback socket in the same run (the system call
// every packet costs at least):
//   raw send:        ::send of a prebuilt ArtTimeCode packet;
//   audio side:      a frame's mark, its block's state and timing (what the audio
//                    thread does per frame: no socket);
//   sender/N:        one frame through the ring and out to N Art-Net targets (per
//                    packet: the time divided by N);
//   sender+OSC:      one frame to one Art-Net and one OSC target (JUCE's encoder).
// Run: net_sender_bench [--benchmark_min_time=...]; the ratios are printed at the end.

#include "net_out/NetTimecodeSender.h"

#include "../RatioReporter.h"
#include "LoopbackUdp.h"
#include "ManualClock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using MtcState = PluginProjectAudioProcessor::MtcState;

// Loopback sockets the packets go to, drained now and then (outside the timing).
struct Sinks
{
    explicit Sinks (int count)
    {
        for (int i = 0; i < count; ++i)
            receivers.emplace_back();
    }
    void drain()
    {
        for (auto& r : receivers)
            r.discard();
    }
    int port (int i) const { return receivers[(size_t) i].port(); }
    std::vector<loopbackudp::Receiver> receivers;
};

constexpr int drainEvery = 64;

void RawSend (benchmark::State& state)
{
    Sinks sinks (1);
    const int fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons ((uint16_t) sinks.port (0));
    to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ::connect (fd, reinterpret_cast<sockaddr*> (&to), sizeof (to));
    NetTimecode::ArtTimeCodePacket packet {};
    NetTimecode::encodeArtTimeCode (packet, { 1, 0, 0, 0 }, 25, 0);
    int n = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (::send (fd, packet.data(), packet.size(), MSG_DONTWAIT));
        if (++n % drainEvery == 0)
        {
            state.PauseTiming();
            sinks.drain();
            state.ResumeTiming();
        }
    }
    ::close (fd);
}

struct Fixture
{
    Fixture (int artNet, int osc) : sinks (artNet + osc), sender (clock, {})
    {
        NetTimecode::Settings settings;
        settings.artNetOn = true;
        for (int i = 0; i < artNet; ++i)
            settings.artNet.push_back ({ { 0x7f000001, sinks.port (i) }, (uint8_t) i, 0 });
        for (int i = 0; i < osc; ++i)
            settings.osc.push_back ({ 0x7f000001, sinks.port (artNet + i) });
        sender.configure (settings);
        sender.stop();   // the benchmark pumps
        sender.setSampleRate (48000.0);
    }

    // One frame's worth of audio-thread work: its mark, the block's state and timing.
    void frame()
    {
        sender.frameMarked (start + 10, { FrameCount::timecodeOf (label++, 25, false), 25, 1.0 });
        sender.blockMarked (start, 1920, MtcState::locked);
        sender.blockTimed (start, 1920, start * 20833);
        start += 1920;
    }

    testsupport::ManualClock clock;   // stands at 0: the benchmark pumps with its own times
    Sinks sinks;
    NetTimecode::Sender sender;
    int64_t start = 0, label = 90000;
};

void AudioSide (benchmark::State& state)
{
    Fixture f (1, 0);
    int n = 0;
    for (auto _ : state)
    {
        f.frame();
        if (++n % 128 == 0)
        {
            state.PauseTiming();
            f.sender.pump (INT64_MAX / 2);   // keeps the ring from filling
            f.sinks.drain();
            state.ResumeTiming();
        }
    }
}

void Sender (benchmark::State& state)
{
    const int targets = (int) state.range (0);
    const int osc = (int) state.range (1);
    Fixture f (targets, osc);
    int n = 0;
    for (auto _ : state)
    {
        f.frame();
        f.sender.pump (INT64_MAX / 2);
        if (++n % (drainEvery / targets + 1) == 0)
        {
            state.PauseTiming();
            f.sinks.drain();
            state.ResumeTiming();
        }
    }
    state.counters["packets"] = benchmark::Counter ((double) state.iterations() * (targets + osc), benchmark::Counter::kIsRate);
}
}   // namespace

BENCHMARK (RawSend);
BENCHMARK (AudioSide);
BENCHMARK (Sender)->Args ({ 1, 0 })->Args ({ 16, 0 })->Args ({ 1, 1 });

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    const double raw = reporter.cpuTime["RawSend"];
    std::printf ("raw send: %.0f ns a packet\n", raw);
    std::printf ("audio side per frame / raw send: %.3f\n", reporter.ratio ("AudioSide", "RawSend"));
    std::printf ("sender, 1 Art-Net target, per packet / raw send: %.3f\n", reporter.ratio ("Sender/1/0", "RawSend"));
    std::printf ("sender, 16 Art-Net targets, per packet / raw send: %.3f\n", reporter.cpuTime["Sender/16/0"] / 16.0 / raw);
    std::printf ("sender, 1 Art-Net + 1 OSC target, per frame / raw send: %.3f\n", reporter.ratio ("Sender/1/1", "RawSend"));
    return 0;
}
