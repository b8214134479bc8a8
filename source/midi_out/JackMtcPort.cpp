#include "JackMtcPort.h"

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

#include <jack/jack.h>
#include <jack/midiport.h>

namespace KelStandalone
{
namespace
{
// Two periods of MTC are in flight at any time: at 30 fps and the shortest JACK
// periods that is a handful of quarter frames plus, in full-frame mode, one message
// per frame. The rest of the room covers a port whose process callback stalls.
constexpr size_t queueCapacity = 1024;
} // namespace

JackMtcPort::JackMtcPort() : queue (queueCapacity) {}

std::unique_ptr<JackMtcPort> JackMtcPort::open (const char* clientName, const char* portName)
{
    std::unique_ptr<JackMtcPort> mtc (new JackMtcPort());

    // JackNoStartServer: no server, no port. Without this libjack would try to launch
    // one from ~/.jackdrc, which is never what a user opening the app wants.
    jack_status_t status {};
    mtc->client = jack_client_open (clientName, JackNoStartServer, &status);
    if (mtc->client == nullptr)
        return nullptr;

    mtc->port = jack_port_register (mtc->client, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (mtc->port == nullptr)
        return nullptr;

    mtc->inputPort = jack_port_register (mtc->client, inputPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (mtc->inputPort == nullptr)
        return nullptr;

    mtc->period.store (jack_get_buffer_size (mtc->client), std::memory_order_relaxed);

    jack_set_process_callback (mtc->client, processCallback, mtc.get());
    jack_set_buffer_size_callback (mtc->client, bufferSizeCallback, mtc.get());
    jack_on_shutdown (mtc->client, shutdownCallback, mtc.get());

    if (jack_activate (mtc->client) != 0 || ! mtc->life.activated())
        return nullptr;

    return mtc;
}

JackMtcPort::~JackMtcPort()
{
    // A client the server has shut down is left alone, as JUCE's JACK device leaves
    // its own: libjack's per-process state may already be gone with the server, and
    // jack_client_close on such a husk was seen to crash. Once closing has won, a
    // shutdown callback arriving during the close leaves the client to it.
    // jack_client_close deactivates a live client first.
    if (life.beginClosing() && client != nullptr)
        jack_client_close (client);
}

juce::String JackMtcPort::getFullPortName() const
{
    // After a server shutdown libjack may free the port with the dead client.
    if (port == nullptr || ! isAlive())
        return {};

    return juce::String::fromUTF8 (jack_port_name (port));
}

juce::String JackMtcPort::getInputPortName() const
{
    if (inputPort == nullptr || ! isAlive())
        return {};

    return juce::String::fromUTF8 (jack_port_name (inputPort));
}

void JackMtcPort::setInputSink (MtcInputParser* sink) noexcept
{
    inputSink.store (sink);
    // A process callback that took the old sink before the store may still be in it.
    for (int i = 0; i < 1000 && inputInUse.load(); ++i)
        juce::Thread::sleep (1);
}

juce::String JackMtcPort::headlessConverterLockName()
{
    const char* server = std::getenv ("JACK_DEFAULT_SERVER");
    return "Tachyframe-live-" + juce::String ((int) ::getuid()) + "-"
           + juce::File::createLegalFileName (server != nullptr && *server != 0 ? server : "default");
}

bool JackMtcPort::portExists (const juce::String& fullName) const
{
    return isAlive() && jack_port_by_name (client, fullName.toRawUTF8()) != nullptr;
}

bool JackMtcPort::connectPorts (const juce::String& source, const juce::String& destination) const
{
    if (! portExists (source) || ! portExists (destination))
        return false;
    const int error = jack_connect (client, source.toRawUTF8(), destination.toRawUTF8());
    return error == 0 || error == EEXIST;
}

std::optional<uint32_t> JackMtcPort::cycleFrameTime() const noexcept
{
    if (! isAlive())
        return std::nullopt;

    return jack_last_frame_time (client);
}

void JackMtcPort::pushBlock (const juce::MidiBuffer& messages, int offsetInCycle) noexcept
{
    if (! messages.isEmpty() && isAlive())
        pushBlock (messages, offsetInCycle, jack_last_frame_time (client));
}

void JackMtcPort::pushBlock (const juce::MidiBuffer& messages, int offsetInCycle, uint32_t cycleStart) noexcept
{
    if (messages.isEmpty() || ! isAlive())
        return;

    const uint32_t base = cycleStart
                          + (uint32_t) offsetInCycle
                          + (uint32_t) sendingDelayPeriods * period.load (std::memory_order_relaxed);

    for (const auto metadata : messages)
        queue.push (base + (uint32_t) metadata.samplePosition, metadata.data, metadata.numBytes);
}

int JackMtcPort::processCallback (uint32_t numFrames, void* arg)
{
    auto& self = *static_cast<JackMtcPort*> (arg);
    void* buffer = jack_port_get_buffer (self.port, numFrames);
    jack_midi_clear_buffer (buffer);

    const uint32_t cycleStart = jack_last_frame_time (self.client);

    // Incoming MIDI Time Code, each event at its frame on the frame clock.
    self.inputInUse.store (true);
    if (auto* sink = self.inputSink.load(); sink != nullptr && self.inputPort != nullptr)
    {
        void* input = jack_port_get_buffer (self.inputPort, numFrames);
        const uint32_t count = jack_midi_get_event_count (input);
        for (uint32_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event;
            if (jack_midi_event_get (&event, input, i) == 0)
                sink->push (event.buffer, (int) event.size, (double) (uint32_t) (cycleStart + event.time));
        }
    }
    self.inputInUse.store (false);

    self.queue.takeDue (cycleStart, numFrames, [buffer] (uint32_t offset, const uint8_t* data, int size)
    {
        return jack_midi_event_write (buffer, offset, data, (size_t) size) == 0;
    });

    return 0;
}

int JackMtcPort::bufferSizeCallback (uint32_t numFrames, void* arg)
{
    static_cast<JackMtcPort*> (arg)->period.store (numFrames, std::memory_order_relaxed);
    return 0;
}

void JackMtcPort::shutdownCallback (void* arg)
{
    // Called on a JACK thread when the server goes away or throws the client out.
    // Only the state: the client must not be closed from here.
    static_cast<JackMtcPort*> (arg)->life.shutDownByServer();
}

} // namespace KelStandalone
