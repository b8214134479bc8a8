#pragma once

// The keyboard the keyboard tests draw and click: 300 x 80 pixels, keys 48 to 84 at
// 20 pixels a white key with C4 (60) at the left edge, no scroll buttons, MIDI
// channel 3 and full velocity.

#include "widgets/MidiKeyboardWithOverlays.h"

#include <gtest/gtest.h>

class Keyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        keyboard.setBounds (0, 0, 300, 80);
        keyboard.setAvailableRange (48, 84);
        keyboard.setKeyWidth (20.0f);
        keyboard.setScrollButtonsVisible (false);
        keyboard.setLowestVisibleKey (60);
        keyboard.setMidiChannel (3);
        keyboard.setVelocity (1.0f, false);
    }

    juce::MidiKeyboardState state;
    MidiKeyboardWithOverlays keyboard { state, juce::KeyboardComponentBase::horizontalKeyboard };
};
