#pragma once

// An on-screen MIDI keyboard with its own key drawing (gradient white keys,
// rounded black keys with a highlight), optional note numbers, coloured overlays
// over chosen notes, an optional velocity read-out bubble and a callback for
// right-clicks on keys (a right-click never plays a note). The owner fills
// overlays; the keyboard only draws them.

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <vector>

class MidiKeyboardWithOverlays : public juce::MidiKeyboardComponent
{
public:
    struct Overlay
    {
        int note = 0;
        juce::Rectangle<float> area;
        juce::Colour colour;
    };

    MidiKeyboardWithOverlays (juce::MidiKeyboardState&, juce::KeyboardComponentBase::Orientation);
    ~MidiKeyboardWithOverlays() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;

    // The note under a position in this component, or -1 outside it or off the keys.
    int noteAt (juce::Point<float> position);
    // Font height of the note numbers for the current key width.
    float noteNumberFontHeight() const;

    std::function<void (int note)> onNoteRightClicked;

    bool customLook = true;
    std::vector<Overlay> overlays;
    juce::Colour whiteOverlayColour { juce::Colours::red.withAlpha ((juce::uint8) 0x80) };
    juce::Colour blackOverlayColour { juce::Colours::yellow.withAlpha ((juce::uint8) 0x80) };
    bool showNoteNumbers = false;
    bool showVelocityBubble = false;
    juce::BubbleMessageComponent velocityBubble;

private:
    void drawOverlay (int midiNoteNumber, juce::Graphics&, juce::Colour defaultColour);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiKeyboardWithOverlays)
};
