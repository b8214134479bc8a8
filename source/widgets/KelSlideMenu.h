#pragma once

// A drawer menu: a panel with a title bar and a column of entries that slides in
// from the left over a translucent cover, and slides out again when an entry or
// the cover is clicked or Escape is pressed. A picked entry reaches onItemSelected
// once the panel has slid out. The menu owns its panel, cover and entries.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KelSlideMenu : public juce::Component,
                     public juce::KeyListener
{
public:
    class MenuPanel : public juce::Component
    {
    public:
        explicit MenuPanel (const juce::String& title);
        ~MenuPanel() override;
        void paint (juce::Graphics&) override;

        int headerHeight = 30;
        juce::Colour colour { 0x00000000u };
        juce::String title;
    };

    class BackgroundCover : public juce::Component
    {
    public:
        ~BackgroundCover() override;
        void paint (juce::Graphics&) override;
    };

    class MenuLabel : public juce::Label
    {
    public:
        MenuLabel (const juce::String& text, const juce::String& shortcut);
        ~MenuLabel() override;
        void paintOverChildren (juce::Graphics&) override;

        juce::String shortcut;
    };

    class MenuSeparator : public juce::Label
    {
    public:
        MenuSeparator (const juce::String& text, juce::Colour lineColour);
        ~MenuSeparator() override;
        void paintOverChildren (juce::Graphics&) override;

        juce::Colour lineColour;
    };

    KelSlideMenu (int width, int height, juce::String title);
    ~KelSlideMenu() override;

    void setItemHeight (int height, int spacingPercent);
    void setMenuSize (int width, int height);
    void setMenuColour (juce::Colour);
    // A text starting with "-" adds a separator (showing the text after its leading
    // minus signs), any other text an entry reporting itemId (-1: its index).
    void addMenuItem (const juce::String& text, int itemId, const juce::String& shortcut = {});

    // Opens the menu: cover and panel shown, entries laid out below the title bar,
    // the panel slides in; the menu takes keyboard focus so Escape reaches it.
    void Show();
    // Closes the menu: the panel slides out, the cover fades, then the menu hides.
    void Hide();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    using juce::Component::keyPressed;

    std::function<void (int)> onItemSelected;

    MenuPanel panel;
    BackgroundCover cover;
    juce::OwnedArray<juce::Label> items;
    juce::Colour menuColour { 0x00000000u };
    juce::Rectangle<int> hiddenBounds;
    juce::Rectangle<int> shownBounds;
    int itemHeight = 30;
    int menuWidth = 200;
    int menuHeight = 0;
    int itemSpacing = 0;
    int animationTime = 250;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelSlideMenu)
};
