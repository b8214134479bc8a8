/*
 * Asks the JACK server, through a helper client that lives for one call, whether it runs and
 * whether another client holds one of the given names. The client closes on every return path
 * through its unique_ptr, and what libjack hands out is released with jack_free.
 */
#include "LiveJack.h"

#include <jack/jack.h>

#include <memory>

namespace TachyframeCli
{
namespace
{
struct ClientCloser
{
    void operator() (jack_client_t* c) const noexcept { jack_client_close (c); }
};
using Client = std::unique_ptr<jack_client_t, ClientCloser>;

void quietly (const char*) {}

Client openHelperClient()
{
    // With JackNoStartServer a missing server makes the open return null, which checkJackServer
    // reports as not running.
    jack_status_t status {};
    return Client (jack_client_open ("tachyframe-cli", JackNoStartServer, &status));
}

bool clientExists (jack_client_t* client, const juce::String& name)
{
    // A client with ports shows in the port list; one without shows only by name.
    const auto pattern = "^" + juce::String (name).replace (" ", "\\ ") + ":";
    // The anchor and the colon make the client name match whole: "Tachyframe" gives
    // "^Tachyframe:", which passes over "Tachyframe MTC:mtc_out".
    if (const char** ports = jack_get_ports (client, pattern.toRawUTF8(), nullptr, 0))
    {
        const bool any = ports[0] != nullptr;
        jack_free (ports);
        if (any)
            return true;
    }
    if (char* uuid = jack_get_uuid_for_client_name (client, name.toRawUTF8()))
    {
        jack_free (uuid);
        return true;
    }
    return false;
}
}   // namespace

void quietJackMessages()
{
    jack_set_error_function (quietly);
    jack_set_info_function (quietly);
}

JackServerCheck checkJackServer (const juce::StringArray& clientNames)
{
    JackServerCheck check;
    auto client = openHelperClient();
    if (client == nullptr)
        return check;

    check.running = true;
    for (const auto& name : clientNames)
    {
        if (clientExists (client.get(), name))
        {
            check.takenName = name;
            break;
        }
    }
    return check;
}
}   // namespace TachyframeCli
