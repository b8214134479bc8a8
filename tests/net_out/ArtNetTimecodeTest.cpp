// ArtTimeCode packets byte by byte, the rate types, offsets across midnight and the
// drop-frame gaps, and target lists as typed: the forms that parse and the ones that
// give a line and no targets.

#include "net_out/ArtNetTimecode.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace NetTimecode;

// Hours, minutes, seconds, frames, stream and type all differ here, so two swapped fields cannot
// cancel out. The whole array is compared, which also pins the fixed header bytes.
TEST (ArtTimeCode, PacketBytes)
{
    ArtTimeCodePacket packet {};
    encodeArtTimeCode (packet, { 23, 59, 58, 29, true }, 30, 7);
    // After the eight identifier bytes, 0x9700 goes low byte first while the version 14 goes high
    // byte first. Stream 7 sits at index 13, then the time runs backwards from frames to hours,
    // and drop-frame at 30 gives type 2 at index 18.
    const ArtTimeCodePacket expected { 'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x97, 0, 14, 0, 7, 29, 58, 59, 23, 2 };
    EXPECT_EQ (packet, expected);
}

TEST (ArtTimeCode, RateTypes)
{
    struct RateCase
    {
        const char* name;
        int fps;
        bool drop;
        uint8_t type;
    };
    // 23.976 and 29.97 non-drop code count 24 and 30 frames a second: they go as 24 and 30.
    const RateCase cases[] = {
        { "24 (and 23.976)", 24, false, 0 },
        { "25", 25, false, 1 },
        { "29.97 drop-frame", 30, true, 2 },
        { "30 (and 29.97 non-drop)", 30, false, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ArtTimeCodePacket packet {};
        // 01:02:03:04 is a valid label at each rate, drop-frame included, so only the rate and the
        // drop flag can change the type byte.
        encodeArtTimeCode (packet, { 1, 2, 3, 4, c.drop }, c.fps, 0);
        EXPECT_EQ (packet[18], c.type);
    }
}

TEST (ArtTimeCode, Offsets)
{
    struct OffsetCase
    {
        Timecode time;
        int fps;
        int frames;
        Timecode expected;
    };
    // Both directions are covered at each boundary: 23:59:59:23 plus 2 at 24 fps passes
    // 00:00:00:00 and ends on frame 1, while 00:00:59:29 plus 1 in drop-frame lands on
    // 00:01:00:02, because minute 1 has no labels 00 and 01.
    const OffsetCase cases[] = {
        { { 1, 0, 0, 0 }, 25, 0, { 1, 0, 0, 0 } },
        { { 1, 0, 0, 24 }, 25, 1, { 1, 0, 1, 0 } },
        { { 23, 59, 59, 23 }, 24, 2, { 0, 0, 0, 1 } },             // past midnight
        { { 0, 0, 0, 0 }, 30, -1, { 23, 59, 59, 29 } },            // back past midnight
        { { 0, 0, 59, 29, true }, 30, 1, { 0, 1, 0, 2, true } },   // over the dropped labels
        { { 0, 1, 0, 2, true }, 30, -1, { 0, 0, 59, 29, true } },
        { { 0, 9, 59, 29, true }, 30, 1, { 0, 10, 0, 0, true } },   // tenth minutes keep 00 and 01
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.time.toSmpteString() + " " + std::to_string (c.frames));
        EXPECT_EQ (offsetTimecode (c.time, c.fps, c.frames), c.expected);
    }
}

//==============================================================================
TEST (NetTargets, ArtNetFormsThatParse)
{
    struct ParseCase
    {
        const char* text;
        std::vector<ArtNetTarget> expected;
    };
    const ParseCase cases[] = {
        { "", {} },
        { "  ", {} },
        { "2.255.255.255", { { { 0x02ffffff, 6454 }, 0, 0 } } },
        { "192.168.1.20@3", { { { 0xc0a80114, 6454 }, 3, 0 } } },
        { "127.0.0.1:7000@255+2", { { { 0x7f000001, 7000 }, 255, 2 } } },
        { "10.0.0.5-25", { { { 0x0a000005, 6454 }, 0, -25 } } },
        { "10.0.0.5@0+0 , 10.0.0.6@1", { { { 0x0a000005, 6454 }, 0, 0 }, { { 0x0a000006, 6454 }, 1, 0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto parsed = parseArtNetTargets (c.text);
        // The assertion has to come before std::get, which throws on the wrong alternative; the
        // error string after << is only fetched when parsing failed.
        ASSERT_TRUE (std::holds_alternative<std::vector<ArtNetTarget>> (parsed)) << std::get<std::string> (parsed);
        const auto& targets = std::get<std::vector<ArtNetTarget>> (parsed);
        EXPECT_EQ (targets, c.expected);

        // The saved text reads back as the same list.
        const auto again = parseArtNetTargets (toText (targets));
        ASSERT_TRUE (std::holds_alternative<std::vector<ArtNetTarget>> (again)) << toText (targets);
        EXPECT_EQ (std::get<std::vector<ArtNetTarget>> (again), targets);
    }
}

TEST (NetTargets, ListsThatDoNotParseSayWhy)
{
    // The loop below includes maxTargets itself, so the list is one entry too long while each
    // address in it is well formed.
    std::string many;
    for (int i = 0; i <= maxTargets; ++i)
        many += (i > 0 ? "," : "") + std::string ("10.0.0.") + std::to_string (i + 1);

    struct BadCase
    {
        bool osc;
        std::string text;
        const char* says;
    };
    // Numbers are tried just past their limits, such as stream 256 and port 65536. An offset ahead
    // of the stream is refused as a whole. The long list has no ports, yet as OSC it must report
    // the count, not the missing port.
    const BadCase cases[] = {
        { false, "10.0.0", "not an IPv4 address" },
        { false, "10.0.0.256", "not an IPv4 address" },
        { false, "lights.local", "not an IPv4 address" },
        { false, "10.0.0.1:0", "port must be 1 to 65535" },
        { false, "10.0.0.1:65536", "port must be 1 to 65535" },
        { false, "10.0.0.1@256", "stream must be 0 to 255" },
        { false, "10.0.0.1@", "stream must be 0 to 255" },
        { false, "10.0.0.1+", "offset must be" },
        { false, "10.0.0.1+108001", "offset must be" },
        { false, "10.0.0.1+2@1", "is not an Art-Net target" },
        { false, "10.0.0.1,,10.0.0.2", "empty Art-Net target" },
        { false, many, "at most 32" },
        { true, "127.0.0.1", "has no port" },
        { true, "localhost:0", "port must be 1 to 65535" },
        { true, "127.0.0.1:9000x", "not an OSC target" },
        { true, many, "at most 32" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        std::string error;
        if (c.osc)
        {
            const auto parsed = parseOscTargets (c.text);
            ASSERT_TRUE (std::holds_alternative<std::string> (parsed));
            error = std::get<std::string> (parsed);
        }
        else
        {
            const auto parsed = parseArtNetTargets (c.text);
            ASSERT_TRUE (std::holds_alternative<std::string> (parsed));
            error = std::get<std::string> (parsed);
        }
        // Only a fragment is matched, so the rest of the wording can change freely, but the
        // message must stay on one line.
        EXPECT_NE (error.find (c.says), std::string::npos) << error;
        EXPECT_EQ (error.find ('\n'), std::string::npos);
    }
}

TEST (NetTargets, OscFormsThatParse)
{
    const auto parsed = parseOscTargets ("localhost:9000, 192.168.0.9:53000");
    ASSERT_TRUE (std::holds_alternative<std::vector<Address>> (parsed));
    const std::vector<Address> expected { { 0x7f000001, 9000 }, { 0xc0a80009, 53000 } };
    EXPECT_EQ (std::get<std::vector<Address>> (parsed), expected);
    // Text is written from the numeric addresses, so a typed host name is not kept.
    EXPECT_EQ (toText (expected), "127.0.0.1:9000,192.168.0.9:53000");
}
}   // namespace
