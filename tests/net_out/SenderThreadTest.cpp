// The sender thread against an audio thread: marks pushed block by block from a thread
// of their own while the sender's thread sends them, at real time; every packet
// arrives, in order, none lost to the ring. Run under ThreadSanitizer by
// scripts/sanitize.sh tsan.

#include "net_out/NetTimecodeSender.h"

#include "LoopbackUdp.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using MtcState = PluginProjectAudioProcessor::MtcState;

TEST (NetSenderThread, SendsWhatAnAudioThreadMarksWhileItRuns)
{
    loopbackudp::Receiver receiver (0, false);   // blocking, for a while
    ASSERT_TRUE (receiver.isOpen());
    const int fd = receiver.socket();
    const timeval wait { 0, 200'000 };
    ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof (wait));

    NetTimecode::Sender sender;
    NetTimecode::Settings settings;
    settings.artNetOn = true;
    settings.artNet = { { { 0x7f000001, receiver.port() }, 0, 0 } };
    ASSERT_EQ (sender.configure (settings), "");
    ASSERT_TRUE (sender.isRunning());
    sender.setSampleRate (48000.0);

    constexpr int block = 256, blocks = 200;   // about a second at 48 kHz
    std::thread audio ([&sender] {
        const auto begin = std::chrono::steady_clock::now();
        int64_t mark = 100, label = 90000;
        for (int b = 0; b < blocks; ++b)
        {
            const int64_t start = (int64_t) b * block;
            std::this_thread::sleep_until (begin + std::chrono::microseconds ((start + block) * 1'000'000 / 48000));
            for (; mark < start + block; mark += 1920, ++label)
                sender.frameMarked (mark, { FrameCount::timecodeOf (label, 25, false), 25, 1.0 });
            sender.blockMarked (start, block, MtcState::locked);
            sender.blockTimed (start, block,
                               std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count());
        }
    });

    std::vector<int64_t> labels;
    uint8_t buffer[64];
    for (;;)
    {
        const auto n = ::recv (fd, buffer, sizeof (buffer), 0);
        if (n != 19)
            break;
        labels.push_back (FrameCount::labelOf ({ buffer[17], buffer[16], buffer[15], buffer[14] }, 25, false));
    }
    audio.join();
    sender.stop();

    const int64_t marked = (blocks * block - 100 + 1919) / 1920;
    ASSERT_EQ ((int64_t) labels.size(), marked);
    for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ (labels[i], 90000 + (int64_t) i);
    EXPECT_EQ (sender.counters().queueFull, 0);
    EXPECT_EQ (sender.counters().frames, marked);
}
}   // namespace
