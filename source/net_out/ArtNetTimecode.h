#pragma once

// Network timecode: the packets and the target lists of Art-Net timecode and OSC.
//
// ArtTimeCode is Art-Net's timecode packet, 19 bytes: the id "Art-Net" and a zero
// byte, the opcode 0x9700 low byte first, protocol version 14 (high byte first), a
// filler byte, the stream id, then frames, seconds, minutes, hours and the rate type
// (0 = 24, 1 = 25, 2 = 29.97 drop-frame, 3 = 30). Art-Net has no type for 23.976 or
// 29.97 non-drop code: they count 24 and 30 frames a second and go as those.
//
// A target list is text: targets separated by commas. An Art-Net target is an IPv4
// address (unicast, or a broadcast address such as 2.255.255.255), optionally with
// ":PORT" (6454 by default), "@STREAM" (0..255, 0 by default) and "+FRAMES" or
// "-FRAMES" (an offset added to every time it is sent, at the code's rate). An OSC
// target is HOST:PORT, HOST an IPv4 address or "localhost". A list that does not parse
// gives one line saying why and no targets.
//
// Plain functions and values; parsing allocates, encoding does not.

#include "Timecode.h"

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace NetTimecode
{
constexpr int artNetPort = 6454;
constexpr int artTimeCodeLength = 19;
constexpr int maxTargets = 32;
constexpr int maxOffsetFrames = 30 * 60 * 60;   // an hour at 30 fps either way

using ArtTimeCodePacket = std::array<uint8_t, artTimeCodeLength>;

// The ArtTimeCode Type of code counting fps frames a second (24, 25 or 30); 30 fps
// drop-frame code is type 2. Rates the packet has no type for go as the nearest of
// 24, 25 and 30.
uint8_t artNetRateType (int fps, bool dropFrame) noexcept;

// The packet for a time, into `out`. Fields beyond their ranges are sent as given.
void encodeArtTimeCode (ArtTimeCodePacket& out, const Timecode& time, int fps, uint8_t streamId) noexcept;

// The same time moved on by `frames` at fps (drop-frame numbering kept), wrapping at
// midnight.
Timecode offsetTimecode (const Timecode& time, int fps, int frames) noexcept;

struct Address
{
    uint32_t ipv4 = 0;   // host byte order: 127.0.0.1 is 0x7f000001
    int port = 0;

    std::string toString() const;   // "a.b.c.d:port"
    bool operator== (const Address& o) const noexcept { return ipv4 == o.ipv4 && port == o.port; }
};

struct ArtNetTarget
{
    Address address;
    uint8_t streamId = 0;
    int offsetFrames = 0;

    bool operator== (const ArtNetTarget& o) const noexcept
    {
        return address == o.address && streamId == o.streamId && offsetFrames == o.offsetFrames;
    }
};

// The targets, or the one line saying what is wrong with the list. Empty text is an
// empty list.
std::variant<std::vector<ArtNetTarget>, std::string> parseArtNetTargets (const std::string& text);
std::variant<std::vector<Address>, std::string> parseOscTargets (const std::string& text);

// The text forms the parsers read back to the same lists (what the state saves).
std::string toText (const std::vector<ArtNetTarget>&);
std::string toText (const std::vector<Address>&);
}   // namespace NetTimecode
