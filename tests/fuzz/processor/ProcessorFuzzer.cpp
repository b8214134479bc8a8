// libFuzzer target: the timecode engine as a host and the front panel drive it.
//
// A PluginProjectAudioProcessor is prepared once per input at a sample rate and block
// size the input chooses, then fed a sequence of operations decoded from the input:
// audio blocks of any size (0, 1, up to and beyond the prepared size) holding any
// floats (NaN, infinities, denormals, huge values), LTC frames with arbitrary field
// bits made by libltc's encoder, MTC type flips, generator rate changes and generator
// starts and stops as the panel makes them. After every block the display state, the
// MIDI the block produced and its audio output are checked.
//
// Input format (bytes; a read past the end gives 0):
//   [0]     sample rate: sampleRates[b % 8]
//   [1..2]  prepared block size: 1 + (little-endian u16 % 4096)
//   then operations, each one byte op followed by its operands:
//     op % 8 in 0..2  audio block: u16 n, then layout byte L
//                     samples = u16 % (2 * prepared + 2)
//                     channels = L % 4; encoding = (L >> 2) % 4:
//                       0 one signed byte per sample, /127
//                       1 one byte per sample indexing specialValues (low 4 bits)
//                       2 four bytes per sample, a raw little-endian float
//                       3 one signed byte per sample, /127, times 2^((L >> 6) * 8 - 8)
//                     channel 0 reads its samples from the input; channel 1 copies it
//                     (op >> 3 even) or reads its own (odd); channels 2 and 3 are silent
//     op % 8 == 3     MTC type: full frame when the next byte B is odd (the FF/QF switch);
//                     MTC output delay (B >> 1) * 37 samples
//     op % 8 == 4     generator rate index: next byte as a signed value (any, as stored)
//     op % 8 == 5     start the generator at hh mm ss ff (4 bytes, limited as the
//                     start-offset field limits them)
//     op % 8 == 6     stop the generator
//     op % 8 == 7     one LTC frame: 8 bytes of frame bits (sync word forced), then a
//                     rate byte (fps = ltcRates[b % 4]) and a peak byte (b / 255), fed
//                     in blocks of the prepared size
// tests/fuzz/processor/make_seeds.py writes seeds in this format.

#include "FuzzTarget.h"
#include "FuzzCheck.h"
#include "HeadlessJuce.h"

#include "MtcMessages.h"
#include "PluginProcessor.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0, 88200.0, 32000.0, 22050.0, 192000.0, 8000.0 };
constexpr double ltcRates[] = { 24.0, 25.0, 30.0, 29.97 };

const float specialValues[16] = {
    0.0f, 1.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
    FLT_MIN * 0.5f, FLT_MAX, -FLT_MAX, 1.0e-30f, 0.5f, -0.5f, 1.0e10f, -3.0f,
};

class Reader
{
public:
    Reader (const uint8_t* d, size_t n) : data (d), size (n) {}

    bool exhausted() const noexcept { return pos >= size; }
    uint8_t byte() noexcept { return pos < size ? data[pos++] : 0; }
    int u16() noexcept
    {
        const int low = byte();
        return low | (byte() << 8);
    }
    float f32() noexcept
    {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= (uint32_t) byte() << (8 * i);
        float f;
        std::memcpy (&f, &bits, sizeof f);
        return f;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

// Checks every handled frame, and the running quarter-frame sequence across blocks.
class Checker : public PluginProjectAudioProcessor::FrameObserver
{
public:
    void frameHandled (const PluginProjectAudioProcessor::HandledFrame& f) override
    {
        checkTimecode (f.time.hours, f.time.minutes, f.time.seconds, f.time.frames);
        checkRate (f.detectedFps, f.mtcRateCode);
        FUZZ_CHECK (std::isfinite (f.level));
    }

    static void checkTimecode (int hours, int minutes, int seconds, int frames)
    {
        FUZZ_CHECK (hours >= 0 && hours <= 23);
        FUZZ_CHECK (minutes >= 0 && minutes <= 59);
        FUZZ_CHECK (seconds >= 0 && seconds <= 59);
        FUZZ_CHECK (frames >= 0 && frames <= 29);
    }

    static void checkRate (int fps, int rateCode)
    {
        FUZZ_CHECK (fps == 0 || (fps >= 24 && fps <= 30));
        FUZZ_CHECK (rateCode >= 0 && rateCode <= 3);
    }

    void checkBlock (const PluginProjectAudioProcessor& p, const juce::AudioBuffer<float>& buffer, int numSamples,
                     const juce::MidiBuffer& midi, bool fullFrame, bool wasGenerating)
    {
        checkTimecode (p.tcHours.load(), p.tcMinutes.load(), p.tcSeconds.load(), p.tcFrames.load());
        checkRate (p.detectedFps.load(), p.mtcRateCode.load());
        const double level = p.getLastFrameLevel();
        FUZZ_CHECK (std::isfinite (level));

        // Full frames drop a running quarter-frame sequence; quarter frames start afresh.
        if (fullFrame)
            nextPiece = -1;

        for (const auto event : midi)
        {
            if (numSamples == 0)
                FUZZ_CHECK (false);   // nothing can happen in an empty block
            FUZZ_CHECK (event.samplePosition >= 0 && event.samplePosition < numSamples);
            const auto* m = event.data;

            if (event.numBytes == 2)
            {
                // Sequences run 0..7 forwards, 7..0 in reverse, whole, one after another.
                FUZZ_CHECK (! fullFrame);
                FUZZ_CHECK (m[0] == Mtc::quarterFrameStatus && m[1] < 0x80);
                const int piece = m[1] >> 4;
                if (nextPiece < 0)
                {
                    FUZZ_CHECK (piece == 0 || piece == 7);
                    direction = piece == 0 ? 1 : -1;
                }
                else
                    FUZZ_CHECK (piece == nextPiece);
                pieces[(size_t) piece] = m[1] & 0x0F;
                nextPiece = piece + direction;
                if (nextPiece < 0 || nextPiece > 7)
                {
                    nextPiece = -1;
                    checkTimecode (pieces[6] | ((pieces[7] & 1) << 4), pieces[4] | (pieces[5] << 4),
                                   pieces[2] | (pieces[3] << 4), pieces[0] | (pieces[1] << 4));
                }
            }
            else
            {
                // In full-frame mode one per frame; in quarter-frame mode at a locate,
                // which may cut the running sequence short.
                FUZZ_CHECK (event.numBytes == Mtc::fullFrameLength);
                FUZZ_CHECK (m[0] == 0xF0 && m[1] == 0x7F && m[2] == 0x7F && m[3] == 0x01 && m[4] == 0x01 && m[9] == 0xF7);
                for (int i = 5; i <= 8; ++i)
                    FUZZ_CHECK (m[i] < 0x80);
                checkTimecode (m[5] & 0x1F, m[6], m[7], m[8]);
                nextPiece = -1;
            }
        }

        // Silence unless the generator ran; its signal is never above full scale.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
            {
                const float x = buffer.getSample (c, i);
                if (wasGenerating)
                    FUZZ_CHECK (std::isfinite (x) && std::abs (x) <= 1.0f);
                else
                    FUZZ_CHECK (x == 0.0f);
            }
    }

private:
    int nextPiece = -1;   // -1: a sequence may start (piece 0, or 7 in reverse)
    int direction = 1;
    std::array<int, 8> pieces {};
};

struct Run
{
    PluginProjectAudioProcessor& processor;
    Checker& checker;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int64_t samplesFed = 0;

    // As the host calls it: callback lock held, MIDI buffer passed in with stale content.
    void process (int numSamples)
    {
        const bool fullFrame = processor.sendFullFrameMtc.load();
        const bool generating = processor.isGenerating.load();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (buffer, midi);
        }
        samplesFed += numSamples;
        FUZZ_CHECK (processor.getSamplePosition() == samplesFed);
        checker.checkBlock (processor, buffer, numSamples, midi, fullFrame, generating);
    }
};

void audioBlock (Run& run, Reader& in, uint8_t op, int prepared)
{
    const int numSamples = in.u16() % (2 * prepared + 2);
    const uint8_t layout = in.byte();
    const int channels = layout % 4;
    const int encoding = (layout >> 2) % 4;
    const float gain = std::ldexp (1.0f, (layout >> 6) * 8 - 8);
    const bool ownRight = ((op >> 3) & 1) != 0;

    auto next = [&]() -> float
    {
        switch (encoding)
        {
            case 0: return (float) (int8_t) in.byte() / 127.0f;
            case 1: return specialValues[in.byte() & 0x0F];
            case 2: return in.f32();
            default: return (float) (int8_t) in.byte() / 127.0f * gain;
        }
    };

    run.buffer.setSize (channels, numSamples, false, false, true);
    run.buffer.clear();
    if (channels > 0)
        for (int i = 0; i < numSamples; ++i)
            run.buffer.setSample (0, i, next());
    if (channels > 1)
        for (int i = 0; i < numSamples; ++i)
            run.buffer.setSample (1, i, ownRight ? next() : run.buffer.getSample (0, i));
    run.process (numSamples);
}

void ltcFrame (Run& run, Reader& in, int prepared)
{
    LTCFrame frame;
    ltc_frame_reset (&frame);
    uint8_t bits[8];
    for (auto& b : bits)
        b = in.byte();
    std::memcpy (&frame, bits, sizeof bits);   // everything but the sync word

    const double fps = ltcRates[in.byte() % 4];
    const float peak = (float) in.byte() / 255.0f;

    LTCEncoder* encoder = ltc_encoder_create (run.processor.getSampleRate(), fps,
                                              fps == 25.0 ? LTC_TV_625_50 : LTC_TV_525_60, 0);
    FUZZ_CHECK (encoder != nullptr);
    ltc_encoder_set_filter (encoder, 0);
    ltc_encoder_set_frame (encoder, &frame);
    ltc_encoder_encode_frame (encoder);
    ltcsnd_sample_t* samples = nullptr;
    const int count = ltc_encoder_get_bufferptr (encoder, &samples, 1);

    for (int done = 0; done < count;)
    {
        const int n = std::min (prepared, count - done);
        run.buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const float x = ((float) samples[done + i] - 128.0f) / 127.0f * peak;
            run.buffer.setSample (0, i, x);
            run.buffer.setSample (1, i, 0.0f);
        }
        run.process (n);
        done += n;
    }
    ltc_encoder_free (encoder);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    startHeadlessJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Reader in (data, size);
    const double sampleRate = sampleRates[in.byte() % 8];
    const int prepared = 1 + in.u16() % 4096;

    PluginProjectAudioProcessor processor;
    Checker checker;
    processor.setFrameObserver (&checker);
    processor.setRateAndBufferSizeDetails (sampleRate, prepared);
    processor.prepareToPlay (sampleRate, prepared);

    Run run { processor, checker, {}, {} };
    run.midi.ensureSize (8192);

    for (int ops = 0; ! in.exhausted() && ops < 4096; ++ops)
    {
        const uint8_t op = in.byte();
        switch (op % 8)
        {
            case 0:
            case 1:
            case 2: audioBlock (run, in, op, prepared); break;
            case 3:
            {
                // The send type, and an output delay of up to about 100 ms at 48 kHz.
                const uint8_t b = in.byte();
                processor.sendFullFrameMtc = (b & 1) != 0;
                processor.setMtcOutputDelaySamples ((b >> 1) * 37);
                break;
            }
            case 4: processor.generatorRateIndex = (int) (int8_t) in.byte(); break;
            case 5:
            {
                const int h = in.byte() % 24, m = in.byte() % 60, s = in.byte() % 60, f = in.byte() % 30;
                FUZZ_CHECK (processor.startGenerator (h, m, s, f));
                FUZZ_CHECK (processor.isGenerating.load());
                break;
            }
            case 6:
                processor.stopGenerator();
                FUZZ_CHECK (! processor.isGenerating.load());
                break;
            default: ltcFrame (run, in, prepared); break;
        }
    }

    processor.setFrameObserver (nullptr);
    processor.releaseResources();
    return 0;
}
