/*
 * Turns one timecode frame at a time into audio: beginFrame picks the encoder for the counting
 * rate, has libltc render the whole frame into that encoder's own buffer, and write hands it out
 * in as many pieces as the callbacks need. The samples are never copied in between, so samples,
 * left and readPos refer to encoder memory and hold only until the next beginFrame, abandonFrame
 * or release.
 */
#include "LtcFrameWriter.h"

#include <ltc.h>

#include <algorithm>

namespace
{
struct EncoderRate
{
    double fps;
    LTC_TV_STANDARD standard;
};

// 24, 25, 30 and 29.97 drop frame, as encoderIndex numbers them.
constexpr EncoderRate encoderRates[] = {
    { 24.0, LTC_TV_525_60 },
    { 25.0, LTC_TV_625_50 },
    { 30.0, LTC_TV_525_60 },
    { 29.97, LTC_TV_525_60 },
};

// Longest frame as a share of nominal; the buffers hold one of these and its idle bits.
constexpr double maxSpeed = 1.5;
constexpr double minSpeed = 0.5;
// At 48 kHz and 30 fps: 1600 samples nominal, 2400 at maxSpeed, 480 more for the sync word, so
// 2880, or 1.8 nominal frames.
constexpr double bufferedFrames = maxSpeed * (1.0 + LtcFrameWriter::leadInBits / 80.0);
}   // namespace

void LtcFrameWriter::EncoderDeleter::operator() (LTCEncoder* e) const noexcept { ltc_encoder_free (e); }

LtcFrameWriter::LtcFrameWriter() = default;
LtcFrameWriter::~LtcFrameWriter() = default;

int LtcFrameWriter::encoderIndex (int fps, bool dropFrame) noexcept
{
    // Drop frame wins over fps; otherwise whatever is neither 24 nor 25 counts as 30.
    if (dropFrame)
        return 3;
    return fps == 24 ? 0 : fps == 25 ? 1
                                     : 2;
}

double LtcFrameWriter::nominalLength (int fps, bool dropFrame) const noexcept
{
    return rate / encoderRates[encoderIndex (fps, dropFrame)].fps;
}

bool LtcFrameWriter::prepare (double sampleRate)
{
    release();
    if (sampleRate <= 0.0)
        return false;

    // Built aside and moved in only when complete: after any failure the members stay empty and
    // isPrepared() is false.
    std::array<EncoderPtr, 4> made;
    for (size_t i = 0; i < made.size(); ++i)
    {
        const auto& r = encoderRates[i];
        made[i].reset (ltc_encoder_create (sampleRate, r.fps, r.standard, 0));
        // libltc sizes its buffer as one frame at the given fps, so dividing the fps enlarges it.
        if (made[i] == nullptr || ltc_encoder_set_buffersize (made[i].get(), sampleRate, r.fps / bufferedFrames) != 0)
            return false;
        // No rise time: square edges, at -3 dBFS.
        ltc_encoder_set_filter (made[i].get(), 0);
        ltc_encoder_set_volume (made[i].get(), -3.0);
    }
    rate = sampleRate;
    encoders = std::move (made);
    return true;
}

void LtcFrameWriter::release() noexcept
{
    for (auto& e : encoders)
        e.reset();
    samples = nullptr;
    left = 0;
    readPos = 0;
}

bool LtcFrameWriter::beginFrame (const Timecode& time, int fps, double length, bool reverse, bool leadIn) noexcept
{
    samples = nullptr;
    left = 0;
    readPos = 0;
    if (! isPrepared())
        return false;

    LTCEncoder* e = encoders[(size_t) encoderIndex (fps, time.dropFrame)].get();
    const double nominal = nominalLength (fps, time.dropFrame);
    // Above 1 is slower: at 48 kHz and 25 fps, 3200 samples over 1920 gives 1.67, limited to 1.5,
    // so 2880 are written.
    const double speed = std::clamp (length / nominal, minSpeed, maxSpeed);

    // User bits first: setting the time recomputes the frame's parity bit over all of it.
    ltc_encoder_set_user_bits (e, userBits);
    auto smpte = time.toSmpte();
    ltc_encoder_set_timecode (e, &smpte);

    // The flags go in last, and the polarity bit is worked out again over them.
    LTCFrame bits {};
    ltc_encoder_get_frame (e, &bits);
    const bool pal = fps == 25 && ! time.dropFrame;
    bits.binary_group_flag_bit0 = groupFlags & 1u;
    bits.binary_group_flag_bit1 = (groupFlags >> 1) & 1u;
    if (! pal)
        bits.binary_group_flag_bit2 = (groupFlags >> 2) & 1u;
    ltc_frame_set_parity (&bits, pal ? LTC_TV_625_50 : LTC_TV_525_60);
    ltc_encoder_set_frame (e, &bits);

    if (reverse)
    {
        // Last byte first, and the negative speed makes libltc reverse the bits within each byte
        // too.
        for (int byte = 9; byte >= 0; --byte)
            ltc_encoder_encode_byte (e, byte, -speed);
    }
    else
    {
        // The sync word is the frame's last two bytes.
        if (leadIn)
            for (int byte = 8; byte < 10; ++byte)
                ltc_encoder_encode_byte (e, byte, speed);
        for (int byte = 0; byte < 10; ++byte)
            ltc_encoder_encode_byte (e, byte, speed);
    }

    ltcsnd_sample_t* buffer = nullptr;
    // The flush argument rewinds the encoder's buffer, so the next frame starts at its beginning.
    const int size = ltc_encoder_get_bufferptr (e, &buffer, 1);
    if (size <= 0 || buffer == nullptr)
        return false;
    samples = buffer;
    left = size;
    return true;
}

int LtcFrameWriter::write (float* leftOut, float* rightOut, int count) noexcept
{
    // With no frame begun left is 0, so the null samples pointer is never read.
    const int n = std::min (count, left);
    const unsigned char* src = samples + readPos;
    // The encoder's unsigned 8-bit samples are centred on 128.
    for (int k = 0; k < n; ++k)
        leftOut[k] = ((float) src[k] - 128.0f) * (1.0f / 127.0f);
    if (rightOut != nullptr)
        std::copy (leftOut, leftOut + n, rightOut);
    readPos += n;
    left -= n;
    return n;
}
