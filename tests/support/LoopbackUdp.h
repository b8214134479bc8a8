#pragma once

// What the network timecode's tests, benchmark and end-to-end recorder receive with: a
// UDP socket on the loopback, and a reader of the OSC timecode message as OSC lays it
// out (padded strings, big-endian floats). Plain sockets and bytes, written apart from
// the sender they receive from: it links nothing of the program.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace loopbackudp
{
// A UDP socket bound to 127.0.0.1, at `port` or (0) at one the system chooses.
// Non-blocking unless asked otherwise. A socket that could not be bound has fd -1,
// errno saying why.
class Receiver
{
public:
    explicit Receiver (int port = 0, bool nonBlocking = true);
    ~Receiver();
    Receiver (Receiver&&) noexcept;
    Receiver& operator= (Receiver&&) = delete;
    Receiver (const Receiver&) = delete;
    Receiver& operator= (const Receiver&) = delete;

    bool isOpen() const noexcept { return fd >= 0; }
    int socket() const noexcept { return fd; }
    int port() const noexcept { return boundPort; }

    // Every datagram waiting (a non-blocking socket).
    std::vector<std::vector<uint8_t>> drain();
    // The same, dropped; returns how many.
    int discard() noexcept;

private:
    int fd = -1;
    int boundPort = 0;
};

// A port nothing listens on for now: the kernel refuses packets sent to it.
int refusedPort();

// /tachyframe/timecode's arguments: address, type tags, time text, rate, speed, state.
struct OscTimecode
{
    std::string address, types, time, state;
    float rate = 0.0f, speed = 0.0f;
};
OscTimecode readOscTimecode (const std::vector<uint8_t>& packet);
}   // namespace loopbackudp
