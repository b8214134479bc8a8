/*
 * Turns timecode into Art-Net packets and converts target lists between text and values. The
 * parsers split the text at commas, then walk each piece with one position that the readers move
 * past what they took, so anything left over at the end makes the piece an error. The first
 * problem ends the parse, and its message is returned in place of the list. toText writes the same
 * grammar back, and offsetTimecode shifts a time by a target's offset before it is encoded.
 */
#include "ArtNetTimecode.h"

#include "MtcTimeline.h"

#include <cctype>
#include <cstring>

namespace NetTimecode
{
// Drop-frame is tested first, because such code counts 30 and would otherwise come out as type 3.
// Counts below 24 fall to type 0 and those above 25 to type 3.
uint8_t artNetRateType (int fps, bool dropFrame) noexcept
{
    if (dropFrame)
        return 2;
    if (fps <= 24)
        return 0;
    if (fps == 25)
        return 1;
    return 3;
}

void encodeArtTimeCode (ArtTimeCodePacket& out, const Timecode& time, int fps, uint8_t streamId) noexcept
{
    static constexpr uint8_t header[8] = { 'A', 'r', 't', '-', 'N', 'e', 't', 0 };
    std::memcpy (out.data(), header, sizeof (header));
    out[8] = 0x00;   // OpCode 0x9700, low byte first
    out[9] = 0x97;
    out[10] = 0;    // ProtVerHi
    out[11] = 14;   // ProtVerLo
    out[12] = 0;    // Filler1
    out[13] = streamId;
    out[14] = (uint8_t) time.frames;
    out[15] = (uint8_t) time.seconds;
    out[16] = (uint8_t) time.minutes;
    out[17] = (uint8_t) time.hours;
    out[18] = artNetRateType (fps, time.dropFrame);
}

// Works on the frame's number within the day: the time becomes a label, the offset is added, and
// the sum is turned back into a time.
Timecode offsetTimecode (const Timecode& time, int fps, int frames) noexcept
{
    if (frames == 0)
        return time;
    // Drop-frame labels are worked out at 30 whatever fps says, and the same count must serve all
    // three FrameCount calls.
    const int countFps = time.dropFrame ? 30 : fps;
    const int64_t label = FrameCount::labelOf (time, countFps, time.dropFrame);
    // A negative label cannot be moved, so the time comes back without the offset.
    if (label < 0)
        return time;
    const int64_t day = FrameCount::framesPerDay (countFps, time.dropFrame);
    // A C++ remainder keeps the sign of its dividend, hence the added day. At 25 fps a day has
    // 2160000 frames, so label 0 moved by -1 gives -1, then 2159999, which is 23:59:59:24.
    const int64_t moved = ((label + frames) % day + day) % day;
    return FrameCount::timecodeOf (moved, countFps, time.dropFrame);
}

std::string Address::toString() const
{
    // The port is written even when it is 0 or the default, and callers that want the bare address
    // cut the text at its last colon.
    return std::to_string ((ipv4 >> 24) & 0xff) + "." + std::to_string ((ipv4 >> 16) & 0xff) + "."
           + std::to_string ((ipv4 >> 8) & 0xff) + "." + std::to_string (ipv4 & 0xff) + ":" + std::to_string (port);
}

namespace
{
std::string trimmed (const std::string& s)
{
    size_t a = 0, b = s.size();
    // The cast matters: isspace is undefined for a negative char, which a byte above 127 can be.
    while (a < b && std::isspace ((unsigned char) s[a]))
        ++a;
    while (b > a && std::isspace ((unsigned char) s[b - 1]))
        --b;
    return s.substr (a, b - a);
}

// Blank text gives no parts, but an empty piece between or after commas is kept, so the parsers
// can reject it: "a,,b" gives three parts and "a," gives two.
std::vector<std::string> splitTargets (const std::string& text)
{
    std::vector<std::string> parts;
    if (trimmed (text).empty())
        return parts;
    size_t from = 0;
    for (;;)
    {
        const auto comma = text.find (',', from);
        parts.push_back (trimmed (text.substr (from, comma == std::string::npos ? std::string::npos : comma - from)));
        if (comma == std::string::npos)
            return parts;
        from = comma + 1;
    }
}

// Reads decimal digits from s[pos], at most maxDigits of them; false if there are none
// or too many.
bool readNumber (const std::string& s, size_t& pos, long long& value, int maxDigits = 9)
{
    const size_t start = pos;
    value = 0;
    while (pos < s.size() && std::isdigit ((unsigned char) s[pos]))
    {
        // Reached only when another digit follows the allowed ones, so the value stays bounded and
        // cannot overflow. With a limit of 3, "255" is read and "2550" fails.
        if ((int) (pos - start) == maxDigits)
            return false;
        value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    return pos > start;
}

bool readIpv4 (const std::string& s, size_t& pos, uint32_t& ip)
{
    ip = 0;
    for (int part = 0; part < 4; ++part)
    {
        if (part > 0)
        {
            if (pos >= s.size() || s[pos] != '.')
                return false;
            ++pos;
        }
        long long v = 0;
        if (! readNumber (s, pos, v, 3) || v > 255)
            return false;
        ip = (ip << 8) | (uint32_t) v;
    }
    return true;
}

// "host" then ":port", the port required or optional; the error names the target.
std::string readAddress (const std::string& target, size_t& pos, bool portRequired, bool allowLocalhost, Address& out)
{
    static const std::string localhost = "localhost";
    // Only the start of the target is compared. Whatever follows the name is left at pos for the
    // port check and the caller's end check.
    if (allowLocalhost && target.compare (0, localhost.size(), localhost) == 0)
    {
        out.ipv4 = 0x7f000001;
        pos = localhost.size();
    }
    else if (! readIpv4 (target, pos, out.ipv4))
    {
        return "\"" + target + "\" is not an IPv4 address" + (allowLocalhost ? " or localhost" : "");
    }

    // Without a colon out.port keeps what the caller put there, which is how the Art-Net default
    // port survives.
    if (pos < target.size() && target[pos] == ':')
    {
        ++pos;
        long long port = 0;
        if (! readNumber (target, pos, port, 5) || port < 1 || port > 65535)
            return "\"" + target + "\": the port must be 1 to 65535";
        out.port = (int) port;
    }
    else if (portRequired)
    {
        return "\"" + target + "\" has no port (HOST:PORT)";
    }
    return {};
}

std::string tooMany (size_t count)
{
    return std::to_string (count) + " targets: at most " + std::to_string (maxTargets) + " are allowed";
}
}   // namespace

std::variant<std::vector<ArtNetTarget>, std::string> parseArtNetTargets (const std::string& text)
{
    std::vector<ArtNetTarget> targets;
    const auto parts = splitTargets (text);
    // Empty pieces count towards the limit too, as this comes before any piece is looked at.
    if ((int) parts.size() > maxTargets)
        return tooMany (parts.size());

    for (const auto& part : parts)
    {
        if (part.empty())
            return std::string ("an empty Art-Net target (two commas in a row?)");

        ArtNetTarget target;
        target.address.port = artNetPort;
        size_t pos = 0;
        if (auto error = readAddress (part, pos, false, false, target.address); ! error.empty())
            return error;

        if (pos < part.size() && part[pos] == '@')
        {
            ++pos;
            long long stream = 0;
            if (! readNumber (part, pos, stream, 4) || stream > 255)
                return "\"" + part + "\": the stream must be 0 to 255";
            target.streamId = (uint8_t) stream;
        }

        if (pos < part.size() && (part[pos] == '+' || part[pos] == '-'))
        {
            const bool negative = part[pos] == '-';
            ++pos;
            long long frames = 0;
            if (! readNumber (part, pos, frames, 7) || frames > maxOffsetFrames)
                return "\"" + part + "\": the offset must be 0 to " + std::to_string (maxOffsetFrames) + " frames either way";
            target.offsetFrames = (int) (negative ? -frames : frames);
        }

        if (pos != part.size())
            return "\"" + part + "\" is not an Art-Net target (ADDRESS[:PORT][@STREAM][+FRAMES])";
        targets.push_back (target);
    }
    return targets;
}

std::variant<std::vector<Address>, std::string> parseOscTargets (const std::string& text)
{
    std::vector<Address> targets;
    const auto parts = splitTargets (text);
    if ((int) parts.size() > maxTargets)
        return tooMany (parts.size());

    for (const auto& part : parts)
    {
        if (part.empty())
            return std::string ("an empty OSC target (two commas in a row?)");
        Address address;
        size_t pos = 0;
        // OSC has no default port, so one is required here, and localhost is accepted as a host.
        if (auto error = readAddress (part, pos, true, true, address); ! error.empty())
            return error;
        if (pos != part.size())
            return "\"" + part + "\" is not an OSC target (HOST:PORT)";
        targets.push_back (address);
    }
    return targets;
}

// Leaves out whatever the parser fills in by itself: the default port, stream 0 and offset 0. A
// negative offset brings its own minus sign, so only a plus has to be added.
std::string toText (const std::vector<ArtNetTarget>& targets)
{
    std::string text;
    for (const auto& t : targets)
    {
        if (! text.empty())
            text += ",";
        auto address = t.address.toString();
        if (t.address.port == artNetPort)
            address.resize (address.rfind (':'));
        text += address;
        if (t.streamId != 0)
            text += "@" + std::to_string (t.streamId);
        if (t.offsetFrames != 0)
            text += (t.offsetFrames > 0 ? "+" : "") + std::to_string (t.offsetFrames);
    }
    return text;
}

std::string toText (const std::vector<Address>& targets)
{
    std::string text;
    for (const auto& t : targets)
        text += (text.empty() ? "" : ",") + t.toString();
    return text;
}
}   // namespace NetTimecode
