/*
 * Turns a finished report into one picture: a level panel above a speed panel on a shared time
 * axis, with dropouts and breaks marked across both. layoutFor fixes the panel rectangles from the
 * report's duration, and draw places everything tied to a time in seconds through the layout's
 * xForSeconds, while per-column data is placed by column index. Painting order matters, since
 * later layers cover earlier ones: grid, dropout shading, measured traces, then break lines and
 * their labels. writePng is independent of the drawing and stores an image by way of a temporary
 * file.
 */
#include "LtcPlot.h"

#include <cmath>
#include <limits>
#include <vector>

namespace LtcPlot
{
namespace
{
constexpr float levelTop = 6.0f, levelBottom = -60.0f;   // headroom keeps a full-scale trace off the border

// Whole minutes are used only when the tick step is itself a minute or more, so one axis doesn't
// mix units: 120 s reads "2 min" at step 60 but "120 s" at step 30. Steps below a second get one
// decimal, as neighbouring ticks would otherwise round to the same text.
juce::String secondsLabel (double s, double step)
{
    if (step >= 60.0 && std::fmod (s, 60.0) < 1e-6)
        return juce::String ((int) (s / 60.0)) + " min";
    return juce::String (s, step < 1.0 ? 1 : 0) + " s";
}

// Picks the smallest listed step that splits the span into at most about the wanted number of
// intervals: 95 s in 10 gives 9.5, so 10 s. Past the list it rounds up to whole multiples of two
// hours: 90000 s gives 9000, so 14400. A zero span yields 0.1, which keeps the caller's tick loop
// advancing.
double niceStep (double span, int wanted)
{
    const double raw = span / std::max (1, wanted);
    const double steps[] = { 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200 };
    for (const double s : steps)
        if (s >= raw)
            return s;
    return 7200.0 * std::ceil (raw / 7200.0);
}

// The timecode read nearest a time: the first one decoded at or after it, within a few columns.
juce::String timecodeNear (const LtcCheck::PlotSeries& p, double seconds)
{
    // Rounding up skips a column that began before the time, as its first timecode may be earlier.
    // The small subtraction keeps a quotient such as 100.0000000001 on column 100 instead of
    // pushing it to 101.
    const int column = (int) std::ceil (seconds / p.secondsPerColumn - 1e-9);
    for (int c = std::max (0, column); c < std::min (p.columns, column + 8); ++c)
        if (! p.firstTimecode[(size_t) c].empty())
            return p.firstTimecode[(size_t) c];
    return {};
}
} // namespace

int Layout::xForSeconds (double seconds) const
{
    const double t = durationSeconds > 0.0 ? seconds / durationSeconds : 0.0;
    // Scaling by width - 1 puts the recording's end on the panel's last pixel column rather than
    // one past it. A zero duration maps every time to the left edge.
    return level.getX() + (int) std::lround (t * (level.getWidth() - 1));
}

Layout layoutFor (const LtcCheck::Report& r)
{
    Layout l;
    l.durationSeconds = r.durationSeconds;
    l.level = { 80, 90, width - 110, 260 };
    // The speed panel must keep the level panel's x and width: xForSeconds and the column drawing
    // take their horizontal geometry from the level panel alone.
    l.speed = { 80, l.level.getBottom() + 40, width - 110, 110 };
    return l;
}

juce::Image draw (const LtcCheck::Report& r, const juce::String& title)
{
    const auto l = layoutFor (r);
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    const auto& p = r.plot;
    const auto text = juce::Colour (0xffe0e0e0);
    const auto grid = juce::Colour (0xff2c323b);

    // Title and the figures that matter most.
    g.setColour (text);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText (title, 20, 10, width - 40, 26, juce::Justification::centredLeft);
    g.setFont (juce::Font (15.0f));
    juce::String line;
    if (r.frames == 0)
        line = "no timecode decoded";
    else
        line << r.label << " (" << juce::String (r.measuredFps, 3) << " fps measured)   " << r.first << " to " << r.last
             << "   " << r.direction << "   speed " << juce::String (r.speedMean, 4);
    // Wow and flutter is NaN when the code never ran long enough to measure it, so the figure is
    // left out then.
    if (r.frames > 0 && std::isfinite (r.wowFlutterPercent))
        line << "   wow & flutter " << juce::String (r.wowFlutterPercent, 3) << " % at " << juce::String (r.wowFlutterHz, 2) << " Hz";
    if (r.frames > 0)
        line << "   level median "
             << juce::String (r.levelMedian, 1) << " dBFS   " << (int) r.dropouts.size() << " dropouts, "
             << (int) r.breaks.size() << " breaks, " << (int) r.damagedFrames.size() << " damaged frames";
    g.drawText (line, 20, 38, width - 40, 22, juce::Justification::centredLeft);

    // Panels and their grids.
    for (const auto& panel : { l.level, l.speed })
    {
        g.setColour (juce::Colour (0xff1b2027));
        g.fillRect (panel);
        g.setColour (grid);
        g.drawRect (panel.expanded (1));
    }

    g.setFont (juce::Font (13.0f));
    // Maps dBFS to a y that grows downwards, clamping to the scale so that no trace leaves the
    // panel. With 260 pixels of height, 0 dBFS lies 6/66 of 259, about 23.5 pixels, below the top.
    auto levelY = [&] (float db)
    {
        const float t = (juce::jlimit (levelBottom, levelTop, db) - levelTop) / (levelBottom - levelTop);
        return (float) l.level.getY() + t * (float) (l.level.getHeight() - 1);
    };
    for (float db = 0.0f; db >= levelBottom; db -= 10.0f)
    {
        const float y = levelY (db);
        g.setColour (grid);
        g.drawHorizontalLine ((int) y, (float) l.level.getX(), (float) l.level.getRight());
        g.setColour (text);
        g.drawText (juce::String ((int) db), 10, (int) y - 8, 60, 16, juce::Justification::centredRight);
    }
    g.drawText ("level dBFS", l.level.getX(), l.level.getY() - 22, 200, 18, juce::Justification::centredLeft);

    // Time axis with the timecode read at each tick.
    const double step = niceStep (r.durationSeconds, 10);
    // The tolerance saves a last tick that summing has pushed just past the end: three steps of
    // 0.1 add up to slightly more than 0.3.
    for (double s = 0.0; s <= r.durationSeconds + 1e-9; s += step)
    {
        const int x = l.xForSeconds (s);
        g.setColour (grid);
        g.drawVerticalLine (x, (float) l.level.getY(), (float) l.level.getBottom());
        g.drawVerticalLine (x, (float) l.speed.getY(), (float) l.speed.getBottom());
        g.setColour (text);
        g.drawText (secondsLabel (s, step), x - 60, l.speed.getBottom() + 6, 120, 16, juce::Justification::centred);
        g.setColour (text.withAlpha (0.7f));
        g.drawText (timecodeNear (p, s), x - 60, l.speed.getBottom() + 22, 120, 16, juce::Justification::centred);
    }
    g.setColour (text);
    g.drawText ("time (s) / timecode", width - 260, height - 24, 240, 18, juce::Justification::centredRight);

    // Dropouts: shaded across both panels.
    for (const auto& d : r.dropouts)
    {
        const int x0 = l.xForSeconds (d.startSeconds);
        // At least three pixels wide, so a short dropout in a long recording still shows.
        const int x1 = std::max (x0 + 3, l.xForSeconds (d.startSeconds + d.durationSeconds));
        g.setColour (dropoutColour.withAlpha (0.55f));
        g.fillRect (x0, l.level.getY(), x1 - x0, l.level.getHeight());
        g.fillRect (x0, l.speed.getY(), x1 - x0, l.speed.getHeight());
    }

    // Level of the decoded frames: min-max per column.
    g.setColour (levelColour);
    const double columnWidth = (double) l.level.getWidth() / p.columns;
    for (int c = 0; c < p.columns; ++c)
    {
        if (p.framesIn[(size_t) c] == 0)
            continue;
        const int x0 = l.level.getX() + (int) std::floor (c * columnWidth);
        // Each column ends where the next one starts, leaving no gaps. With more columns than
        // pixels both edges can floor to the same x, and the minimum of one pixel keeps the column
        // visible.
        const int x1 = std::max (x0 + 1, l.level.getX() + (int) std::floor ((c + 1) * columnWidth));
        const float yTop = levelY (p.levelMax[(size_t) c]), yBottom = levelY (p.levelMin[(size_t) c]);
        g.fillRect ((float) x0, yTop - 1.0f, (float) (x1 - x0), std::max (2.0f, yBottom - yTop + 2.0f));
    }

    // Speed frame by frame: the range of each column's frames, and a line through their
    // middles, on a scale that fits it (at least +-1 %). The line breaks where no frame
    // was measured for half a second.
    double deviation = 0.01;
    // The factor 1.2 leaves a margin around the largest excursion: a low of 0.98 gives a deviation
    // of 0.024, hence a scale from 0.976 to 1.024. Only speedLow is tested for NaN, here and when
    // drawing, so both ends of a column's range must be set together.
    for (size_t c = 0; c < p.speedLow.size(); ++c)
        if (std::isfinite (p.speedLow[c]))
            deviation = std::max ({ deviation, std::abs (p.speedLow[c] - 1.0) * 1.2, std::abs (p.speedHigh[c] - 1.0) * 1.2 });
    auto speedY = [&] (double s)
    {
        const double t = (1.0 + deviation - s) / (2.0 * deviation);
        return (float) l.speed.getY() + (float) juce::jlimit (0.0, 1.0, t) * (float) (l.speed.getHeight() - 1);
    };
    g.setColour (grid.brighter (0.4f));
    g.drawHorizontalLine ((int) speedY (1.0), (float) l.speed.getX(), (float) l.speed.getRight());
    g.setColour (text);
    g.drawText ("speed (1 = " + (r.label.empty() ? juce::String ("label") : juce::String (r.label)) + ")",
                l.speed.getX(), l.speed.getY() - 20, 400, 18, juce::Justification::centredLeft);
    for (const double s : { 1.0 + deviation, 1.0, 1.0 - deviation })
        g.drawText (juce::String (s, 3), 0, (int) speedY (s) - 8, 70, 16, juce::Justification::centredRight);

    g.setColour (speedColour);
    juce::Path speedPath;
    // The half second in columns: 5 at 0.1 s per column. The floor of 2 lets the line bridge a
    // single empty column when columns are long.
    const int maxGap = std::max (2, (int) std::ceil (0.5 / p.secondsPerColumn));
    // Far enough back that the first measured column, even column 0, exceeds the gap and opens a
    // sub-path.
    int lastColumn = -maxGap - 1;
    for (int c = 0; c < (int) p.speedLow.size(); ++c)
    {
        const float low = p.speedLow[(size_t) c], high = p.speedHigh[(size_t) c];
        if (! std::isfinite (low))
            continue;
        const float x0 = (float) l.level.getX() + (float) std::floor (c * columnWidth);
        const float x1 = std::max (x0 + 1.0f, (float) l.level.getX() + (float) std::floor ((c + 1) * columnWidth));
        const float yHigh = speedY (high), yLow = speedY (low);
        g.fillRect (x0, yHigh - 1.0f, x1 - x0, std::max (2.0f, yLow - yHigh + 2.0f));
        const float x = 0.5f * (x0 + x1), y = 0.5f * (yHigh + yLow);
        if (c - lastColumn > maxGap)
            speedPath.startNewSubPath (x, y);
        else
            speedPath.lineTo (x, y);
        lastColumn = c;
    }
    g.strokePath (speedPath, juce::PathStrokeType (2.0f));

    // Breaks: a line through both panels and a label with the two timecodes. Labels go
    // in the first row where they overlap no other; when every row is taken, the line
    // stands alone (the summary and the JSON list every break).
    const juce::Font labelFont (13.0f, juce::Font::bold);
    g.setFont (labelFont);
    constexpr int rows = 8, rowHeight = 18;
    // For each row, the x from which it is free again. A label at 100 that is 150 wide frees its
    // row from 256, so one starting at 200 goes a row lower. Only the latest right end is kept, so
    // the scheme counts on labels arriving roughly left to right.
    std::vector<int> rowFreeFrom (rows, std::numeric_limits<int>::min());
    g.setColour (breakColour);
    for (const auto& b : r.breaks)
    {
        const int x = l.xForSeconds (b.atSeconds);
        g.fillRect (x - 1, l.level.getY(), 3, l.level.getHeight());
        g.fillRect (x - 1, l.speed.getY(), 3, l.speed.getHeight());
    }
    // A second pass, so that no break line is drawn over a label already placed.
    for (const auto& b : r.breaks)
    {
        const int x = l.xForSeconds (b.atSeconds);
        const juce::String label = juce::String (b.kind) + ": " + b.from + " > " + b.to;
        const int labelWidth = labelFont.getStringWidth (label) + 8;
        // The label sits right of its line unless it would reach the panel's right edge, in which
        // case it flips to the left.
        const int lx = x + 4 + labelWidth < l.level.getRight() ? x + 4 : x - 4 - labelWidth;
        for (int row = 0; row < rows; ++row)
        {
            if (rowFreeFrom[(size_t) row] > lx)
                continue;
            rowFreeFrom[(size_t) row] = lx + labelWidth + 6;
            const int ly = l.level.getY() + 4 + rowHeight * row;
            g.setColour (background.withAlpha (0.85f));
            g.fillRect (lx, ly, labelWidth, rowHeight - 1);
            g.setColour (breakColour);
            g.drawText (label, lx + 4, ly, labelWidth - 8, rowHeight - 1, juce::Justification::centredLeft);
            break;
        }
    }
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // The image goes to a temporary file first, so a failed write leaves an existing target
    // untouched. The temporary is deleted when this object goes out of scope.
    juce::TemporaryFile temp (file);
    {
        // The inner scope closes the stream before the file replaces the target; an open handle
        // can block that on Windows.
        juce::FileOutputStream stream (temp.getFile());
        if (stream.failedToOpen())
            return false;
        juce::PNGImageFormat png;
        if (! png.writeImageToStream (image, stream))
            return false;
        // Output is buffered, so an error such as a full disk may surface only at the flush; the
        // status is read after it.
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}
} // namespace LtcPlot
