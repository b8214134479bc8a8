/*
 * Implements a drop-down box whose list is a viewport placed in the box's parent and opened and
 * closed by animating its bounds. Show lays out the entries and starts the animation; after
 * animationTime, finishOpening listens to the parent's mouse events and sets isOpen. A click on an
 * entry reaches itemPicked, which selects it, calls Hide and then onChange. Hide shrinks the list,
 * and finishClosing later takes it off the parent. isOpen changes only in the two delayed steps,
 * so during an animation it still holds the earlier state.
 */
#include "KelCustomComboBox.h"

namespace
{
bool anyComponentAnimating()
{
    // Asks the desktop's shared animator, so an animation of some unrelated component counts too.
    return juce::Desktop::getInstance().getAnimator().isAnimating();
}
} // namespace

//==============================================================================
KelCustomComboBox::ClickableLabel::ClickableLabel (const juce::String& labelText)
    : juce::Label (labelText, labelText)
{
}

KelCustomComboBox::ClickableLabel::~ClickableLabel() = default;

void KelCustomComboBox::ClickableLabel::mouseUp (const juce::MouseEvent& e)
{
    // A release that ends a drag-scroll of the list must not pick the entry.
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    if (onClick)
        onClick (itemId);
}

void KelCustomComboBox::ClickableLabel::paint (juce::Graphics& g)
{
    if (! isSeparator)
    {
        juce::Label::paint (g);
        return;
    }
    const auto y = (float) (getHeight() / 2);
    g.setColour (findColour (juce::Label::textColourId).darker (0.4f));
    g.drawLine (0.0f, y, (float) (getWidth() - 5), y, 2.0f);
}

//==============================================================================
KelCustomComboBox::ListContainerComponent::~ListContainerComponent() = default;

void KelCustomComboBox::ListContainerComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ComboBox::backgroundColourId));
    if (markerY > 0)
    {
        g.setColour (findColour (juce::ComboBox::textColourId));
        g.fillEllipse (6.0f, (float) markerY, 11.0f, 11.0f);
    }
}

//==============================================================================
KelCustomComboBox::ViewportWithOverlay::~ViewportWithOverlay() = default;

void KelCustomComboBox::ViewportWithOverlay::paintOverChildren (juce::Graphics& g)
{
    const auto outline = findColour (juce::ComboBox::outlineColourId);
    // A colour value of 0, fully transparent, means no outline.
    if (outline.getARGB() != 0)
    {
        g.setColour (outline);
        g.drawRect (getLocalBounds().toFloat(), 1.0f);
    }

    // The scroll hints would smear over the moving list; draw them only at rest.
    if (anyComponentAnimating())
        return;

    const float w = (float) getWidth(), h = (float) getHeight();
    const int contentHeight = getViewedComponent() != nullptr ? getViewedComponent()->getHeight() : 0;
    g.setColour (findColour (juce::ComboBox::textColourId).withAlpha ((juce::uint8) 0x80));
    // The down arrow shows while content remains below: a list 300 high in a view of 100 has it at
    // positions 0 to 199. The up arrow needs only a position above 0.
    if (getViewPositionY() < contentHeight - getHeight())
        g.drawArrow ({ w - 10.0f, h - 30.0f, w - 10.0f, h - 4.0f }, 2.0f, 10.0f, 10.0f);
    if (getViewPositionY() > 0)
        g.drawArrow ({ w - 10.0f, 30.0f, w - 10.0f, 4.0f }, 2.0f, 10.0f, 10.0f);
}

//==============================================================================
KelCustomComboBox::KelCustomComboBox (int animationTimeMs, bool shouldDrawArrow, bool isMenuMode)
    : animationTime (animationTimeMs), drawArrow (shouldDrawArrow), menuMode (isMenuMode)
{
    setWantsKeyboardFocus (false);
    listViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    // Both scroll bars are hidden, but the third argument still allows vertical scrolling without
    // one.
    listViewport.setScrollBarsShown (false, false, true, false);
    // The desktop keeps a plain pointer to the box, which the destructor must take back.
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KelCustomComboBox::~KelCustomComboBox()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // False leaves the list where it is instead of moving it to its target.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&listViewport, false);
    if (auto* p = listParent.getComponent())
    {
        // The parent would otherwise keep calling a deleted listener.
        p->removeMouseListener (this);
        p->removeChildComponent (&listViewport);
    }
    listViewport.setViewedComponent (nullptr, false);
}

//==============================================================================
void KelCustomComboBox::addItem (const juce::String& itemText, int itemId, bool isEnabled, juce::Colour textColour)
{
    auto* item = items.add (new ClickableLabel (itemText));
    item->itemId = itemId;
    item->setEnabled (isEnabled);
    item->setColour (juce::Label::textColourId, textColour);
    item->setFont (font);
    // A separator returns before onClick is set, so clicking it picks nothing.
    if (itemText == "-")
    {
        item->isSeparator = true;
        item->repaint();
        return;
    }
    item->onClick = [this] (int id) { itemPicked (id); };
}

// The notification argument is ignored: onChange is not called from here, only from itemPicked. If
// entries share the id, all of them are marked and the last one supplies the text; if none has it,
// the marks are cleared and the old text stays.
void KelCustomComboBox::setSelectedId (int itemId, juce::NotificationType)
{
    selectedId = itemId;
    for (auto* item : items)
    {
        item->isSelected = false;
        if (item->itemId == itemId)
        {
            text = item->getText();
            item->isSelected = true;
        }
    }
    repaint();
}

void KelCustomComboBox::setFont (juce::Font& newFont)
{
    font = newFont;
    for (auto* item : items)
        item->setFont (font);
    repaint();
}

// onChange comes last, when the new id and text are in place, and also fires when the current
// entry is picked again. The list may still be closing at that point.
void KelCustomComboBox::itemPicked (int itemId)
{
    setSelectedId (itemId);
    repaint();
    Hide();
    repaint();
    if (onChange)
        onChange();
}

//==============================================================================
void KelCustomComboBox::paint (juce::Graphics& g)
{
    // In menu mode the box itself draws nothing; the list works as usual.
    if (menuMode)
        return;

    const int W = getWidth(), H = getHeight();
    g.fillAll (findColour (juce::Label::backgroundColourId));
    g.setColour (findColour (juce::ComboBox::outlineColourId));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);

    g.setColour (findColour (juce::ComboBox::textColourId));
    if (drawArrow)
    {
        // In a box 100 wide and 30 high the chevron runs from (73, 13) down to (80, 18) and up to
        // (87, 13).
        const int m = H / 2;
        juce::Path chevron;
        chevron.startNewSubPath ((float) (W - 27), (float) (m - 2));
        chevron.lineTo ((float) (W - 20), (float) (m + 3));
        chevron.lineTo ((float) (W - 13), (float) (m - 2));
        g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // A height of 28 gives 20 x 0.75 = 15, and heights up to 16 give 6. This changes the stored
    // font, so entries added later start with that height.
    font.setHeight ((float) juce::jmax (H - 8, 8) * 0.75f);
    g.setFont (font);
    g.drawFittedText (text, 2, 2, W - 4, H - 4, juce::Justification::verticallyCentred, 1, 0.0f);
}

// The list parts look up colours on themselves, not on the box, so the ones their paint methods
// use are copied across.
void KelCustomComboBox::colourChanged()
{
    listContainer.setColour (juce::ComboBox::backgroundColourId, findColour (juce::ComboBox::backgroundColourId));
    listContainer.setColour (juce::ComboBox::textColourId, findColour (juce::ComboBox::textColourId));
    listViewport.setColour (juce::ComboBox::textColourId, findColour (juce::ComboBox::textColourId));
    listViewport.setColour (juce::ComboBox::outlineColourId, findColour (juce::ComboBox::outlineColourId));
}

//==============================================================================
bool KelCustomComboBox::isPartOfList (const juce::Component* c) const
{
    // Compares pointers only, so a null component is simply not part of the list.
    if (c == &listViewport || c == &listContainer)
        return true;
    for (auto* item : items)
        if (c == item)
            return true;
    return false;
}

void KelCustomComboBox::mouseUp (const juce::MouseEvent& e)
{
    // The box is not part of its own list, so a click on it opens the list when closed and closes
    // it when open. Clicks inside an open list are left to the entries.
    if (! isOpen && e.eventComponent == this)
        Show();
    else if (! isPartOfList (e.eventComponent))
        Hide();
}

bool KelCustomComboBox::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    // Only a plain Escape closes the list, but the method returns true in all cases, so the key is
    // treated as used.
    if (isOpen && key.getKeyCode() == juce::KeyPress::escapeKey
        && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown()))
        Hide();
    return true;
}

void KelCustomComboBox::globalFocusChanged (juce::Component* focused)
{
    // Focus going to no component at all arrives as null and closes the list too.
    if (isShowing() && isOpen && focused != this && ! isPartOfList (focused) && ! anyComponentAnimating())
        Hide();
}

//==============================================================================
void KelCustomComboBox::animateList (juce::Rectangle<int> target)
{
    listTarget = target;
    // False animates the real viewport rather than a snapshot of it, and the two zero speeds make
    // it start and stop gently.
    juce::Desktop::getInstance().getAnimator().animateComponent (&listViewport, target, 1.0f,
                                                                 animationTime, false, 0.0, 0.0);
}

void KelCustomComboBox::Show()
{
    auto* p = getParentComponent();
    // The list is shown inside the parent, so without one there is nowhere to open it.
    if (p == nullptr)
        return;

    const int W = getWidth(), H = getHeight();
    const int n = items.size();
    // The whole list stays within a range no screen reaches, so i * ih and the sums
    // below cannot overflow whatever a layout asked for.
    constexpr int maxListExtent = 1 << 24;
    // An item height or width of 0 or less falls back to the box's own. With 100 entries a row is
    // held to 16777216 / 100 = 167772 pixels; jmax avoids dividing by zero for an empty list.
    const int ih = juce::jmin (itemHeight > 0 ? itemHeight : H, maxListExtent / juce::jmax (1, n));
    const int iw = juce::jmin (itemWidth > 0 ? itemWidth : W, maxListExtent);
    const int x = getX(), y = getY();

    int firstSelected = -1;
    for (int i = 0; i < n; ++i)
        if (items[i]->isSelected)
        {
            firstSelected = i;
            break;
        }

    for (int i = 0; i < n; ++i)
    {
        auto* item = items[i];
        listContainer.addAndMakeVisible (item);
        // The 20 pixels on the left leave room for the selection dot, which covers x from 6 to 17.
        item->setBounds (20, i * ih, iw - 20, ih);
        // A row of 30 gives a font of 20; below 11 the subtraction would reach 0 or less, so a
        // tiny positive height is used.
        item->setFont (juce::Font (ih < 11 ? 0.1f : (float) juce::jmin (ih - 10, 10000)));
    }
    // With rows of 30 and entry 2 selected this gives 90 - 5 - 15 = 70, which centres the dot in
    // the row from 60 to 90. With no entry marked, firstSelected is -1 and the result is negative,
    // which draws no dot.
    if (! menuMode && selectedId > 0)
        listContainer.markerY = (firstSelected + 1) * ih - 5 - ih / 2;
    listContainer.setSize (iw, n * ih);

    const int listHeight = n * ih;
    const int below = y + ih;
    const int room = p->getHeight() - below;
    int targetTop, targetHeight, startTop;
    // The list opens below if there is more room than above, if it fits, or if forced. With a
    // parent 400 high, y at 300 and five rows of 30, the room is 70, so it opens above, from 150
    // to 300.
    if (room > y || listHeight < room || forceOpenBelow)
    {
        openedAbove = false;
        targetTop = below;
        // Cut off at the parent's bottom edge. The height turns negative when the box reaches past
        // that edge, which is why later uses limit it to 0.
        targetHeight = juce::jmin (below + listHeight, p->getHeight()) - below;
        startTop = below;
    }
    else
    {
        openedAbove = true;
        targetTop = juce::jmax (0, y - listHeight);
        targetHeight = y - targetTop;
        startTop = y;
    }
    // A list that would cross the right edge ends at the box's left edge instead: x 300 and width
    // 200 in a parent 400 wide gives 100.
    const int targetX = (x + iw > p->getWidth()) ? x - iw : x;

    // False keeps the viewport from deleting the container, which is a member of the box.
    listViewport.setViewedComponent (&listContainer, false);
    // The list starts with no height, at the edge of the box it will grow from.
    listViewport.setBounds (x, startTop, W, 0);

    // The selected entry at the top, within what the opened list can scroll.
    const int maxScroll = juce::jmax (0, listHeight - juce::jmax (0, targetHeight));
    // Twenty rows of 30 in a list 150 high scroll to 450 at most, so entry 18, at 540, is held to
    // 450.
    listViewport.setViewPosition (0, juce::jlimit (0, maxScroll, juce::jmax (0, firstSelected) * ih));

    // Remembered so that later steps and the destructor act on the parent that holds the list,
    // even if the box has moved to another.
    listParent = p;
    p->addAndMakeVisible (listViewport);
    listViewport.toFront (false);
    animateList ({ targetX, targetTop, iw, juce::jmax (0, targetHeight) });

    // The box may be deleted before the delay ends; the callback then finds null and does nothing.
    juce::Component::SafePointer<KelCustomComboBox> safeThis (this);
    juce::Timer::callAfterDelay (animationTime, [safeThis]
    {
        if (auto* box = safeThis.getComponent())
            box->finishOpening();
    });
}

void KelCustomComboBox::finishOpening()
{
    if (auto* p = listParent.getComponent())
    {
        // Re-adding would deliver every event twice after a second Show.
        p->removeMouseListener (this);
        // True includes the parent's nested children, so clicks elsewhere in the parent reach
        // mouseUp and can close the list.
        p->addMouseListener (this, true);
    }
    isOpen = true;
}

void KelCustomComboBox::Hide()
{
    if (! isShowing())
        return;

    // The list folds back to the edge it opened from: the box's top if it opened above, otherwise
    // its bottom.
    animateList ({ getX(), openedAbove ? getY() : getY() + getHeight(), getWidth(), 0 });

    juce::Component::SafePointer<KelCustomComboBox> safeThis (this);
    juce::Timer::callAfterDelay (animationTime, [safeThis]
    {
        if (auto* box = safeThis.getComponent())
            box->finishClosing();
    });
}

void KelCustomComboBox::finishClosing()
{
    if (! isShowing())
        return;
    if (auto* p = listParent.getComponent())
    {
        // Done only after the delay, since removing the list in Hide would cut its closing
        // animation short.
        p->removeChildComponent (&listViewport);
        p->removeMouseListener (this);
    }
    isOpen = false;
}
