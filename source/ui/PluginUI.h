#pragma once

// The layout-driven UI engine.
//
// PluginUI hosts the whole front panel. ParseXmlUI reads a layout document (see
// resources/MainUI.xml) and builds one tab page per Panel and one control per
// Parameter on it; LayoutBuilder.h describes how a layout type becomes a control
// and how new types are registered. PluginUI owns everything it builds, one owned
// collection per kind of control in creation (document) order, listens to the
// standard JUCE controls it made, and turns user actions into three callbacks its
// owner installs: a value report (product code, control ID, value), a MIDI message
// from on-screen keyboards, and a tab change. The owner finds a control with
// findById on the collection of its kind and talks to it directly, or pushes a
// value into every control with an ID through setValueById.
//
// Ownership: the collections delete their controls in reverse order of the
// member declarations below (shadows first, pages last, then tabs), which is why
// the member order matters. Pages are handed to the tab container too, but it only
// holds weak references to them, so each page is deleted exactly once.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

#include "widgets/ImgAnimation.h"
#include "widgets/ImgRotaryKnob.h"
#include "widgets/ImgToggleButton.h"
#include "widgets/ImgVerticalSlider.h"
#include "widgets/KelCustomComboBox.h"
#include "widgets/KelDropShadower.h"
#include "widgets/KelHtmlTextEdit.h"
#include "widgets/KelImageSlideSelector.h"
#include "widgets/KelPadXY.h"
#include "widgets/KelRealisticLED.h"
#include "widgets/KelSlideMenu.h"
#include "widgets/KelTableList.h"
#include "widgets/KelVuMeter2.h"
#include "widgets/MidiKeyboardWithOverlays.h"
#include "widgets/NeedleVuMeter.h"
#include "widgets/SingleFrameImgButton.h"
#include "widgets/TextFieldWithLabel.h"

class PluginUI : public juce::Component,
                 public juce::Slider::Listener,
                 public juce::Button::Listener,
                 public juce::ComboBox::Listener,
                 public juce::MidiKeyboardState::Listener
{
public:
    // The tab container; reports changes of the visible tab.
    class KelTabbedComponent : public juce::TabbedComponent
    {
    public:
        KelTabbedComponent();
        void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

        std::function<void (int, const juce::String&)> onCurrentTabChanged;
    };

    // A label that reports mouse-up instead of starting text editing.
    class ClickableLabel : public juce::Label
    {
    public:
        ClickableLabel (const juce::String& componentName, const juce::String& labelText);
        void mouseUp (const juce::MouseEvent&) override;

        std::function<void (const juce::MouseEvent&)> onMouseUp;
    };

    // What the host's audio/MIDI settings page is asked to look like. The host
    // applies the colours to the settings component's own look-and-feel.
    struct SettingsPageRequest
    {
        int width = 0, height = 0;
        juce::Colour backgroundColour;              // the panel's Color
        std::optional<juce::Colour> contentColour;  // the panel's ContentColor, when given
    };

    // Makes the host's audio/MIDI settings component; may return null when the host
    // cannot provide one (the page then stays empty). New engines take the default
    // factory, which the standalone application installs when it starts (none until
    // then: the page stays empty); tests install their own per engine.
    using SettingsComponentFactory = std::function<std::unique_ptr<juce::Component> (const SettingsPageRequest&)>;
    static void setDefaultSettingsComponentFactory (SettingsComponentFactory);

    PluginUI();
    ~PluginUI() override;

    // Builds the UI from a layout document. Malformed text or a wrong root builds
    // nothing; every other fault builds less. Meant to be called once: a second call
    // appends a second set of pages.
    void ParseXmlUI (const juce::String& layoutText);

    // Gives value to every value-carrying control whose component ID is id, without
    // any report.
    void setValueById (const juce::String& id, float value);

    // The first element of collection whose component ID is exactly id, or null.
    template <typename T>
    static T* findById (const juce::OwnedArray<T>& collection, const juce::String& id)
    {
        for (auto* element : collection)
            if (element != nullptr && element->getComponentID() == id)
                return element;
        return nullptr;
    }

    // The text that layout restrictions (ShowIf / HideIf) are matched against.
    juce::String restrictionEnvironment() const;

    void paint (juce::Graphics&) override;
    void resized() override;

    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

    // Sends a value report when onValueChanged is set. Builders use it for the
    // callbacks of widgets that have no JUCE listener.
    void reportValue (const juce::String& id, double value);

    // --- Owner callbacks (each may stay empty) --------------------------------
    std::function<void (int, const juce::String&)> onTabChanged;
    std::function<void (const juce::String& productCode, const juce::String& id, double value)> onValueChanged;
    std::function<void (const juce::MidiMessage&)> onMidiMessage;

    // --- From the layout's Product element ------------------------------------
    juce::String productCode;
    juce::String productName;

    // --- Host environment, fixed at construction, adjustable before ParseXmlUI ---
    // True inside the standalone application (a JUCEApplication exists). Settings
    // panels are built only then, and restrictions see "Standalone ".
    bool runsInStandaloneApp = false;
    SettingsComponentFactory createSettingsComponent;

    // --- Component tree and owned collections; declaration order is destruction order reversed ---
    std::unique_ptr<KelTabbedComponent> tabs;
    juce::LookAndFeel_V4 engineLookAndFeel;
    juce::MidiKeyboardState keyboardState;

    juce::OwnedArray<juce::Component> panels;
    juce::OwnedArray<juce::GroupComponent> groups;
    juce::OwnedArray<ImgRotaryKnob> imgKnobs;
    juce::OwnedArray<ImgToggleButton> imgToggleButtons;
    juce::OwnedArray<SingleFrameImgButton> singleImgButtons;
    juce::OwnedArray<ImgVerticalSlider> imgSliders;
    juce::OwnedArray<juce::Slider> sliders;          // also CustomSlider and CustomKnob
    juce::OwnedArray<juce::ComboBox> comboBoxes;
    juce::OwnedArray<KelCustomComboBox> customComboBoxes;
    juce::OwnedArray<juce::ToggleButton> toggleButtons;
    juce::OwnedArray<juce::TextButton> textButtons;
    juce::OwnedArray<juce::Label> labels;
    juce::OwnedArray<juce::ImageComponent> backgrounds;
    juce::OwnedArray<KelPadXY> padsXY;
    juce::OwnedArray<NeedleVuMeter> needleMeters;
    juce::OwnedArray<KelHtmlTextEdit> htmlViews;
    juce::OwnedArray<KelTableList> tableLists;
    juce::OwnedArray<KelImageSlideSelector> slideSelectors;
    juce::OwnedArray<TextFieldWithLabel> textFields;
    juce::OwnedArray<juce::TextEditor> textEditors;
    juce::OwnedArray<MidiKeyboardWithOverlays> keyboards;
    juce::OwnedArray<KelVuMeter2> vuMeters;
    juce::OwnedArray<ImgAnimation> animations;
    juce::OwnedArray<KelSlideMenu> slideMenus;
    juce::OwnedArray<KelRealisticLED> leds;
    juce::OwnedArray<KelDropShadower> shadows;

    std::unique_ptr<juce::Component> settingsComponent;
    juce::Viewport settingsViewport;
    juce::TooltipWindow tooltipWindow;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginUI)
};
