/*
 * Converts timecode live from an audio device until a signal, or the loss of the device or JACK
 * server, ends the run. runLive settles what it can before opening a device (options, JACK or
 * ALSA, free client names), then takes LiveHost through its steps in a fixed order and returns the
 * exit status of the first that fails. From then on two threads are at work: the device's callback
 * passes each block through the player to the processor and MTC outputs, while a timer on the
 * message thread prints status and decides when to stop.
 */
#include "LiveCommand.h"

#include "LiveJack.h"
#include "LiveOptions.h"
#include "LiveSettings.h"
#include "LiveStatus.h"
#include "PluginProcessor.h"
#include "shell/JackMtcPort.h"
#include "shell/MtcOutputs.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_events/juce_events.h>

#include <alsa/asoundlib.h>

#include <atomic>
#include <csignal>

namespace TachyframeCli
{
namespace
{
constexpr int exitOk = 0;
constexpr int exitNoDevice = 1;
// Stands for requests that cannot be met as typed: bad options, unknown device names, refused
// connections, and JACK client names already in use.
constexpr int exitBadInput = 2;
// Covers a server that was never there, one whose audio or MTC port cannot be opened, and one lost
// during the run.
constexpr int exitJackGone = 3;

// The JACK names the app uses: its audio client (JUCE's, named at build time) and
// its MTC port's client.
constexpr const char* appClientName = "Tachyframe";

// The only link between the signal handler and the program: 0 means no stop was asked for,
// otherwise it holds the signal's number. LiveHost's timer polls it.
std::atomic<int> stopSignal { 0 };

// ALSA's library writes its own complaints (no sequencer, no card) to stderr; the
// command reports what matters itself, one line each.
extern "C" void quietAlsa (const char*, int, const char*, int, const char*, ...) {}

// A handler can interrupt any code, even an allocation, so it does no more than store a number.
// Stopping the message loop from here could deadlock; the timer does that at its next tick, within
// about 50 ms.
extern "C" void onStopSignal (int signo)
{
    stopSignal.store (signo);
}

// SIGINT and SIGTERM ask for a clean stop while this lives; the old handlers return after.
class StopSignals
{
public:
    StopSignals()
    {
        // Cleared before the handlers go in: a value left from an earlier run would stop this one
        // at once, and clearing later could lose a signal that had just arrived.
        stopSignal.store (0);
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset (&action.sa_mask);
        sigaction (SIGINT, &action, &oldInt);
        sigaction (SIGTERM, &action, &oldTerm);
    }

    ~StopSignals()
    {
        sigaction (SIGINT, &oldInt, nullptr);
        sigaction (SIGTERM, &oldTerm, nullptr);
    }

private:
    struct sigaction oldInt = {};
    struct sigaction oldTerm = {};
};

//==============================================================================
// The converter while it runs: the processor, its audio device and player, and its
// MTC outputs, driven as the app's holder drives them.
class LiveHost : public juce::AudioIODeviceCallback,
                 private juce::Timer
{
public:
    LiveHost (const LiveOptions& o, std::ostream& outStream, std::ostream& errStream, bool terminal)
        : options (o), out (outStream), err (errStream), statusInPlace (terminal && ! o.quiet)
    {
        // Set before the processor is made, so that code asking JUCE how the plugin was loaded
        // gets the standalone answer from the constructor on.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        processor = std::make_unique<PluginProjectAudioProcessor>();
        processor->disableNonMainBuses();
        // Provisional figures. The player prepares the processor again with the device's own rate
        // and block size when the device starts.
        processor->setRateAndBufferSizeDetails (44100, 512);

        // The stored settings go in first and the command line after them, so an option given here
        // wins. Without a freewheel option the stored value stands; full-frame MTC follows the
        // command line in either case.
        applyAppSettings (*processor, appSettingsFile());
        if (options.freewheelSeconds)
            processor->setFreewheelSeconds (*options.freewheelSeconds);
        processor->sendFullFrameMtc.store (options.fullFrame);
    }

    // Also runs after a start that failed halfway, since runLive returns at the first failed step,
    // so it has to cope with a device or port that was never opened.
    ~LiveHost() override
    {
        // First of all, because a tick reads the device and the outputs that are taken down below.
        stopTimer();
        mtcOutputs.stopFollowing();
        // As on a device stop: the outputs let go of the processor, the device's
        // callbacks end (what the sender holds is dropped), then the JACK clients close.
        mtcOutputs.attach (nullptr);
        player.setProcessor (nullptr);
        // If the device is running, JUCE calls audioDeviceStopped from in here, so the player and
        // the outputs must still exist at this point.
        deviceManager.removeAudioCallback (this);
        deviceManager.closeAudioDevice();
        mtcOutputs.replaceJackMtcPort (nullptr);
        mtcOutputs.sender.stop();
    }

    // Finds the MIDI output asked for; false (with the reason said) when there is none.
    bool openMidiOutput()
    {
        // A MIDI output is optional; not asking for one counts as success.
        if (options.midiOut.isEmpty())
            return true;

        const auto devices = juce::MidiOutput::getAvailableDevices();
        for (const auto& device : devices)
        {
            // Takes the first match by name or identifier. When two devices share a name, the
            // identifier is the way to reach the second.
            if (device.name == options.midiOut || device.identifier == options.midiOut)
            {
                midiOutput = juce::MidiOutput::openDevice (device.identifier);
                break;
            }
        }

        if (midiOutput == nullptr)
        {
            juce::StringArray names;
            for (const auto& device : devices)
                names.add (device.name.quoted());
            say ("no MIDI output named " + options.midiOut.quoted()
                 + (names.isEmpty() ? juce::String (" (there are none)") : " (there are " + names.joinIntoString (", ") + ")"));
            return false;
        }
        // Only the sender starts here. The output itself is handed over in
        // audioDeviceAboutToStart, which is why this method must run before openAudio.
        mtcOutputs.sender.start();
        return true;
    }

    // Opens the audio device; the exit status when it cannot be opened, else 0.
    int openAudio (bool onJack)
    {
        jack = onJack;
        const juce::String typeName = jack ? "JACK" : "ALSA";

        // Only the one device type: the manager then scans nothing else (ALSA's
        // configuration alone would cost more memory than the rest of the command).
        std::unique_ptr<juce::AudioIODeviceType> newType (jack ? juce::AudioIODeviceType::createAudioIODeviceType_JACK()
                                                               : juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
        if (newType == nullptr)
        {
            say ("this build has no " + typeName + " audio");
            return exitNoDevice;
        }
        // Kept because the manager takes ownership in the next line, while the names are still to
        // be read from the type.
        auto* type = newType.get();
        deviceManager.addAudioDeviceType (std::move (newType));
        // JUCE requires a scan before a type's device names can be asked for.
        type->scanForDevices();

        juce::String inputName, outputName;
        if (jack)
        {
            const auto inputs = type->getDeviceNames (true);
            const auto outputs = type->getDeviceNames (false);
            // The default index may be negative, hence the floor of 0. An empty list then gives an
            // empty name, as StringArray does for an index past its end.
            inputName = inputs[juce::jmax (0, type->getDefaultDeviceIndex (true))];
            outputName = outputs[juce::jmax (0, type->getDefaultDeviceIndex (false))];
        }
        else
        {
            const auto names = type->getDeviceNames (true);
            const auto name = options.alsaDevice.isNotEmpty() ? options.alsaDevice
                                                              : names[juce::jmax (0, type->getDefaultDeviceIndex (true))];
            if (name.isEmpty() || ! names.contains (name))
            {
                say (name.isEmpty() ? juce::String ("no ALSA input device")
                                    : "no ALSA input device named " + name.quoted()
                                          + (names.isEmpty() ? juce::String (" (there are none)")
                                                             : " (there are " + names.joinIntoString (", ") + ")"));
                // A device asked for by name but not found is the user's error; finding no default
                // input at all is a missing device.
                return options.alsaDevice.isNotEmpty() ? exitBadInput : exitNoDevice;
            }
            inputName = outputName = name;
        }

        // The set-up as the app stores it: two outputs, and the two inputs the processor
        // sums, or the one input asked for.
        juce::BigInteger inputs;
        // Inputs count from 1 for the user and from 0 in the mask: --input 3 sets bit 2, written
        // below as "100". Without the option the mask is "11", the first two inputs.
        if (options.input > 0)
            inputs.setBit (options.input - 1);
        else
            inputs.setRange (0, 2, true);

        // The element AudioDeviceManager reads its saved state from; the channel masks are binary
        // text with the lowest channel last.
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", typeName);
        setup.setAttribute ("audioInputDeviceName", inputName);
        setup.setAttribute ("audioOutputDeviceName", outputName);
        setup.setAttribute ("audioDeviceInChans", inputs.toString (2));
        setup.setAttribute ("audioDeviceOutChans", "11");

        // The callback, player and outputs are all connected before the device opens, because
        // opening it calls audioDeviceAboutToStart, where the processor is prepared and the MIDI
        // output handed over.
        deviceManager.addAudioCallback (this);
        player.setProcessor (processor.get());
        mtcOutputs.attach (processor.get());

        // The final false forbids falling back to a default device, so a failure is reported
        // instead of another device being opened unnoticed.
        const auto error = deviceManager.initialise (options.input > 0 ? options.input : 2, 2, &setup, false);
        auto* device = deviceManager.getCurrentAudioDevice();
        // An empty error text alone is not proof of success, so the device must also exist and be
        // open.
        if (error.isNotEmpty() || device == nullptr || ! device->isOpen())
        {
            say ("cannot open the " + typeName + " audio device " + inputName.quoted()
                 + (error.isNotEmpty() ? ": " + error : juce::String()));
            return jack ? exitJackGone : exitNoDevice;
        }
        // Checked only now because the channel names come from the opened device: --input 5 on a
        // device with two inputs ends here.
        if (options.input > 0 && options.input > device->getInputChannelNames().size())
        {
            say ("--input " + juce::String (options.input) + ": the device has "
                 + juce::String (device->getInputChannelNames().size()) + " inputs");
            return exitBadInput;
        }

        if (jack)
        {
            mtcOutputs.followDevices (deviceManager);
            auto* port = mtcOutputs.getJackMtcPort();
            // A missing port and a port without a name both become an empty string, so one test
            // below covers the two failures.
            const auto portName = port != nullptr ? port->getFullPortName() : juce::String();
            const auto expected = juce::String (KelStandalone::JackMtcPort::defaultClientName) + ":"
                                  + KelStandalone::JackMtcPort::defaultPortName;
            if (portName.isEmpty())
            {
                say ("cannot open the JACK MTC port");
                return exitJackGone;
            }
            // JACK renames a second client of the same name; the app (or another live)
            // started in the same moment.
            if (portName != expected)
            {
                say ("the JACK client name " + juce::String (KelStandalone::JackMtcPort::defaultClientName).quoted()
                     + " is taken (is the app or another live running?)");
                return exitBadInput;
            }
        }
        return exitOk;
    }

    // The connections asked for; the exit status when one cannot be made.
    int connectPorts()
    {
        if (options.connectLtc.isNotEmpty())
        {
            // JACK port names count from 1 like the option, so --input 3 connects to in_3. Without
            // the option it is in_1, the first of the two summed inputs.
            const auto input = juce::String (appClientName) + ":in_" + juce::String (juce::jmax (1, options.input));
            // The source comes first and the destination second; the result is a description of
            // the problem, empty on success. For MTC below, this program's own port is the source.
            if (const auto problem = connectJackPorts (options.connectLtc, input); problem.isNotEmpty())
            {
                say ("--connect-ltc: " + problem);
                return exitBadInput;
            }
        }
        if (options.connectMtc.isNotEmpty())
        {
            const auto port = juce::String (KelStandalone::JackMtcPort::defaultClientName) + ":"
                              + KelStandalone::JackMtcPort::defaultPortName;
            if (const auto problem = connectJackPorts (port, options.connectMtc); problem.isNotEmpty())
            {
                say ("--connect-mtc: " + problem);
                return exitBadInput;
            }
        }
        return exitOk;
    }

    // Must follow openAudio, since the generator needs the device's sample rate. Without a rate
    // index no generator was asked for, and that is a success.
    int startGenerator()
    {
        if (! options.generatorRateIndex)
            return exitOk;
        processor->generatorRateIndex.store (*options.generatorRateIndex);
        if (processor->startGenerator (options.startHours, options.startMinutes, options.startSeconds, options.startFrames))
            return exitOk;
        say ("cannot start the LTC generator");
        return exitNoDevice;
    }

    // Runs the message loop until a stop signal or the loss of the server.
    int run()
    {
        if (auto* device = deviceManager.getCurrentAudioDevice())
        {
            juce::String where = jack ? "JACK client " + juce::String (appClientName).quoted() : "ALSA device " + device->getName().quoted();
            if (auto* port = mtcOutputs.getJackMtcPort())
                where << ", MTC on " << port->getFullPortName().quoted();
            if (midiOutput != nullptr)
                where << " and " << midiOutput->getName().quoted();
            out << "live: " << where << ", " << juce::String (device->getCurrentSampleRate(), 0) << " Hz, "
                << device->getCurrentBufferSizeSamples() << " samples" << std::endl;
        }

        startTimer (50);
        // Blocks here while ticks and other messages are delivered. timerCallback sets exitStatus
        // and then ends the loop.
        juce::MessageManager::getInstance()->runDispatchLoop();
        stopTimer();

        // Leaves the line that was being rewritten, so that the summary does not land on top of
        // it.
        if (statusInPlace)
            out << '\n';
        out << "stopped: " << formatStatusLine (snapshot()) << std::endl;
        return exitStatus;
    }

    //==========================================================================
    // As the app's holder: the outputs keep the processor on the device's clock.
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        // Runs on the audio thread, so nothing here may block, allocate or print. The two cycle
        // calls enclose the player so that the MTC produced in this block belongs to this block's
        // time.
        mtcOutputs.beginCycle (numSamples);
        player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                                 numOutputChannels, numSamples, context);
        mtcOutputs.endCycle();
    }

    // Called at each start of the device, a restart included. The player goes first, so the
    // processor is prepared for the new rate before the outputs follow; audioDeviceStopped undoes
    // this in reverse.
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        player.audioDeviceAboutToStart (device);
        mtcOutputs.deviceStarting (*device);
        mtcOutputs.connectMidiOutput (midiOutput.get());
    }

    void audioDeviceStopped() override
    {
        mtcOutputs.deviceStopped();
        player.audioDeviceStopped();
    }

private:
    void say (const juce::String& line) { err << "tachyframe-cli: " << line << std::endl; }

    // Adds up both MTC routes, the JACK port if there is one and the MIDI sender: 2 late events on
    // one and 3 on the other show as 5. Messages refused for a full queue or for their length both
    // count as dropped.
    LiveSnapshot snapshot() const
    {
        int64_t late = 0, dropped = 0;
        if (auto* port = mtcOutputs.getJackMtcPort())
        {
            late += (int64_t) port->lateEvents();
            dropped += (int64_t) port->droppedEvents();
        }
        const auto sent = mtcOutputs.sender.counters();
        late += sent.late;
        dropped += sent.queueFull + sent.tooLong;
        return LiveSnapshot::read (*processor, late, dropped);
    }

    // Any one sign is enough. It is meaningful only on JACK, because followDevices is not called
    // for ALSA and a missing port would read as a lost server.
    bool serverGone() const
    {
        auto* port = mtcOutputs.getJackMtcPort();
        auto* device = deviceManager.getCurrentAudioDevice();
        return port == nullptr || ! port->isAlive() || device == nullptr || ! device->isOpen();
    }

    void timerCallback() override
    {
        // Looked at before the device, so a stop the user asked for ends with exitOk even if the
        // server vanished in the same moment.
        if (const int signo = stopSignal.load(); signo != 0)
        {
            exitStatus = exitOk;
            // Only asks the loop to end; stopping the timer as well keeps a further tick from
            // reporting a second reason.
            juce::MessageManager::getInstance()->stopDispatchLoop();
            stopTimer();
            return;
        }
        if (jack && serverGone())
        {
            if (statusInPlace)
                out << '\n';
            say ("the JACK server went away");
            exitStatus = exitJackGone;
            juce::MessageManager::getInstance()->stopDispatchLoop();
            stopTimer();
            return;
        }
        if (! jack)
        {
            auto* device = deviceManager.getCurrentAudioDevice();
            if (device == nullptr || ! device->isPlaying())
            {
                say ("the audio device stopped");
                exitStatus = exitNoDevice;
                juce::MessageManager::getInstance()->stopDispatchLoop();
                stopTimer();
                return;
            }
        }

        const auto now = snapshot();
        // On a terminal, the carriage return goes back to the line's start and the escape sequence
        // clears what a longer earlier text left behind. Otherwise a line appears only when the
        // state changes, which suits logs and --quiet.
        if (statusInPlace)
        {
            // About four times a second, the line rewritten where it stands.
            if (++ticks % 5 == 1)
                out << '\r' << formatStatusLine (now) << "\x1b[K" << std::flush;
        }
        else if (! shownState || now.state != lastState)
        {
            out << formatStateChange (now) << std::endl;
        }
        shownState = true;
        lastState = now.state;
    }

    const LiveOptions options;
    std::ostream& out;
    std::ostream& err;
    const bool statusInPlace;
    bool jack = false;

    // The order of these members matters: they are destroyed from the last to the first, so the
    // outputs go before the MIDI output they were given, and the processor goes after everything
    // that uses it.
    std::unique_ptr<PluginProjectAudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    std::unique_ptr<juce::MidiOutput> midiOutput;
    KelStandalone::MtcOutputs mtcOutputs;

    // Written by timerCallback and returned by run once the loop has ended, both on the message
    // thread.
    int exitStatus = exitOk;
    // Counted only for the rewritten line. At 50 ms a tick, a remainder of 1 prints on ticks 1, 6
    // and 11: at once, then every 250 ms.
    int ticks = 0;
    // Needed because lastState starts as a real state: without it, a run that begins with no code
    // would print nothing until the state changed.
    bool shownState = false;
    PluginProjectAudioProcessor::MtcState lastState = PluginProjectAudioProcessor::MtcState::noCode;
};
}   // namespace

// Must be called on JUCE's message thread, as run dispatches messages and the timer fires there.
int runLive (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool statusOnTerminal)
{
    // Comes before parsing, so help is shown even beside options that would be refused.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        out << "usage:\n";
        out << liveUsage();
        return exitOk;
    }

    const auto parsed = parseLiveOptions (args);
    if (const auto* problem = std::get_if<std::string> (&parsed))
    {
        err << "tachyframe-cli: " << *problem << std::endl;
        return exitBadInput;
    }
    // Refers into parsed, which therefore has to live until the function ends.
    const auto& options = std::get<LiveOptions> (parsed);

    // Both libraries are silenced before the server check below, the first call that could make
    // them print.
    quietJackMessages();
    snd_lib_error_set_handler (quietAlsa);

    // Which audio, before anything is made: JACK when asked for or when a server runs,
    // and then only with the product's client names free.
    bool onJack = false;
    // With ALSA asked for, JACK is not even contacted. With JACK asked for, a missing server is an
    // error; with neither, it just leads to ALSA.
    if (options.audio != LiveOptions::Audio::alsa)
    {
        const auto check = checkJackServer ({ appClientName, KelStandalone::JackMtcPort::defaultClientName });
        if (options.audio == LiveOptions::Audio::jack && ! check.running)
        {
            err << "tachyframe-cli: no JACK server is running" << std::endl;
            return exitJackGone;
        }
        if (check.running && check.takenName.isNotEmpty())
        {
            err << "tachyframe-cli: a JACK client named " << check.takenName.quoted()
                << " is running already (the app or another live)" << std::endl;
            return exitBadInput;
        }
        onJack = check.running;
    }
    if (! onJack && (options.connectLtc.isNotEmpty() || options.connectMtc.isNotEmpty()))
    {
        err << "tachyframe-cli: --connect-ltc and --connect-mtc need a JACK server, and none is running" << std::endl;
        return exitBadInput;
    }

    // Tells the app, should it start while this runs, that its client names are taken by
    // the converter and not by a second app.
    juce::InterProcessLock converterLock (KelStandalone::JackMtcPort::headlessConverterLock);
    // A timeout of 0 tries once without waiting. Declared before the host, the lock outlives the
    // host's JACK clients, so the names are still marked as the converter's while they close.
    if (onJack)
        converterLock.enter (0);

    // Declared before the host and so destroyed after it: a second Ctrl+C during the shutdown only
    // sets the flag again and does not kill the process halfway. A signal during start-up is kept
    // for the first tick.
    const StopSignals signals;
    LiveHost host (options, out, err, statusOnTerminal);
    if (! host.openMidiOutput())
        return exitBadInput;
    if (const int status = host.openAudio (onJack); status != exitOk)
        return status;
    if (const int status = host.connectPorts(); status != exitOk)
        return status;
    if (const int status = host.startGenerator(); status != exitOk)
        return status;
    return host.run();
}
}   // namespace TachyframeCli
