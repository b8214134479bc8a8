#pragma once

// A drop-down list that does not use the platform's pop-up menus.
//
// The closed box shows the selected entry's text and a chevron. A click opens a
// scrollable list that slides out above or below the box inside the box's parent
// component; picking an entry selects it, closes the list and calls onChange.
// While the list is open the box listens to every release inside its parent, so a
// click anywhere else closes it. In menu mode the box paints nothing and serves as
// an invisible click target over other artwork.
//
// Ownership: the box owns its entries, the list container and the viewport; only
// their parent changes while the list is shown. The receiver of onChange is not
// owned. The delayed steps of the open and close animations hold a SafePointer and
// do nothing once the box is gone.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KelCustomComboBox : public juce::Component,
                          public juce::KeyListener,
                          public juce::FocusChangeListener
{
public:
    // One entry of the list; an entry whose text is "-" is a separator line.
    class ClickableLabel : public juce::Label
    {
    public:
        explicit ClickableLabel (const juce::String& text);
        ~ClickableLabel() override;

        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        int itemId = 0;
        bool isSelected = false;
        bool isSeparator = false;
        std::function<void (int)> onClick;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickableLabel)
    };

    // Holds the entries; paints the list background and the selection dot.
    class ListContainerComponent : public juce::Component
    {
    public:
        ListContainerComponent() = default;
        ~ListContainerComponent() override;
        void paint (juce::Graphics&) override;

        int markerY = 0;
    };

    // Shows the list container; draws the list outline and the "more entries" arrows.
    class ViewportWithOverlay : public juce::Viewport
    {
    public:
        ViewportWithOverlay() : juce::Viewport (juce::String()) {}
        ~ViewportWithOverlay() override;
        void paintOverChildren (juce::Graphics&) override;
    };

    KelCustomComboBox (int animationTime, bool drawArrow, bool menuMode);
    ~KelCustomComboBox() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void colourChanged() override;
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;

    // Appends an entry; "-" makes a separator that cannot be picked.
    void addItem (const juce::String& text, int itemId, bool isEnabled, juce::Colour textColour);
    // Selects (and marks) every entry with this id and shows its text. Never calls
    // onChange; the notification argument exists for JUCE-style call sites only.
    void setSelectedId (int itemId, juce::NotificationType = juce::dontSendNotification);
    void setFont (juce::Font& newFont);

    void Show();   // opens the list
    void Hide();   // closes the list

    // The delayed steps of Show and Hide; the animations' delayed calls run these.
    void finishOpening();
    void finishClosing();

    int getSelectedId() const noexcept { return selectedId; }
    const juce::String& getText() const noexcept { return text; }
    const juce::Font& getFont() const noexcept { return font; }
    bool isListOpen() const noexcept { return isOpen; }
    bool isOpenedAbove() const noexcept { return openedAbove; }
    int getNumItems() const noexcept { return items.size(); }
    ClickableLabel* getItem (int index) const noexcept { return items[index]; }
    ViewportWithOverlay& getListViewport() noexcept { return listViewport; }
    ListContainerComponent& getListContainer() noexcept { return listContainer; }
    // Where the list is heading (or lies, once the animation has ended).
    juce::Rectangle<int> getListTargetBounds() const noexcept { return listTarget; }

    std::function<void()> onChange;
    bool forceOpenBelow = false;
    int itemHeight = 0;   // 0 or less: the box's height
    int itemWidth = 0;    // 0 or less: the box's width

private:
    void itemPicked (int itemId);
    bool isPartOfList (const juce::Component*) const;
    void animateList (juce::Rectangle<int> target);

    bool isOpen = false;
    bool openedAbove = false;
    ListContainerComponent listContainer;
    ViewportWithOverlay listViewport;
    int selectedId = 0;
    juce::OwnedArray<ClickableLabel> items;
    juce::Font font;
    int animationTime;
    bool drawArrow;
    bool menuMode;
    juce::String text;

    // The component the list was shown in (the box's parent at the time of Show).
    juce::Component::SafePointer<juce::Component> listParent;
    juce::Rectangle<int> listTarget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelCustomComboBox)
};
