// Every library widget with the pictures make_test_images.py draws, painted
// together into build/library-widgets.png for a look (docs/ keeps a copy).

#include "TestPaths.h"
#include "widgets/ImgAnimation.h"
#include "widgets/ImgRotaryKnob.h"
#include "widgets/ImgVerticalSlider.h"
#include "widgets/KelCustomKnob.h"
#include "widgets/KelCustomSlider.h"
#include "widgets/KelImageSlideSelector.h"
#include "widgets/KelPadXY.h"
#include "widgets/KelRealisticLED.h"
#include "widgets/KelSlideMenu.h"
#include "widgets/KelTableList.h"
#include "widgets/MidiKeyboardWithOverlays.h"
#include "widgets/NeedleVuMeter.h"
#include "widgets/TextFieldWithLabel.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// JUCE returns an invalid image when the file is missing or unreadable, and does not throw, so the
// test checks each picture before it builds the gallery.
juce::Image testImage (const char* name)
{
    return juce::ImageFileFormat::loadFrom (testpaths::sourceDir().getChildFile ("tests/library_widgets/images").getChildFile (name));
}

// One page holding the widgets at fixed places, each given a value that shows something other than
// its resting state. The constructor does all the setup, so a single render shows the finished
// page.
struct Gallery : juce::Component
{
    Gallery()
    {
        setSize (820, 420);
        add (field, 20, 20);
        // The false keeps the editor from sending a change message for this text.
        field.editor.setText ("01:00:00:00", false);

        add (knob, 20, 70, 60, 60);
        knob.setRange (0.0, 1.0);
        knob.setValue (0.3);
        knob.innerLabel = "Gain";
        add (imgKnob, 100, 75, 48, 48);
        imgKnob.setValue (0.7);
        add (slider, 170, 90);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.6);
        add (fader, 340, 20, 40, 200);
        fader.setBackgroundImage (testImage ("fader_track.png"));
        fader.setThumbImage (testImage ("fader_cap.png"));
        fader.setValue (0.75);

        add (pad, 400, 20, 200, 100);
        pad.setValue (0.3f, 0.6f);
        add (meter, 620, 20, 120, 80);
        meter.setValue (0.7f);
        for (int i = 0; i < 3; ++i)
        {
            add (leds[i], 20 + 30 * i, 150, 24, 24);
            // The LEDs sit at x = 20, 50 and 80. The first is red and lit; the green and the
            // second red one are off, to show how an unlit LED looks.
            leds[i].ledColour = i == 1 ? juce::Colours::limegreen : juce::Colours::red;
            leds[i].setValue (i == 0 ? 1.0f : 0.0f);
        }
        add (animation, 120, 150, 32, 32);
        animation.setValue (0.6f);
        add (selector, 170, 130);
        selector.showArrows = true;
        selector.setViewPosition (100, 0);

        add (table, 20, 200, 300, 120);
        table.setRowHeight (22);
        table.addColumn ("Name", 120, true, {}, false);
        table.addColumn ("Value", 150, false, {}, false);
        table.numRows = 4;
        // A JUCE list takes in a new row count only when told to update, so this comes after
        // numRows and before a row is selected.
        table.table.updateContent();
        table.table.selectRow (1);

        add (keyboard, 340, 240, 460, 80);
        keyboard.setAvailableRange (48, 84);
        // Range and key width come before the overlays, because getRectangleForKey works out its
        // rectangles from both, and the overlays keep the result.
        keyboard.setKeyWidth (20.0f);
        keyboard.showNoteNumbers = true;
        keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour (0xFFF0F0E0u));
        keyboard.overlays.push_back ({ 61, keyboard.getRectangleForKey (61), {} });
        // Trimming 60 from the top of an 80 high white key leaves a strip of 20 at its lower end.
        keyboard.overlays.push_back ({ 64, keyboard.getRectangleForKey (64).withTrimmedTop (60), {} });
        state.noteOn (1, 67, 1.0f);

        // Added last and as large as the page, so that it lies above the other widgets when it
        // opens.
        add (menu, 0, 0, 820, 420);
        menu.setMenuColour (juce::Colour (0xFF2A3A4A));
        menu.setMenuSize (200, 420);
        menu.addMenuItem ("Open", 1, "Ctrl+O");
        menu.addMenuItem ("---Recent", 0, {});
        menu.addMenuItem ("Quit", 2, {});
        menu.animationTime = 0;
    }

    // A negative width means that the widget keeps the size it already has and is only moved; the
    // height is then ignored.
    void add (juce::Component& c, int x, int y, int w = -1, int h = -1)
    {
        addAndMakeVisible (c);
        if (w < 0)
            c.setTopLeftPosition (x, y);
        else
            c.setBounds (x, y, w, h);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF404044)); }

    TextFieldWithLabel field { "fld", "Offset:", "", 70, 140, 24 };
    KelCustomKnob knob { "knob" };
    ImgRotaryKnob imgKnob { testImage ("knob_strip_64.png"), 64, false };
    KelCustomSlider slider { 150, 20, false };
    ImgVerticalSlider fader;
    KelPadXY pad { testImage ("pad_background.png"), testImage ("pad_handle.png"), 10, 10 };
    NeedleVuMeter meter { testImage ("meter_dial.png"), testImage ("needle_strip_20.png"), 20 };
    KelRealisticLED leds[3];
    ImgAnimation animation { testImage ("animation_strip_8.png"), 8 };
    KelImageSlideSelector selector { testImage ("selector_strip_4.png"), 4 };
    KelTableList table;
    // Declared before the keyboard, which is built on it and refers to it, so it also outlives the
    // keyboard.
    juce::MidiKeyboardState state;
    MidiKeyboardWithOverlays keyboard { state, juce::KeyboardComponentBase::horizontalKeyboard };
    KelSlideMenu menu { 820, 420, "Menu" };
};
} // namespace

TEST (Gallery, PaintsEveryLibraryWidgetFromTheTestPictures)
{
    // A missing picture ends the test here with a hint on how to make it, before the gallery is
    // built from invalid images.
    for (auto* name : { "knob_strip_64.png", "fader_cap.png", "fader_track.png", "pad_background.png", "pad_handle.png",
                        "needle_strip_20.png", "meter_dial.png", "selector_strip_4.png", "animation_strip_8.png" })
        ASSERT_TRUE (testImage (name).isValid()) << name << ": run make_test_images.py";

    Gallery gallery;
    // Both pictures come from the same gallery, so the closed one has to be taken before the menu
    // is shown.
    const auto closed = widgettest::render (gallery);
    gallery.menu.Show();
    // Passing true moves the panel to its final place, so the open picture does not depend on a
    // running message loop.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&gallery.menu.panel, true);   // slid in
    const auto open = widgettest::render (gallery);

    juce::Image both (juce::Image::RGB, gallery.getWidth(), gallery.getHeight() * 2, true);
    {
        // The inner block destroys the Graphics object, which ends the drawing before the image is
        // written out.
        juce::Graphics g (both);
        g.drawImageAt (closed, 0, 0);
        g.drawImageAt (open, 0, gallery.getHeight());
    }
    const auto file = testpaths::binaryDir().getChildFile ("library-widgets.png");
    // A JUCE FileOutputStream starts at the end of an existing file, so without this the new PNG
    // would be added after the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (both, out));

    // The open menu covers the page with its translucent cover and its panel.
    EXPECT_NE (open.getPixelAt (700, 10), closed.getPixelAt (700, 10));
    // The panel is 200 wide, so x = 100 falls inside it and shows the exact menu colour, while x =
    // 700 above is reached by the cover alone.
    EXPECT_EQ (open.getPixelAt (100, 200), juce::Colour (0xFF2A3A4A));
}
