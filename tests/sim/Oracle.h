#pragma once

// The properties every simulated session must keep, judged from the truth of the
// session and what left the processor, as a receiving DAW and a reader of the
// generator's output see them. Each property is a named check; a session passes
// when no check finds a violation.
//
//  rate_code            the rate code is the code's label rate once a second of steady
//                       code (and the frame that tells the rates apart) has been heard
//                       since the rate changed, and is never wrong after that
//  named_frame_exists   no sequence or full frame names a frame the code does not have
//  sequence_well_formed pieces in order, times that exist at the rate sent
//  relocation_at_event  the receiver relocates only at a real discontinuity (a locate, a
//                       splice, a new reel, a wind, a start or stop, a restart, code back
//                       after the freewheel ran out), once per event at most
//  on_time              sequences and full frames name the frame beginning at the input as
//                       they arrive, within 1 ms, except within 0.2 s of a disturbance
//  no_burst             never more quarter frames at once than two frames' time holds
//  stops_after_code     the stream stops within the freewheel time and a frame after
//                       the code stops
//  jam_count            the jammed output's count runs on except at a real discontinuity;
//                       a frame cut by lost output may be missing, the count goes on
//  jam_on_time          jammed frames begin within 2 samples of the input's (4 at 24 and
//                       29.97 fps), and drift at most a sample a second while freewheeling
//                       at a steady speed
//  jam_once_rate        jam once counts on at the code's real rate (29.97 and 23.976 too)
//  panel                the displayed time is within 2 frames of the code, the rate right
//  realtime             nothing allocated or locked on the audio thread

#include "SessionRunner.h"

#include <string>
#include <vector>

namespace sim
{
struct Violation
{
    std::string check;
    double t = 0.0;
    std::string detail;
};

std::vector<Violation> judge (const SessionRecord&);
}   // namespace sim
