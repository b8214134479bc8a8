#pragma once

// What worn tape and rough editing do to an LTC signal, with the ground truth kept
// right: each EncodedFrame still says where its frame is in the signal that plays.
// Edits that change levels leave the frame list alone (a frame they spoil may still
// fail to decode); those that move or remove samples move or remove frames with them.

#include "LtcSignal.h"

#include <cstdint>
#include <functional>

namespace testsignals
{
// Silence over [from, to): the frames that overlap it are gone from the list.
void dropout (LtcSignal&, int64_t from, int64_t to);

// Scales [from, to) (to < 0: up to the end) by a gain in decibels.
void attenuate (LtcSignal&, double decibels, int64_t from = 0, int64_t to = -1);

// Adds white Gaussian noise (seeded) whose power is snrDecibels below the power of the
// code where it plays (silent samples do not count). The noise covers the whole signal.
void addHiss (LtcSignal&, double snrDecibels, unsigned seed);

// Played with a sinusoidal speed error: speed 1 + depth * sin (2 pi hz t), so depth
// 0.002 is +-0.2 %. Resampled by linear interpolation; frame positions mapped through
// the same time warp.
LtcSignal wow (const LtcSignal&, double depth, double hz);

// Inverts every sample from `sample` on (a polarity swap, mid-frame if it falls there).
void invertFrom (LtcSignal&, int64_t sample);

// A damage hook for LtcSignalOptions: frame number `frameIndex` (0-based) is sent with
// its minutes set to `minutes`; every other frame, and the count, stay intact.
std::function<void (int, LTCFrame&)> wrongMinutes (int frameIndex, int minutes);

// `a` up to the start of its frame `atFrame`, then `b` from its first frame on, as a
// clean edit: b is inverted if need be so that the cut falls on a transition, as every
// frame boundary does. b's frames move with it.
LtcSignal splice (const LtcSignal& a, size_t atFrame, const LtcSignal& b);
}   // namespace testsignals
