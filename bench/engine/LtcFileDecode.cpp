// The baseline that `tachyframe-cli decode` is timed against, as a whole process: plain
// libltc over the same WAV file, read through JUCE's memory-mapped reader in large
// chunks, fed to the decoder 512 samples at a time (channels 1 and 2 summed), one line
// printed per frame. Nothing else: no processor, no MIDI Time Code.
//
// Usage: ltc_file_decode FILE                 decode and print "frame <last sample> <time>"
//        ltc_file_decode --write MINUTES FILE write MINUTES of 25 fps code at 48 kHz as a
//                                             mono 16-bit WAV file (the file timed)

#include "LtcSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ltc.h>

#include <cstdio>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int chunkSize = 1 << 16;

int writeRecording (int minutes, const juce::File& file)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return 1;
    for (int m = 0; m < minutes; ++m)
    {
        testsignals::LtcSignalOptions o;
        o.start = { 1 + m / 60, m % 60, 0, 0 };
        o.numFrames = 25 * 60;
        const auto ltc = testsignals::makeLtc (o);
        const float* channels[] = { ltc.samples.data() };
        if (! writer->writeFromFloatArrays (channels, 1, (int) ltc.samples.size()))
            return 1;
    }
    return 0;
}

int decode (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> reader (wav.createMemoryMappedReader (file));
    if (reader == nullptr || ! reader->mapEntireFile())
        return 1;

    const int channels = (int) std::min (2u, reader->numChannels);
    juce::AudioBuffer<float> chunk (2, chunkSize);
    chunk.clear();
    std::vector<float> mono (blockSize);
    LTCDecoder* decoder = ltc_decoder_create ((int) (reader->sampleRate / 25.0), blockSize);
    LTCFrameExt frame;
    SMPTETimecode time;

    for (int64_t start = 0; start < reader->lengthInSamples; start += chunkSize)
    {
        const int n = (int) std::min<int64_t> (chunkSize, reader->lengthInSamples - start);
        reader->read (chunk.getArrayOfWritePointers(), channels, start, n);
        const float* left = chunk.getReadPointer (0);
        const float* right = chunk.getReadPointer (1);
        for (int done = 0; done < n; done += blockSize)
        {
            const int count = std::min (blockSize, n - done);
            for (int i = 0; i < count; ++i)
                mono[(size_t) i] = juce::jlimit (-1.0f, 1.0f, left[done + i] + right[done + i]);
            ltc_decoder_write_float (decoder, mono.data(), (size_t) count, start + done);
            while (ltc_decoder_read (decoder, &frame) != 0)
            {
                ltc_frame_to_time (&time, &frame.ltc, 0);
                std::printf ("frame %lld %02d:%02d:%02d:%02d\n", (long long) frame.off_end, time.hours, time.mins, time.secs,
                             time.frame);
            }
        }
    }
    ltc_decoder_free (decoder);
    return 0;
}
}   // namespace

int main (int argc, char** argv)
{
    if (argc == 4 && juce::String (argv[1]) == "--write")
        return writeRecording (juce::String (argv[2]).getIntValue(), juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    if (argc == 2)
        return decode (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    std::fprintf (stderr, "usage: ltc_file_decode FILE | ltc_file_decode --write MINUTES FILE\n");
    return 2;
}
