#include "LiveCommand.h"

#include "LiveJack.h"
#include "LiveOptions.h"
#include "LiveSettings.h"
#include "LiveStatus.h"
#include "PluginProcessor.h"
#include "midi_out/DeviceHost.h"
#include "midi_out/JackMtcPort.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_events/juce_events.h>

#include <alsa/asoundlib.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

namespace TachyframeCli
{
namespace
{
// What a service manager can act on (the usage text lists them): 2 and 5 are worth no
// restart, 3 and 4 are worth one once the server or the device may be back.
constexpr int exitOk = 0;          // stopped by SIGINT or SIGTERM
constexpr int exitFault = 1;       // a fault of its own, or a teardown cut short
constexpr int exitBadInput = 2;    // arguments that can never work
constexpr int exitJackGone = 3;    // no JACK server, or the server went away
constexpr int exitMissing = 4;     // a device or port missing now
constexpr int exitNameTaken = 5;   // the app or another live holds the JACK client names

// How long the teardown may take before it is given up (a cycle hung inside the device
// callback, or a server that no longer answers): the process then ends without it.
constexpr int teardownLimitMs = 1000;

// The JACK names the app uses: its audio client (JUCE's, named at build time) and
// its MTC port's client.
constexpr const char* appClientName = "Tachyframe";

// The only link between the signal handler and the program: 0 means no stop was asked for,
// otherwise it holds the signal's number. LiveHost's timer polls it.
std::atomic<int> stopSignal { 0 };

// ALSA's library writes its own complaints (no sequencer, no card) to stderr; the
// command reports what matters itself, one line each.
extern "C" void quietAlsa (const char*, int, const char*, int, const char*, ...) {}

extern "C" void onStopSignal (int signo)
{
    // A second signal ends the process at once, whatever the first one's stop is doing.
    if (stopSignal.exchange (signo) != 0)
        _exit (exitFault);
}

// Ends the process should the teardown around it take longer than its limit: a cycle
// hung inside the device callback holds the player's lock and the device's stop for
// ever, and nothing else can be done about it from here.
class TeardownLimit
{
public:
    TeardownLimit()
        : watcher ([this] {
              std::unique_lock<std::mutex> lock (mutex);
              if (! done.wait_for (lock, std::chrono::milliseconds (teardownLimitMs), [this] { return finished; }))
              {
                  static const char line[] = "tachyframe-cli: the audio device did not stop within a second; ending without it\n";
                  [[maybe_unused]] const auto written = ::write (STDERR_FILENO, line, sizeof (line) - 1);
                  _exit (exitFault);
              }
          })
    {
    }

    ~TeardownLimit()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        done.notify_one();
        watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watcher;
};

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
// The converter while it runs: the processor on its audio device through the same
// DeviceHost as the app's holder (player, MTC outputs, device clock).
class LiveHost : private juce::Timer
{
public:
    LiveHost (const LiveOptions& o, std::ostream& outStream, std::ostream& errStream, bool terminal)
        : options (o), out (outStream), err (errStream), statusInPlace (terminal && ! o.quiet)
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        processor = std::make_unique<PluginProjectAudioProcessor>();
        KelStandalone::DeviceHost::prepareStandalone (*processor);

        freewheelFromApp = applyAppSettings (*processor, appSettingsFile());
        if (options.freewheelSeconds)
        {
            processor->setFreewheelSeconds (*options.freewheelSeconds);
            freewheelFromApp = false;
        }
        processor->sendFullFrameMtc.store (options.fullFrame);
    }

    ~LiveHost() override
    {
        stopTimer();
        network.stop();
        network.attach (nullptr, nullptr);
        mtcOutputs.stopFollowing();
        // As on a device stop: the outputs let go of the processor, the device's
        // callbacks end (what the sender holds is dropped), then the JACK clients close.
        deviceHost.stopProcessing();
        deviceManager.removeAudioCallback (&deviceHost);
        deviceManager.closeAudioDevice();
        mtcOutputs.replaceJackMtcPort (nullptr);
        mtcOutputs.sender.stop();
    }

    // Finds the MIDI output asked for; the exit status (with the reason said) when there
    // is none, else 0.
    int openMidiOutput()
    {
        if (options.midiOut.isEmpty())
            return exitOk;

        const auto devices = juce::MidiOutput::getAvailableDevices();
        for (const auto& device : devices)
        {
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
            return exitMissing;
        }
        deviceHost.useFixedMidiOutput (midiOutput.get());
        mtcOutputs.sender.start();
        return exitOk;
    }

    // Network timecode, before the device starts; a target whose socket cannot be made
    // is said and counted (the others still work).
    int startNetwork()
    {
        if (! options.network.sendsAnything())
            return exitOk;
        network.attach (processor.get(), &mtcOutputs);
        const auto problems = network.configure (options.network);
        if (! problems.empty())
            say (juce::String (problems));
        return exitOk;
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
            return exitFault;
        }
        auto* type = newType.get();
        deviceManager.addAudioDeviceType (std::move (newType));
        type->scanForDevices();

        juce::String inputName, outputName;
        if (jack)
        {
            const auto inputs = type->getDeviceNames (true);
            const auto outputs = type->getDeviceNames (false);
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
                return exitMissing;
            }
            inputName = outputName = name;
        }

        // The set-up as the app stores it: two outputs, and the two inputs the processor
        // sums, or the one input asked for.
        juce::BigInteger inputs;
        if (options.input > 0)
            inputs.setBit (options.input - 1);
        else
            inputs.setRange (0, 2, true);

        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", typeName);
        setup.setAttribute ("audioInputDeviceName", inputName);
        setup.setAttribute ("audioOutputDeviceName", outputName);
        setup.setAttribute ("audioDeviceInChans", inputs.toString (2));
        setup.setAttribute ("audioDeviceOutChans", "11");

        deviceManager.addAudioCallback (&deviceHost);
        deviceHost.startProcessing (processor.get());

        const auto error = deviceManager.initialise (options.input > 0 ? options.input : 2, 2, &setup, false);
        auto* device = deviceManager.getCurrentAudioDevice();
        if (error.isNotEmpty() || device == nullptr || ! device->isOpen())
        {
            say ("cannot open the " + typeName + " audio device " + inputName.quoted()
                 + (error.isNotEmpty() ? ": " + error : juce::String()));
            return jack ? exitJackGone : exitMissing;
        }
        if (options.input > 0 && options.input > device->getInputChannelNames().size())
        {
            say ("--input " + juce::String (options.input) + ": the device has "
                 + juce::String (device->getInputChannelNames().size()) + " inputs");
            return exitMissing;
        }

        if (jack)
        {
            mtcOutputs.followDevices (deviceManager);
            auto* port = mtcOutputs.getJackMtcPort();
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
                return exitNameTaken;
            }
        }
        return exitOk;
    }

    // The connections asked for, through the MTC port's client; the exit status when
    // one cannot be made. With --wait a missing port is waited for instead: the timer
    // tries again until it is there.
    int connectPorts()
    {
        if (options.connectLtc.isNotEmpty())
            pending.push_back ({ "--connect-ltc", options.connectLtc,
                                 juce::String (appClientName) + ":in_" + juce::String (juce::jmax (1, options.input)) });
        if (options.followMtc.isNotEmpty())
            pending.push_back ({ "--follow-mtc", options.followMtc,
                                 juce::String (KelStandalone::JackMtcPort::defaultClientName) + ":"
                                     + KelStandalone::JackMtcPort::inputPortName });
        if (options.connectMtc.isNotEmpty())
            pending.push_back ({ "--connect-mtc",
                                 juce::String (KelStandalone::JackMtcPort::defaultClientName) + ":"
                                     + KelStandalone::JackMtcPort::defaultPortName,
                                 options.connectMtc });
        return connectPending (true);
    }
    int startGenerator()
    {
        if (options.followMtc.isNotEmpty())
        {
            processor->setGeneratorMode (PluginProjectAudioProcessor::GeneratorMode::followMtc);
            applyUserBits (options.userBits, *processor);
            if (processor->startGenerator (0, 0, 0, 0))
                return exitOk;
            say ("cannot start the LTC generator");
            return exitFault;
        }
        if (! options.generatorRateIndex)
            return exitOk;
        processor->generatorRateIndex.store (*options.generatorRateIndex);
        applyUserBits (options.userBits, *processor);
        if (processor->startGenerator (options.startHours, options.startMinutes, options.startSeconds, options.startFrames))
            return exitOk;
        say ("cannot start the LTC generator");
        return exitFault;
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
                << device->getCurrentBufferSizeSamples() << " samples, freewheel "
                << juce::String (processor->getFreewheelSeconds()) << " s" << (freewheelFromApp ? " (the app's)" : "")
                << std::endl;
        }
        if (options.network.sendsAnything())
            out << "live: network timecode to " << juce::String (NetTimecode::toText (options.network.artNetOn ? options.network.artNet : std::vector<NetTimecode::ArtNetTarget> {})).quoted()
                << " (Art-Net) and " << juce::String (NetTimecode::toText (options.network.osc)).quoted() << " (OSC)" << std::endl;

        startTimer (50);
        juce::MessageManager::getInstance()->runDispatchLoop();
        stopTimer();

        if (statusInPlace)
            out << '\n';
        out << "stopped: " << formatStatusLine (snapshot()) << std::endl;
        if (options.network.sendsAnything())
        {
            const auto c = network.counters();
            out << "network: " << c.frames << " frames, " << c.late << " late, " << c.queueFull << " lost, "
                << c.keepAlives << " repeats" << std::endl;
            for (const auto& t : network.targetCounters())
                out << "network: " << (t.osc ? "OSC " : "Art-Net ") << t.name << " sent " << t.sent << ", failed " << t.failed
                    << (t.failed > 0 ? " (" + juce::String (std::strerror (t.lastError)) + ")" : juce::String()) << std::endl;
        }
        return exitStatus;
    }

private:
    void say (const juce::String& line) { err << "tachyframe-cli: " << line << std::endl; }

    struct Connection
    {
        const char* option;
        juce::String source, destination;
        bool waitSaid = false;
    };

    // Makes the pending connections that can be made now. A missing port is the exit
    // status without --wait; with it, it stays pending (said once).
    int connectPending (bool atStart)
    {
        auto* port = mtcOutputs.getJackMtcPort();
        for (auto c = pending.begin(); c != pending.end();)
        {
            if (port != nullptr && port->connectPorts (c->source, c->destination))
            {
                if (! atStart)
                    out << "live: connected " << c->source.quoted() << " to " << c->destination.quoted() << std::endl;
                c = pending.erase (c);
                continue;
            }
            const auto missing = port == nullptr || ! port->portExists (c->source) ? c->source : c->destination;
            const auto problem = port != nullptr && port->portExists (c->source) && port->portExists (c->destination)
                                     ? "cannot connect " + c->source.quoted() + " to " + c->destination.quoted()
                                     : "no JACK port " + missing.quoted();
            if (! options.wait)
            {
                say (juce::String (c->option) + ": " + problem);
                return exitMissing;
            }
            if (! c->waitSaid)
                out << "live: " << c->option << ": " << problem << ", waiting for it" << std::endl;
            c->waitSaid = true;
            ++c;
        }
        return exitOk;
    }

    // A target whose sends fail is said when it starts failing, once a second at most.
    void sayNetworkFailures()
    {
        if (! options.network.sendsAnything())
            return;
        const auto targets = network.targetCounters();
        failuresSaid.resize (targets.size(), 0);
        for (size_t i = 0; i < targets.size(); ++i)
        {
            const auto& t = targets[i];
            if (t.failed > failuresSaid[i] && failuresSaid[i] == 0)
                say ("network timecode to " + juce::String ((t.osc ? "OSC " : "Art-Net ") + t.name) + " fails: "
                     + juce::String (std::strerror (t.lastError)) + " (counted; the other targets go on)");
            failuresSaid[i] = t.failed;
        }
    }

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
        if (const int signo = stopSignal.load(); signo != 0)
        {
            exitStatus = exitOk;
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
                exitStatus = exitMissing;
                juce::MessageManager::getInstance()->stopDispatchLoop();
                stopTimer();
                return;
            }
        }

        if (! pending.empty() && ticks % 5 == 0)
            connectPending (false);
        // A decoder that uninterrupted signal left without a frame is replaced here, as
        // the app's panel does on its refresh.
        processor->renewStalledDecoder();
        if (ticks % 20 == 0)
            sayNetworkFailures();

        const auto now = snapshot();
        if (statusInPlace)
        {
            // About four times a second, the line rewritten where it stands.
            if (ticks % 5 == 1)
                out << '\r' << formatStatusLine (now) << "\x1b[K" << std::flush;
        }
        else if (! shownState || now.state != lastState)
        {
            out << formatStateChange (now) << std::endl;
        }
        shownState = true;
        lastState = now.state;
        ++ticks;
    }

    const LiveOptions options;
    std::ostream& out;
    std::ostream& err;
    const bool statusInPlace;
    bool jack = false;
    bool freewheelFromApp = false;

    std::unique_ptr<PluginProjectAudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    std::unique_ptr<juce::MidiOutput> midiOutput;
    // The device callback's work, as the app's holder has it done.
    KelStandalone::DeviceHost deviceHost { deviceManager };
    KelStandalone::MtcOutputs& mtcOutputs { deviceHost.mtcOutputs };

    // After the device host: it lets go of the processor and the outputs first.
    NetTimecode::Sender network;
    std::vector<int64_t> failuresSaid;
    std::vector<Connection> pending;   // --connect-ltc, --connect-mtc not made yet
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

int runLive (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool statusOnTerminal)
{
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
    const auto& options = std::get<LiveOptions> (parsed);

    quietJackMessages();
    snd_lib_error_set_handler (quietAlsa);

    // Which audio, before anything is made: JACK when asked for or when a server runs,
    // and then only with the product's client names free.
    bool onJack = false;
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
            return exitNameTaken;
        }
        onJack = check.running;
    }
    if (! onJack && (options.connectLtc.isNotEmpty() || options.connectMtc.isNotEmpty()))
    {
        err << "tachyframe-cli: --connect-ltc and --connect-mtc need a JACK server, and none is running" << std::endl;
        return exitJackGone;
    }

    // Tells the app, should it start while this runs, that its client names are taken by
    // the converter and not by a second app.
    juce::InterProcessLock converterLock (KelStandalone::JackMtcPort::headlessConverterLockName());
    if (onJack)
        converterLock.enter (0);

    const StopSignals signals;
    auto host = std::make_unique<LiveHost> (options, out, err, statusOnTerminal);
    const int status = [&] {
        if (const int s = host->openMidiOutput(); s != exitOk)
            return s;
        if (const int s = host->startNetwork(); s != exitOk)
            return s;
        if (const int s = host->openAudio (onJack); s != exitOk)
            return s;
        if (const int s = host->connectPorts(); s != exitOk)
            return s;
        if (const int s = host->startGenerator(); s != exitOk)
            return s;
        return host->run();
    }();

    const TeardownLimit limit;
    host.reset();
    return status;
}
}   // namespace TachyframeCli
