/*
 * Turns the lengths of cleanly adjacent frames into speed figures. accept() passes each such
 * length to addSpeed(), which updates the plot's extremes and the current stretch; a break, an
 * unclean pair or a full stretch calls endSpeedStretch(), which adds that stretch's spectrum to a
 * running sum. finishSpeed() then derives the report's figures from these sums and the one-second
 * windows that accept() filled. It is const and does not close an open stretch, so that must be
 * done before it for the last frames to count.
 */
#include "LtcCheck.h"
#include "LtcCheckDetail.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The code's speed: per one-second window, and frame by frame in stretches whose
// spectrum gives the wow and flutter.

namespace LtcCheck
{
using namespace detail;

void Analyser::addSpeed (const Frame& f, double samplesPerFrame)
{
    // A frame ending on the last sample would land one past the end, hence the clamp; it needs at
    // least one column.
    const auto column = (size_t) std::clamp<int64_t> (
        totalSamples > 0 ? (int64_t) ((double) f.endSample / (double) totalSamples * report.plot.columns) : 0, 0,
        report.plot.columns - 1);
    plotLengthMin[column] = std::min (plotLengthMin[column], (float) samplesPerFrame);
    plotLengthMax[column] = std::max (plotLengthMax[column], (float) samplesPerFrame);

    stretch.push_back (samplesPerFrame);
    if ((int) stretch.size() == stretchLength)
        endSpeedStretch();
}

void Analyser::endSpeedStretch()
{
    const int n = (int) stretch.size();
    // A short stretch is dropped whole. It must still be cleared, or frames from both sides of a
    // break would be joined.
    if (n < minStretchLength)
    {
        stretch.clear();
        return;
    }

    double mean = 0.0;
    for (const double u : stretch)
        mean += u;
    mean /= n;
    stretchSamples += mean * n;
    stretchFrames += n;

    // Relative speed, its straight-line drift taken off.
    std::vector<double> x ((size_t) n);
    double sumI = 0.0, sumX = 0.0, sumII = 0.0, sumIX = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // A shorter frame means a faster tape: with a mean of 1600 samples, one of 1584 gives 1600
        // / 1584 - 1, about +0.0101.
        x[(size_t) i] = mean / stretch[(size_t) i] - 1.0;
        sumI += i, sumX += x[(size_t) i], sumII += (double) i * i, sumIX += i * x[(size_t) i];
    }
    // Least-squares line over the frame number; the divisor cannot be zero with n at least
    // minStretchLength.
    const double slope = (n * sumIX - sumI * sumX) / (n * sumII - sumI * sumI);
    const double offset = (sumX - slope * sumI) / n;

    // Hann window, zero-padded to stretchLength; one-sided power per bin scaled so the
    // bins add up to the mean square of the speed deviation.
    double windowPower = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * i / (n - 1));
        x[(size_t) i] = (x[(size_t) i] - offset - slope * i) * w;
        windowPower += w * w;
    }
    for (int k = 0; k <= stretchLength / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            // The phase wraps at stretchLength, not n, so bins of short and full stretches line up
            // and can be summed.
            const auto m = (size_t) (k * i % stretchLength);
            re += x[(size_t) i] * cosTable[m];
            im -= x[(size_t) i] * cosTable[(m + stretchLength * 3 / 4) % stretchLength];   // sin
        }
        // The first and last bins have no mirror image at negative frequencies; the others count
        // twice.
        const double sides = (k == 0 || k == stretchLength / 2) ? 1.0 : 2.0;
        speedSpectrum[(size_t) k] += sides * (re * re + im * im) / (windowPower * stretchLength);
    }
    ++stretches;
    stretch.clear();
}

void Analyser::finishSpeed (Report& r) const
{
    r.speedPerSecond.assign (windowPairs.size(), std::numeric_limits<float>::quiet_NaN());
    double sum = 0.0;
    int counted = 0;
    r.speedMin = std::numeric_limits<double>::infinity();
    r.speedMax = -std::numeric_limits<double>::infinity();
    for (size_t w = 0; w < windowPairs.size(); ++w)
    {
        if (windowPairs[w] < minPairsPerWindow)
            continue;
        // 25 pairs over 47520 samples at 48 kHz are 25.25 fps, a speed of 1.0101 against a 25 fps
        // label.
        const double speed = sampleRate * windowPairs[w] / windowSamples[w] / r.labelFps;
        r.speedPerSecond[w] = (float) speed;
        sum += speed;
        ++counted;
        r.speedMin = std::min (r.speedMin, speed);
        r.speedMax = std::max (r.speedMax, speed);
    }
    // With no window full enough, the overall measured rate stands in for all three figures.
    if (counted == 0 && std::isfinite (r.measuredFps))
        r.speedMin = r.speedMax = sum = r.measuredFps / r.labelFps, counted = 1;
    if (counted == 0)
        r.speedMin = r.speedMax = std::numeric_limits<double>::quiet_NaN();
    r.speedMean = counted > 0 ? sum / counted : std::numeric_limits<double>::quiet_NaN();

    const double labelLength = sampleRate / r.labelFps;
    for (size_t c = 0; c < (size_t) r.plot.columns; ++c)
        if (plotLengthMax[c] > 0.0f)
        {
            // The longest frame gives the lowest speed.
            r.plot.speedLow[c] = (float) (labelLength / plotLengthMax[c]);
            r.plot.speedHigh[c] = (float) (labelLength / plotLengthMin[c]);
        }

    if (stretches > 0)
    {
        // The measurement's noise (a frame's ends are read to the sample) is white: the
        // median bin of the band is its floor, taken off every bin.
        const double framesPerSecond = sampleRate * (double) stretchFrames / stretchSamples;
        const double binHz = framesPerSecond / stretchLength;
        // At 30 fps a bin is 30 / 256 = 0.117 Hz wide, so the band runs from bin 3 to bin 42. Bin
        // 0, the mean, is never included.
        const int lowest = std::max (1, (int) std::ceil (wowLowestHz / binHz));
        const int highest = std::min ((int) speedSpectrum.size() - 1, (int) std::floor (wowHighestHz / binHz));
        std::vector<double> band (speedSpectrum.begin() + lowest, speedSpectrum.begin() + std::max (lowest, highest + 1));
        if (! band.empty())
        {
            // nth_element reorders its input, and the peak search below needs the band in order.
            std::vector<double> sorted (band);
            std::nth_element (sorted.begin(), sorted.begin() + (std::ptrdiff_t) sorted.size() / 2, sorted.end());
            const double floor = sorted[sorted.size() / 2];
            double power = 0.0;
            for (const double p : band)
                power += std::max (0.0, p - floor);
            power /= stretches;
            // A sine of mean square P has amplitude sqrt (2P) and twice that peak to peak:
            // 0.0000005 gives 0.001, so 0.2 %.
            r.wowFlutterPercent = 100.0 * 2.0 * std::sqrt (2.0 * power);

            // The strongest bin, placed between its neighbours.
            const auto peak = (size_t) (std::max_element (band.begin(), band.end()) - band.begin());
            double where = (double) peak;
            if (peak > 0 && peak + 1 < band.size())
            {
                const double a = band[peak - 1], b = band[peak], c = band[peak + 1];
                const double curve = a - 2.0 * b + c;
                // Vertex of the parabola through three bins: for 2, 6, 4 the curve is -6 and the
                // shift +0.17, towards the larger neighbour.
                if (curve < 0.0)
                    where += 0.5 * (a - c) / curve;
            }
            r.wowFlutterHz = (where + lowest) * binHz;
        }
    }
}
}   // namespace LtcCheck
