#pragma once

// A model of a DAW chasing MIDI Time Code: it takes the messages as they arrive, with
// their sample times, and keeps the count a sequencer would.
//
//  - Quarter frames are assembled in either direction: 0..7 is forward play, 7..0
//    reverse (the order of the pieces tells). A piece that does not continue the
//    sequence being assembled is a fault, and assembly starts again from it.
//  - Each complete sequence should name the frame two after the last one's, in its own
//    direction. The frame a sequence names begins, in the direction of play, at its
//    piece 0 (the first piece sent forwards, the last one backwards).
//  - A full-frame message sets the position: the frame it names begins at its sample.
//    It also drops a sequence half assembled (the sender has located).
//  - Stopped until a sequence completes (a lock); following from then until no quarter
//    frame came for more than two frame lengths (a stop).
//  - A relocation is a sequence, or a full frame received while following, that is out
//    of line with the count: a sequence after a sequence must name exactly two frames
//    on; after a full frame, or for a full frame, the frame due at that sample by the
//    nominal frame length is allowed to be off by one.

#include "LtcSignal.h"
#include "ProcessorHarness.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testharness
{
class MtcChase
{
public:
    explicit MtcChase (double sampleRate) : rate (sampleRate) {}

    // Messages in time order; anything but quarter frames and full frames is ignored.
    void add (const MidiEvent&);
    void add (const std::vector<MidiEvent>&);

    // Nothing more arrived up to endSample: a stream that went quiet before it is a stop.
    void finish (int64_t endSample);

    struct Sequence
    {
        std::array<int64_t, 8> pieceSamples {};   // by piece number
        Timecode time;                            // drop-frame when the rate code says so
        int rateCode = 0;
        bool reverse = false;
        int64_t completedAt = 0;   // sample of the last piece sent
        enum class Kind
        {
            lock,
            inLine,
            relocation
        } kind = Kind::lock;

        // Where the named frame begins, in the direction of play.
        int64_t anchor() const { return pieceSamples[0]; }
    };

    struct FullFrame
    {
        int64_t sample = 0;
        Timecode time;
        int rateCode = 0;
        bool relocation = false;
    };

    struct Stop
    {
        int64_t lastQuarterFrame = 0;
        int64_t detectedAt = 0;   // two frame lengths after it
    };

    struct Relocation
    {
        int64_t sample = 0;
        bool byFullFrame = false;
    };

    std::vector<Sequence> sequences;
    std::vector<FullFrame> fullFrames;
    std::vector<Stop> stops;
    std::vector<Relocation> relocations;
    std::vector<int64_t> locks;                           // the sample of each lock
    std::vector<int> rateCodes;                           // every rate code received, first seen first
    std::vector<std::string> faults;                      // pieces out of order, impossible times, bad lengths
    std::vector<std::pair<int64_t, int64_t>> following;   // from each lock to its last quarter frame

    bool isFollowing() const noexcept { return followingNow; }

    // Samples of [from, to) spent following.
    int64_t followingSamples (int64_t from, int64_t to) const;

    // For every sequence, the offset of its piece 0 from the first sample (in the
    // direction of play) of the frame it names in `truth`, the frame with that label
    // nearest piece 0; empty when no frame there has the label.
    std::vector<std::optional<int64_t>> offsetsFrom (const std::vector<testsignals::EncodedFrame>& truth) const;

    // The nominal length of a frame at the last rate code received (24 fps before any).
    double frameLength() const noexcept;

    // Frame counting at a rate code: frames since midnight and back, and the signed
    // distance from a to b the short way round the day.
    static int64_t framesPerDay (int rateCode) noexcept;
    static int64_t frameNumber (const Timecode&, int rateCode) noexcept;
    static Timecode timecodeAt (int64_t frameNumber, int rateCode) noexcept;
    static int64_t framesBetween (int64_t a, int64_t b, int rateCode) noexcept;
    static bool isValid (const Timecode&, int rateCode) noexcept;

private:
    struct Count
    {
        int64_t frame = 0;
        int64_t anchor = 0;
        int direction = 0;   // +1 forward, -1 reverse, 0 not known yet
        bool fromSequence = false;
    };

    void quarterFrame (int64_t sample, uint8_t data);
    void fullFrame (int64_t sample, const std::vector<uint8_t>& bytes);
    void checkTimeout (int64_t sample);
    void complete (int64_t sample);
    void noteRateCode (int);
    int64_t frameDueAt (int64_t sample, int direction) const;
    void stopFollowing (int64_t detectedAt);

    double rate;
    int lastRateCode = -1;
    bool followingNow = false;
    int64_t followingFrom = 0;
    int64_t lastQuarterFrame = -1;
    std::optional<Count> count;

    // The sequence being assembled: pieces so far, in the order they came.
    int piecesSoFar = 0;
    bool assemblingReverse = false;
    std::array<int, 8> values {};
    Sequence current;
};
}   // namespace testharness
