/*
 * Sends each timecode frame to Art-Net and OSC targets at the instant it is due. The processor's
 * marks are staged during a block, and blockTimed turns their sample positions into clock times
 * and pushes them into a ring with one writer and one reader. The sender thread runs pump, which
 * sends what has come due and returns when it next has work. Sockets and settings are plain
 * members that the thread uses without a lock, so configure stops it before replacing them.
 * Counters are atomics, kept per target with Art-Net first and OSC after.
 */
#include "NetTimecodeSender.h"

#include <juce_osc/juce_osc.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace NetTimecode
{
using MtcState = PluginProjectAudioProcessor::MtcState;

// Both lists are parsed even when Art-Net is switched off, so a bad Art-Net list fails the whole
// read. Only the first problem is reported, with the protocol in front.
std::variant<Settings, std::string> readSettings (const PluginProjectAudioProcessor::NetworkTimecodeText& text)
{
    Settings settings;
    settings.artNetOn = text.artNetOn;
    settings.keepAlive = text.keepAlive;
    const auto artNet = parseArtNetTargets (text.artNetTargets.toStdString());
    if (const auto* problem = std::get_if<std::string> (&artNet))
        return "Art-Net: " + *problem;
    settings.artNet = std::get<std::vector<ArtNetTarget>> (artNet);
    const auto osc = parseOscTargets (text.oscTargets.toStdString());
    if (const auto* problem = std::get_if<std::string> (&osc))
        return "OSC: " + *problem;
    settings.osc = std::get<std::vector<Address>> (osc);
    return settings;
}

// Without a default label the compiler can warn when a new state is not handled. Such a value
// would be sent as "stopped", like noCode.
const char* oscStateName (MtcState state) noexcept
{
    switch (state)
    {
        case MtcState::locked:
            return "locked";
        case MtcState::freewheel:
            return "freewheel";
        case MtcState::noCode:
            break;
    }
    return "stopped";
}

// Drop-frame code arrives here with a count of 30, so the real rate has to be given in its place.
// Non-drop code goes out as its plain count.
float oscFrameRate (int fps, bool dropFrame) noexcept
{
    return dropFrame ? 29.97f : (float) fps;
}

//==============================================================================
// The steady clock is a member: it is taken by address once this object exists (a
// delegating constructor would reach it before then).
Sender::Sender() : Sender (nullptr, Options {}) {}

Sender::Sender (Clock& c, Options o) : Sender (&c, o) {}

Sender::Sender (Clock* c, Options o) : options (o)
{
    clock = c != nullptr ? c : &steadyClock;
    uint32_t n = 2;
    // The size is rounded up to a power of two, so an index can be reduced with a mask: a capacity
    // of 100 gives 128 slots and a mask of 127.
    while (n < (uint32_t) std::max (2, options.capacity))
        n <<= 1;
    ring.resize (n);
    mask = n - 1;
}

Sender::~Sender()
{
    // The thread goes first because it uses the sockets, then the observers, so that no callback
    // reaches a destroyed object.
    stop();
    attach (nullptr, nullptr);
    closeSockets();
}

// Detaches from the old pair before joining the new one. Null for both only detaches.
void Sender::attach (PluginProjectAudioProcessor* newProcessor, KelStandalone::MtcOutputs* newOutputs)
{
    if (auto* old = processor.exchange (nullptr))
    {
        old->setFrameMarkObserver (nullptr);
        const juce::ScopedLock waitForBlock (old->getCallbackLock());   // the block in progress ends
    }
    if (outputs != nullptr)
        outputs->setBlockTimingObserver (nullptr);

    outputs = newOutputs;
    if (newProcessor != nullptr)
    {
        // Stored before the observer is set, so blockTimed can already ask this processor for its
        // sample rate when the first marks come.
        processor.store (newProcessor);
        newProcessor->setFrameMarkObserver (this);
    }
    if (outputs != nullptr)
        outputs->setBlockTimingObserver (this);
}

//==============================================================================
void Sender::closeSockets()
{
    for (auto& s : artNetSockets)
        if (s.fd >= 0)
            ::close (s.fd);
    artNetSockets.clear();
    oscSockets.clear();
}

// Rebuilds all sockets and counters from the new settings. A target that fails does not stop the
// others: its problem is added to the returned text, one line each, and empty text means all went
// well.
std::string Sender::configure (const Settings& newSettings)
{
    const bool wasRunning = isRunning();
    stop();
    closeSockets();

    settings = newSettings;
    std::string problems;
    auto complain = [&problems] (const std::string& line) { problems += (problems.empty() ? "" : "\n") + line; };

    targetCount = (settings.artNetOn ? settings.artNet.size() : 0) + settings.osc.size();
    // Replaces the counters, so they start again at each configure. One slot is allocated even
    // with no targets.
    perTarget.reset (new PerTarget[std::max<size_t> (1, targetCount)]);

    if (settings.artNetOn)
    {
        for (const auto& target : settings.artNet)
        {
            ArtNetSocket s;
            s.target = target;
            // Gives lastPacket a well-formed packet at time zero until the first frame is sent.
            encodeArtTimeCode (s.packet, {}, 25, target.streamId);

            s.fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (s.fd >= 0)
            {
                // Must be set before connect, which Linux refuses for a broadcast address on a
                // socket without this option.
                const int on = 1;
                ::setsockopt (s.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof (on));
                sockaddr_in to {};
                to.sin_family = AF_INET;
                to.sin_port = htons ((uint16_t) target.address.port);
                to.sin_addr.s_addr = htonl (target.address.ipv4);
                // A connected socket reports a refused port (the ICMP reply to an earlier
                // packet) and a missing route on this target's own sends.
                if (::connect (s.fd, reinterpret_cast<const sockaddr*> (&to), sizeof (to)) != 0)
                {
                    complain ("Art-Net " + target.address.toString() + ": " + std::strerror (errno));
                    perTarget[artNetSockets.size()].lastError.store (errno);
                    ::close (s.fd);
                    s.fd = -1;
                }
            }
            else
            {
                complain ("Art-Net " + target.address.toString() + ": " + std::strerror (errno));
            }
            // Kept even without a usable descriptor, so that the index here stays equal to the
            // target's index in perTarget.
            artNetSockets.push_back (std::move (s));
        }
    }

    for (const auto& address : settings.osc)
    {
        OscSocket s;
        s.address = address;
        s.sender = std::make_unique<juce::OSCSender>();
        // connect wants the host alone, so the port is cut off at the last colon.
        const auto host = address.toString().substr (0, address.toString().rfind (':'));
        if (! s.sender->connect (host, address.port))
        {
            complain ("OSC " + address.toString() + ": no socket");
            s.sender.reset();
        }
        // As with Art-Net, a failed target keeps its place. Its null sender makes every send count
        // as failed.
        oscSockets.push_back (std::move (s));
    }

    // A running sender is started again even when the new settings send nothing, so that changing
    // the targets does not leave it stopped.
    if (wasRunning || settings.sendsAnything())
        start();
    return problems;
}

void Sender::start()
{
    // As the MIDI sender's thread, a step below it.
    const auto step = [this] (int64_t now) { return pump (now); };
    thread.start (*clock, step, 11, options.realtimeThread);
}

void Sender::stop() { thread.stop(); }

//==============================================================================
void Sender::frameMarked (int64_t due, const MtcScheduler::FrameStart& frame) noexcept
{
    if (stagedCount == maxMarksPerBlock)
    {
        queueFull.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    staged[(size_t) stagedCount++] = { due, frame, false };
}

void Sender::frameWritten (int64_t due, const MtcScheduler::FrameStart& frame) noexcept
{
    if (stagedCount == maxMarksPerBlock)
    {
        queueFull.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    // The flag tells blockTimed that this frame may lie before the current block, so its position
    // is limited differently.
    staged[(size_t) stagedCount++] = { due, frame, true };
}

void Sender::blockMarked (int64_t, int, MtcState state) noexcept
{
    // Stays set until blockTimed handles it, even if a later call brings the old state back.
    if (state != blockState)
        stateChanged = true;
    blockState = state;
}

// Called by the one producer only. A full ring drops the new entry and keeps the queued ones, so
// the caller never waits.
void Sender::push (const Entry& entry) noexcept
{
    const uint32_t write = writeIndex.load (std::memory_order_relaxed);
    // The indices run on freely and are masked only on access. Unsigned subtraction gives the fill
    // level even after they wrap: with 128 slots, a difference of 128 exceeds the mask of 127 and
    // means full.
    if (write - readIndex.load (std::memory_order_acquire) > mask)
    {
        queueFull.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    ring[write & mask] = entry;
    // The release makes the entry visible before the new index, pairing with the acquire load in
    // pump.
    writeIndex.store (write + 1, std::memory_order_release);
}

void Sender::blockTimed (int64_t blockStartSample, int numSamples, int64_t callbackNs) noexcept
{
    // A block clock like the MIDI sender's, fed the same blocks.
    auto* p = processor.load (std::memory_order_relaxed);
    double rate = p != nullptr ? p->getSampleRate() : 0.0;
    // Written as a negated comparison so that a NaN rate is caught as well as zero and negative
    // ones.
    if (! (rate > 0.0))
        rate = sampleRate.load (std::memory_order_relaxed);
    if (! (rate > 0.0))
    {
        // Without a rate samples cannot be turned into time, so the marks are dropped.
        // stateChanged is left set, and a later block can still report the change.
        stagedCount = 0;
        return;
    }
    if (rate != clockRate)
    {
        blockClock.reset (rate);
        clockRate = rate;
    }

    // The smoothed callback instant stands for the cycle's start on the device's clock.
    // The processor places each mark the MTC output delay (the input latency and two
    // blocks) before its frame begins at the input; the JACK MTC port sends a message
    // two periods after the cycle that made it, at its position, so it leaves as that
    // frame begins. The packets leave on that same schedule.
    const int64_t blockStartNs = blockClock.update (blockStartSample, numSamples, callbackNs);
    const double nsPerSample = blockClock.nanosPerSample();
    const double firstDueNs = (double) blockStartNs + 2.0 * numSamples * nsPerSample;
    const uint32_t before = writeIndex.load (std::memory_order_relaxed);

    // Where the processor put the marking message in the block's MIDI, the packet goes.
    // A written frame's mark is where the frame leaves the output, up to the two blocks
    // before this one that the MIDI Time Code's schedule adds.
    for (int i = 0; i < stagedCount; ++i)
    {
        const auto& s = staged[(size_t) i];
        // A written frame may go back two blocks, which cancels the two added in firstDueNs, so it
        // is due no earlier than this block's start. Other marks are held inside the block, and
        // the inner max keeps clamp's bounds in order for an empty one.
        const auto position = s.written ? std::max<int64_t> (s.due - blockStartSample, -2 * (int64_t) numSamples)
                                        : std::clamp<int64_t> (s.due - blockStartSample, 0, std::max (0, numSamples - 1));
        Entry e;
        // With 480-sample blocks at 48 kHz a block lasts 10 ms. A mark at position 120 is due 20 +
        // 2.5 = 22.5 ms after the block's start, and a written one at -960 is due at the start
        // itself.
        e.dueNs = (int64_t) std::llround (firstDueNs + (double) position * nsPerSample);
        e.kind = Kind::frame;
        e.state = blockState;
        e.frame = s.frame;
        push (e);
    }

    // A change of state with no frame to carry it (the code stopped) goes on its own.
    if (stateChanged && stagedCount == 0 && blockState != sentState)
    {
        Entry e;
        e.dueNs = (int64_t) std::llround (firstDueNs + std::max (0, numSamples - 1) * nsPerSample);
        e.kind = Kind::state;
        e.state = blockState;
        push (e);
    }
    // Frames carry the state as well, so they too settle what was last announced.
    if (stagedCount > 0 || stateChanged)
        sentState = blockState;
    stateChanged = false;
    stagedCount = 0;

    // Wakes the thread only if something was really queued; a block without marks, or one that met
    // a full ring, leaves it asleep.
    if (writeIndex.load (std::memory_order_relaxed) != before)
        thread.wake();
}

//==============================================================================
void Sender::countSend (size_t target, bool ok, int error) noexcept
{
    auto& t = perTarget[target];
    if (ok)
    {
        t.sent.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    t.failed.fetch_add (1, std::memory_order_relaxed);
    t.lastError.store (error, std::memory_order_relaxed);
    failed.fetch_add (1, std::memory_order_relaxed);
}

// Each target gets its own packet, since offset and stream differ. The time is encoded even
// without a socket, so lastPacket still follows the code.
void Sender::sendArtNet (const MtcScheduler::FrameStart& frame)
{
    for (size_t i = 0; i < artNetSockets.size(); ++i)
    {
        auto& s = artNetSockets[i];
        const auto time = offsetTimecode (frame.time, frame.fps, s.target.offsetFrames);
        encodeArtTimeCode (s.packet, time, frame.fps, s.target.streamId);
        if (s.fd < 0)
        {
            // Passes the stored error back in, because countSend overwrites lastError and the
            // reason from configure would be lost.
            countSend (i, false, perTarget[i].lastError.load (std::memory_order_relaxed));
            continue;
        }
        // Never waits: a full socket buffer or an error counts for this target only.
        const auto written = ::send (s.fd, s.packet.data(), s.packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        countSend (i, written == (ssize_t) s.packet.size(), written < 0 ? errno : 0);
    }
}

// One message serves all OSC targets, as they have no offsets. The order of the arguments is what
// receivers rely on: time, rate, speed, state.
void Sender::sendOsc (const MtcScheduler::FrameStart& frame, MtcState state)
{
    if (oscSockets.empty())
        return;
    juce::OSCMessage message ("/tachyframe/timecode");
    message.addString (frame.time.toSmpteString());
    message.addFloat32 (oscFrameRate (frame.fps, frame.time.dropFrame));
    message.addFloat32 ((float) frame.speed);
    message.addString (oscStateName (state));

    // OSC counters follow the Art-Net ones. With 3 Art-Net targets, the first OSC target is number
    // 3.
    const size_t first = artNetSockets.size();
    for (size_t i = 0; i < oscSockets.size(); ++i)
    {
        auto& s = oscSockets[i];
        const bool ok = s.sender != nullptr && s.sender->send (message);
        countSend (first + i, ok, ok ? 0 : errno);
    }
}

// Runs on the sender thread. Sends everything due by nowNs and returns the instant of the next
// work, or nothingPending.
int64_t Sender::pump (int64_t nowNs)
{
    const uint32_t write = writeIndex.load (std::memory_order_acquire);
    uint32_t read = readIndex.load (std::memory_order_relaxed);

    for (; read != write; ++read)
    {
        const Entry entry = ring[read & mask];
        // Entries are taken strictly in ring order, so one that is not yet due also holds back
        // those behind it.
        if (entry.dueNs > nowNs)
            break;

        if (entry.kind == Kind::frame)
        {
            sendArtNet (entry.frame);
            sendOsc (entry.frame, entry.state);
            // Remembered for keep-alives and for state messages, which have no time of their own.
            lastFrame = entry.frame;
            haveLastFrame = true;
            lastSendNs = nowNs;
            frames.fetch_add (1, std::memory_order_relaxed);
            const int64_t lateness = nowNs - entry.dueNs;
            if (lateness > options.lateAfterNs)
                late.fetch_add (1, std::memory_order_relaxed);
            if (lateness > maxLatenessNs.load (std::memory_order_relaxed))
                maxLatenessNs.store (lateness, std::memory_order_relaxed);
        }
        else if (entry.state != lastState && haveLastFrame)
        {
            // With the last time sent; before any frame there is no time to give.
            sendOsc (lastFrame, entry.state);
            stateMessages.fetch_add (1, std::memory_order_relaxed);
        }
        // Updated by frames too, so a state already sent with a frame is not sent again on its
        // own.
        lastState = entry.state;
    }
    // Frees the slots for push only after the whole batch has been copied out and sent.
    readIndex.store (read, std::memory_order_release);

    int64_t next = read != write ? ring[read & mask].dueNs : nothingPending;

    // No code: the last time again, once a second, where the settings ask for it.
    if (settings.keepAlive && haveLastFrame && ! artNetSockets.empty())
    {
        // Measured from the last frame or keep-alive, so running code holds these back. Only
        // Art-Net targets get them.
        if (nowNs - lastSendNs >= options.keepAliveNs)
        {
            sendArtNet (lastFrame);
            keepAlives.fetch_add (1, std::memory_order_relaxed);
            lastSendNs = nowNs;
        }
        // Without this the thread could sleep past the next keep-alive while the ring is empty.
        next = std::min (next, lastSendNs + options.keepAliveNs);
    }
    return next;
}

//==============================================================================
Sender::Counters Sender::counters() const noexcept
{
    Counters c;
    c.frames = frames.load();
    c.late = late.load();
    c.keepAlives = keepAlives.load();
    c.stateMessages = stateMessages.load();
    c.queueFull = queueFull.load();
    c.maxLatenessNs = maxLatenessNs.load();
    c.failed = failed.load();
    return c;
}

// Must not run at the same time as configure, which replaces both the sockets and the counters
// read here.
std::vector<Sender::TargetCounters> Sender::targetCounters() const
{
    std::vector<TargetCounters> out;
    for (size_t i = 0; i < targetCount; ++i)
    {
        TargetCounters t;
        // The same numbering as in sendOsc: indices past the Art-Net sockets belong to OSC.
        const bool isOsc = i >= artNetSockets.size();
        t.osc = isOsc;
        if (isOsc)
        {
            t.name = oscSockets[i - artNetSockets.size()].address.toString();
        }
        else
        {
            const auto& target = artNetSockets[i].target;
            t.name = target.address.toString() + (target.streamId != 0 ? "@" + std::to_string (target.streamId) : "");
        }
        t.sent = perTarget[i].sent.load();
        t.failed = perTarget[i].failed.load();
        t.lastError = perTarget[i].lastError.load();
        out.push_back (t);
    }
    return out;
}

// Takes an Art-Net index only. A negative one, or one that belongs to an OSC target, gives a
// packet of zeros.
ArtTimeCodePacket Sender::lastPacket (int target) const noexcept
{
    return target >= 0 && (size_t) target < artNetSockets.size() ? artNetSockets[(size_t) target].packet : ArtTimeCodePacket {};
}
}   // namespace NetTimecode
