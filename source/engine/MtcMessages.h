#pragma once

#include "Timecode.h"

#include <cstdint>

// MIDI Time Code message layouts (MIDI 1.0, MIDI Time Code).
// Rate codes: 0 = 24 fps, 1 = 25 fps, 2 = 30 fps drop frame, 3 = 30 fps.
namespace Mtc
{
    constexpr uint8_t quarterFrameStatus = 0xF1;
    constexpr int fullFrameLength = 10;

    // The bytes around a full frame's time: System Exclusive start, universal
    // real-time ID, device ID "all devices", sub-IDs "MIDI Time Code" and "full
    // message"; the time (hours with the rate code, minutes, seconds, frames); end.
    constexpr uint8_t sysExStart = 0xF0;
    constexpr uint8_t universalRealTime = 0x7F;
    constexpr uint8_t allDevices = 0x7F;
    constexpr uint8_t timeCodeSubId = 0x01;
    constexpr uint8_t fullMessageSubId = 0x01;
    constexpr uint8_t sysExEnd = 0xF7;

    // Data byte of quarter-frame piece 0..7: piece number in the high nibble,
    // the piece's share of the timecode in the low nibble.
    uint8_t quarterFrameData (int piece, const Timecode&, int rateCode) noexcept;

    // The ten-byte full-frame System Exclusive message.
    void fullFrame (uint8_t out[fullFrameLength], const Timecode&, int rateCode) noexcept;
}
