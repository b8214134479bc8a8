/*
 * Builds the drawer and runs its opening and closing with the desktop's shared component animator.
 * The menu listens to the mouse on its panel, cover and clickable entries, so their events arrive
 * in its own mouseMove() and mouseUp(). Show() gives the entries their bounds, so changed sizes
 * count from the next opening, and slides the panel from hiddenBounds to shownBounds. Hide()
 * slides it back and makes the menu invisible one animationTime later. A picked entry's id is kept
 * as its component ID and reported by a timer with the same delay.
 */
#include "KelSlideMenu.h"

namespace
{
// The animator's proxy snapshots the component for the display it is on; without
// any display (a headless run) it has none to ask and the component animates itself.
bool proxiesAvailable()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace

//==============================================================================
KelSlideMenu::MenuPanel::MenuPanel (const juce::String& t) : title (t) {}
KelSlideMenu::MenuPanel::~MenuPanel() = default;

void KelSlideMenu::MenuPanel::paint (juce::Graphics& g)
{
    g.fillAll (colour);
    g.setColour (colour.darker (0.4f));
    // The band is 5 pixels taller than headerHeight, matching the y at which Show() places the
    // first entry.
    g.fillRect (0, 0, getWidth(), headerHeight + 5);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, 0.9f * (float) headerHeight)));
    g.drawText (title, 5, 5, getWidth() - 5, headerHeight - 10, juce::Justification::left, true);
}

KelSlideMenu::BackgroundCover::~BackgroundCover() = default;

void KelSlideMenu::BackgroundCover::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x80000000u));
}

KelSlideMenu::MenuLabel::MenuLabel (const juce::String& text, const juce::String& sc)
    : juce::Label (text, text), shortcut (sc)
{
}

KelSlideMenu::MenuLabel::~MenuLabel() = default;

void KelSlideMenu::MenuLabel::paintOverChildren (juce::Graphics& g)
{
    if (shortcut.isEmpty())
        return;
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (juce::jmax (0.1f, 0.65f * (float) getHeight())));
    g.drawText (shortcut + " ", getLocalBounds(), juce::Justification::right, true);
}

KelSlideMenu::MenuSeparator::MenuSeparator (const juce::String& text, juce::Colour line)
    : juce::Label ("-", text.trimCharactersAtStart ("-")), lineColour (line)
{
    setComponentID ("-2");
    setJustificationType (juce::Justification::centred);
    setColour (juce::Label::textColourId, lineColour);
}

KelSlideMenu::MenuSeparator::~MenuSeparator() = default;

void KelSlideMenu::MenuSeparator::paintOverChildren (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    const auto thickness = 0.1f * h;
    // Without text the line runs through the middle; with text it sits on the bottom edge: at a
    // height of 30 it is 3 thick and centred at 28.5.
    const auto y = getText().isEmpty() ? h / 2 : h - thickness / 2;
    g.setColour (lineColour);
    g.drawLine (0.0f, y, (float) getWidth(), y, thickness);
}

//==============================================================================
KelSlideMenu::KelSlideMenu (int width, int height, juce::String title)
    : panel (title),
      hiddenBounds (-200, 0, 200, height),
      shownBounds (0, 0, 200, height),
      menuHeight (height)
{
    setSize (width, height);

    cover.setBounds (0, 0, width, height);
    addChildComponent (cover);
    panel.setBounds (hiddenBounds);
    addChildComponent (panel);

    // False leaves out nested children: clickable entries register the menu themselves and would
    // otherwise report each event twice.
    panel.addMouseListener (this, false);
    cover.addMouseListener (this, false);
    addKeyListener (this);
    setWantsKeyboardFocus (true);

    setVisible (false);
}

KelSlideMenu::~KelSlideMenu()
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // The animator is shared and outlives the menu, so its work on the two members is dropped
    // before they are destroyed.
    animator.cancelAnimation (&panel, false);
    animator.cancelAnimation (&cover, false);
    removeKeyListener (this);
}

void KelSlideMenu::setItemHeight (int height, int spacingPercent)
{
    itemHeight = height;
    // A percentage of the height, held to 0..50: for a height of 30, both 50 and 80 give 15.
    itemSpacing = spacingPercent < 0 ? 0 : (int) (juce::jmin (spacingPercent, 50) * 0.01 * (double) height);
    panel.headerHeight = height;
    panel.repaint();
}

void KelSlideMenu::setMenuSize (int width, int height)
{
    menuWidth = width;
    menuHeight = height;
    hiddenBounds = { -width, 0, width, height };
    shownBounds = { 0, 0, width, height };
    panel.setBounds (hiddenBounds);
    setVisible (false);
}

void KelSlideMenu::setMenuColour (juce::Colour c)
{
    menuColour = c;
    panel.colour = c;
    panel.repaint();
}

void KelSlideMenu::addMenuItem (const juce::String& text, int itemId, const juce::String& shortcut)
{
    juce::Label* entry = nullptr;
    if (text.startsWith ("-"))
    {
        // The line colour is fixed here from the current menuColour, so setMenuColour() has to
        // come first. No mouse listener is added, so a click on a separator picks nothing and
        // leaves the menu open.
        entry = items.add (new MenuSeparator (text, menuColour.contrasting (0.25f)));
    }
    else
    {
        entry = items.add (new MenuLabel (text, shortcut));
        entry->setComponentID (juce::String (itemId));
        entry->addMouseListener (this, false);
    }
    panel.addAndMakeVisible (entry);
}

void KelSlideMenu::Show()
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    animator.cancelAnimation (&panel, false);
    animator.cancelAnimation (&cover, false);

    // Summed in 64 bits and held within a range no screen reaches, so absurd item
    // heights cannot overflow the positions.
    constexpr juce::int64 maxY = 1 << 24;
    // With a header of 30, entries of 30 and a spacing of 6, the entries start at 35, 71 and 107.
    juce::int64 y = juce::jmin ((juce::int64) panel.headerHeight + 5, maxY);
    for (auto* entry : items)
    {
        entry->setBounds (0, (int) y, menuWidth, itemHeight);
        entry->setColour (juce::Label::backgroundColourId, juce::Colours::transparentWhite);
        y = juce::jmin (y + itemHeight + itemSpacing, maxY);
    }

    setVisible (true);
    cover.setBounds (getLocalBounds());
    // Hide() fades the cover to alpha 0, which would otherwise remain at the next opening.
    cover.setAlpha (1.0f);
    cover.setVisible (true);
    panel.setBounds (hiddenBounds);
    panel.setAlpha (1.0f);
    panel.setVisible (true);
    panel.toFront (false);
    animator.animateComponent (&panel, shownBounds, 1.0f, animationTime, false, 0.0, 0.0);

    if (isShowing())
        grabKeyboardFocus();
}

void KelSlideMenu::Hide()
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // Starts the slide from the fully open place even when the opening had not finished.
    panel.setBounds (shownBounds);
    animator.animateComponent (&panel, hiddenBounds, 1.0f, animationTime, proxiesAvailable(), 0.0, 0.0);

    if (animationTime > 0 && cover.isShowing())
        animator.animateComponent (&cover, cover.getBounds(), 0.0f, animationTime, proxiesAvailable(), 1.0, 1.0);
    // Has to follow the fade's start, because isShowing() above needs the cover still visible.
    // From here the real cover takes no more clicks.
    cover.setVisible (false);

    // The panel slides inside the menu, so hiding the menu waits until it is out; the safe pointer
    // covers a menu deleted in the meantime.
    juce::Component::SafePointer<KelSlideMenu> self (this);
    juce::Timer::callAfterDelay (animationTime, [self]
    {
        if (self != nullptr)
            self->setVisible (false);
    });
}

void KelSlideMenu::mouseMove (const juce::MouseEvent& e)
{
    for (auto* entry : items)
        entry->setColour (juce::Label::backgroundColourId, juce::Colours::transparentWhite);
    // eventComponent is the component that received the event; for the panel or cover the cast
    // gives null and no entry stays highlighted.
    if (auto* label = dynamic_cast<juce::Label*> (e.eventComponent))
        label->setColour (juce::Label::backgroundColourId, menuColour.brighter (0.4f));
}

void KelSlideMenu::mouseUp (const juce::MouseEvent& e)
{
    Hide();

    auto* label = dynamic_cast<juce::Label*> (e.eventComponent);
    if (label == nullptr)
        return;

    auto id = label->getComponentID().getIntValue();
    // The index counts separators too: in entry, separator, entry the last one reports 2.
    if (id == -1)
        id = items.indexOf (label);

    juce::Component::SafePointer<KelSlideMenu> self (this);
    juce::Timer::callAfterDelay (animationTime, [self, id]
    {
        if (self != nullptr && self->onItemSelected)
            self->onItemSelected (id);
    });
}

void KelSlideMenu::resized()
{
    cover.setSize (getWidth(), getHeight());
}

bool KelSlideMenu::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown()))
        Hide();
    // Every key counts as handled, so none passes on to parent components while the menu has the
    // focus.
    return true;
}
