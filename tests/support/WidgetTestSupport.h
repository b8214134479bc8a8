#pragma once

// Helpers shared by the widget and UI engine tests: synthetic mouse events, painting
// a component into an image, pumping the message loop and simple film strips.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace widgettest
{
struct Mouse
{
    juce::Point<float> position;
    juce::ModifierKeys mods { juce::ModifierKeys::leftButtonModifier };
    int clicks = 1;
    bool dragged = false;
    std::optional<juce::Point<float>> downAt {};   // defaults to position
};

// A mouse event from the main mouse source, as JUCE would deliver it to target
// (positions in target's coordinates).
inline juce::MouseEvent mouseEvent (juce::Component& target, const Mouse& m)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), m.position, m.mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, now, m.downAt.value_or (m.position), now, m.clicks, m.dragged);
}

inline juce::MouseEvent at (juce::Component& target, float x, float y)
{
    return mouseEvent (target, { { x, y } });
}

inline juce::ModifierKeys rightButton() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

inline juce::MouseEvent rightClick (juce::Component& target, juce::Point<float> position)
{
    return mouseEvent (target, { position, rightButton() });
}

// The component and its children painted into a transparent ARGB image of its size.
inline juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

// Runs the message loop for ms milliseconds (timers, async updates, animations).
inline void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Runs the message loop until done() holds or the time is up; true when it held.
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pump (5);
    }
    return true;
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// A vertical film strip of frames, each width x frameHeight, frame i filled
// opaquely with red = i, green = 0x80, blue = 0x40 so a pixel tells its frame.
inline juce::Image verticalStrip (int frames, int width, int frameHeight)
{
    juce::Image strip (juce::Image::ARGB, width, frames * frameHeight, true);
    juce::Graphics g (strip);
    for (int i = 0; i < frames; ++i)
    {
        g.setColour (juce::Colour ((juce::uint8) i, (juce::uint8) 0x80, (juce::uint8) 0x40));
        g.fillRect (0, i * frameHeight, width, frameHeight);
    }
    return strip;
}

// The frame a pixel painted from verticalStrip shows; -1 for a pixel no frame covers.
inline int frameOf (juce::Colour pixel)
{
    if (pixel.getAlpha() != 0xFF || pixel.getGreen() != 0x80 || pixel.getBlue() != 0x40)
        return -1;
    return pixel.getRed();
}

inline juce::Image solidImage (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), c);
    return image;
}
// Stands in for the window: put on a top component (setCachedComponentImage), it
// collects the areas that repaints of the component or its children would send to
// the screen, and stops them there.
struct RepaintLog : juce::CachedComponentImage
{
    juce::Component& owner;
    juce::RectangleList<int> areas;

    explicit RepaintLog (juce::Component& c) : owner (c) {}
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        areas.add (owner.getLocalBounds());
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return false;
    }
    void releaseResources() override {}
};
}   // namespace widgettest
