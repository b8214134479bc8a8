/*
 * Receives UDP datagrams on the loopback and decodes the OSC timecode message from raw bytes. A
 * Receiver owns one socket from constructor to destructor, and a move hands that ownership on. Its
 * two reading methods empty the queue without waiting, whichever mode the socket was opened in.
 * The decoder works on a plain byte vector, so a drained datagram can be passed straight to it.
 */
#include "LoopbackUdp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace loopbackudp
{
Receiver::Receiver (int port, bool nonBlocking)
{
    fd = ::socket (AF_INET, SOCK_DGRAM | (nonBlocking ? SOCK_NONBLOCK : 0) | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons ((uint16_t) port);
    a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t len = sizeof (a);
    if (::bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a)) != 0
        || ::getsockname (fd, reinterpret_cast<sockaddr*> (&a), &len) != 0)
    {
        // close() may overwrite errno, so the reason for the failure is kept across it.
        const int error = errno;
        ::close (fd);
        fd = -1;
        errno = error;
        return;
    }
    boundPort = ntohs (a.sin_port);
}

// The source gives up the descriptor, so just one destructor closes it.
Receiver::Receiver (Receiver&& other) noexcept : fd (other.fd), boundPort (other.boundPort) { other.fd = -1; }

Receiver::~Receiver()
{
    if (fd >= 0)
        ::close (fd);
}

std::vector<std::vector<uint8_t>> Receiver::drain()
{
    std::vector<std::vector<uint8_t>> out;
    uint8_t buffer[1500];
    for (;;)
    {
        const auto n = ::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT);
        if (n < 0)
            return out;
        // An empty datagram gives n = 0 and is kept as an empty vector; a negative result ends the
        // loop.
        out.emplace_back (buffer, buffer + n);
    }
}

int Receiver::discard() noexcept
{
    uint8_t buffer[1500];
    int count = 0;
    while (::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT) >= 0)
        ++count;
    return count;
}

int refusedPort()
{
    Receiver r;
    return r.port();   // closed again as r goes
}

OscTimecode readOscTimecode (const std::vector<uint8_t>& p)
{
    size_t at = 0;
    auto text = [&] {
        std::string s;
        while (at < p.size() && p[at] != 0)
            s += (char) p[at++];
        // Steps over the terminating zero and its padding to the next multiple of 4: a zero at 3
        // leads to 4, a zero at 4 leads to 8.
        at = (at + 4) & ~(size_t) 3;
        return s;
    };
    auto number = [&] {
        uint32_t bits = 0;
        for (int i = 0; i < 4 && at < p.size(); ++i)
            bits = bits << 8 | p[at++];
        float f;
        std::memcpy (&f, &bits, 4);
        return f;
    };
    OscTimecode m;
    m.address = text();
    m.types = text();
    m.time = text();
    m.rate = number();
    m.speed = number();
    m.state = text();
    return m;
}
}   // namespace loopbackudp
