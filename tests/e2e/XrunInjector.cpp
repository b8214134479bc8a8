// xrun_injector: a JACK client that makes the server lose cycles when told to. Its one
// output port carries silence; --feed connects it to input ports of other clients (the
// app's), which JACK then runs after this client in every cycle. At the times on its
// command line its process callback sleeps past the end of the period, and the cycles
// it holds up are lost for it and for every client downstream of it. The end-to-end
// runs start it beside the app so that every run, on any machine, meets xruns inside
// the span its judge looks at.
//
//   --feed PORT       connect the output to this input port (repeatable);
//   --at S:MS         block once, MS milliseconds, in the first cycle S seconds after
//                     this client's first cycle (on the server's frame clock);
//   --burst S:N:MS:K  block N times, MS milliseconds each, the first S seconds in and
//                     each later one K cycles after the one before;
//   --seconds S       leave S seconds after the first cycle (default: at SIGTERM or
//                     SIGINT).
//
// As it leaves it prints one line per block (when it was due, the frame time of the
// cycle it held, how long it held it, how far the frame clock had moved by its next
// cycle) and "xrun-injector blocks=B xruns=X lost-frames=F": X the xrun reports it
// received, F the frames the clients it feeds lost to its blocks (the cycle it held
// and those it missed) and to xruns of the machine's own (cycles it missed).
//
// What a blocked callback does on the dummy driver (jackd2 1.9.21, `jackd --no-realtime
// -d dummy -r 48000 -p 256` and the same with -R), measured with observer clients that
// stamp every cycle with jack_last_frame_time:
//
//   - the driver keeps its own time: it wakes every period whatever the clients do. A
//     wake-up that finds the cycle before still running ("client = ... was not
//     finished", "Process error" in the server's log) runs the graph again for the
//     clients that are not waiting on the late one, and skips the late client and every
//     client downstream of it;
//   - so a client fed by the blocked one loses the held cycle and those the blocked one
//     missed: its next cycle comes at once when the block ends, and its frame time has
//     jumped by the cycles lost plus one. 16 ms or 20 ms at period 256 (5.3 ms) lose 3
//     cycles (+1024 frames), 64 ms at period 1024 (21.3 ms) loses 3 (+4096); in the app
//     the first of them is the blocked client's own cycle. What those cycles carried on
//     its input ports never reaches it, and nothing it would have written in them leaves;
//   - a client not downstream of the blocked one (an unconnected one, a player feeding
//     the app) loses nothing: its frame times run on a period each cycle, on time;
//   - every client receives the xrun: one report per client not finished at that
//     wake-up (the blocked one and those waiting on it: two with one observer, about
//     six a block in the end-to-end runs), on each client's notification thread, where
//     jack_last_frame_time reads within a period either side of the first lost cycle
//     (later on a busy machine). The count says little about what was lost; the
//     frame-time jumps say exactly which cycles;
//   - a block shorter than what is left of the period loses nothing and is not
//     reported. On these 2-core machines a busy build beside the server also makes
//     xruns of its own, real-time scheduling or not: mostly a client a cycle or two
//     late, now and then the whole graph stalled (18 cycles at period 256 seen), and
//     then the player loses those cycles too and its code goes on later.
//
// usage: xrun_injector [--name CLIENT] [--feed PORT]... [--at S:MS]... [--burst S:N:MS:K]...
//                      [--seconds S]

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace
{
struct Block
{
    double due;   // seconds after the first cycle
    int ms;
    int afterCycles = 0;   // burst: cycles after the block before ended (0: at `due`)

    // Filled in by the process callback.
    int64_t began = -1;   // frame time of the cycle that blocked
    int64_t next = -1;    // frame time of the cycle after it
    double heldMs = 0.0;
};

struct Injector
{
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    std::vector<Block> blocks;   // in the order they fall due
    size_t nextBlock = 0;
    int64_t firstFrame = -1, unwrapped = -1, lastCycleEnd = -1, lostFrames = 0, cyclesSinceBlock = 0;
    uint32_t lastRaw = 0;
    uint32_t sampleRate = 48000;
    std::atomic<int> xruns { 0 };
    std::atomic<bool> started { false };
    std::atomic<bool> serverGone { false };

    static int process (jack_nframes_t n, void* arg)
    {
        auto& s = *static_cast<Injector*> (arg);
        auto* silence = static_cast<float*> (jack_port_get_buffer (s.out, n));
        std::fill (silence, silence + n, 0.0f);
        const uint32_t raw = jack_last_frame_time (s.client);
        s.unwrapped = s.unwrapped < 0 ? raw : s.unwrapped + (int64_t) (uint32_t) (raw - s.lastRaw);
        s.lastRaw = raw;
        if (s.firstFrame < 0)
        {
            s.firstFrame = s.unwrapped;
            s.started.store (true);
        }
        if (s.nextBlock > 0 && s.blocks[s.nextBlock - 1].next < 0)
        {
            // The first cycle after a block: the clients it feeds lost the held cycle too.
            auto& b = s.blocks[s.nextBlock - 1];
            b.next = s.unwrapped;
            if (b.next > s.lastCycleEnd)
                s.lostFrames += b.next - b.began;
        }
        else if (s.lastCycleEnd >= 0 && s.unwrapped > s.lastCycleEnd)
            s.lostFrames += s.unwrapped - s.lastCycleEnd;
        s.lastCycleEnd = s.unwrapped + n;
        ++s.cyclesSinceBlock;

        if (s.nextBlock >= s.blocks.size())
            return 0;
        auto& b = s.blocks[s.nextBlock];
        const bool due = b.afterCycles > 0 ? s.cyclesSinceBlock >= b.afterCycles
                                           : (double) (s.unwrapped - s.firstFrame) >= b.due * s.sampleRate;
        if (! due)
            return 0;

        // Sleeping, not spinning: on two cores a spinning client would take the time
        // the other clients need to catch up once the block is over.
        const auto from = std::chrono::steady_clock::now();
        const timespec t { b.ms / 1000, (long) (b.ms % 1000) * 1000000L };
        nanosleep (&t, nullptr);
        b.heldMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - from).count();
        b.began = s.unwrapped;
        ++s.nextBlock;
        s.cyclesSinceBlock = 0;
        return 0;
    }

    static int xrun (void* arg)
    {
        ++static_cast<Injector*> (arg)->xruns;
        return 0;
    }

    static void shutdown (void* arg) { static_cast<Injector*> (arg)->serverGone.store (true); }
};

std::atomic<bool> stopRequested { false };
void onSignal (int) { stopRequested.store (true); }

int usage (const char* why)
{
    std::fprintf (stderr, "xrun_injector: %s\n"
                          "usage: xrun_injector [--name CLIENT] [--feed PORT]... [--at S:MS]... [--burst S:N:MS:K]...\n"
                          "                     [--seconds S]\n",
                  why);
    return 2;
}
}   // namespace

int main (int argc, char** argv)
{
    std::string name = "xrun-injector";
    std::vector<std::string> feeds;
    double seconds = -1.0;
    std::vector<Block> blocks;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return usage (("missing value after " + a).c_str());
        const std::string v = argv[++i];
        if (a == "--name")
            name = v;
        else if (a == "--feed")
            feeds.push_back (v);
        else if (a == "--seconds")
            seconds = std::atof (v.c_str());
        else if (a == "--at")
        {
            double at = 0.0;
            int ms = 0;
            if (std::sscanf (v.c_str(), "%lf:%d", &at, &ms) != 2 || at < 0.0 || ms <= 0)
                return usage ("--at takes S:MS");
            blocks.push_back ({ at, ms });
        }
        else if (a == "--burst")
        {
            double at = 0.0;
            int count = 0, ms = 0, every = 0;
            if (std::sscanf (v.c_str(), "%lf:%d:%d:%d", &at, &count, &ms, &every) != 4 || at < 0.0 || count <= 0 || ms <= 0
                || every <= 0)
                return usage ("--burst takes S:N:MS:K");
            blocks.push_back ({ at, ms });
            for (int k = 1; k < count; ++k)
                blocks.push_back ({ at, ms, every });
        }
        else
            return usage (("unknown option " + a).c_str());
    }
    // Bursts keep their blocks together; otherwise in the order they fall due.
    std::stable_sort (blocks.begin(), blocks.end(), [] (const Block& x, const Block& y) { return x.due < y.due; });

    Injector s;
    s.blocks = blocks;
    s.client = jack_client_open (name.c_str(), JackNoStartServer, nullptr);
    if (s.client == nullptr)
        return usage ("no JACK server");
    s.sampleRate = jack_get_sample_rate (s.client);
    const uint32_t period = jack_get_buffer_size (s.client);
    s.out = jack_port_register (s.client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (s.out == nullptr)
        return usage ("cannot register the output port");
    jack_set_process_callback (s.client, Injector::process, &s);
    jack_set_xrun_callback (s.client, Injector::xrun, &s);
    jack_on_shutdown (s.client, Injector::shutdown, &s);
    std::signal (SIGTERM, onSignal);
    std::signal (SIGINT, onSignal);
    if (jack_activate (s.client) != 0)
        return usage ("cannot activate the client");
    for (const auto& port : feeds)
        if (jack_connect (s.client, jack_port_name (s.out), port.c_str()) != 0)
        {
            jack_client_close (s.client);
            return usage (("cannot connect to " + port).c_str());
        }

    const auto begin = std::chrono::steady_clock::now();
    while (! stopRequested.load() && ! s.serverGone.load()
           && (seconds < 0.0 || ! s.started.load()
               || std::chrono::steady_clock::now() - begin < std::chrono::duration<double> (seconds)))
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    const bool serverGone = s.serverGone.load();
    if (! serverGone)
        jack_deactivate (s.client);   // the process callback has stopped: its records are ours

    int done = 0;
    for (const auto& b : s.blocks)
    {
        if (b.began < 0)
            continue;
        ++done;
        std::printf ("block due=%.3f s at=%lld (%.3f s) held=%.1f ms next-cycle=%+lld frames (period %u)\n", b.due,
                     (long long) b.began, (double) (b.began - s.firstFrame) / s.sampleRate, b.heldMs,
                     b.next < 0 ? 0LL : (long long) (b.next - b.began), period);
    }
    std::printf ("xrun-injector blocks=%d xruns=%d lost-frames=%lld%s\n", done, s.xruns.load(), (long long) s.lostFrames,
                 serverGone ? " (the server went away)" : "");
    if (! serverGone)
        jack_client_close (s.client);
    return 0;
}
