// The keyboard's mouse handling on a desktop: right-clicks report notes and play
// nothing, presses play on the keyboard's channel, and a keyboard built from the
// layout sends its notes through the engine as MIDI bytes.

#include "ui/builders/LayoutTypeBuilders.h"
#include "widgets/MidiKeyboardWithOverlays.h"

#include "KeyboardTestSupport.h"
#include "BuilderFixture.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
struct NoteLog : juce::MidiKeyboardState::Listener
{
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        events.add ("on " + juce::String (channel) + " " + juce::String (note) + " " + juce::String (velocity, 2));
    }
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float) override
    {
        events.add ("off " + juce::String (channel) + " " + juce::String (note));
    }
    juce::StringArray events;
};

// A window-less top-level component on the desktop, so positions hit-test.
struct DesktopHost : juce::Component
{
    DesktopHost()
    {
        setBounds (50, 50, 800, 600);
        addToDesktop (0);
        setVisible (true);
    }
    ~DesktopHost() override { removeFromDesktop(); }
};
} // namespace

// The test keyboard on a desktop host, its notes logged.
class KeyboardMouse : public Keyboard
{
protected:
    void SetUp() override
    {
        Keyboard::SetUp();
        state.addListener (&log);
        host.addAndMakeVisible (keyboard);
    }
    void TearDown() override { state.removeListener (&log); }

    // A point on the white key of a note, below the black keys.
    juce::Point<float> onWhiteKey (int note) { return { keyboard.getKeyStartPosition (note) + 10.0f, 70.0f }; }

    DesktopHost host;
    NoteLog log;
};

TEST_F (KeyboardMouse, RightClickReportsTheNoteAndPlaysNothing)
{
    std::vector<int> rightClicked;
    keyboard.onNoteRightClicked = [&] (int note) { rightClicked.push_back (note); };

    Mouse right { onWhiteKey (62) };
    right.mods = rightButton();
    keyboard.mouseDown (mouseEvent (keyboard, right));
    keyboard.mouseDrag (mouseEvent (keyboard, right));
    keyboard.mouseUp (mouseEvent (keyboard, right));
    Mouse outside { { 400.0f, 40.0f } };
    outside.mods = rightButton();
    keyboard.mouseUp (mouseEvent (keyboard, outside));

    EXPECT_EQ (rightClicked, (std::vector<int> { 62, -1 }));
    EXPECT_TRUE (log.events.isEmpty());
}

TEST_F (KeyboardMouse, LeftClickPlaysTheNoteOnItsChannel)
{
    const auto p = onWhiteKey (64);
    keyboard.mouseDown (at (keyboard, p.x, p.y));
    EXPECT_TRUE (state.isNoteOn (3, 64));
    keyboard.mouseUp (at (keyboard, p.x, p.y));
    EXPECT_FALSE (state.isNoteOnForChannels (0xFFFF, 64));
    EXPECT_EQ (log.events.joinIntoString ("|"), "on 3 64 1.00|off 3 64");

    // Presses outside the component play nothing.
    keyboard.mouseDown (at (keyboard, 400.0f, 40.0f));
    keyboard.mouseUp (at (keyboard, 400.0f, 40.0f));
    EXPECT_EQ (log.events.size(), 2);
}

//==============================================================================
TEST (KeyboardFromLayout, PlaysOnItsChannelAsMidiBytesAndShowsOnlyThatChannel)
{
    DesktopHost host;
    juce::Component page;
    host.addAndMakeVisible (page);
    page.setBounds (host.getLocalBounds());
    PluginUI ui;
    ParameterBuilds parameters;
    auto& keyboards = ui.keyboards;

    layout::buildKeyboard (parameters.contextFor (ui, page, R"(<Parameter ID="keys" Type="Keyboard" Width="300" Height="80">
                        <Keyboard StartNote="48" EndNote="96" Channel="5" WhiteColor="0xFFF0F0E0"/></Parameter>)"));
    ASSERT_EQ (keyboards.size(), 1);
    auto& keyboard = *keyboards[0];
    EXPECT_EQ (keyboard.getMidiChannel(), 5);

    std::vector<std::vector<juce::uint8>> messages;
    ui.onMidiMessage = [&] (const juce::MidiMessage& m)
    {
        messages.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
    };
    keyboard.setVelocity (1.0f, false);
    const juce::Point<float> onC (keyboard.getKeyStartPosition (60) + 10.0f, 75.0f);
    keyboard.mouseDown (at (keyboard, onC.x, onC.y));
    keyboard.mouseUp (at (keyboard, onC.x, onC.y));
    ASSERT_EQ (messages.size(), 2u);
    EXPECT_EQ (messages[0], (std::vector<juce::uint8> { 0x94, 60, 127, 0 }));
    ASSERT_GE (messages[1].size(), 2u);
    EXPECT_EQ (messages[1][0], 0x84);
    EXPECT_EQ (messages[1][1], 60);

    // Notes arriving on other channels are not shown; its own channel's are.
    // (Without scroll buttons the keyboard shows its range from StartNote on.)
    ui.keyboardState.noteOn (1, 64, 1.0f);
    ui.keyboardState.noteOn (5, 65, 1.0f);
    const auto image = render (keyboard);
    auto keyColour = [&] (int note) { return image.getPixelAt ((int) keyboard.getKeyStartPosition (note) + 10, 75); };
    const auto idle = keyColour (67);
    EXPECT_EQ (keyColour (64), idle);
    EXPECT_NE (keyColour (65), idle);
    ui.onMidiMessage = nullptr;
    ui.keyboardState.allNotesOff (0);
    keyboards.clear();
}
