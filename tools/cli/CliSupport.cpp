#include "CliSupport.h"

namespace TachyframeCli
{
// getChildFile returns an absolute path as it is, so both relative and absolute names work.
juce::File resolvePath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

//==============================================================================
namespace
{
// JUCE's file stream reads without a buffer of its own, and the WAV reader asks for a few
// kilobytes at a time: without this, every block costs a seek and a read.
constexpr int readBufferBytes = 1 << 20;

// Blocks are cut from pieces of the file this long (or one block, if longer).
constexpr int chunkSamples = 1 << 16;
}   // namespace

// Either leaves a usable reader behind or throws. The file checks come first to give more exact
// messages than a failed open would.
Recording::Recording (const juce::String& p) : path (p)
{
    const auto file = resolvePath (path);
    if (! file.existsAsFile())
        fail ("cannot read " + path.quoted() + ": no such file");
    if (! file.hasReadAccess())
        fail ("cannot read " + path.quoted() + ": permission denied");

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        fail ("cannot read " + path.quoted() + ": " + stream->getStatus().getErrorMessage());

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);

    // The buffered stream takes ownership of the file stream, hence release() and the true.
    reader.reset (formats.createReaderFor (std::make_unique<juce::BufferedInputStream> (stream.release(), readBufferBytes, true)));
    if (reader == nullptr)
        fail (path.quoted() + " is not a WAV or AIFF audio file");
    if (reader->numChannels == 0)
        fail (path.quoted() + " has no audio channels");
    // Written as a negated range so that a NaN rate, for which every comparison is false, is
    // refused too.
    if (! (reader->sampleRate >= 1000.0 && reader->sampleRate <= 1000000.0))
        fail (path.quoted() + " has an unusable sample rate");
    if (reader->lengthInSamples < 0)
        fail (path.quoted() + " has an unusable length");
}

// The buffer needs two channels even for a mono file, since both write pointers are fetched.
void Recording::read (juce::AudioBuffer<float>& into, int64_t start, int n)
{
    float* const channels[2] = { into.getWritePointer (0), into.getWritePointer (1) };
    if (! reader->read (channels, this->channels(), start, n))
        fail ("cannot read " + path.quoted() + ": the file ends early or is damaged");
}

// Prepares the processor, then feeds it the recording in order; the last block may be shorter than
// blockSize. onPrepared runs after prepareToPlay and before any audio. afterBlock gets the block's
// first sample index and sees the buffers as the processor left them.
void processRecording (Recording& recording, PluginProjectAudioProcessor& processor, int blockSize, const AfterBlock& afterBlock,
                       const std::function<void()>& onPrepared)
{
    processor.setRateAndBufferSizeDetails (recording.sampleRate(), blockSize);
    processor.prepareToPlay (recording.sampleRate(), blockSize);
    if (onPrepared)
        onPrepared();

    // Whole blocks per chunk, so no block straddles two reads.
    const int chunk = std::max (1, chunkSamples / blockSize) * blockSize;
    // Blocks of 512 give chunks of 128 * 512 = 65536 samples, blocks of 1000 give 65 * 1000 =
    // 65000, and a block of 100000 is a chunk by itself. An empty recording still gets a
    // one-sample buffer, but the loop does not run.
    const int64_t length = recording.length();
    juce::AudioBuffer<float> samples (2, (int) std::min<int64_t> (chunk, std::max<int64_t> (1, length)));
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    for (int64_t chunkStart = 0; chunkStart < length; chunkStart += chunk)
    {
        const int inChunk = (int) std::min<int64_t> (chunk, length - chunkStart);
        recording.read (samples, chunkStart, inChunk);

        for (int offset = 0; offset < inChunk; offset += blockSize)
        {
            const int n = std::min (blockSize, inChunk - offset);
            // The block is a view of the chunk: the processor mixes and then clears it in place.
            // A mono file's block has one channel, which the processor takes as the mix itself.
            juce::AudioBuffer<float> block (samples.getArrayOfWritePointers(), recording.channels(), offset, n);
            processor.processBlock (block, midi);
            processor.renewStalledDecoder();
            afterBlock (chunkStart + offset, n, midi, block);
        }
    }
}

//==============================================================================
WavOutput::WavOutput (const juce::String& outPath, double sampleRate) : path (outPath)
{
    const auto target = resolvePath (path);
    if (target.isDirectory())
        fail ("cannot write " + path.quoted() + ": it is a directory");
    if (! target.getParentDirectory().isDirectory())
        fail ("cannot write " + path.quoted() + ": no such directory");

    // Audio goes to a temporary file first, so a run that fails midway leaves an existing target
    // as it was.
    temp = std::make_unique<juce::TemporaryFile> (target);
    auto stream = std::make_unique<juce::FileOutputStream> (temp->getFile());
    if (stream->failedToOpen())
        fail ("cannot write " + path.quoted() + ": " + stream->getStatus().getErrorMessage());

    juce::WavAudioFormat wav;
    // The writer takes the stream over only on success, so it stays in the unique_ptr until the
    // result has been checked.
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bits, {}, 0));
    if (writer == nullptr)
        fail ("cannot write " + path.quoted());
    stream.release();   // the writer owns it now
}

void WavOutput::write (const juce::AudioBuffer<float>& buffer, int n)
{
    // A mono buffer supplies its one channel to both sides of the stereo file.
    const float* channelData[channels] = { buffer.getReadPointer (0),
                                           buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0) };
    if (! writer->writeFromFloatArrays (channelData, channels, n))
        fail ("cannot write " + path.quoted() + ": write failed (disk full?)");
}

void WavOutput::finish()
{
    // Flushed explicitly because destroying the writer cannot report an error.
    if (! writer->flush())
        fail ("cannot write " + path.quoted() + ": write failed (disk full?)");
    // Closes the file before it is moved over the target. The writer is gone after this, so
    // write() must not follow.
    writer.reset();
    if (! temp->overwriteTargetFileWithTemporary())
        fail ("cannot write " + path.quoted());
}

}   // namespace TachyframeCli
