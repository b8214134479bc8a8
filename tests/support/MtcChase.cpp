/*
 * Follows a stream of MIDI Time Code and records what a chasing sequencer would make of it. Each
 * message first passes the timeout check, then quarter frames are gathered into sequences of eight
 * while full frames act at once. Both are compared with the running count, which holds a frame
 * number and the sample where that frame begins, and then replace it if their time is valid.
 * Messages must come in time order, and finish closes the last span.
 */
#include "MtcChase.h"

#include "MtcReceiver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace testharness
{
namespace
{
int countingFps (int rateCode) noexcept
{
    if (rateCode == 0)
        return 24;
    return rateCode == 1 ? 25 : 30;
}

double realFps (int rateCode) noexcept { return rateCode == 2 ? 30000.0 / 1001.0 : (double) countingFps (rateCode); }

// Drop-frame counting skips two numbers in each minute but the tenth: 1798 frames a minute, and 10
// * 1798 + 2 = 17982 in ten minutes.
constexpr int64_t dropFramesPerMinute = 30 * 60 - 2;
constexpr int64_t dropFramesPerTenMinutes = 10 * dropFramesPerMinute + 2;
}   // namespace

int64_t MtcChase::framesPerDay (int rateCode) noexcept
{
    return rateCode == 2 ? 24 * 6 * dropFramesPerTenMinutes : (int64_t) countingFps (rateCode) * 86400;
}

int64_t MtcChase::frameNumber (const Timecode& t, int rateCode) noexcept
{
    const int64_t fps = countingFps (rateCode);
    const int64_t counted = (((int64_t) t.hours * 60 + t.minutes) * 60 + t.seconds) * fps + t.frames;
    if (rateCode != 2)
        return counted;
    const int64_t minutes = (int64_t) t.hours * 60 + t.minutes;
    // For 00:01:00:02 the plain count is 1802 and one minute has dropped numbers, giving 1800,
    // right after 1799 for 00:00:59:29.
    return counted - 2 * (minutes - minutes / 10);
}

Timecode MtcChase::timecodeAt (int64_t n, int rateCode) noexcept
{
    const int64_t day = framesPerDay (rateCode);
    // The second modulo wraps negative numbers too: at 25 fps, -1 becomes 2159999, which is
    // 23:59:59:24.
    n = ((n % day) + day) % day;
    const int64_t fps = countingFps (rateCode);
    if (rateCode == 2)
    {
        // Put back the numbers drop-frame counting skips: two a minute, except every tenth.
        const int64_t tens = n / dropFramesPerTenMinutes, rest = n % dropFramesPerTenMinutes;
        // The first minute of each ten has 1800 frames, hence the offset of 2. Frame 1799 gains
        // nothing, while 1800 gains 2 and reads 00:01:00:02.
        n += 18 * tens + (rest > 1 ? 2 * ((rest - 2) / dropFramesPerMinute) : 0);
    }
    Timecode t;
    t.frames = (int) (n % fps);
    t.seconds = (int) (n / fps % 60);
    t.minutes = (int) (n / (fps * 60) % 60);
    t.hours = (int) (n / (fps * 3600));
    t.dropFrame = rateCode == 2;
    return t;
}

int64_t MtcChase::framesBetween (int64_t a, int64_t b, int rateCode) noexcept
{
    const int64_t day = framesPerDay (rateCode);
    int64_t d = ((b - a) % day + day) % day;
    // At 25 fps, from 2159999 to 0 is 1, not -2159999. Exactly half a day comes out positive.
    return d > day / 2 ? d - day : d;
}

bool MtcChase::isValid (const Timecode& t, int rateCode) noexcept
{
    if (t.hours > 23 || t.minutes > 59 || t.seconds > 59 || t.frames >= countingFps (rateCode))
        return false;
    return ! (rateCode == 2 && t.frames < 2 && t.seconds == 0 && t.minutes % 10 != 0);
}

// In samples, and fractional for drop frame: at 48 kHz, 1920 for code 1 but 1601.6 for code 2.
double MtcChase::frameLength() const noexcept { return rate / realFps (lastRateCode < 0 ? 0 : lastRateCode); }

//==============================================================================
void MtcChase::add (const std::vector<MidiEvent>& events)
{
    for (const auto& e : events)
        add (e);
}

void MtcChase::add (const MidiEvent& e)
{
    if (e.bytes.empty())
        return;
    if (e.bytes[0] == 0xF1)
    {
        // A malformed message never reaches quarterFrame, so it does not postpone the timeout
        // either.
        if (e.bytes.size() != 2 || e.bytes[1] > 0x7F)
            faults.push_back ("malformed quarter frame at " + std::to_string (e.sample));
        else
            quarterFrame (e.sample, e.bytes[1]);
    }
    else if (e.bytes[0] == 0xF0 && e.bytes.size() >= 5 && e.bytes[1] == 0x7F && e.bytes[3] == 0x01 && e.bytes[4] == 0x01)
        fullFrame (e.sample, e.bytes);
}

void MtcChase::finish (int64_t endSample)
{
    // Must run before the span is closed below, so that a stream already quiet for too long is
    // recorded as a stop, while one still running just has its span closed.
    checkTimeout (endSample);
    if (followingNow)
    {
        following.emplace_back (followingFrom, lastQuarterFrame);
        followingNow = false;
    }
}

void MtcChase::checkTimeout (int64_t sample)
{
    if (lastQuarterFrame < 0)
        return;
    const double limit = 2.0 * frameLength();
    if ((double) (sample - lastQuarterFrame) <= limit)
        return;
    piecesSoFar = 0;   // what was assembled is stale
    // Silence is noticed only when the next message or finish arrives, so the stop is dated from
    // the last quarter frame instead of from now.
    if (followingNow)
        stopFollowing (lastQuarterFrame + (int64_t) std::ceil (limit));
}

void MtcChase::stopFollowing (int64_t detectedAt)
{
    stops.push_back ({ lastQuarterFrame, detectedAt });
    following.emplace_back (followingFrom, lastQuarterFrame);
    followingNow = false;
}

void MtcChase::noteRateCode (int rateCode)
{
    if (std::find (rateCodes.begin(), rateCodes.end(), rateCode) == rateCodes.end())
        rateCodes.push_back (rateCode);
    lastRateCode = rateCode;
}

int64_t MtcChase::frameDueAt (int64_t sample, int direction) const
{
    // The count must exist here. Callers ask only while following, which starts with a count being
    // stored. With frame 100 in reverse, two frame lengths after its anchor give 98.
    const int d = count->direction != 0 ? count->direction : direction;
    const auto framesOn = (int64_t) std::llround ((double) (sample - count->anchor) / frameLength());
    return count->frame + d * framesOn;
}

//==============================================================================
void MtcChase::quarterFrame (int64_t sample, uint8_t data)
{
    // Has to come before lastQuarterFrame is overwritten, or the gap before this piece would be
    // lost.
    checkTimeout (sample);
    lastQuarterFrame = sample;
    const int piece = data >> 4;

    if (piecesSoFar > 0)
    {
        // After piece 7 alone, piecesSoFar is 1 and piece 6 is due; after piece 0 alone, piece 1
        // is.
        const int expected = assemblingReverse ? 7 - piecesSoFar : piecesSoFar;
        if (piece != expected)
        {
            faults.push_back ("piece " + std::to_string (piece) + " where piece " + std::to_string (expected)
                              + " was due at " + std::to_string (sample));
            piecesSoFar = 0;
            // Only 0 or 7 can start again from here. Returning for the others avoids reporting the
            // same piece twice.
            if (piece != 0 && piece != 7)
                return;
        }
    }
    if (piecesSoFar == 0)
    {
        if (piece != 0 && piece != 7)
        {
            faults.push_back ("piece " + std::to_string (piece) + " begins no sequence at " + std::to_string (sample));
            return;
        }
        assemblingReverse = piece == 7;
        current = {};
    }

    values[(size_t) piece] = data & 0x0F;
    current.pieceSamples[(size_t) piece] = sample;
    if (++piecesSoFar == 8)
    {
        piecesSoFar = 0;
        complete (sample);
    }
}

void MtcChase::complete (int64_t sample)
{
    const auto named = testharness::timeOfPieces (values);
    current.time = named.time;
    current.rateCode = named.rateCode;
    current.reverse = assemblingReverse;
    current.completedAt = sample;
    noteRateCode (current.rateCode);

    if (! isValid (current.time, current.rateCode))
    {
        faults.push_back ("sequence naming " + current.time.toString() + " at " + std::to_string (sample));
        // An impossible time neither locks nor moves the count, so the next valid sequence is
        // still judged against the older one.
        current.kind = Sequence::Kind::relocation;
        if (followingNow)
            relocations.push_back ({ sample, false });
        sequences.push_back (current);
        return;
    }

    const int direction = current.reverse ? -1 : 1;
    const int64_t frame = frameNumber (current.time, current.rateCode);
    if (! followingNow)
    {
        current.kind = Sequence::Kind::lock;
        locks.push_back (sample);
        followingNow = true;
        followingFrom = sample;
    }
    else
    {
        // Eight quarter frames last two frames, so 100 must be followed by 102 forwards or 98 in
        // reverse. After a full frame the elapsed samples decide instead.
        const bool inLine = count->fromSequence
                                ? framesBetween (count->frame, frame, current.rateCode) == 2 * direction
                                : std::llabs (framesBetween (frameDueAt (current.anchor(), direction), frame, current.rateCode)) <= 1;
        current.kind = inLine ? Sequence::Kind::inLine : Sequence::Kind::relocation;
        if (! inLine)
            relocations.push_back ({ sample, false });
    }
    // Stored even after a relocation, so one jump is reported once and the next sequence is judged
    // from the new position.
    count = Count { frame, current.anchor(), direction, true };
    sequences.push_back (current);
}

void MtcChase::fullFrame (int64_t sample, const std::vector<uint8_t>& bytes)
{
    checkTimeout (sample);
    if (bytes.size() != 10 || bytes[9] != 0xF7)
    {
        faults.push_back ("malformed full frame at " + std::to_string (sample));
        return;
    }
    FullFrame f;
    f.sample = sample;
    // The hour byte also carries the rate above its five hour bits: 0x41 is rate code 2 and hour
    // 1.
    f.rateCode = (bytes[5] >> 5) & 0x3;
    f.time = { bytes[5] & 0x1F, bytes[6], bytes[7], bytes[8], f.rateCode == 2 };
    noteRateCode (f.rateCode);
    piecesSoFar = 0;   // the sender has located

    if (! isValid (f.time, f.rateCode))
        faults.push_back ("full frame naming " + f.time.toString() + " at " + std::to_string (sample));
    else
    {
        const int64_t frame = frameNumber (f.time, f.rateCode);
        if (followingNow && std::llabs (framesBetween (frameDueAt (sample, 0), frame, f.rateCode)) > 1)
        {
            f.relocation = true;
            relocations.push_back ({ sample, true });
        }
        // Keeps the known direction, as a full frame carries none. lastQuarterFrame is left alone,
        // so full frames by themselves do not keep the chase following.
        count = Count { frame, sample, count ? count->direction : 0, false };
    }
    fullFrames.push_back (f);
}

//==============================================================================
int64_t MtcChase::followingSamples (int64_t from, int64_t to) const
{
    int64_t total = 0;
    auto overlap = [&] (int64_t a, int64_t b) { total += std::max<int64_t> (0, std::min (to, b) - std::max (from, a)); };
    for (const auto& span : following)
        overlap (span.first, span.second);
    // The open span is not in the list until a stop or finish puts it there, so it is never added
    // twice.
    if (followingNow)
        overlap (followingFrom, lastQuarterFrame);
    return total;
}

std::vector<std::optional<int64_t>> MtcChase::offsetsFrom (const std::vector<testsignals::EncodedFrame>& truth) const
{
    std::vector<std::optional<int64_t>> offsets;
    offsets.reserve (sequences.size());
    for (const auto& s : sequences)
    {
        // The same label can occur more than once in the truth; the nearest wins, and the earlier
        // entry on a tie. Results line up with sequences by index.
        std::optional<int64_t> best;
        for (const auto& f : truth)
            if (f.time == s.time)
            {
                const int64_t d = s.anchor() - f.firstSample;
                if (! best || std::llabs (d) < std::llabs (*best))
                    best = d;
            }
        offsets.push_back (best);
    }
    return offsets;
}
}   // namespace testharness
