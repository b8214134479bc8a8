#pragma once

// The few words `tachyframe-cli live` has with the JACK server outside the audio
// path: whether a server runs and whether the product's client names are free there
// (the app and live must not both be "Tachyframe"). It opens a short-lived client of
// its own, without starting a server; the connections asked for on the command line
// are made through the MTC port's client once that runs. Message thread, at start-up
// only: a client opened after the server has gone would make libjack free the
// process's dead clients.

#include <juce_core/juce_core.h>

namespace TachyframeCli
{
struct JackServerCheck
{
    bool running = false;
    juce::String takenName;   // a client name of ours that another client holds; empty: free
};

// Looks for the clients named (by their ports and their names) on the default server
// (JACK_DEFAULT_SERVER, else the usual one).
JackServerCheck checkJackServer (const juce::StringArray& clientNames);

// From now on libjack writes nothing to stderr by itself (a missing server, say):
// the command reports what matters in its own words.
void quietJackMessages();
}   // namespace TachyframeCli
