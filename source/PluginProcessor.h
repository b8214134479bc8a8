#pragma once

// The timecode engine.
//
// PluginProjectAudioProcessor decodes LTC from the sum of input channels 0 and 1,
// detects the frame rate of the code, writes MIDI Time Code into each block's
// MIDI buffer and, while the generator runs, writes LTC to output channels 0 and 1.
// A decoded frame whose fields are not a timecode (damaged code) is ignored.
//
// MIDI Time Code comes from MtcScheduler, on the device's sample clock: it follows
// the code's line over bad frames and dropouts (freewheel), relocates with a full
// frame on a real jump, learns the rate from the frame length, and places every
// message where the frame it names begins at the input, less the output delay
// (getMtcOutputDelaySamples), never before the frame that tells it was decoded.
// Messages that fall due in a later block wait inside the scheduler.
// The display (tcHours..tcFrames, and as one consistent value getDisplayTime) shows
// the last decoded frame itself.
//
// Threads: processBlock runs on the audio thread; construction, the front panel's
// reads and writes and the generator's start and stop run on the message thread.
// What crosses the two threads is a set of single-writer atomics (the timecode, the
// detected rate, the rate code, the level, the MTC send type, the output delay). The
// timecode's four fields are also published together in one word, so a reader on
// another thread never sees hours of one frame with the seconds of the next. The
// generator's start and stop make and free the encoder outside getCallbackLock()
// (which the host holds around every processBlock call) and only swap it under the
// lock, so the audio thread never waits on the allocator; processBlock itself never
// locks, allocates or waits.

#include <juce_audio_processors/juce_audio_processors.h>

#include "JamSync.h"
#include "LtcFrameWriter.h"
#include "LtcFrontEnd.h"
#include "MtcFollower.h"
#include "MtcInputParser.h"
#include "MtcScheduler.h"
#include "Timecode.h"

#include <ltc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class PluginProjectAudioProcessor : public juce::AudioProcessor,
                                    public juce::ActionBroadcaster,
                                    public juce::AudioProcessorParameter::Listener
{
public:
    // Level reported before any frame has been decoded: below the panel's -72 dBFS floor.
    static constexpr double noSignalLevel = -100.0;

    // One decoded frame as the processor handled it, for offline observers (the CLI, tests).
    struct HandledFrame
    {
        int64_t startSample = 0;   // running sample index of the frame's first sample
        int64_t endSample = 0;     // running sample index of the frame's last sample
        Timecode time;             // dropFrame: the frame's drop-frame flag
        uint32_t userBits = 0;     // the 32 user bits, user1 in the low nibble
        int detectedFps = 0;
        int mtcRateCode = 0;
        double level = noSignalLevel;
        double snrDb = 0.0;   // conditioned reading: the code's signal-to-noise ratio in the frame
        bool reverse = false;
        // The reader was unsure of some of its bits, or the frame broke the count and
        // the next did not confirm it: never named by MIDI Time Code or jammed code, nor
        // shown on the panel.
        bool suspect = false;
        bool unsureBits = false;   // suspect for its bits (not only for the count)
    };

    // Called on the audio thread for every handled frame, in order. A frame that breaks
    // the count comes when the next frame has shown whether the code jumped there
    // (else it comes marked suspect); a frame still waiting when the input ends never
    // comes. Set it before processing starts; it must not allocate or block if used live.
    struct FrameObserver
    {
        virtual ~FrameObserver() = default;
        virtual void frameHandled (const HandledFrame&) = 0;
    };

    PluginProjectAudioProcessor();
    ~PluginProjectAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    // The front panel lives above the engine: the program that shows it registers how
    // to make it, and a processor has an editor only once one is registered (a
    // headless host links the engine without any window code). Message thread.
    using EditorFactory = juce::AudioProcessorEditor* (*) (PluginProjectAudioProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override;

    // Generator control, message thread. Both take the callback lock. startGenerator
    // returns false (and the generator stays stopped) when no encoder can be made,
    // for instance before the device has given the processor a sample rate.
    bool startGenerator (int hours, int minutes, int seconds, int frames);
    void stopGenerator();

    // What the generator writes when started (any thread; read at start; saved with the
    // state). Free run counts from the typed start offset at the chosen rate. Jam once
    // takes the input's time and rate when code arrives after the start, then counts on
    // by itself. Jam continuously follows the input's time, rate, speed and phase,
    // freewheels over dropouts as the MIDI Time Code does, then counts on by itself; the
    // input's user bits pass through. In both jam modes the start offset and the chosen
    // rate are not used, and the decoder reads the input, not the generated code.
    // Follow MTC writes code that follows the incoming MIDI Time Code (MtcFollower):
    // its time, rate, speed and direction, parked on a full message or a stop; the
    // user bits are the generator's.
    enum class GeneratorMode
    {
        freeRun = 0,
        jamOnce = 1,
        jamContinuous = 2,
        followMtc = 3
    };
    void setGeneratorMode (GeneratorMode m) noexcept { generatorMode.store ((int) m, std::memory_order_relaxed); }
    GeneratorMode getGeneratorMode() const noexcept { return (GeneratorMode) generatorMode.load (std::memory_order_relaxed); }

    // The 32 user bits the generator writes (any thread; read at start). In jam
    // continuously they stand until the input has given its own.
    void setGeneratorUserBits (uint32_t bits) noexcept { generatorUserBits.store (bits, std::memory_order_relaxed); }
    uint32_t getGeneratorUserBits() const noexcept { return generatorUserBits.load (std::memory_order_relaxed); }

    // Free-run code carries a date in its user bits instead (SMPTE 309: BCD day, month
    // and two-digit year with a time zone, the binary group flags saying so, the date
    // moving on at midnight). Message thread, read at start; day 0 = no date.
    struct GeneratorDate
    {
        int year = 0, month = 0, day = 0;   // year 2000..2099, month 1..12, day 1..31
        int utcOffsetMinutes = 0;
    };
    void setGeneratorDate (const GeneratorDate& d) noexcept { generatorDate = d; }

    // The user bits of the last decoded frame (written by the audio thread).
    uint32_t getDecodedUserBits() const noexcept { return decodedUserBits.load (std::memory_order_relaxed); }

    // The delay, in samples, from a sample written to the output to the input sample
    // that arrives at the same moment at the connectors: the device's input and output
    // latency. Jammed code is written this much ahead, so that its frames leave the
    // output as the input's frames of the same time arrive. 0 offline.
    void setGeneratorDelaySamples (int64_t samples) noexcept { generatorDelaySamples.store (std::max<int64_t> (0, samples), std::memory_order_relaxed); }
    int64_t getGeneratorDelaySamples() const noexcept { return generatorDelaySamples.load (std::memory_order_relaxed); }

    // Incoming MIDI Time Code. Its input (a JACK port's process callback, a MIDI
    // device's callback, a test) pushes each message with its arrival time in its own
    // clock's units; the audio thread takes them at the start of every block and puts
    // them on the sample clock as time * samplesPerUnit + offset, with the mapping the
    // host last gave (setMtcInputClock, audio thread, before the block). One producer.
    // MIDI Time Code in the MIDI buffer processBlock is given (a MIDI input device the
    // host opened) is followed too.
    MtcInputParser& getMtcInput() noexcept { return mtcInput; }
    void setMtcInputClock (double samplesPerUnit, double offsetSamples) noexcept
    {
        mtcInputScale = samplesPerUnit;
        mtcInputOffset = offsetSamples;
    }
    // The MIDI input's latency in samples (any thread): code that follows MIDI Time
    // Code is written this much, and the output latency (getGeneratorDelaySamples's
    // output share, set with setFollowOutputLatencySamples), ahead.
    void setMtcInputLatencySamples (int64_t samples) noexcept { mtcInputLatencySamples.store (std::max<int64_t> (0, samples), std::memory_order_relaxed); }
    void setFollowOutputLatencySamples (int64_t samples) noexcept { followOutputLatencySamples.store (std::max<int64_t> (0, samples), std::memory_order_relaxed); }
    int64_t getFollowDelaySamples() const noexcept
    {
        return mtcInputLatencySamples.load (std::memory_order_relaxed) + followOutputLatencySamples.load (std::memory_order_relaxed);
    }
    // While following: what the follower does (written by the audio thread).
    MtcFollower::State getFollowState() const noexcept { return (MtcFollower::State) followState.load (std::memory_order_relaxed); }
    // The standard rate of the incoming code (24, 23.976, 25, 29.97, 30), 0 when none.
    double getFollowRate() const noexcept { return followRate.load (std::memory_order_relaxed); }

    // libltc follows the bit period from the spacing of transitions. A few dozen samples
    // of sign changes at (nearly) every sample, as a digital glitch or a burst of
    // ultrasonic noise gives, pull that estimate so low that every real transition
    // counts as a gap, and the decoder never reads a frame again. The audio thread
    // flags the decoder as stalled when stallSeconds of uninterrupted signal yielded no
    // frame; renewStalledDecoder (message thread, or the offline loop between blocks)
    // then puts a fresh decoder in its place under the callback lock. Returns true when
    // it did. Silence never counts as a stall, so a dropout does not renew the decoder.
    bool renewStalledDecoder();
    bool isDecoderStalled() const noexcept { return decoderStalled.load (std::memory_order_relaxed); }

    // Signal without a frame for this long counts as a stall. Code gives a frame every
    // 33 to 42 ms, so a quarter of a second without one, signal present, is no code
    // the decoder can read: hiss before the code starts pulls libltc's bit period
    // away, and the code would otherwise wait that long for a fresh decoder. Slow code
    // (a jog) is given stallFrames of its own frames, as the reader measures them.
    static constexpr double stallSeconds = 0.25;
    static constexpr double stallFrames = 3.0;

    // Conditioned reading: the input goes through LtcFrontEnd before libltc reads it
    // (quiet, noisy, filtered, slow and fast code read; the level is the front end's),
    // frames read from bits it was unsure of, and frames that break the count without
    // the next confirming them, come to the frame observer marked suspect (the first
    // kind never reaches the panel, MIDI Time Code or jammed code), and the stall watch
    // gives slow code stallFrames of its own frames. Off: libltc reads the summed input
    // as it comes (the default). Set it before processing starts.
    void setConditionedReading (bool on) noexcept { conditionedReading.store (on, std::memory_order_relaxed); }
    bool isConditionedReading() const noexcept { return conditionedReading.load (std::memory_order_relaxed); }

    // The input's code as the reader measures it (any thread, conditioned reading): its
    // peak level in dBFS and its signal-to-noise ratio in dB, of the code heard last.
    double getCodeLevelDb() const noexcept { return frontEnd.getLevelDb(); }
    double getCodeSnrDb() const noexcept { return frontEnd.getSnrDb(); }
    // Conditioned reading: 2 while the decoder reads every other sample of the conditioned
    // signal (clean code), 1 while it reads every sample. Any thread.
    int getConditionedDecoderStep() const noexcept { return conditionedStep.load (std::memory_order_relaxed); }

    // Peak of the summed input (linear) below which a piece of input counts as silence.
    static constexpr float stallSignalFloor = 0.01f;

    // Level of the last decoded frame in dBFS: libltc's envelope measure, or in
    // conditioned reading the code's peak level as the front end measures it.
    double getLastFrameLevel() const noexcept { return lastFrameLevel.load (std::memory_order_relaxed); }

    void setFrameObserver (FrameObserver* o) noexcept { frameObserver = o; }

    // Receives each block's MIDI Time Code at the end of processBlock, on the audio
    // thread, with the running sample index of the block's first sample. The host
    // hands the messages on to its outputs from here; it must not allocate or block.
    struct MidiBlockObserver
    {
        virtual ~MidiBlockObserver() = default;
        virtual void midiBlockReady (const juce::MidiBuffer& messages, int64_t blockStartSample, int numSamples) noexcept = 0;
    };

    // Set before processing starts or while it is stopped; null for none.
    void setMidiBlockObserver (MidiBlockObserver* o) noexcept { midiBlockObserver.store (o, std::memory_order_release); }

    // The constant delay, in samples, from a sample at the input to the MIDI message
    // made for it leaving the machine (input latency plus the host's sending delay).
    // MIDI Time Code is scheduled this much earlier, naming a frame far enough ahead,
    // so a message leaves when the frame it names begins at the input. 0 offline; at
    // most one second is allowed for.
    void setMtcOutputDelaySamples (int64_t samples) noexcept { mtcOutputDelaySamples.store (std::max<int64_t> (0, samples), std::memory_order_relaxed); }
    int64_t getMtcOutputDelaySamples() const noexcept { return mtcOutputDelaySamples.load (std::memory_order_relaxed); }

    // Position of the next block's first sample on the device's sample clock: the
    // samples processed plus the input the device lost (advanceSampleClock).
    int64_t getSamplePosition() const noexcept { return samplePosition; }

    // Audio thread, between two blocks (the host's device callback, before it hands the
    // block on): the device lost this many samples of input before the next block (an
    // xrun, a skipped cycle). The sample clock moves on by as much, so frames after the
    // gap still sit on the code's line. A negative value takes back part of an earlier
    // advance that turned out to be a late reading of the device's clock (at most a
    // second of it). heardAfter: the samples processed between the loss and this call
    // (0 where the device's frame clock shows a loss at once; a judgement of an xrun
    // takes a few blocks). seenInCallbacks: the callbacks' instants show the loss too
    // (a frame clock read late shows one they do not).
    void advanceSampleClock (int64_t lostSamples, int64_t heardAfter = 0, bool seenInCallbacks = true) noexcept;

    // Freewheel: when the code stops arriving at a steady speed, quarter frames go on at
    // the last measured speed for this long, then stop. 0 = off; at most
    // maxFreewheelSeconds. Any thread; saved with the state. Code that runs down (a tape
    // stopping) stops the stream with it.
    static constexpr double defaultFreewheelSeconds = 1.0;
    static constexpr double maxFreewheelSeconds = 10.0;
    void setFreewheelSeconds (double seconds) noexcept;
    double getFreewheelSeconds() const noexcept { return freewheelSeconds.load (std::memory_order_relaxed); }

    // What the MIDI Time Code output follows: no code, the code itself, or its line
    // while the code is missing (freewheel). Written by the audio thread.
    enum class MtcState { noCode = 0, locked = 1, freewheel = 2 };
    MtcState getMtcState() const noexcept { return (MtcState) mtcState.load (std::memory_order_relaxed); }

    // Receives, on the audio thread, each frame of the MIDI Time Code stream where it
    // begins (the sample its quarter frame or full frame is due at, the output delay
    // already taken off: MtcScheduler::Sink::frameBegins), then, at the end of the
    // block, the block and the MIDI Time Code state at its last sample. For outputs
    // that send a packet a frame on the MIDI Time Code's clock. It must not allocate or
    // block. Set it before processing starts or while it is stopped; null for none.
    //
    // While the generator runs, the frames it writes are marked instead (frameWritten,
    // never frameMarked): each where it begins at the output, moved on by the
    // generator's delay (the input and output latency) to where it leaves the
    // connectors on the input's sample clock, less the output delay, so that an output
    // that sends a mark as the MIDI Time Code's would sends it as the frame leaves the
    // output. Such a mark may fall due before its block (an output latency shorter
    // than the MIDI sender's margin). blockMarked then gives the generator's state:
    // locked while it writes code, freewheel while jam continuously counts on without
    // the input, no code while it writes silence.
    struct FrameMarkObserver
    {
        virtual ~FrameMarkObserver() = default;
        virtual void frameMarked (int64_t due, const MtcScheduler::FrameStart&) noexcept = 0;
        virtual void frameWritten (int64_t due, const MtcScheduler::FrameStart& frame) noexcept { frameMarked (due, frame); }
        virtual void blockMarked (int64_t blockStart, int numSamples, MtcState state) noexcept = 0;
    };
    void setFrameMarkObserver (FrameMarkObserver* o) noexcept { frameMarkObserver.store (o, std::memory_order_release); }

    // Network timecode as the settings page sets it, saved with the state: Art-Net on
    // or off, its targets and the keep-alive, and the OSC targets, as text the host's
    // network sender reads (and checked there: the processor only keeps it). Message
    // thread.
    struct NetworkTimecodeText
    {
        bool artNetOn = false;
        juce::String artNetTargets;
        bool keepAlive = false;
        juce::String oscTargets;

        bool operator== (const NetworkTimecodeText& o) const
        {
            return artNetOn == o.artNetOn && artNetTargets == o.artNetTargets && keepAlive == o.keepAlive && oscTargets == o.oscTargets;
        }
    };
    void setNetworkTimecode (const NetworkTimecodeText& text) { networkTimecode = text; }
    const NetworkTimecodeText& getNetworkTimecode() const noexcept { return networkTimecode; }

    // Shared with the front panel: written by the audio thread, read by the message thread.
    // Each field alone is the last decoded frame's; read from another thread, the four
    // can belong to different frames. Anything that shows the time reads getDisplayTime.
    std::atomic<int> tcHours { 0 }, tcMinutes { 0 }, tcSeconds { 0 }, tcFrames { 0 };

    // The displayed time carries no drop-frame flag.
    using DisplayTime = Timecode;

    // Sets tcHours..tcFrames and the packed copy (audio thread; tests on the message
    // thread). Lock-free and allocation-free. Fields are 0..255 (a timecode's are less).
    void publishDisplayTime (int hours, int minutes, int seconds, int frames) noexcept;

    // The four fields of one published time, never a mix of two (any thread).
    DisplayTime getDisplayTime() const noexcept;
    std::atomic<int> detectedFps { 0 };
    std::atomic<int> mtcRateCode { 0 };
    // Level of the last decoded frame in dBFS (getLastFrameLevel), copied from lastFrame.
    std::atomic<double> lastFrameLevel { noSignalLevel };

    // Written by the message thread, read by the audio thread.
    std::atomic<bool> sendFullFrameMtc { false };
    // Generator rate chosen on the front panel: 0 = 24, 1 = 25, 2 = 30, 3 = 30 drop frame.
    std::atomic<int> generatorRateIndex { 0 };
    // Changes only under the callback lock.
    std::atomic<bool> isGenerating { false };

    const juce::String makerDataFolder;

private:
    struct DecoderDeleter { void operator() (LTCDecoder* d) const noexcept { ltc_decoder_free (d); } };
    struct EncoderDeleter { void operator() (LTCEncoder* e) const noexcept { ltc_encoder_free (e); } };

    // Where this block sits on the sample clock, and where its MIDI goes.
    struct BlockContext : MtcScheduler::Sink
    {
        BlockContext (juce::MidiBuffer& m, int64_t s, int n) : midi (m), start (s), numSamples (n) {}
        void mtcMessage (int64_t due, const uint8_t* bytes, int size) noexcept override;
        void frameBegins (int64_t due, const MtcScheduler::FrameStart& frame) noexcept override
        {
            if (marks != nullptr)
                marks->frameMarked (due, frame);
        }

        juce::MidiBuffer& midi;
        FrameMarkObserver* marks = nullptr;
        int64_t start;
        int numSamples;
    };

    void fillGeneratorOutput (juce::AudioBuffer<float>&);
    // A frame of the generated code begins at output sample `start` (audio thread).
    void markWrittenFrame (int64_t start, const Timecode& time, int fps, double speed, MtcState state) noexcept;
    void fillJamOutput (juce::AudioBuffer<float>&, int64_t blockStart);
    void takeMtcInput (bool following) noexcept;
    void fillFollowOutput (juce::AudioBuffer<float>&, int64_t blockStart);
    void decodeBlock (const juce::AudioBuffer<float>&, BlockContext&);
    void handleFrame (const LTCFrameExt&, BlockContext&, bool suspect);
    void reportHeldCandidate (bool confirmed);
    void reportCounted (const HandledFrame&);
    void watchForStall (const float* mono, int count, bool anyFrame) noexcept;
    int64_t scheduledDelay() const noexcept;
    using DecoderPtr = std::unique_ptr<LTCDecoder, DecoderDeleter>;
    DecoderPtr makeDecoder (double frameSamples, int step = 1) const;
    void readConditioned (const float* mono, int count, int64_t position, BlockContext&, bool& anyFrame);
    void readConditionedPiece (const float* mono, int count, int64_t position, BlockContext&, bool& anyFrame);
    void chooseDecoder (int64_t position) noexcept;
    static constexpr int64_t decoderChoiceSamples = 256;
    void readFrames (bool half, bool conditioned, BlockContext&, bool& anyFrame);
    void leadIn (LTCDecoder*, uint8_t level, int64_t start, int step) noexcept;
    // The code's half-bits (input samples) and signal-to-noise ratio (dB, as the front
    // end measures it) from which conditioned reading reads every other sample: in noise
    // the transitions move, and a coarser grid leaves the decoder less room for that.
    static constexpr double minHalfDecoderHalfBit = 8.0;
    static constexpr double minHalfDecoderSnrDb = 20.0;

    DecoderPtr ltcDecoder;
    // What the decoder reads in conditioned reading: the input conditioned into clean
    // transitions, as libltc's own 8-bit samples (no conversion in the decoder).
    std::atomic<bool> conditionedReading { false };
    LtcFrontEnd frontEnd;
    std::vector<uint8_t> slicedScratch;
    // Conditioned reading's second decoder, for every other sample of the conditioned
    // signal, made and renewed with ltcDecoder; which of the two is fed and whose frames
    // count (audio thread; decodersRenewed is set where both are made).
    DecoderPtr halfDecoder;
    std::vector<uint8_t> halfScratch;
    std::array<uint8_t, 256> leadScratch {};
    bool decodersRenewed = true;
    bool halfActive = false, feedingFull = true, feedingHalf = false;
    bool resumeFull = false, resumeHalf = false, checkDuplicate = false;
    double fullPausedFrame = 0.0, halfPausedFrame = 0.0;   // frame length (input samples) when last fed
    int64_t lastHandledEnd = 0;
    bool lastHandledReverse = false;
    std::atomic<int> conditionedStep { 1 };
    int cleanFrames = 0;
    int halfFallbacks = 0;   // times the decoder of every sample took over again since the two were made   // frames read since the last suspect one (or the decoders were made)
    // The frame length the front end measures, in samples: a renewed decoder starts
    // from it (written by the audio thread, read where the decoder is renewed).
    std::atomic<double> measuredFrameSamples { 0.0 };
    std::atomic<double> decoderFrameSamples { 0.0 };   // the frame length the decoder was made for
    // A frame that broke the count, held from the frame observer until the next frame
    // tells whether the code jumped there (audio thread).
    HandledFrame heldCandidate;
    bool holdingCandidate = false;
    HandledFrame lastCounted;   // the last frame reported in the count
    double frameSnrDb = 0.0;    // the front end's signal-to-noise ratio in the frame being handled
    bool haveLastCounted = false;
    double decoderSampleRate = 0.0;
    int decoderQueueSize = 2;
    // Stall watch, audio thread: samples of signal fed since the last frame or silence.
    int64_t samplesWithoutFrame = 0;
    int64_t stallSamples = 0;
    std::atomic<bool> decoderStalled { false };
    using EncoderPtr = std::unique_ptr<LTCEncoder, EncoderDeleter>;
    EncoderPtr ltcEncoder;

    // hours << 24 | minutes << 16 | seconds << 8 | frames, stored after the four fields.
    std::atomic<uint32_t> packedDisplayTime { 0 };
    static_assert (std::atomic<uint32_t>::is_always_lock_free, "the display time is read and written lock-free");
    LTCFrameExt lastFrame {};

    MtcScheduler mtc;
    // The block's MIDI Time Code while a MidiBlockObserver takes it: sized when the
    // device starts, so the audio thread never grows a buffer.
    juce::MidiBuffer observedMidi;

    // Jammed code: the frames' writer (made at the start, swapped in under the callback
    // lock; null in free run) and the planner of its frames.
    std::unique_ptr<LtcFrameWriter> jamWriter;
    JamSync jam;
    bool jamPassUserBits = false;

    // Incoming MIDI Time Code and the planner of code that follows it.
    MtcInputParser mtcInput;
    MtcInputParser deviceMtcInput;   // from the host's MIDI buffer: audio thread only
    MtcFollower follower;
    bool followingMtc = false;    // changes only under the callback lock
    int64_t pendingSilence = 0;   // samples of silence before the frame begun last
    // Takes up to `room` samples of that silence; returns how many (the output stays clear).
    int takeSilence (int room) noexcept
    {
        const int quiet = (int) std::min<int64_t> (pendingSilence, room);
        pendingSilence -= quiet;
        return quiet;
    }
    double mtcInputScale = 1.0, mtcInputOffset = 0.0;
    std::atomic<int64_t> mtcInputLatencySamples { 0 }, followOutputLatencySamples { 0 };
    std::atomic<int> followState { 0 };
    std::atomic<double> followRate { 0.0 };

    // Message thread: the one place the generator changes. Under the callback lock the
    // given encoder and writer (either may be null) take the running ones' places,
    // which leave in the arguments, to be freed by the caller after the lock; a writer
    // starts jamming in the given mode; isGenerating becomes generating.
    void swapGenerator (EncoderPtr& encoder, std::unique_ptr<LtcFrameWriter>& writer, GeneratorMode mode, bool generating,
                        int fps = 25, bool dropFrame = false);
    std::atomic<int> generatorMode { (int) GeneratorMode::freeRun };
    std::atomic<uint32_t> generatorUserBits { 0 };
    std::atomic<uint32_t> decodedUserBits { 0 };
    std::atomic<unsigned> decodedGroupFlags { 0 };   // the last frame's binary group flags, as the writer takes them
    GeneratorDate generatorDate;
    std::atomic<int64_t> generatorDelaySamples { 0 };

    // The free-run encoder's counting rate and drop-frame numbering (set with it).
    int encoderFps = 25;
    bool encoderDropFrame = false;
    // While generating: the observer of the written frames (this block's), and the
    // generator's state for it as of the frame begun last.
    FrameMarkObserver* writtenMarks = nullptr;
    MtcState generatorState = MtcState::noCode;

    ltcsnd_sample_t* encoderSamples = nullptr;
    int encoderSamplesLeft = 0;
    int encoderReadPos = 0;

    int64_t samplePosition = 0;
    int64_t clockMovedBy = 0;   // what advanceSampleClock moved the clock on by, until the next block
    JamSync::LossHeard clockMoveHeard = JamSync::LossHeard::atOnce;   // ... and how it heard of it
    std::vector<float> monoScratch;
    FrameObserver* frameObserver = nullptr;
    std::atomic<MidiBlockObserver*> midiBlockObserver { nullptr };
    std::atomic<FrameMarkObserver*> frameMarkObserver { nullptr };
    std::atomic<int64_t> mtcOutputDelaySamples { 0 };
    std::atomic<double> freewheelSeconds { defaultFreewheelSeconds };
    std::atomic<int> mtcState { (int) MtcState::noCode };

    std::unique_ptr<juce::PropertiesFile> settingsFile;
    NetworkTimecodeText networkTimecode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProjectAudioProcessor)
};
