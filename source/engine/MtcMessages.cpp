/*
 * Packs a timecode and rate code into MIDI Time Code bytes: one quarter-frame data byte per call,
 * or the whole ten-byte full frame into the caller's buffer.
 */
#include "MtcMessages.h"

namespace Mtc
{
uint8_t quarterFrameData (int piece, const Timecode& t, int rateCode) noexcept
{
    int value = 0;

    switch (piece)
    {
        case 0: value = t.frames & 0x0F; break;
        case 1: value = (t.frames >> 4) & 0x01; break;
        case 2: value = t.seconds & 0x0F; break;
        case 3: value = (t.seconds >> 4) & 0x03; break;
        case 4: value = t.minutes & 0x0F; break;
        case 5: value = (t.minutes >> 4) & 0x03; break;
        case 6: value = t.hours & 0x0F; break;
        // Hour 23 at rate code 3 gives 6 | 1 = 7, so the data byte becomes 0x77.
        case 7: value = ((rateCode & 0x03) << 1) | ((t.hours >> 4) & 0x01); break;
        default: return 0;
    }

    return (uint8_t) (((piece & 0x07) << 4) | value);
}

void fullFrame (uint8_t out[fullFrameLength], const Timecode& t, int rateCode) noexcept
{
    out[0] = sysExStart;
    out[1] = universalRealTime;
    out[2] = allDevices;
    out[3] = timeCodeSubId;
    out[4] = fullMessageSubId;
    out[5] = (uint8_t) (((rateCode & 0x03) << 5) | (t.hours & 0x1F));
    // The masks keep bit 7 clear, as MIDI data bytes require.
    out[6] = (uint8_t) (t.minutes & 0x7F);
    out[7] = (uint8_t) (t.seconds & 0x7F);
    out[8] = (uint8_t) (t.frames & 0x7F);
    out[9] = sysExEnd;
}
}
