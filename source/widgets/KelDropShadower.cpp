/*
 * Places a blurred copy of a control's outline behind that control and paints it from a cached
 * picture. The constructor fixes the bounds, the outline and the stacking order once; paint then
 * only decides whether the cached picture still fits the screen scale, must be drawn again or is
 * too large to keep.
 */
#include "KelDropShadower.h"

namespace
{
// Positions and sizes stay within +-2^24 pixels, so that the component's edges
// (x + width) never overflow an int.
int clampToInt (juce::int64 v)
{
    constexpr juce::int64 limit = 1 << 24;
    return (int) juce::jlimit (-limit, limit, v);
}
} // namespace

KelDropShadower::KelDropShadower (juce::Component& o, juce::Colour colour, int radius, juce::Point<int> offset, juce::Path outline)
    : owner (&o)
{
    const int r = juce::jlimit (0, maxRadius, radius);
    shadow = juce::DropShadow (colour, r, offset);

    // 64-bit sums: positions and offsets come from layout text and may be huge.
    const auto ob = o.getBounds();
    const juce::int64 dx = offset.x, dy = offset.y;
    // A control at (10, 20) of 100 x 50 with radius 8 and offset (2, 3) gets bounds (4, 15, 116,
    // 66). The outline is shifted by (6, 5), back onto the control's own place, because
    // juce::DropShadow adds the offset itself when it draws.
    setBounds (clampToInt ((juce::int64) ob.getX() + dx - r),
               clampToInt ((juce::int64) ob.getY() + dy - r),
               clampToInt (juce::jmax ((juce::int64) 0, (juce::int64) ob.getWidth() + 2 * r)),
               clampToInt (juce::jmax ((juce::int64) 0, (juce::int64) ob.getHeight() + 2 * r)));

    setVisible (true);
    if (auto* parent = o.getParentComponent())
        parent->addChildComponent (this);

    const auto shiftX = (float) ((juce::int64) r - dx);
    const auto shiftY = (float) ((juce::int64) r - dy);
    if (! outline.isEmpty())
    {
        shape = outline;
        shape.applyTransform (juce::AffineTransform::translation (shiftX, shiftY));
    }
    else
    {
        shape.addRectangle (shiftX, shiftY, (float) ob.getWidth(), (float) ob.getHeight());
    }

    // The shadow was just added in front of its siblings, so the control has to be raised above
    // it. This also lifts the control over its other siblings, so creation order affects stacking.
    // False leaves the keyboard focus alone.
    o.toFront (false);
}

KelDropShadower::~KelDropShadower() = default;

void KelDropShadower::paint (juce::Graphics& g)
{
    if (owner == nullptr || ! owner->isVisible())
        return;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto w = (juce::int64) std::ceil ((double) getWidth() * scale);
    const auto h = (juce::int64) std::ceil ((double) getHeight() * scale);
    // The product is taken in 64 bits, as both sides can be large. An older picture is released
    // here so that it doesn't stay in memory unused.
    if (w <= 0 || h <= 0 || w * h > maxCachedPixels)
    {
        blurred = {};
        shadow.drawForPath (g, shape);
        return;
    }

    if (blurred.isNull() || blurredScale != scale || blurred.getWidth() != (int) w || blurred.getHeight() != (int) h)
    {
        blurred = juce::Image (juce::Image::ARGB, (int) w, (int) h, true);
        juce::Graphics picture (blurred);
        picture.addTransform (juce::AffineTransform::scale (scale));
        shadow.drawForPath (picture, shape);
        blurredScale = scale;
    }

    // The picture already holds physical pixels; shrinking it by 1 / scale cancels the context's
    // own scaling, so it is copied pixel for pixel.
    if (scale == 1.0f)
        g.drawImageAt (blurred, 0, 0);
    else
        g.drawImageTransformed (blurred, juce::AffineTransform::scale (1.0f / scale));
}
