#pragma once

// A simulated session in a studio: what the tape machine does, what the tape has
// suffered, what the audio device does, and how the processor is set up, all drawn
// from one seed.
//
// The models come from how the things behave, not from the processor:
//  - A tape machine plays at its nominal speed or varispeeds 0.9..1.1, with wow
//    (0.1..0.3 % at 0.5..2 Hz) and flutter (up to 0.05 % at 5..10 Hz). It starts with a
//    run-up and stops with a run-down (a few tenths of a second to a second and a
//    half), winds either way at 2..10x, cues to another place (a locate: the code
//    jumps, the reel is already at speed when the chase starts again), and plays in
//    reverse. Between takes the reel, and with it the code's rate, changes: 24, 25,
//    29.97 drop-frame, 29.97 non-drop, 30 and 23.976, film code played at PAL speed
//    (24 frames counted, 25 played) and PAL code pulled down to film speed.
//  - Tape: dropouts from a frame to 3 s, frames whose time was recorded wrong, single
//    flipped bits, polarity swaps, splices to other code at any phase, level dips,
//    hiss and the high-frequency loss of a worn head.
//  - The device: a period of 64 to 2048 samples, changed while running (JACK does so
//    without a restart); 44.1, 48 or 96 kHz, changed with a restart; cycles lost one at a
//    time and in bursts; the device's clock jumping on by up to 10 s (a server that
//    was suspended); callbacks that wake late. JACK reports a lost cycle through its
//    frame clock (and a late callback reads the next cycle's frame time); ALSA through
//    a running xrun count, in which an underrun of the playback alone counts too.
//
// Times are in seconds of the session (the world's clock).

#include "Timecode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim
{
// The rate a reel was striped at, and the speed it plays at against that.
struct CodeKind
{
    const char* name;
    int labelFps;        // frames counted a second: 24, 25 or 30
    bool drop;           // drop-frame numbering
    double stripedFps;   // frames a second of tape at its own speed
    double playFactor;   // the machine's speed against the striping speed
    int rateCode() const noexcept { return drop ? 2 : labelFps == 24 ? 0
                                                  : labelFps == 25   ? 1
                                                                     : 3; }
    double realFps() const noexcept { return stripedFps * playFactor; }
};

const std::vector<CodeKind>& codeKinds();

enum class Mode
{
    quarterFrames,
    fullFrames,
    jamOnce,
    jamContinuous,
    freeRun
};
const char* modeName (Mode);

// A reel: code of one kind from a start time, with its damage. Tape positions are in
// seconds of tape at its own speed from the reel's start.
struct Reel
{
    int kind = 1;
    Timecode start;
    double seconds = 60.0;
    double levelDb = -3.0;   // the code's level at the input
    struct Splice
    {
        double at;      // tape position of the cut
        Timecode to;    // the code after the cut starts at this time...
        double phase;   // ...this share of a frame into its first frame is cut away
        bool invert;    // and the new piece is the other way round
    };
    std::vector<Splice> splices;
    std::vector<double> wrongTimeFrames;   // tape positions of frames recorded with a wrong time
    std::vector<double> flippedBits;       // tape positions of single flipped bits
    std::vector<double> polaritySwaps;     // tape positions from which the signal is inverted
    struct Span
    {
        double from, to;
        double db = -200.0;   // dropouts: silence; dips: this much down
    };
    std::vector<Span> dropouts;
    std::vector<Span> dips;
};

// What the machine does, one step after another.
struct TransportStep
{
    enum class Kind
    {
        play,     // run up (if stopped) to `speed` and hold it
        stop,     // run down and stand still
        wind,     // run up to a winding speed, hold, then stop
        locate,   // cue to `cueTo` on the reel, then play as before
        newReel   // thread reel `reel` at `cueTo` (stopped)
    } kind = Kind::play;
    double seconds = 1.0;   // how long the step lasts, ramps included
    double speed = 1.0;     // signed: negative plays backwards
    double ramp = 0.5;      // seconds to reach the speed (run-up) or to stop (run-down)
    int reel = 0;
    double cueTo = 0.0;
    double wowDepth = 0.0, wowHz = 1.0, flutterDepth = 0.0, flutterHz = 7.0;
};

struct DeviceEvent
{
    enum class Kind
    {
        periodChange,       // the server runs on with another period (no restart)
        rateChange,         // the device restarts at another sample rate
        lostCycles,         // `cycles` cycles in a row are lost (input and output)
        playbackUnderrun,   // the output alone ran dry once: no input is lost
        clockJump,          // the device's clock moves on by `seconds` (everything in between is lost)
        lateCallback        // the callback wakes late enough to read the next cycle's clock
    } kind = Kind::lostCycles;
    double at = 0.0;
    int period = 256;
    double rate = 48000.0;
    int cycles = 1;
    double seconds = 0.0;
};

struct Plan
{
    uint64_t seed = 0;
    Mode mode = Mode::quarterFrames;
    double freewheelSeconds = 1.0;
    double sampleRate = 48000.0;
    int period = 256;
    bool jackClock = true;   // the device reports losses by its frame clock (else an xrun count)
    double hissSnrDb = 200.0;
    double rollOffHz = 0.0;   // 0: none
    double lowCutHz = 0.0;    // 0: none
    uint32_t userBits = 0;
    int freeRunRateIndex = 1;
    Timecode freeRunStart;
    std::vector<Reel> reels;
    std::vector<TransportStep> steps;
    std::vector<DeviceEvent> device;
    double seconds() const;
    std::string describe() const;
};

// A session of about `minutes` drawn from `seed`.
Plan makePlan (uint64_t seed, double minutes);
}   // namespace sim
