/*
 * Renders a finished Report in two forms: summaryText() builds labelled lines for a reader,
 * jsonText() one JSON object for a script. Neither measures anything or alters the report; the
 * helpers before them settle how numbers, times and strings are written. The two treat missing
 * figures differently. The text leaves out the speed, wow and noise lines when their figure is not
 * finite, while the JSON writes the same top-level keys in the same order for every report and
 * puts null where a figure is missing.
 */
#include "LtcCheck.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdio>

// The report as text for a reader and as JSON for a script.

namespace LtcCheck
{
namespace
{
// A value that is not finite would come out as "nan" or "inf", which is why summaryText() tests
// the measured rate, speed, wow and noise before it formats them.
std::string formatNumber (double value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return text;
}

// Hours and minutes come from the whole seconds, while the last field takes off full minutes only
// and so keeps the fraction. For 3725.5, whole is 3725: 1 hour, 62 % 60 = 2 minutes, and 3725.5 -
// 3720 = 5.5, written 1:02:05.500.
std::string clockText (double seconds)
{
    const auto whole = (int64_t) std::floor (seconds);
    char text[48];
    std::snprintf (text, sizeof (text), "%lld:%02d:%06.3f", (long long) (whole / 3600), (int) (whole / 60 % 60),
                   seconds - (double) (whole - whole % 60));
    return text;
}

// A figure rounded to what it means; null when it was not measured.
juce::var number (double value, int decimals)
{
    // JSON cannot express NaN or infinity, so they become an empty var, which JUCE writes as null.
    if (! std::isfinite (value))
        return {};
    // An integer var prints without a decimal point: 48000, not 48000.0.
    if (decimals == 0)
        return (juce::int64) std::llround (value);
    // With 2 decimals, -18.456 is scaled to -1845.6, rounded to -1846 and returned as -18.46.
    const double scale = std::pow (10.0, decimals);
    return std::round (value * scale) / scale;
}

juce::var text (const std::string& s)
{
    return juce::String::fromUTF8 (s.c_str());
}

// An object whose keys keep the order they are set in.
struct Object
{
    juce::DynamicObject::Ptr o = new juce::DynamicObject();

    // Returns the object itself so that calls can be chained, also on a temporary, which lives
    // until the end of the full expression.
    Object& set (const char* key, const juce::var& value)
    {
        o->setProperty (key, value);
        return *this;
    }
    // The var holds its own counted reference to the same DynamicObject, so a nested object
    // outlives the temporary Object that built it.
    operator juce::var() const { return juce::var (o.get()); }
};

// Keeps the order of the items. An empty vector gives an empty array rather than null, so a script
// can loop over it without a test.
template <typename T, typename Fn>
juce::var arrayOf (const std::vector<T>& items, Fn&& toVar)
{
    juce::Array<juce::var> a;
    for (const auto& item : items)
        a.add (toVar (item));
    return a;
}
}   // namespace

std::string summaryText (const Report& r, const std::string& fileName)
{
    std::string s;
    s += fileName + ": " + formatNumber (r.durationSeconds, 3) + " s at " + formatNumber (r.sampleRate, 0) + " Hz\n";
    // Without frames the summary ends here, before the lines that quote the first and last label,
    // the rate and the levels.
    if (r.frames == 0)
        return s + "no timecode: no LTC frame was decoded\n";

    s += "frames:    " + std::to_string (r.frames) + ", " + r.first + " to " + r.last + ", " + r.direction + "\n";
    // Sets the whole number of frames the code counts per second beside the rate measured from the
    // audio and the rate the label stands for; a dash replaces a measured rate that is not finite.
    s += "rate:      " + r.label + " (code counts " + std::to_string (r.codeFps) + " frames"
         + (r.dropFrame ? ", drop-frame flag set" : "") + "; measured "
         + (std::isfinite (r.measuredFps) ? formatNumber (r.measuredFps, 3) : std::string ("-")) + " fps against "
         + formatNumber (r.labelFps, 3) + ")\n";
    if (std::isfinite (r.speedMean))
        s += "speed:     " + formatNumber (r.speedMean, 4) + " mean, " + formatNumber (r.speedMin, 4) + " min, "
             + formatNumber (r.speedMax, 4) + " max (one-second windows)\n";
    if (std::isfinite (r.wowFlutterPercent))
        s += "wow:       " + formatNumber (r.wowFlutterPercent, 3) + " % peak-to-peak wow and flutter, mostly at "
             + formatNumber (r.wowFlutterHz, 2) + " Hz\n";
    s += "level:     " + formatNumber (r.levelMin, 1) + " / " + formatNumber (r.levelMedian, 1) + " / "
         + formatNumber (r.levelMax, 1) + " dBFS (min / median / max)\n";
    if (std::isfinite (r.snrMedian))
        s += "noise:     " + formatNumber (r.snrMedian, 1) + " dB signal-to-noise (median)\n";
    // Zero, a negative value and NaN all fail this test, so the line appears only for a real
    // shortfall. The noise test below works the same way.
    if (r.tooQuietBy > 0.0)
        s += "too quiet: " + formatNumber (r.tooQuietBy, 1) + " dB below the " + formatNumber (Report::quietLevelDbfs, 0)
             + " dBFS that readers slicing the input as it comes need\n";
    if (r.tooNoisyBy > 0.0)
        s += "too noisy: " + formatNumber (r.tooNoisyBy, 1) + " dB short of the " + formatNumber (Report::noisySnrDb, 0)
             + " dB signal-to-noise that readers slicing the input as it comes need\n";
    // The empty case must come first: both other branches call front(), which is undefined on an
    // empty vector.
    if (r.userBitsValues.empty())
        s += "user bits: not read\n";
    else if (r.userBitsConstant)
        s += "user bits: constant " + r.userBitsValues.front() + "\n";
    else
        s += "user bits: " + std::to_string (r.userBitsValues.size()) + (r.userBitsTruncated ? "+" : "")
             + " different values, first " + r.userBitsValues.front() + "\n";

    // The counts of dropouts, breaks, damaged and suspect frames are printed even when zero, so a
    // clean result is stated and not merely implied.
    s += "dropouts:  " + std::to_string (r.dropouts.size()) + "\n";
    for (const auto& d : r.dropouts)
        s += "  dropout at " + clockText (d.startSeconds) + " (" + formatNumber (d.startSeconds, 3) + " s) for "
             + formatNumber (d.durationSeconds, 3) + " s\n";
    s += "breaks:    " + std::to_string (r.breaks.size()) + "\n";
    // The kind is the word judge() chose, such as "jump" or "repeat", and the time is where the
    // breaking frame starts, not where it ends.
    for (const auto& b : r.breaks)
        s += "  " + b.kind + " at " + clockText (b.atSeconds) + " (" + formatNumber (b.atSeconds, 3) + " s): " + b.from
             + " -> " + b.to + "\n";
    s += "damaged:   " + std::to_string (r.damagedFrames.size()) + "\n";
    for (const auto& d : r.damagedFrames)
        s += "  damaged frame at " + clockText (d.atSeconds) + " (" + formatNumber (d.atSeconds, 3) + " s): " + d.decoded
             + ", expected " + d.expected + "\n";
    s += "suspect:   " + std::to_string (r.suspectFrames) + " (read from uncertain bits, or off the count unconfirmed)\n";
    return s;
}

std::string jsonText (const Report& r)
{
    // There is no early return here as in summaryText(): with no frames, the labels, the code rate
    // and the rate label become null through the empty var, and the keys stay.
    const bool any = r.frames > 0;
    const juce::var none;
    Object json;
    json.set ("sample_rate", number (r.sampleRate, 0))
        .set ("duration_s", number (r.durationSeconds, 6))
        .set ("frames", (juce::int64) r.frames)
        .set ("suspect_frames", (juce::int64) r.suspectFrames)
        .set ("first", any ? text (r.first) : none)
        .set ("last", any ? text (r.last) : none)
        .set ("direction", text (r.direction))
        .set ("rate", Object()
                          .set ("code_fps", any ? juce::var (r.codeFps) : none)
                          .set ("drop_frame", r.dropFrame)
                          .set ("measured_fps", number (r.measuredFps, 4))
                          .set ("label", any ? text (r.label) : none))
        .set ("speed", Object()
                           .set ("mean", number (r.speedMean, 5))
                           .set ("min", number (r.speedMin, 5))
                           .set ("max", number (r.speedMax, 5))
                           .set ("wow_flutter_pct", number (r.wowFlutterPercent, 4))
                           .set ("wow_flutter_hz", number (r.wowFlutterHz, 3)))
        .set ("level_dbfs", Object()
                                .set ("min", number (r.levelMin, 2))
                                .set ("median", number (r.levelMedian, 2))
                                .set ("max", number (r.levelMax, 2)))
        .set ("snr_db", number (r.snrMedian, 1))
        .set ("too_quiet_db", number (r.tooQuietBy, 1))
        .set ("too_noisy_db", number (r.tooNoisyBy, 1))
        .set ("dropouts", arrayOf (r.dropouts, [] (const Dropout& d) -> juce::var {
                  return Object().set ("start_s", number (d.startSeconds, 4)).set ("duration_s", number (d.durationSeconds, 4));
              }))
        .set ("breaks", arrayOf (r.breaks, [] (const Break& b) -> juce::var {
                  return Object()
                      .set ("at_s", number (b.atSeconds, 4))
                      .set ("from", text (b.from))
                      .set ("to", text (b.to))
                      .set ("kind", text (b.kind));
              }))
        .set ("damaged_frames", arrayOf (r.damagedFrames, [] (const DamagedFrame& d) -> juce::var {
                  return Object().set ("at_s", number (d.atSeconds, 4)).set ("decoded", text (d.decoded)).set ("expected", text (d.expected));
              }))
        .set ("user_bits", Object().set ("constant", r.userBitsValues.empty() ? none : juce::var (r.userBitsConstant)).set ("values", arrayOf (r.userBitsValues, [] (const std::string& v) { return text (v); })));
    // The true asks JUCE for the whole object on one line, so each report is one line of output
    // ending in a newline.
    return juce::JSON::toString (json, true).toStdString() + "\n";
}
}   // namespace LtcCheck
