#pragma once

// MIDI Time Code on a JACK MIDI output port.
//
// JUCE's JACK device registers audio ports only, so the MTC the processor writes
// would otherwise have no sample-accurate way out on a JACK system. JackMtcPort is
// a JACK client of its own ("Tachyframe MTC") with one MIDI output port ("mtc_out"),
// which is never connected automatically: the user wires it in a patchbay. Beside it a
// MIDI input port ("mtc_in") takes MIDI Time Code in: its process callback hands each
// event to the input sink (setInputSink) stamped with its frame on the frame clock,
// jack_last_frame_time + the event's frame within the cycle.
//
// Timing: the app's audio callback runs inside the process cycle of JUCE's JACK
// client. pushBlock, called from there, stamps each message with
//     jack_last_frame_time (the cycle's first frame, on the frame clock every client
//     of one server shares) + the block's offset in the cycle + the message's position
//     + 2 periods,
// the constant sending delay the host includes in the processor's output delay. The
// port's own process callback writes each message in the cycle it falls due in, at
// its offset there; one that arrives too late leaves at offset 0 and is counted.
//
// Threads: open, close and the destructor on the message thread; pushBlock on the
// audio thread; the process callback on the JACK server's thread for this client.
// Neither real-time side allocates, locks or waits: they meet in an MtcEventQueue.
// When the server goes away the port is marked dead and pushBlock does nothing;
// destroying it afterwards is safe (the dead client is not closed, only forgotten).
// The server's shutdown callback and the destructor may race; JackClientLife decides
// which of them ends the client, so it is closed exactly when the server did not
// shut it down first.

#include "MtcEventQueue.h"
#include "MtcInputParser.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace KelStandalone
{
//==============================================================================
// Who ends a JACK client: its owner closing it, or the server shutting it down (the
// server quits or throws the client out, and calls the shutdown callback on a thread
// of its own). Each side moves the state out of opening or alive with one
// compare-exchange, so exactly one of them wins; the loser leaves the client alone.
class JackClientLife
{
public:
    enum class State
    {
        opening,   // made, not yet active
        alive,     // active: real-time users may call into it
        closing,   // its owner is closing it
        dead       // the server shut it down: never to be closed
    };

    // Once activated: opening -> alive. False when the server shut it down meanwhile.
    bool activated() noexcept
    {
        auto expected = State::opening;
        return current.compare_exchange_strong (expected, State::alive, std::memory_order_acq_rel);
    }

    // The owner, before closing: true when it must close the client itself; false when
    // the server shut it down first (closing such a client was seen to crash).
    bool beginClosing() noexcept { return leaveFor (State::closing); }

    // The shutdown callback: true when the server took the client from a live owner;
    // false when the owner is closing it already.
    bool shutDownByServer() noexcept { return leaveFor (State::dead); }

    State state() const noexcept { return current.load (std::memory_order_acquire); }
    bool isAlive() const noexcept { return state() == State::alive; }

private:
    bool leaveFor (State end) noexcept
    {
        auto s = current.load (std::memory_order_acquire);
        while (s == State::opening || s == State::alive)
            if (current.compare_exchange_weak (s, end, std::memory_order_acq_rel, std::memory_order_acquire))
                return true;
        return false;
    }

    std::atomic<State> current { State::opening };
};

//==============================================================================
class JackMtcPort
{
public:
    static constexpr const char* defaultClientName = "Tachyframe MTC";
    static constexpr const char* defaultPortName = "mtc_out";
    static constexpr const char* inputPortName = "mtc_in";
    // Held (juce::InterProcessLock) by tachyframe-cli live while it runs, so that the app,
    // finding its client names taken, can tell the converter from a second app. JUCE
    // keeps such locks in /var/tmp, one for the whole machine: the name carries the user
    // and the JACK server (JACK_DEFAULT_SERVER, else "default"), so a live on another
    // server, or another user's, is not taken for one on this server.
    static juce::String headlessConverterLockName();

    // Periods between the cycle a message is made in and the one it leaves in.
    static constexpr int sendingDelayPeriods = 2;

    // Connects to the default JACK server (JACK_DEFAULT_SERVER, else the usual one)
    // without starting one. Null when no server runs or the client cannot be made.
    static std::unique_ptr<JackMtcPort> open (const char* clientName = defaultClientName,
                                              const char* portName = defaultPortName);

    ~JackMtcPort();

    // Audio thread, inside the JACK cycle of the app's audio client: queues the block's
    // messages. offsetInCycle is where the block's first sample sits in the cycle (0
    // when a block is a whole cycle). Does nothing once the server has gone.
    void pushBlock (const juce::MidiBuffer& messages, int offsetInCycle) noexcept;

    // The same with the cycle's frame time as the caller read it at the start of the
    // cycle, so a callback that runs late into the next cycle stamps its messages on
    // the same clock reading its sample count was set from.
    void pushBlock (const juce::MidiBuffer& messages, int offsetInCycle, uint32_t cycleStart) noexcept;

    // Audio thread, inside a JACK cycle of any client of this server (they all share
    // one frame clock): the frame time at which the cycle began. Nothing once the
    // server has gone.
    std::optional<uint32_t> cycleFrameTime() const noexcept;

    // Message thread: where the events of mtc_in go from now on (null: nowhere), each
    // pushed with its time on the frame clock. Returns once no process callback uses
    // the sink given before (a second at most), so that may then be destroyed.
    void setInputSink (MtcInputParser* sink) noexcept;

    // The input port's full name, e.g. "Tachyframe MTC:mtc_in"; empty once the server
    // has gone.
    juce::String getInputPortName() const;

    // False once the server has shut the client down.
    bool isAlive() const noexcept { return life.isAlive(); }

    // The port's full name as patchbays show it, e.g. "Tachyframe MTC:mtc_out"; empty
    // once the server has gone.
    juce::String getFullPortName() const;

    // Message thread, through this port's client (so no client is opened while a
    // server may be going): whether a port of that full name exists now, and
    // connecting an output port to an input port (true once they are connected, also
    // when they were already). False for both once the server has gone.
    bool portExists (const juce::String& fullName) const;
    bool connectPorts (const juce::String& source, const juce::String& destination) const;

    // The JACK period, as the server last reported it.
    uint32_t getPeriod() const noexcept { return period.load (std::memory_order_relaxed); }

    // Messages that left at offset 0 because their time had passed, and messages lost
    // (queue or port buffer full, or longer than a queue slot).
    uint64_t lateEvents() const noexcept { return queue.lateEvents(); }
    uint64_t droppedEvents() const noexcept { return queue.droppedEvents(); }

private:
    JackMtcPort();

    static int processCallback (uint32_t numFrames, void* arg);
    static int bufferSizeCallback (uint32_t numFrames, void* arg);
    static void shutdownCallback (void* arg);

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    jack_port_t* inputPort = nullptr;
    std::atomic<MtcInputParser*> inputSink { nullptr };
    std::atomic<bool> inputInUse { false };   // the process callback holds the sink
    JackClientLife life;
    std::atomic<uint32_t> period { 0 };
    MtcEventQueue queue;

    JUCE_DECLARE_NON_COPYABLE (JackMtcPort)
};

} // namespace KelStandalone
