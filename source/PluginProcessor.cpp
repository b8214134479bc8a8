#include "PluginProcessor.h"

#include "MtcMessages.h"
#include "shell/CrashLogWriter.h"
#include "SettingsFileRepair.h"
#include "xml/XmlGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
struct GeneratorRate
{
    double fps;
    LTC_TV_STANDARD standard;
    int lastFrame;   // the highest frame number a second of this code has
};

// Indexed by generatorRateIndex.
constexpr GeneratorRate generatorRates[] = {
    { 24.0, LTC_TV_525_60, 23 },
    { 25.0, LTC_TV_625_50, 24 },
    { 30.0, LTC_TV_525_60, 29 },
    { 29.97, LTC_TV_525_60, 29 },
};

juce::String makeMakerDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName()
           + "/" + "Brindlewave" + "/" + "Tachyframe" + "/";
}

// A frame damaged on its way (a splice, a dropout, noise) can still end in a valid
// sync word, with time digits no timecode has. Such a frame is not a time.
bool carriesValidTime (const LTCFrame& f) noexcept
{
    const unsigned frames = f.frame_tens * 10u + f.frame_units;
    const unsigned hours = f.hours_tens * 10u + f.hours_units;
    return f.frame_units <= 9 && f.secs_units <= 9 && f.mins_units <= 9 && f.hours_units <= 9
           && f.secs_tens <= 5 && f.mins_tens <= 5 && frames <= 29 && hours <= 23;
}

// Whether b is the frame right after a in the direction b was read, at any of the
// counting rates (24, 25 or 30, drop-frame numbering when a has it), and ended about a
// frame after it (a misread frame can name the time of the frame after it).
bool followsInCount (const PluginProjectAudioProcessor::HandledFrame& a, const PluginProjectAudioProcessor::HandledFrame& b) noexcept
{
    const auto length = (double) (b.endSample - b.startSample + 1);
    const auto spacing = (double) (b.endSample - a.endSample);
    if (spacing < 0.7 * length || spacing > 1.3 * length)
        return false;
    const auto& from = b.reverse ? b.time : a.time;
    const auto& to = b.reverse ? a.time : b.time;
    if (from.dropFrame != to.dropFrame)
        return false;
    for (const int fps : { 24, 25, 30 })
    {
        if (from.frames >= fps)
            continue;
        Timecode next = from;
        if (++next.frames == fps)
        {
            next.frames = 0;
            if (++next.seconds == 60)
            {
                next.seconds = 0;
                if (++next.minutes == 60)
                {
                    next.minutes = 0;
                    next.hours = (next.hours + 1) % 24;
                }
            }
        }
        if (next.dropFrame && next.frames == 0 && next.seconds == 0 && next.minutes % 10 != 0)
            next.frames = 2;
        if (next == to)
            return true;
    }
    return false;
}

// The speed of a written frame: the rate's own length over its length, negative in
// reverse.
double writtenSpeed (const LtcFrameWriter& writer, int fps, bool dropFrame, double length, bool reverse) noexcept
{
    const double speed = length > 0.0 ? writer.nominalLength (fps, dropFrame) / length : 1.0;
    return reverse ? -speed : speed;
}

// Keeps the decoder's input inside the range its 8-bit conversion can represent;
// a NaN becomes silence.
inline float limitSample (float x) noexcept
{
    if (! (x == x))
        return 0.0f;
    return x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
}

// 8-bit samples to the decoder in the pieces ltc_decoder_write_float would hand it
// (1024 at most, each with its own position): a frame's position comes out to the same
// sample, as libltc rounds it from each piece's position.
void writeToDecoder (LTCDecoder* decoder, uint8_t* samples, size_t count, ltc_off_t position) noexcept
{
    for (size_t done = 0; done < count; done += 1024)
        ltc_decoder_write (decoder, samples + done, std::min<size_t> (1024, count - done), position + (ltc_off_t) done);
}
} // namespace

PluginProjectAudioProcessor::PluginProjectAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      makerDataFolder (makeMakerDataFolder())
{
    lastFrame.volume = noSignalLevel;

    if (juce::JUCEApplicationBase::isStandaloneApp())
        KelStandalone::CrashLogWriter::install (makerDataFolder);

    juce::PropertiesFile::Options options;
    options.applicationName = "Tachyframe";
    options.filenameSuffix = ".globals";
    options.folderName = makerDataFolder;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    settingsfile::repairSettingsFile (options.getDefaultFile());
    settingsFile = std::make_unique<juce::PropertiesFile> (options);
    settingsfile::repairLoadedSettings (*settingsFile);
    settingsFile->save();
    settingsFile->reload();
}

PluginProjectAudioProcessor::~PluginProjectAudioProcessor()
{
    settingsFile->saveIfNeeded();
    ltcDecoder.reset();
    ltcEncoder.reset();
    jamWriter.reset();
    settingsFile.reset();
}

const juce::String PluginProjectAudioProcessor::getName() const { return "Tachyframe"; }

void PluginProjectAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const int maxBlockSize = std::max (1, samplesPerBlock);

    // libltc's queue is a ring that holds one frame less than its size. The decoder is
    // fed in pieces of at most maxBlockSize samples and drained after each. A frame is 80
    // bits, and each bit takes at least one sample between the transitions that make it,
    // so one piece can finish at most maxBlockSize / 80 frames, plus one begun before it.
    // (A queue of maxBlockSize frames would take about 370 KiB at a period of 1024.)
    ltcDecoder.reset();
    decoderSampleRate = sampleRate;
    decoderQueueSize = maxBlockSize / 80 + 3;
    ltcDecoder = makeDecoder (0.0);
    halfDecoder = makeDecoder (0.0, 2);
    decoderFrameSamples.store (sampleRate / 25.0, std::memory_order_relaxed);
    frontEnd.prepare (sampleRate);
    slicedScratch.assign ((size_t) maxBlockSize, 0);
    halfScratch.assign ((size_t) maxBlockSize / 2 + 1, 0);
    decodersRenewed = true;
    measuredFrameSamples.store (0.0, std::memory_order_relaxed);
    holdingCandidate = false;
    haveLastCounted = false;

    samplesWithoutFrame = 0;
    stallSamples = (int64_t) std::max (1.0, stallSeconds * sampleRate);
    decoderStalled.store (false, std::memory_order_relaxed);

    monoScratch.assign ((size_t) maxBlockSize, 0.0f);

    // A restarted device starts the MIDI Time Code afresh: sample positions measured
    // before say nothing about the new stream, and nothing queued for it is due.
    mtc.prepare (sampleRate);
    observedMidi.ensureSize (4096);
    observedMidi.clear();

    // Jammed code at a new device rate: its writer is made again for it (this runs with
    // the device stopped, never beside processBlock), and the code keeps its speed.
    if (jamWriter != nullptr && jamWriter->getSampleRate() != sampleRate)
        jamWriter->prepare (sampleRate);
    jam.prepare (sampleRate);
    follower.prepare (sampleRate);
    pendingSilence = 0;
}

PluginProjectAudioProcessor::DecoderPtr PluginProjectAudioProcessor::makeDecoder (double frameSamples, int step) const
{
    // The decoder follows the code's speed by itself; it starts from the speed last
    // measured (25 fps code at normal speed until there is one), in its own samples.
    const double apv = (frameSamples > 0.0 ? frameSamples : decoderSampleRate / 25.0) / step;
    return DecoderPtr (ltc_decoder_create (std::max (1, (int) apv), decoderQueueSize));
}

bool PluginProjectAudioProcessor::renewStalledDecoder()
{
    if (! decoderStalled.load (std::memory_order_relaxed))
        return false;

    const double measured = measuredFrameSamples.load (std::memory_order_relaxed);
    auto fresh = makeDecoder (measured);   // made and, below, freed outside the lock
    auto freshHalf = makeDecoder (measured, 2);
    if (fresh == nullptr || freshHalf == nullptr)
        return false;

    {
        const juce::ScopedLock lock (getCallbackLock());
        if (ltcDecoder == nullptr || ! decoderStalled.load (std::memory_order_relaxed))
            return false;
        std::swap (ltcDecoder, fresh);
        std::swap (halfDecoder, freshHalf);
        decodersRenewed = true;
        decoderFrameSamples.store (measured > 0.0 ? measured : decoderSampleRate / 25.0, std::memory_order_relaxed);
        samplesWithoutFrame = 0;
        decoderStalled.store (false, std::memory_order_relaxed);
    }
    return true;
}

void PluginProjectAudioProcessor::releaseResources() {}

void PluginProjectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    const bool generating = isGenerating.load (std::memory_order_relaxed);
    const bool jamming = generating && jamWriter != nullptr;

    // MIDI the host hands in (a MIDI input device, placed in the block by JUCE's
    // timestamps from the messages that arrived during the block before: a block late).
    if (jamming && followingMtc)
        for (const auto metadata : midiMessages)
            deviceMtcInput.push (metadata.data, metadata.numBytes, (double) (samplePosition - n + metadata.samplePosition));
    midiMessages.clear();

    if (clockMovedBy > 0)
    {
        jam.clockMoved (samplePosition, clockMovedBy, clockMoveHeard);
        clockMovedBy = 0;
    }
    const bool following = jamming && followingMtc;
    takeMtcInput (following);

    // While generating, the frames written are what the frame marks follow; the MIDI
    // Time Code's own marks go to no one.
    auto* marks = frameMarkObserver.load (std::memory_order_acquire);
    writtenMarks = generating ? marks : nullptr;
    if (generating && ! jamming)
        fillGeneratorOutput (buffer);

    // With an observer the MIDI goes to it from a buffer sized in advance, and the
    // host's buffer (which nothing sends here) stays empty.
    auto* observer = midiBlockObserver.load (std::memory_order_acquire);
    if (observer != nullptr)
        observedMidi.clear();
    BlockContext block (observer != nullptr ? observedMidi : midiMessages, samplePosition, n);
    block.marks = generating ? nullptr : marks;

    const auto freewheel = (int64_t) std::llround (getFreewheelSeconds() * getSampleRate());
    // Free-running code is decoded where it is written, and leaves the output the
    // generator's delay (the input's and the output's latency) later, as an input frame
    // decoded there would have arrived that much earlier: its MIDI Time Code is due
    // that much later, so it goes out with the code the output carries.
    const int64_t writtenCodeDelay = generating && ! jamming ? getGeneratorDelaySamples() : 0;
    mtc.beginBlock (block.start, sendFullFrameMtc.load (std::memory_order_relaxed), scheduledDelay() - writtenCodeDelay, freewheel);

    decodeBlock (buffer, block);

    if (following)
        fillFollowOutput (buffer, block.start);
    else if (jamming)
        fillJamOutput (buffer, block.start);
    else if (! generating)
        buffer.clear();

    samplePosition += n;
    // An empty block has no sample to put a message at: what is due waits for the next.
    if (n > 0)
        mtc.emitUpTo (block.start + n - 1, block);

    const auto state = mtc.stateAt (block.start + n - 1);
    mtcState.store ((int) (state == MtcScheduler::State::locked      ? MtcState::locked
                           : state == MtcScheduler::State::freewheel ? MtcState::freewheel
                                                                     : MtcState::noCode),
                    std::memory_order_relaxed);
    if (marks != nullptr)
        marks->blockMarked (block.start, n, generating ? generatorState : getMtcState());
    writtenMarks = nullptr;

    if (observer != nullptr)
        observer->midiBlockReady (observedMidi, block.start, n);
}

void PluginProjectAudioProcessor::BlockContext::mtcMessage (int64_t due, const uint8_t* bytes, int size) noexcept
{
    // A message that fell due before this block (the decoder reports a frame a sample
    // or so after it ended; a lost cycle) goes out at the block's first sample.
    const auto position = (int) juce::jlimit<int64_t> (0, std::max (0, numSamples - 1), due - start);
    midi.addEvent (bytes, size, position);
}

void PluginProjectAudioProcessor::decodeBlock (const juce::AudioBuffer<float>& buffer, BlockContext& block)
{
    const int capacity = (int) std::min (monoScratch.size(), slicedScratch.size());
    const int numChannels = buffer.getNumChannels();

    if (ltcDecoder == nullptr || capacity == 0 || numChannels == 0)
        return;

    const float* left = buffer.getReadPointer (0);
    const float* right = numChannels > 1 ? buffer.getReadPointer (1) : nullptr;
    float* mono = monoScratch.data();
    const bool conditioned = conditionedReading.load (std::memory_order_relaxed);
    if (decodersRenewed)
    {
        // Fresh decoders: the one that reads every sample is fed first.
        decodersRenewed = false;
        halfActive = feedingHalf = false;
        conditionedStep.store (1, std::memory_order_relaxed);
        feedingFull = true;
        checkDuplicate = false;
        cleanFrames = halfFallbacks = 0;
    }
    if (! conditioned && (halfActive || ! feedingFull))
    {
        // Raw reading again: the decoder of every sample reads the input, from a pause.
        if (! feedingFull)
            leadIn (ltcDecoder.get(), 128, block.start, 1);
        halfActive = feedingHalf = false;
        conditionedStep.store (1, std::memory_order_relaxed);
        feedingFull = true;
    }

    for (int done = 0; done < block.numSamples;)
    {
        const int count = std::min (capacity, block.numSamples - done);

        if (right != nullptr)
            for (int i = 0; i < count; ++i)
                mono[i] = limitSample (left[done + i] + right[done + i]);
        else
            for (int i = 0; i < count; ++i)
                mono[i] = limitSample (left[done + i]);

        bool anyFrame = false;
        if (! conditioned)
        {
            ltc_decoder_write_float (ltcDecoder.get(), mono, (size_t) count, (ltc_off_t) (block.start + done));
            readFrames (false, false, block, anyFrame);
        }
        else
        {
            readConditioned (mono, count, block.start + done, block, anyFrame);
        }

        // A decoder renewed for slow or fast code starts from the speed the front end
        // measures: libltc follows a speed only within a few times the one it has.
        if (conditioned)
        {
            const double measured = frontEnd.getFrameSamples();
            measuredFrameSamples.store (measured, std::memory_order_relaxed);
            // A decoder set for a speed far from the one the spacing has settled on (code
            // that came up out of hiss, a wind or a jog begun) is renewed for it now, not
            // after a stall: it would follow that speed only slowly, if at all.
            const double assumed = decoderFrameSamples.load (std::memory_order_relaxed);
            if (! anyFrame && frontEnd.isPeriodSettled() && (measured > 3.0 * assumed || 3.0 * measured < assumed))
                decoderStalled.store (true, std::memory_order_relaxed);
        }
        watchForStall (mono, count, anyFrame);
        done += count;
    }
}

void PluginProjectAudioProcessor::readConditioned (const float* mono, int count, int64_t position, BlockContext& block, bool& anyFrame)
{
    // Which decoder reads is chosen at fixed input positions, from what the front end and
    // the decoders have made of the input up to there: the same however it is cut.
    for (int done = 0; done < count;)
    {
        const int64_t at = position + done;
        const int64_t next = (at / decoderChoiceSamples + 1) * decoderChoiceSamples;
        const int n = (int) std::min<int64_t> (count - done, next - at);
        readConditionedPiece (mono + done, n, at, block, anyFrame);
        if (at + n == next)
            chooseDecoder (next);
        done += n;
    }
}

void PluginProjectAudioProcessor::readConditionedPiece (const float* mono, int count, int64_t position, BlockContext& block, bool& anyFrame)
{
    // The conditioned signal's transitions lie on the sample, so a decoder can read every
    // other sample while the code's half-bits last four of those or more, at half the
    // cost (libltc's is per sample), and the front end places its frames to the input's
    // sample. Clean code at about normal speed is read so, once the front end has
    // measured it (a few frames); otherwise the decoder reads every sample, as it does
    // from the start. A decoder taking over is fed alongside the other until it reads a
    // frame, so none is lost in the change.
    const bool fullOnly = ! feedingHalf, halfOnly = ! feedingFull;
    frontEnd.setOutputStep (halfOnly ? 2 : 1);
    uint8_t* sliced = slicedScratch.data();
    const int written = frontEnd.process (mono, sliced, count, position);
    if (written > 0)
    {
        // The decoder reads the conditioned signal, which runs the front end's delay
        // behind the input; it is given the input's positions (halved for the decoder of
        // every other sample), so the frames it reports sit where they were in the input.
        const int64_t start = frontEnd.getOutputStart();
        if (! halfOnly)
        {
            if (resumeFull)
                leadIn (ltcDecoder.get(), sliced[0], start, 1);
            writeToDecoder (ltcDecoder.get(), sliced, (size_t) written, (ltc_off_t) start);
        }
        if (! fullOnly)
        {
            const uint8_t* half = sliced;
            int halfCount = written;
            int64_t halfStart = start;
            if (! halfOnly)
            {
                // Every sample was written: the decoder takes those at even positions.
                const int first = (int) (start & 1);
                halfCount = 0;
                for (int i = first; i < written; i += 2)
                    halfScratch[(size_t) halfCount++] = sliced[i];
                half = halfScratch.data();
                halfStart = (start + first) >> 1;
            }
            if (resumeHalf)
            {
                leadIn (halfDecoder.get(), half[0], halfStart, 2);
                frontEnd.forgetPlacedFrames();
            }
            if (halfCount > 0)
                writeToDecoder (halfDecoder.get(), const_cast<uint8_t*> (half), (size_t) halfCount, (ltc_off_t) halfStart);
        }
        resumeFull = resumeHalf = false;
    }

    // The decoder whose frames count first, then the one taking over.
    readFrames (halfActive, true, block, anyFrame);
    if (feedingFull && feedingHalf)
        readFrames (! halfActive, true, block, anyFrame);
}

void PluginProjectAudioProcessor::chooseDecoder (int64_t position) noexcept
{
    // Which decoder the code wants: every other sample while it is clean (no frame read
    // from unsure bits for a few frames, and little noise), settled, slow enough (a
    // little less so for one already reading it) and forward (where libltc's positions
    // of reverse frames hang on its running period, this decoder's strays from that of a
    // decoder reading every sample by more than a sample now and then).
    const double slack = halfActive ? 1.0 : 0.0;
    // (A decoder that has gone quiet while the front end hears code is not reading it.)
    const bool reading = (double) (position - lastHandledEnd) < 2.5 * frontEnd.getFrameSamples();
    // Code the decoder of every other sample had to give up on is given back to it only
    // after ever longer runs of clean frames.
    const int cleanRun = halfActive ? 1 : 4 << std::min (halfFallbacks, 8);
    const bool measured = frontEnd.isPeriodSettled() && reading && cleanFrames >= cleanRun;
    // The grid of two moves each transition by up to a sample, and libltc tells a half-bit
    // from a bit at one and a half half-bits: what room is left must be several times the
    // transitions' own spread.
    const double halfBit = frontEnd.getHalfBitSamples();
    const bool room = (6.0 - slack) * frontEnd.getTimingJitter() <= 0.5 * halfBit - 1.0;
    const bool wantHalf = measured && room && ! lastHandledReverse && halfBit >= minHalfDecoderHalfBit - slack
                          && frontEnd.getSnrDb() >= minHalfDecoderSnrDb - 3.0 * slack;
    const bool wantFull = ! wantHalf;
    if (wantHalf && ! feedingHalf)
        feedingHalf = resumeHalf = true;
    else if (wantFull && ! feedingFull)
        feedingFull = resumeFull = true;
    else if (feedingFull && feedingHalf)
    {
        // The one taking over no longer wanted before it read a frame: it stops.
        if (wantFull && ! halfActive)
            feedingHalf = false;
        else if (wantHalf && halfActive)
            feedingFull = false;
    }
    if (! feedingFull)
        fullPausedFrame = frontEnd.getFrameSamples();
    if (! feedingHalf)
        halfPausedFrame = frontEnd.getFrameSamples();
}

void PluginProjectAudioProcessor::leadIn (LTCDecoder* decoder, uint8_t level, int64_t start, int step) noexcept
{
    // A decoder fed again after a pause starts from a steady level longer than four of
    // its bits (libltc's bit period then, at the speed it was last fed, or the speed
    // now): it takes the first transition after it as the start of a frame, forgets the
    // bits it had and reads whole frames from the next sync word on.
    ltc_decoder_queue_flush (decoder);
    const double paused = step == 1 ? fullPausedFrame : halfPausedFrame;
    auto remaining = (int64_t) (5.0 * std::max (paused, frontEnd.getFrameSamples()) / 80.0 / step) + 16;
    leadScratch.fill (level);
    for (int64_t at = start - remaining; remaining > 0;)
    {
        const auto n = std::min (remaining, (int64_t) leadScratch.size());
        ltc_decoder_write (decoder, leadScratch.data(), (size_t) n, (ltc_off_t) at);
        at += n;
        remaining -= n;
    }
}

void PluginProjectAudioProcessor::readFrames (bool half, bool conditioned, BlockContext& block, bool& anyFrame)
{
    LTCDecoder* decoder = half ? halfDecoder.get() : ltcDecoder.get();
    const bool active = half == halfActive;
    LTCFrameExt frame;
    while (ltc_decoder_read (decoder, &frame) != 0)
    {
        if (conditioned)
        {
            // The front end places the frame on the transitions it was read from, in the
            // input's samples (and its end where the input fell quiet right after it).
            int64_t start = frame.off_start, end = frame.off_end;
            frontEnd.placeFrame (start, end, frame.biphase_tics[LTC_FRAME_BIT_COUNT - 1], frame.reverse != 0, half ? 2 : 1);
            frame.off_start = (ltc_off_t) start;
            frame.off_end = (ltc_off_t) end;
        }
        if (half)
        {
            // Periods in the input's samples too.
            frame.reverse *= 2;
            for (auto& tics : frame.biphase_tics)
                tics *= 2.0f;
        }
        const bool valid = carriesValidTime (frame.ltc);
        if (valid && ! active && half != halfActive)
        {
            // The decoder taking over has read a frame: it is the one that counts now,
            // and the other stops (its frames so far have been handled).
            halfActive = half;
            conditionedStep.store (half ? 2 : 1, std::memory_order_relaxed);
            halfFallbacks += half ? 0 : 1;
            (half ? feedingFull : feedingHalf) = false;
            checkDuplicate = true;
        }
        if (half != halfActive)
            continue;
        const int64_t lastSample = std::max (frame.off_start, frame.off_end);
        // Right after a change, the first frame may be one the other decoder reported.
        if (checkDuplicate)
        {
            if ((double) lastSample < (double) lastHandledEnd + 0.25 * frontEnd.getFrameSamples())
                continue;
            checkDuplicate = false;
        }
        // Messages that fall due before this frame ended leave first, so every
        // decision taken at a piece sees the same frames however the blocks are cut.
        mtc.emitUpTo (lastSample, block);
        if (! valid)
            continue;
        lastHandledEnd = lastSample;
        lastHandledReverse = frame.reverse != 0;
        bool suspect = false;
        if (conditioned)
        {
            const double length = (double) (std::llabs (frame.off_end - frame.off_start) + 1);
            frontEnd.noteFrameLength (length);
            // libltc's envelope measures the conditioned signal: the level is the input's.
            const auto first = std::min (frame.off_start, frame.off_end), last = std::max (frame.off_start, frame.off_end);
            const auto reading = frontEnd.readingBetween (first, last);
            frame.volume = (float) reading.levelDb;
            frameSnrDb = reading.snrDb;
            // A frame far longer or shorter than the code's frames spans a gap or
            // began where the decoder had not yet locked: its bits may be right, its
            // length (the speed the MIDI Time Code learns) is not.
            const double expected = frontEnd.getFrameSamples();
            suspect = frontEnd.ambiguousBetween (first, last) || length > 1.5 * expected || length < 0.6 * expected;
        }
        if (! suspect)
            lastFrame = frame;
        cleanFrames = suspect ? 0 : cleanFrames + 1;
        handleFrame (frame, block, suspect);
        anyFrame = true;
    }
}

void PluginProjectAudioProcessor::watchForStall (const float* mono, int count, bool anyFrame) noexcept
{
    // A stall is stallSeconds of uninterrupted signal without a frame; a silent piece
    // (a dropout, the tape stopped) starts the count again. Signal shows at its first
    // loud sample, usually the piece's first, so the piece is rarely read to its end.
    bool signal = false;
    if (! anyFrame)
        for (int i = 0; i < count && ! signal; ++i)
            signal = std::abs (mono[i]) >= stallSignalFloor;

    if (anyFrame || ! signal)
    {
        samplesWithoutFrame = 0;
        return;
    }

    samplesWithoutFrame += count;
    const auto slowCode = conditionedReading.load (std::memory_order_relaxed) ? (int64_t) (stallFrames * frontEnd.getFrameSamples()) : 0;
    if (samplesWithoutFrame >= std::max (stallSamples, slowCode))
    {
        decoderStalled.store (true, std::memory_order_relaxed);
        samplesWithoutFrame = 0;
    }
}

void PluginProjectAudioProcessor::handleFrame (const LTCFrameExt& frame, BlockContext&, bool suspect)
{
    SMPTETimecode smpte {};
    ltc_frame_to_time (&smpte, const_cast<LTCFrame*> (&frame.ltc), 0);

    const auto time = Timecode::fromSmpte (smpte, frame.ltc.dfbit != 0);
    const int64_t lastSample = std::max (frame.off_start, frame.off_end);
    const int64_t length = std::llabs (frame.off_end - frame.off_start) + 1;

    HandledFrame handled;
    handled.startSample = std::min (frame.off_start, frame.off_end);
    handled.endSample = lastSample;
    const auto& bits = frame.ltc;
    handled.userBits = (uint32_t) bits.user1 | (uint32_t) bits.user2 << 4 | (uint32_t) bits.user3 << 8
                       | (uint32_t) bits.user4 << 12 | (uint32_t) bits.user5 << 16 | (uint32_t) bits.user6 << 20
                       | (uint32_t) bits.user7 << 24 | (uint32_t) bits.user8 << 28;
    handled.time = time;
    handled.level = frame.volume;
    handled.snrDb = frameSnrDb;
    handled.reverse = frame.reverse != 0;

    // A frame read from bits the reader was unsure of is reported as such and goes no
    // further: nothing that names a time (the panel, MIDI Time Code, jammed code) sees it.
    if (suspect)
    {
        if (frameObserver != nullptr)
        {
            reportHeldCandidate (false);
            handled.detectedFps = detectedFps.load (std::memory_order_relaxed);
            handled.mtcRateCode = mtcRateCode.load (std::memory_order_relaxed);
            handled.suspect = handled.unsureBits = true;
            frameObserver->frameHandled (handled);
        }
        return;
    }
    const auto verdict = mtc.frameDecoded (time, frame.reverse != 0, lastSample, length);

    // A frame off the code's line waits for the next to confirm it before it shows:
    // one misread frame (noise, a flipped bit) never puts a wrong time on the panel,
    // nor its user bits into jammed code.
    if (verdict != MtcScheduler::Verdict::candidate)
    {
        decodedUserBits.store ((uint32_t) ltc_frame_get_user_bits (const_cast<LTCFrame*> (&frame.ltc)), std::memory_order_relaxed);
        decodedGroupFlags.store (frame.ltc.binary_group_flag_bit0 | frame.ltc.binary_group_flag_bit1 << 1 | frame.ltc.binary_group_flag_bit2 << 2,
                                 std::memory_order_relaxed);
        publishDisplayTime (time.hours, time.minutes, time.seconds, time.frames);
        lastFrameLevel.store (frame.volume, std::memory_order_relaxed);
    }

    const int fps = mtc.detectedFps();
    const int rateCode = fps > 0 ? mtc.rateCode() : mtcRateCodeFor (0, time.dropFrame, mtcRateCode.load (std::memory_order_relaxed));
    detectedFps.store (fps, std::memory_order_relaxed);
    mtcRateCode.store (rateCode, std::memory_order_relaxed);

    if (frameObserver != nullptr)
    {
        handled.detectedFps = fps;
        handled.mtcRateCode = rateCode;
        if (conditionedReading.load (std::memory_order_relaxed))
            reportCounted (handled);
        else
            frameObserver->frameHandled (handled);
    }
}

void PluginProjectAudioProcessor::reportCounted (const HandledFrame& handled)
{
    // A frame that breaks the count is reported once the next shows what it was: the
    // start of new code when the next counts on from it, else a misread (suspect).
    if (holdingCandidate)
    {
        const bool confirmed = followsInCount (heldCandidate, handled);
        reportHeldCandidate (confirmed);
        if (confirmed)
            lastCounted = heldCandidate;
    }

    if (haveLastCounted && ! followsInCount (lastCounted, handled))
    {
        heldCandidate = handled;
        holdingCandidate = true;
        return;
    }
    frameObserver->frameHandled (handled);
    lastCounted = handled;
    haveLastCounted = true;
}

void PluginProjectAudioProcessor::reportHeldCandidate (bool confirmed)
{
    if (! holdingCandidate)
        return;
    holdingCandidate = false;
    heldCandidate.suspect = ! confirmed;
    frameObserver->frameHandled (heldCandidate);
}

void PluginProjectAudioProcessor::publishDisplayTime (int hours, int minutes, int seconds, int frames) noexcept
{
    tcHours.store (hours, std::memory_order_relaxed);
    tcMinutes.store (minutes, std::memory_order_relaxed);
    tcSeconds.store (seconds, std::memory_order_relaxed);
    tcFrames.store (frames, std::memory_order_relaxed);

    auto field = [] (int v) { return (uint32_t) (v & 0xff); };
    packedDisplayTime.store (field (hours) << 24 | field (minutes) << 16 | field (seconds) << 8 | field (frames),
                             std::memory_order_release);
}

PluginProjectAudioProcessor::DisplayTime PluginProjectAudioProcessor::getDisplayTime() const noexcept
{
    const uint32_t packed = packedDisplayTime.load (std::memory_order_acquire);
    return { (int) (packed >> 24), (int) ((packed >> 16) & 0xff), (int) ((packed >> 8) & 0xff), (int) (packed & 0xff), false };
}

int64_t PluginProjectAudioProcessor::scheduledDelay() const noexcept
{
    return std::min (getMtcOutputDelaySamples(), (int64_t) getSampleRate());
}

void PluginProjectAudioProcessor::markWrittenFrame (int64_t start, const Timecode& time, int fps, double speed, MtcState state) noexcept
{
    generatorState = state;
    if (writtenMarks == nullptr)
        return;
    // Written at `start`, the frame leaves the output as the input sample the
    // generator's delay later arrives; the mark is placed as the MIDI Time Code's
    // would be for a frame beginning there at the input.
    writtenMarks->frameWritten (start + getGeneratorDelaySamples() - scheduledDelay(), { time, fps, speed });
}

void PluginProjectAudioProcessor::fillGeneratorOutput (juce::AudioBuffer<float>& buffer)
{
    buffer.clear();

    const int n = buffer.getNumSamples();
    if (ltcEncoder == nullptr || buffer.getNumChannels() == 0)
    {
        generatorState = MtcState::noCode;
        return;
    }

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < n;)
    {
        if (encoderSamplesLeft == 0)
        {
            SMPTETimecode time {};
            ltc_encoder_get_timecode (ltcEncoder.get(), &time);
            markWrittenFrame (samplePosition + i, Timecode::fromSmpte (time, encoderDropFrame), encoderFps, 1.0, MtcState::locked);
            ltc_encoder_encode_frame (ltcEncoder.get());
            ltcsnd_sample_t* samples = nullptr;
            const int size = ltc_encoder_get_bufferptr (ltcEncoder.get(), &samples, 1);
            ltc_encoder_inc_timecode (ltcEncoder.get());

            if (size <= 0 || samples == nullptr)
                return;

            encoderSamples = samples;
            encoderSamplesLeft = size;
            encoderReadPos = 0;
        }

        // The encoder's unsigned 8-bit samples are centred on 128.
        const int count = std::min (n - i, encoderSamplesLeft);
        const ltcsnd_sample_t* src = encoderSamples + encoderReadPos;
        for (int k = 0; k < count; ++k)
            left[i + k] = ((float) src[k] - 128.0f) * (1.0f / 127.0f);

        if (right != nullptr)
            juce::FloatVectorOperations::copy (right + i, left + i, count);

        encoderReadPos += count;
        encoderSamplesLeft -= count;
        i += count;
    }
}

void PluginProjectAudioProcessor::fillJamOutput (juce::AudioBuffer<float>& buffer, int64_t blockStart)
{
    buffer.clear();

    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    const int64_t delay = getGeneratorDelaySamples();
    if (jam.dropsFrameAt (blockStart))
    {
        jamWriter->abandonFrame();
        pendingSilence = 0;
    }

    for (int i = 0; i < n;)
    {
        if (pendingSilence > 0)
        {
            i += takeSilence (n - i);
            continue;
        }
        if (jamWriter->samplesLeft() == 0)
        {
            if (jamPassUserBits && mtc.stateAt (blockStart + i) == MtcScheduler::State::locked)
            {
                // The user bits pass through with the flags that say what they hold
                // (a date, characters, clock time).
                jamWriter->setUserBits (decodedUserBits.load (std::memory_order_relaxed));
                jamWriter->setBinaryGroupFlags (decodedGroupFlags.load (std::memory_order_relaxed));
            }

            const auto frame = jam.next ((double) (blockStart + i), mtc, delay, blockStart + i);
            if (frame.waiting)
                return;   // listening for the code after lost samples: silence, the state kept
            if (! frame.valid || ! jamWriter->beginFrame (frame.time, frame.fps, frame.length, frame.reverse, frame.leadIn))
            {
                generatorState = MtcState::noCode;
                return;   // no code to jam to yet: silence
            }
            // The frame begins on the line's boundary, after its silence and sync word.
            pendingSilence = frame.silence;
            const auto begins = blockStart + i + frame.silence + (frame.leadIn ? (int64_t) std::llround (LtcFrameWriter::leadInLength (frame.length)) : 0);
            // Jam continuously counting on by itself, or along the line the MIDI Time
            // Code freewheels on, is the code's freewheel.
            const bool freewheel = jam.mode() == JamSync::Mode::jamContinuous
                                   && (! frame.followsInput || mtc.stateAt (blockStart + i) == MtcScheduler::State::freewheel);
            markWrittenFrame (begins, frame.time, frame.fps,
                              writtenSpeed (*jamWriter, frame.fps, frame.time.dropFrame, frame.length, frame.reverse),
                              freewheel ? MtcState::freewheel : MtcState::locked);
        }

        const int written = jamWriter->write (left + i, right != nullptr ? right + i : nullptr, n - i);
        if (written <= 0)
            return;
        i += written;
    }
}

void PluginProjectAudioProcessor::takeMtcInput (bool following) noexcept
{
    // The queue is emptied every block, so that messages from before the follower
    // started are never taken for fresh ones.
    MtcInputParser::Event event;
    while (mtcInput.pop (event))
    {
        if (! following)
            continue;
        event.time = event.time * mtcInputScale + mtcInputOffset;
        follower.handle (event);
    }
    while (deviceMtcInput.pop (event))
        follower.handle (event);   // on the sample clock already
}

void PluginProjectAudioProcessor::fillFollowOutput (juce::AudioBuffer<float>& buffer, int64_t blockStart)
{
    buffer.clear();
    const int n = buffer.getNumSamples();

    follower.setFreewheelSamples ((int64_t) std::llround (getFreewheelSeconds() * getSampleRate()));
    const int64_t delay = getFollowDelaySamples();
    if (follower.takeRestart())
    {
        // A new run of the incoming code: what was being written is cut off, so that
        // the run's first frame starts on its own boundary (a locate is followed at once).
        jamWriter->abandonFrame();
        pendingSilence = 0;
    }

    if (buffer.getNumChannels() > 0)
    {
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
        for (int i = 0; i < n;)
        {
            if (pendingSilence > 0)
            {
                i += takeSilence (n - i);
                continue;
            }
            if (jamWriter->samplesLeft() == 0)
            {
                const auto frame = follower.next ((double) (blockStart + i), delay);
                if (! frame.valid || ! jamWriter->beginFrame (frame.time, frame.fps, frame.length, frame.reverse))
                {
                    generatorState = MtcState::noCode;
                    break;   // nothing to follow: silence
                }
                pendingSilence = frame.silence;
                // The frame begins after its silence; a parked one stands still.
                markWrittenFrame (blockStart + i + frame.silence, frame.time, frame.fps,
                                  frame.stationary ? 0.0 : writtenSpeed (*jamWriter, frame.fps, frame.time.dropFrame, frame.length, frame.reverse),
                                  MtcState::locked);
                continue;
            }
            const int written = jamWriter->write (left + i, right != nullptr ? right + i : nullptr, n - i);
            if (written <= 0)
                break;
            i += written;
        }
    }

    // The display shows the incoming time and rate while following.
    const auto state = follower.state();
    followState.store ((int) state, std::memory_order_relaxed);
    Timecode incoming;
    if (follower.incomingTime ((double) (blockStart + n) - (double) mtcInputLatencySamples.load (std::memory_order_relaxed), incoming))
    {
        publishDisplayTime (incoming.hours, incoming.minutes, incoming.seconds, incoming.frames);
        const int code = follower.rateCode();
        detectedFps.store (code == 0 ? 24 : code == 1 ? 25
                                                      : 30,
                           std::memory_order_relaxed);
        mtcRateCode.store (code, std::memory_order_relaxed);
        followRate.store (follower.standardRate(), std::memory_order_relaxed);
    }
    else
        followRate.store (0.0, std::memory_order_relaxed);
}

bool PluginProjectAudioProcessor::startGenerator (int hours, int minutes, int seconds, int frames)
{
    const auto mode = getGeneratorMode();
    if (mode != GeneratorMode::freeRun)
    {
        // Jammed code: the writer's encoders are made here, outside the callback lock.
        auto writer = std::make_unique<LtcFrameWriter>();
        if (! writer->prepare (getSampleRate()))
            return false;
        writer->setUserBits (getGeneratorUserBits());

        EncoderPtr noEncoder;
        swapGenerator (noEncoder, writer, mode, true);
        return true;   // what was swapped out is freed here, after the lock
    }

    // The new encoder is made, and the old one freed, outside the callback lock: the
    // audio thread waits on the lock, and must not wait on the allocator behind it.
    const double sampleRate = getSampleRate();
    const int index = juce::jlimit (0, 3, generatorRateIndex.load (std::memory_order_relaxed));
    const auto& rate = generatorRates[index];

    const auto date = generatorDate;
    const bool withDate = date.day > 0;
    EncoderPtr encoder;
    if (sampleRate > 0.0)
        encoder.reset (ltc_encoder_create (sampleRate, rate.fps, rate.standard, withDate ? LTC_USE_DATE : 0));

    if (encoder != nullptr)
    {
        ltc_encoder_set_filter (encoder.get(), 0);
        ltc_encoder_set_volume (encoder.get(), -3.0);
        // User bits first: setting the time computes the parity bit over the whole frame.
        ltc_encoder_set_user_bits (encoder.get(), getGeneratorUserBits());

        // The offset field takes frames up to 29 at every rate. The encoder counts a
        // frame past the rate's last one on through numbers no timecode has (27 at 24 fps
        // runs to 39, then back to 00 of the same second): such a start is the second's
        // last frame.
        auto time = Timecode { hours, minutes, seconds, juce::jmin (frames, rate.lastFrame) }.toSmpte();
        if (withDate)
        {
            const int offset = std::abs (date.utcOffsetMinutes);
            std::snprintf (time.timezone, sizeof (time.timezone), "%c%02d%02d", date.utcOffsetMinutes < 0 ? '-' : '+',
                           (offset / 60) % 100, offset % 60);
            time.years = (unsigned char) (date.year % 100);
            time.months = (unsigned char) date.month;
            time.days = (unsigned char) date.day;
        }
        ltc_encoder_set_timecode (encoder.get(), &time);
    }

    const bool started = encoder != nullptr;
    std::unique_ptr<LtcFrameWriter> noWriter;
    swapGenerator (encoder, noWriter, mode, started, rate.fps > 29.0 ? 30 : (int) rate.fps, rate.fps == 29.97);
    return started;   // the old encoder is freed here, after the lock
}

void PluginProjectAudioProcessor::stopGenerator()
{
    EncoderPtr noEncoder;
    std::unique_ptr<LtcFrameWriter> noWriter;
    swapGenerator (noEncoder, noWriter, GeneratorMode::freeRun, false);
}   // what ran is freed here, after the lock

void PluginProjectAudioProcessor::swapGenerator (EncoderPtr& encoder, std::unique_ptr<LtcFrameWriter>& writer,
                                                 GeneratorMode mode, bool generating, int fps, bool dropFrame)
{
    const juce::ScopedLock lock (getCallbackLock());
    encoderFps = fps;
    encoderDropFrame = dropFrame;
    generatorState = MtcState::noCode;
    std::swap (ltcEncoder, encoder);   // the old ones (or none) leave in the arguments
    std::swap (jamWriter, writer);
    encoderSamples = nullptr;
    encoderSamplesLeft = 0;
    encoderReadPos = 0;
    if (jamWriter != nullptr)
    {
        jam.prepare (getSampleRate());
        jam.start (mode == GeneratorMode::jamOnce ? JamSync::Mode::jamOnce : JamSync::Mode::jamContinuous);
        jamPassUserBits = mode == GeneratorMode::jamContinuous;
        follower.prepare (getSampleRate());
        pendingSilence = 0;
    }
    followingMtc = jamWriter != nullptr && mode == GeneratorMode::followMtc;
    isGenerating.store (generating, std::memory_order_relaxed);
}

double PluginProjectAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool PluginProjectAudioProcessor::acceptsMidi() const { return false; }
bool PluginProjectAudioProcessor::producesMidi() const { return true; }
bool PluginProjectAudioProcessor::isMidiEffect() const { return false; }
namespace
{
std::atomic<PluginProjectAudioProcessor::EditorFactory> editorFactory { nullptr };
}

void PluginProjectAudioProcessor::setEditorFactory (EditorFactory factory) noexcept { editorFactory.store (factory); }

juce::AudioProcessorEditor* PluginProjectAudioProcessor::createEditor()
{
    const auto factory = editorFactory.load();
    return factory != nullptr ? factory (*this) : nullptr;
}

bool PluginProjectAudioProcessor::hasEditor() const { return editorFactory.load() != nullptr; }
int PluginProjectAudioProcessor::getNumPrograms() { return 1; }
int PluginProjectAudioProcessor::getCurrentProgram() { return 0; }
void PluginProjectAudioProcessor::setCurrentProgram (int) { updateHostDisplay(); }
const juce::String PluginProjectAudioProcessor::getProgramName (int) { return {}; }
void PluginProjectAudioProcessor::changeProgramName (int, const juce::String&) {}
void PluginProjectAudioProcessor::advanceSampleClock (int64_t lostSamples, int64_t heardAfter, bool seenInCallbacks) noexcept
{
    if (lostSamples < -(int64_t) std::max (1.0, getSampleRate()))
        return;   // no late reading of the clock takes back that much
    samplePosition += lostSamples;
    if (lostSamples > 0)
    {
        clockMovedBy += lostSamples;   // jam sync hears of it in the next block
        clockMoveHeard = heardAfter > 0      ? JamSync::LossHeard::late
                         : ! seenInCallbacks ? JamSync::LossHeard::clockOnly
                                             : JamSync::LossHeard::atOnce;
    }
    else if (lostSamples < 0 && samplePosition + lostSamples >= 0)
    {
        mtc.clockTakenBack (samplePosition + lostSamples, -lostSamples);
        // A late reading taken back before jam sync heard of it never reaches it.
        const int64_t unheard = std::min (clockMovedBy, -lostSamples);
        clockMovedBy -= unheard;
        jam.clockTakenBack (-lostSamples - unheard);
    }
}

void PluginProjectAudioProcessor::setFreewheelSeconds (double seconds) noexcept
{
    if (! std::isfinite (seconds))
        seconds = defaultFreewheelSeconds;
    freewheelSeconds.store (juce::jlimit (0.0, maxFreewheelSeconds, seconds), std::memory_order_relaxed);
}

// The state is one small element: <TachyframeState freewheel="1.0"/>. An empty or
// unreadable state (older versions wrote none) keeps the defaults.
void PluginProjectAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement state ("TachyframeState");
    state.setAttribute ("freewheel", getFreewheelSeconds());
    state.setAttribute ("generator", (int) getGeneratorMode());
    state.setAttribute ("userBits", juce::String::toHexString ((juce::int64) getGeneratorUserBits()).paddedLeft ('0', 8));
    state.setAttribute ("artNet", networkTimecode.artNetOn ? 1 : 0);
    state.setAttribute ("artNetTargets", networkTimecode.artNetTargets);
    state.setAttribute ("artNetKeepAlive", networkTimecode.keepAlive ? 1 : 0);
    state.setAttribute ("oscTargets", networkTimecode.oscTargets);
    copyXmlToBinary (state, destData);
}

void PluginProjectAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    // The state comes from the settings file, which anyone can edit.
    if (auto state = settingsfile::stateFromBinary (data, sizeInBytes); state != nullptr && state->hasTagName ("TachyframeState"))
    {
        if (state->hasAttribute ("freewheel"))
            setFreewheelSeconds (state->getDoubleAttribute ("freewheel", defaultFreewheelSeconds));
        if (state->hasAttribute ("generator"))
            setGeneratorMode ((GeneratorMode) juce::jlimit (0, 3, state->getIntAttribute ("generator")));
        if (state->hasAttribute ("userBits"))
            setGeneratorUserBits ((uint32_t) state->getStringAttribute ("userBits").getHexValue64());
        networkTimecode.artNetOn = state->getIntAttribute ("artNet", 0) != 0;
        networkTimecode.artNetTargets = state->getStringAttribute ("artNetTargets");
        networkTimecode.keepAlive = state->getIntAttribute ("artNetKeepAlive", 0) != 0;
        networkTimecode.oscTargets = state->getStringAttribute ("oscTargets");
    }
}
void PluginProjectAudioProcessor::parameterValueChanged (int, float) {}
void PluginProjectAudioProcessor::parameterGestureChanged (int, bool) {}

// Entry point JUCE's standalone machinery uses to make the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProjectAudioProcessor();
}
