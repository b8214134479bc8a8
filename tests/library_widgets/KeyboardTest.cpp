// On-screen keyboard drawing: overlays, note numbers, white keys. Its mouse
// handling is tested on a desktop (KeyboardMouseTest.cpp).

#include "widgets/MidiKeyboardWithOverlays.h"

#include "KeyboardTestSupport.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace widgettest;

// Draws the fixture's keyboard into an image and checks single pixels, plus the font height the
// keyboard works out for its note numbers. Each test changes public members or colours first and
// renders afterwards, since only a new render shows the change.
TEST_F (Keyboard, OverlaysUseTheirColourOrTheDefaultForTheKeyKind)
{
    // 61 is a black key, 60 a white one.
    const auto black = keyboard.getRectangleForKey (61);
    const auto white = keyboard.getRectangleForKey (60);
    const juce::Point<int> onBlack ((int) black.getCentreX(), (int) black.getCentreY());
    const juce::Point<int> onWhite ((int) white.getCentreX(), 65);

    for (bool custom : { true, false })
    {
        keyboard.customLook = custom;
        // Without this the second pass would take its plain picture with the first pass's overlays
        // still on it.
        keyboard.overlays.clear();
        const auto plain = render (keyboard);

        keyboard.overlays.push_back ({ 61, black, juce::Colour() });
        keyboard.overlays.push_back ({ 60, { white.getX(), 60.0f, white.getWidth(), 10.0f }, juce::Colour (0xFF00FF00u) });
        const auto image = render (keyboard);

        // A default-constructed colour asks for the default, here half-transparent yellow on a
        // black key, so the expected pixel is blended from the plain one. The tolerance of 2
        // allows for rounding.
        const auto expected = plain.getPixelAt (onBlack.x, onBlack.y).overlaidWith (juce::Colour (0x80FFFF00u));
        const auto actual = image.getPixelAt (onBlack.x, onBlack.y);
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 2) << custom;
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2) << custom;
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2) << custom;
        EXPECT_EQ (image.getPixelAt (onWhite.x, onWhite.y), juce::Colour (0xFF00FF00u)) << custom;
    }
}

TEST_F (Keyboard, NoteNumberHeightFollowsTheKeyWidth)
{
    struct Case { float keyWidth, height; };
    // The heights fit 0.8 of the key width with a cap of 10: 8 gives 6.4, 12.5 just reaches 10,
    // and 20 would give 16.
    for (auto c : { Case { 20.0f, 10.0f }, Case { 8.0f, 6.4f }, Case { 12.5f, 10.0f } })
    {
        keyboard.setKeyWidth (c.keyWidth);
        EXPECT_FLOAT_EQ (keyboard.noteNumberFontHeight(), c.height) << c.keyWidth;
    }
}

TEST_F (Keyboard, CustomWhiteKeysAreAGradientFromDarkerToTheKeyColour)
{
    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour (0xFFC0C0C0u));
    const auto key = keyboard.getRectangleForKey (62);   // D: no octave text on it
    const auto image = render (keyboard);
    const auto top = image.getPixelAt ((int) key.getCentreX(), 3);
    const auto bottom = image.getPixelAt ((int) key.getCentreX(), 77);
    EXPECT_LT (top.getRed(), bottom.getRed());
    EXPECT_NEAR (bottom.getRed(), 0xC0, 6);
}
