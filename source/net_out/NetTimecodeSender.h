#pragma once

// Network timecode out of a live host: Art-Net timecode (ArtTimeCode) and OSC
// "/tachyframe/timecode", one packet as each frame of the MIDI Time Code stream
// begins, on the MIDI Time Code's own clock.
//
// The processor marks each frame of its MIDI Time Code stream where it begins
// (FrameMarkObserver, audio thread); MtcOutputs then tells of the block's timing
// (BlockTimingObserver, audio thread, right after the MIDI sender has timed the same
// block). This keeps a BlockClock of its own, fed exactly what the MIDI sender's is,
// and sends each frame's packet two blocks after the smoothed callback instant, at the
// mark's position: the schedule of the JACK MTC port (two periods after the cycle), so
// a packet leaves as the frame it names begins at the input, with the MIDI Time Code's
// latency compensation, freewheel, locate, reverse and stop. While the generator runs,
// the frames it writes are marked instead (frameWritten), each where it leaves the
// output, on the same clock with the same delays; such a mark may fall before its
// block, and its packet then leaves that much earlier (never before the cycle's start).
// The marks go, with their due times, into a preallocated single-producer,
// single-consumer ring; the audio thread never touches a socket, allocates, locks or
// waits.
//
// A sender thread of its own (SCHED_FIFO where granted, as the MIDI sender's) sleeps
// until the next mark is due, then sends one ArtTimeCode packet to every Art-Net
// target (its stream id and offset applied, into a packet buffer made when the targets
// were set) and one OSC message to every OSC target. Each target has its own
// non-blocking UDP socket, connected at configure time, so a send never waits and a
// refused port or a missing route shows on that target's socket alone: it is counted
// for that target and the others go on. OSC messages also go when the state changes
// (locked, freewheel, stopped). With keepAlive, while no frame has gone for a second,
// the last time goes again to the Art-Net targets once a second.
//
// OSC is built and sent by JUCE's juce::OSCSender, which allocates on the sender
// thread; Art-Net allocates nothing once configured.
//
// Threads: attach, configure, start, stop on the message thread; the observer
// callbacks on the audio thread; pump on the sender thread (or a test's thread, with a
// clock of its own, while the sender thread is not running).

#include "ArtNetTimecode.h"
#include "PluginProcessor.h"
#include "midi_out/MtcOutputs.h"
#include "midi_out/TimedMidiSender.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace juce
{
class OSCSender;
}

namespace NetTimecode
{
struct Settings
{
    bool artNetOn = false;
    std::vector<ArtNetTarget> artNet;
    std::vector<Address> osc;
    bool keepAlive = false;   // with no code, the last time once a second (Art-Net)

    bool operator== (const Settings& o) const
    {
        return artNetOn == o.artNetOn && artNet == o.artNet && osc == o.osc && keepAlive == o.keepAlive;
    }
    bool operator!= (const Settings& o) const { return ! (*this == o); }
    bool sendsAnything() const noexcept { return (artNetOn && ! artNet.empty()) || ! osc.empty(); }
};

// Settings from their text forms (the processor's saved state, the settings page): the
// settings, or the one line that says which list does not parse and why.
std::variant<Settings, std::string> readSettings (const PluginProjectAudioProcessor::NetworkTimecodeText&);

// The OSC state word of the MIDI Time Code state.
const char* oscStateName (PluginProjectAudioProcessor::MtcState) noexcept;
// The frame rate OSC carries: 24, 25, 29.97 (drop-frame) or 30.
float oscFrameRate (int fps, bool dropFrame) noexcept;

class Sender : public PluginProjectAudioProcessor::FrameMarkObserver,
               public KelStandalone::MtcOutputs::BlockTimingObserver
{
public:
    using Clock = KelStandalone::TimedMidiSender::Clock;

    struct Options
    {
        int capacity = 256;                // marks and state changes the ring holds
        int64_t lateAfterNs = 1'000'000;   // sent later than this after its due time counts as late
        bool realtimeThread = true;
        int64_t keepAliveNs = 1'000'000'000;
    };

    static constexpr int64_t nothingPending = INT64_MAX;
    static constexpr int maxMarksPerBlock = 32;

    struct TargetCounters
    {
        std::string name;   // "a.b.c.d:port" (Art-Net with "@stream" when not 0)
        bool osc = false;
        int64_t sent = 0;
        int64_t failed = 0;   // not sent: refused, no route, socket buffer full
        int lastError = 0;    // errno of the last failure
    };

    struct Counters
    {
        int64_t frames = 0;       // frame marks sent (each to every target)
        int64_t late = 0;         // of those, sent more than lateAfterNs after their due time
        int64_t keepAlives = 0;   // repeats of the last time with no code
        int64_t stateMessages = 0;
        int64_t queueFull = 0;   // marks lost: the ring (or a block's staging) was full
        int64_t maxLatenessNs = 0;
        int64_t failed = 0;   // sends that failed, all targets together
    };

    Sender();   // steady clock, default options
    Sender (Clock& clock, Options options);
    ~Sender() override;

    // Message thread: the processor whose marks, and the MTC outputs whose block timing,
    // this follows (null: none). Detaching waits until neither can be calling in.
    void attach (PluginProjectAudioProcessor* processor, KelStandalone::MtcOutputs* outputs);

    // Message thread: the targets from now on. Stops the sender thread, opens a socket
    // per target and makes the packets, and starts it again if it was running. Returns
    // an empty string, or a line for each target whose socket could not be made (the
    // others work). Anything pending is kept.
    std::string configure (const Settings& settings);
    const Settings& getSettings() const noexcept { return settings; }

    void start();
    void stop();
    bool isRunning() const noexcept { return thread.isRunning(); }
    bool isRealtime() const noexcept { return thread.isRealtime(); }

    // Audio thread.
    void frameMarked (int64_t due, const MtcScheduler::FrameStart&) noexcept override;
    void frameWritten (int64_t due, const MtcScheduler::FrameStart&) noexcept override;
    void blockMarked (int64_t blockStart, int numSamples, PluginProjectAudioProcessor::MtcState) noexcept override;
    void blockTimed (int64_t blockStartSample, int numSamples, int64_t callbackNs) noexcept override;

    // The sample rate the block clock runs at; blockTimed follows the processor's, and
    // tests without one set it here (before the first block).
    void setSampleRate (double rate) noexcept { sampleRate.store (rate); }

    // Sends whatever is due at nowNs; returns the next due time (nothingPending if none;
    // the keep-alive's time when that is next). The sender thread's only step.
    int64_t pump (int64_t nowNs);

    Counters counters() const noexcept;
    std::vector<TargetCounters> targetCounters() const;

    // The packet last made for Art-Net target i (tests).
    ArtTimeCodePacket lastPacket (int target) const noexcept;

private:
    enum class Kind : uint8_t
    {
        frame,
        state
    };

    struct Entry
    {
        int64_t dueNs = 0;
        Kind kind = Kind::frame;
        PluginProjectAudioProcessor::MtcState state = PluginProjectAudioProcessor::MtcState::noCode;
        MtcScheduler::FrameStart frame;
    };

    struct Staged
    {
        int64_t due = 0;
        MtcScheduler::FrameStart frame;
        bool written = false;   // a generated frame: placed where it falls, not in the block's MIDI
    };

    struct ArtNetSocket
    {
        ArtNetTarget target;
        int fd = -1;
        ArtTimeCodePacket packet {};
    };

    struct OscSocket
    {
        Address address;
        std::unique_ptr<juce::OSCSender> sender;
    };

    struct alignas (64) PerTarget
    {
        std::atomic<int64_t> sent { 0 }, failed { 0 };
        std::atomic<int> lastError { 0 };
    };

    void push (const Entry&) noexcept;
    void sendFrame (const MtcScheduler::FrameStart&, PluginProjectAudioProcessor::MtcState);
    void sendArtNet (const MtcScheduler::FrameStart&);
    void sendOsc (const MtcScheduler::FrameStart&, PluginProjectAudioProcessor::MtcState);
    void closeSockets();
    void countSend (size_t target, bool ok, int error) noexcept;

    Sender (Clock*, Options);

    KelStandalone::TimedMidiSender::SteadyClock steadyClock;
    Clock* clock = nullptr;
    Options options;

    // The ring from the audio thread to the sender thread.
    std::vector<Entry> ring;
    uint32_t mask = 0;
    std::atomic<uint32_t> writeIndex { 0 }, readIndex { 0 };

    // Audio thread only.
    KelStandalone::BlockClock blockClock;
    double clockRate = 0.0;
    std::array<Staged, maxMarksPerBlock> staged {};
    int stagedCount = 0;
    PluginProjectAudioProcessor::MtcState blockState = PluginProjectAudioProcessor::MtcState::noCode;
    PluginProjectAudioProcessor::MtcState sentState = PluginProjectAudioProcessor::MtcState::noCode;
    bool stateChanged = false;

    std::atomic<double> sampleRate { 0.0 };
    std::atomic<PluginProjectAudioProcessor*> processor { nullptr };
    KelStandalone::MtcOutputs* outputs = nullptr;

    // Sender thread (configure while it is stopped).
    Settings settings;
    std::vector<ArtNetSocket> artNetSockets;
    std::vector<OscSocket> oscSockets;
    std::unique_ptr<PerTarget[]> perTarget;   // Art-Net targets first, then OSC
    size_t targetCount = 0;
    MtcScheduler::FrameStart lastFrame;
    bool haveLastFrame = false;
    PluginProjectAudioProcessor::MtcState lastState = PluginProjectAudioProcessor::MtcState::noCode;
    int64_t lastSendNs = 0;

    KelStandalone::SenderThread thread;

    std::atomic<int64_t> frames { 0 }, late { 0 }, keepAlives { 0 }, stateMessages { 0 }, queueFull { 0 },
        maxLatenessNs { 0 }, failed { 0 };

    JUCE_DECLARE_NON_COPYABLE (Sender)
};
}   // namespace NetTimecode
