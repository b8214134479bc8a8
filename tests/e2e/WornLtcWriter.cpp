// worn_ltc_writer: writes LTC as a worn tape plays it, for the end-to-end MTC run that
// follows code through damage. The code runs on an unbroken line from --start; a
// --drop takes whole frames out (silence where they were, the line going on beneath),
// and a --bad frame is written with other minutes (its parity mended, so only its
// time is wrong). A --splice cuts to other code at a frame boundary: the frame that
// would have carried the first time carries the second, and the count goes on from
// there (--drop and --bad labels after it are of the new count); --splice-gap puts
// that many samples of silence before the new code, so its frames begin off the old
// code's line, as those of two recordings joined together do. The output is a mono
// 16-bit WAV.
//
// usage: worn_ltc_writer --fps 24|25|30 --start HH:MM:SS:FF --seconds S [--rate HZ]
//                        [--drop HH:MM:SS:FF+COUNT]... [--bad HH:MM:SS:FF=MINUTES]
//                        [--splice HH:MM:SS:FF=HH:MM:SS:FF [--splice-gap N]] OUT.wav
//
// e.g. --drop 01:00:05:00+5 silences the five frames 01:00:05:00 .. 01:00:05:04, and
// --bad 01:00:04:00=7 writes the frame 01:00:04:00 as 01:07:04:00.

#include <ltc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
int usage (const char* why)
{
    std::fprintf (stderr, "worn_ltc_writer: %s\n"
                          "usage: worn_ltc_writer --fps 24|25|30 --start HH:MM:SS:FF --seconds S [--rate HZ]\n"
                          "                       [--drop HH:MM:SS:FF+COUNT]... [--bad HH:MM:SS:FF=MINUTES]\n"
                          "                       [--splice HH:MM:SS:FF=HH:MM:SS:FF [--splice-gap N]] OUT.wav\n",
                  why);
    return 2;
}

// Frame count of a non-drop label; -1 when the text is no label at this rate.
int64_t parseLabel (const std::string& text, int fps)
{
    int h = 0, m = 0, s = 0, f = 0;
    char tail = 0;
    if (std::sscanf (text.c_str(), "%d:%d:%d:%d%c", &h, &m, &s, &f, &tail) != 4
        || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || f < 0 || f >= fps)
        return -1;
    return ((int64_t) (h * 60 + m) * 60 + s) * fps + f;
}

void putLe (std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back ((uint8_t) (v >> (8 * i)));
}

bool writeWav (const std::string& path, const std::vector<int16_t>& samples, int rate)
{
    const auto dataBytes = (uint32_t) (samples.size() * 2);
    std::vector<uint8_t> header;
    header.insert (header.end(), { 'R', 'I', 'F', 'F' });
    putLe (header, 36 + dataBytes, 4);
    header.insert (header.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    putLe (header, 16, 4);
    putLe (header, 1, 2);              // PCM
    putLe (header, 1, 2);              // mono
    putLe (header, (uint32_t) rate, 4);
    putLe (header, (uint32_t) rate * 2, 4);
    putLe (header, 2, 2);              // bytes per sample frame
    putLe (header, 16, 2);             // bits
    header.insert (header.end(), { 'd', 'a', 't', 'a' });
    putLe (header, dataBytes, 4);

    FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite (header.data(), 1, header.size(), f) == header.size();
    for (auto s : samples)   // little-endian whatever the host
    {
        const uint8_t b[2] = { (uint8_t) ((uint16_t) s & 0xff), (uint8_t) ((uint16_t) s >> 8) };
        ok = ok && std::fwrite (b, 1, 2, f) == 2;
    }
    return std::fclose (f) == 0 && ok;
}
} // namespace

int main (int argc, char** argv)
{
    int fps = 0, rate = 48000;
    double seconds = 0.0;
    int64_t start = -1;
    struct Drop { int64_t from, count; };
    std::vector<Drop> drops;
    int64_t badFrame = -1;
    int badMinutes = -1;
    int64_t spliceFrom = -1, spliceTo = -1, spliceGap = 0;
    std::string outPath;

    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a.rfind ("--", 0) != 0)
        {
            if (! outPath.empty())
                return usage ("one output file only");
            outPath = a;
            continue;
        }
        if (i + 1 >= argc)
            return usage (("missing value after " + a).c_str());
        const std::string v = argv[++i];
        if (a == "--fps")
        {
            fps = std::atoi (v.c_str());
            if (fps != 24 && fps != 25 && fps != 30)
                return usage ("--fps must be 24, 25 or 30");
        }
        else if (a == "--rate") rate = std::atoi (v.c_str());
        else if (a == "--seconds") seconds = std::atof (v.c_str());
        else if (a == "--splice-gap")
        {
            spliceGap = std::atoll (v.c_str());
            if (spliceGap < 0)
                return usage ("--splice-gap must not be negative");
        }
        else if (a == "--splice")
        {
            if (fps == 0)
                return usage ("--fps must come before labels");
            const auto split = v.find ('=');
            if (split == std::string::npos)
                return usage (("malformed --splice " + v).c_str());
            spliceFrom = parseLabel (v.substr (0, split), fps);
            spliceTo = parseLabel (v.substr (split + 1), fps);
            if (spliceFrom < 0 || spliceTo < 0)
                return usage (("not a label: " + v).c_str());
        }
        else if (a == "--start" || a == "--drop" || a == "--bad")
        {
            if (fps == 0)
                return usage ("--fps must come before labels");
            const auto split = a == "--start" ? std::string::npos : v.find (a == "--drop" ? '+' : '=');
            if (a != "--start" && split == std::string::npos)
                return usage (("malformed " + a + " " + v).c_str());
            const int64_t label = parseLabel (v.substr (0, split), fps);
            if (label < 0)
                return usage (("not a label: " + v).c_str());
            if (a == "--start")
                start = label;
            else if (a == "--drop")
                drops.push_back ({ label, std::atoll (v.c_str() + split + 1) });
            else
            {
                badFrame = label;
                badMinutes = std::atoi (v.c_str() + split + 1);
                if (badMinutes < 0 || badMinutes > 59)
                    return usage ("the bad frame's minutes must be 0..59");
            }
        }
        else
            return usage (("unknown option " + a).c_str());
    }
    if (fps == 0 || start < 0 || ! (seconds > 0.0) || rate < 8000 || outPath.empty())
        return usage ("--fps, --start, --seconds and an output file are required");

    const auto standard = fps == 25 ? LTC_TV_625_50 : fps == 24 ? LTC_TV_FILM_24 : LTC_TV_525_60;
    LTCEncoder* encoder = ltc_encoder_create (rate, fps, standard, 0);
    if (encoder == nullptr)
        return usage ("libltc has no encoder for this rate");
    ltc_encoder_set_volume (encoder, -6.0);

    auto setTime = [&] (int64_t label) {
        SMPTETimecode t {};
        std::snprintf (t.timezone, sizeof t.timezone, "+0000");
        t.hours = (unsigned char) (label / fps / 3600);
        t.mins = (unsigned char) (label / fps / 60 % 60);
        t.secs = (unsigned char) (label / fps % 60);
        t.frame = (unsigned char) (label % fps);
        ltc_encoder_set_timecode (encoder, &t);
    };
    setTime (start);

    const auto total = (size_t) std::llround (seconds * rate);
    std::vector<int16_t> out;
    out.reserve (total + (size_t) rate);
    for (int64_t label = start; out.size() < total; ++label)
    {
        if (label == spliceFrom)
        {
            label = spliceTo;
            setTime (label);
            spliceFrom = -1;   // once
            out.insert (out.end(), (size_t) spliceGap, (int16_t) 0);
        }
        LTCFrame frame {};
        ltc_encoder_get_frame (encoder, &frame);
        const bool bad = label == badFrame;
        if (bad)
        {
            LTCFrame wrong = frame;
            wrong.mins_units = (unsigned int) (badMinutes % 10);
            wrong.mins_tens = (unsigned int) (badMinutes / 10);
            ltc_frame_set_parity (&wrong, standard);
            ltc_encoder_set_frame (encoder, &wrong);
        }
        ltc_encoder_encode_frame (encoder);
        if (bad)
            ltc_encoder_set_frame (encoder, &frame);   // the count goes on from the right time

        bool dropped = false;
        for (const auto& d : drops)
            dropped = dropped || (label >= d.from && label < d.from + d.count);

        ltcsnd_sample_t* buffer = nullptr;
        const int n = ltc_encoder_get_bufferptr (encoder, &buffer, 1);
        for (int i = 0; i < n; ++i)
            out.push_back (dropped ? (int16_t) 0 : (int16_t) (((int) buffer[i] - 128) * 256));
        ltc_encoder_inc_timecode (encoder);
    }
    ltc_encoder_free (encoder);
    out.resize (total);

    if (! writeWav (outPath, out, rate))
    {
        std::fprintf (stderr, "worn_ltc_writer: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}
