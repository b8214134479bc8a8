// The MIDI Time Code input parser: byte streams in, events out, as a table.

#include "MtcInputParser.h"
#include "MtcMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// The quarter frames of `t` in the given order of pieces.
std::vector<Bytes> pieces (const Timecode& t, int rateCode, const std::vector<int>& order)
{
    std::vector<Bytes> out;
    for (const int p : order)
        out.push_back ({ Mtc::quarterFrameStatus, Mtc::quarterFrameData (p, t, rateCode) });
    return out;
}

Bytes full (const Timecode& t, int rateCode)
{
    Bytes b (Mtc::fullFrameLength);
    Mtc::fullFrame (b.data(), t, rateCode);
    return b;
}

struct Expected
{
    int index;   // of the message
    bool complete;
    Timecode time;
    int rateCode;
    int direction;
};

struct ParseCase
{
    const char* name;
    std::vector<Bytes> messages;
    int events;                       // MTC events queued
    std::vector<Expected> expected;   // some of them, checked field by field
};

std::vector<Bytes> operator+ (std::vector<Bytes> a, const std::vector<Bytes>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

const Timecode t1 { 1, 2, 3, 4 }, t2 { 23, 59, 59, 29 };
const std::vector<int> forwards { 0, 1, 2, 3, 4, 5, 6, 7 }, backwards { 7, 6, 5, 4, 3, 2, 1, 0 };

const ParseCase parseCases[] = {
    { "forwards", pieces (t1, 1, forwards), 8, { { 0, false, {}, 0, 0 }, { 1, false, {}, 0, 1 }, { 7, true, t1, 1, 1 } } },
    { "backwards", pieces (t2, 2, backwards), 8, { { 6, false, {}, 0, -1 }, { 7, true, t2, 2, -1 } } },
    { "every rate code", pieces (t1, 0, forwards) + pieces (t1, 3, forwards), 16, { { 7, true, t1, 0, 1 }, { 15, true, t1, 3, 1 } } },
    // A lost piece voids its sequence; the next one is whole again.
    { "lost piece", pieces (t1, 1, { 0, 1, 2, 4, 5, 6, 7 }) + pieces (t2, 1, forwards), 15, { { 3, false, {}, 0, 0 }, { 6, false, {}, 0, 1 }, { 14, true, t2, 1, 1 } } },
    // Joined mid-sequence: the first whole sequence counts.
    { "joined late", pieces (t1, 1, { 5, 6, 7 }) + pieces (t2, 1, forwards), 11, { { 2, false, {}, 0, 1 }, { 10, true, t2, 1, 1 } } },
    // Turning round: pieces going back end the forward sequence.
    { "turned round", pieces (t1, 1, { 0, 1, 2, 3, 2, 1, 0 }) + pieces (t2, 1, backwards), 15, { { 4, false, {}, 0, -1 }, { 6, false, {}, 0, -1 }, { 14, true, t2, 1, -1 } } },
    { "full message", { full (t2, 2) }, 1, { { 0, true, t2, 2, 0 } } },
    // A full message in the middle voids the sequence begun.
    { "full message mid-sequence", pieces (t1, 1, { 0, 1, 2, 3 }) + std::vector<Bytes> { full (t1, 1) } + pieces (t1, 1, { 4, 5, 6, 7 }), 9, { { 4, true, t1, 1, 0 }, { 5, false, {}, 0, 0 }, { 8, false, {}, 0, 1 } } },
    { "not MIDI Time Code", { { 0x90, 60, 100 }, { 0xF8 }, { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }, { 0xF1 } }, 0, {} },
    { "broken full messages",
      { { 0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03 }, { 0xF0, 0x7F, 0x7F, 0x01, 0x02, 0x21, 0x02, 0x03, 0x04, 0xF7 }, { 0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x82, 0x03, 0x04, 0xF7 } },
      0,
      {} },
};

class ParsesMtc : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P (ParsesMtc, EventsAsExpected)
{
    const auto& c = GetParam();
    MtcInputParser parser;
    std::vector<MtcInputParser::Event> events;
    std::vector<int> messageOf;
    for (size_t i = 0; i < c.messages.size(); ++i)
    {
        // Arrival times are kept exactly as given, however irregular.
        parser.push (c.messages[i].data(), (int) c.messages[i].size(), 1000.0 + 7.25 * (double) (i * i));
        MtcInputParser::Event e;
        while (parser.pop (e))
        {
            events.push_back (e);
            messageOf.push_back ((int) i);
        }
    }
    ASSERT_EQ ((int) events.size(), c.events);
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ (events[i].time, 1000.0 + 7.25 * (double) (messageOf[i] * messageOf[i]));
    for (const auto& x : c.expected)
    {
        const auto& e = events[(size_t) x.index];
        EXPECT_EQ (e.complete, x.complete) << x.index;
        EXPECT_EQ (e.direction, x.direction) << x.index;
        if (x.complete)
        {
            EXPECT_EQ (e.timecode, x.time) << x.index;
            EXPECT_EQ (e.rateCode, x.rateCode) << x.index;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Table, ParsesMtc, ::testing::ValuesIn (parseCases), [] (const auto& param) {
    std::string name = param.param.name;
    for (auto& ch : name)
        if (! std::isalnum ((unsigned char) ch))
            ch = '_';
    return name;
});

// The queue holds a fixed number of events; more are dropped and counted, never grown.
TEST (MtcInputQueue, FullQueueDropsAndCounts)
{
    MtcInputParser parser;
    const Bytes qf { Mtc::quarterFrameStatus, 0x00 };
    for (int i = 0; i < MtcInputParser::capacity + 10; ++i)
        parser.push (qf.data(), 2, i);
    EXPECT_EQ (parser.droppedEvents(), 11u);   // the ring keeps one slot free
    MtcInputParser::Event e;
    int n = 0;
    while (parser.pop (e))
        EXPECT_EQ (e.time, n++);
    EXPECT_EQ (n, MtcInputParser::capacity - 1);
}
}   // namespace
