// Layout types CustomComboBox, RockerSwitch, vuMeter, SquareButton, SingleImgButton,
// ImgButton and HtmlView, and the values the owner posts to the first and third.

#include "LayoutTypeBuilders.h"

#include "ui/PluginUI.h"
#include "widgets/KelRockerSwitch.h"
#include "widgets/KelSquareButton2.h"

namespace layout
{
namespace
{
// Reports a click (value 0) of the control built in c.
std::function<void()> clickReporter (ControlBuildContext& c)
{
    // Holds the ID by value and the PluginUI by reference. A click can come long after the build,
    // when c may no longer exist, so c itself must not be captured.
    return [&ui = c.ui, id = c.v.id] { ui.reportValue (id, 0.0); };
}
} // namespace

// Creates the box, styles it, fills in the items and then selects the default. The items come
// after the colours because each one is given the text colour the box has at that moment, and the
// selection comes after the items it refers to.
void buildCustomComboBox (ControlBuildContext& c)
{
    const auto labelPosition = c.text (attr::LabelPosition);
    const auto background = c.optionalColour (attr::BackgroundColor);
    const auto labelBackground = c.optionalColour (attr::LabelBackgroundColor);
    const auto textColour = c.optionalColour (attr::TextColor);
    const auto outline = c.optionalColour (attr::OutlineColor);
    const int animationTime = c.integer (attr::AnimationTime);
    const bool drawArrow = c.boolean (attr::DrawArrow, true);
    const int itemWidth = c.coordinate (attr::ItemWidth);
    const int itemHeight = c.coordinate (attr::ItemHeight);
    const bool forceOpenBelow = c.boolean (attr::ForceOpenBelow, false);
    const bool menuMode = c.boolean (attr::MenuMode, false);

    auto& box = c.place (c.ui.customComboBoxes, std::make_unique<KelCustomComboBox> (animationTime, drawArrow, menuMode));

    // An absent colour leaves the box with its own, which is why these four are read as optional
    // values.
    if (background)      box.setColour (juce::ComboBox::backgroundColourId, *background);
    if (labelBackground) box.setColour (juce::Label::backgroundColourId, *labelBackground);
    if (textColour)      box.setColour (juce::ComboBox::textColourId, *textColour);
    if (outline)         box.setColour (juce::ComboBox::outlineColourId, *outline);

    // Sizes below 1 are ignored, and the box keeps the item width and height it was created with.
    if (itemWidth >= 1)
        box.itemWidth = itemWidth;
    if (itemHeight >= 1)
        box.itemHeight = itemHeight;
    box.forceOpenBelow = forceOpenBelow;

    juce::Font font;
    if (auto typeface = c.typeface (attr::FontFace))
        font = juce::Font (typeface);
    // The text takes three quarters of the height less 4 pixels, and the 8 is a floor for small
    // boxes. A height of 30 gives 26 * 0.75 = 19.5, a height of 10 gives 8 * 0.75 = 6.
    font.setHeight ((float) juce::jmax (c.v.h - 4, 8) * 0.75f);
    box.setFont (font);

    // The box owns this callback, so the reference to it holds whenever the callback runs. The
    // selected ID is read at that time, not now.
    box.onChange = [&ui = c.ui, &box, id = c.v.id] { ui.reportValue (id, (double) box.getSelectedId()); };

    for (auto* item : c.children ("Item"))
        box.addItem (item->getStringAttribute (attr::Text), readInt (item, attr::ID), true,
                     box.findColour (juce::ComboBox::textColourId));

    // onChange is already assigned here, so a change notified by this selection is reported as
    // well.
    box.setSelectedId (truncateToInt (c.v.defaultValue));
    c.addShadow (box);
    c.addCaptionIfLabelled (box, labelPosition);
}

void buildRockerSwitch (ControlBuildContext& c)
{
    const auto onLabel = c.text (attr::OnLabel, "ON");
    const auto offLabel = c.text (attr::OffLabel, "OFF");
    const auto labelPosition = c.text (attr::LabelPosition, "Top");
    const auto background = c.colour (attr::BackgroundColor, "0x00000000");
    const auto switchColour = c.colour (attr::SwitchColor, "0xFFA0A0A0");
    const auto textColour = c.colour (attr::TextColor, "0xFF000000");
    const auto style = c.text (attr::Style, "Normal");
    const bool fullSize = c.boolean (attr::FullSize, false);

    auto& sw = c.place (c.ui.toggleButtons, std::make_unique<KelRockerSwitch> (c.v.label));
    c.listenTo (sw);
    c.applyStartState (sw);

    sw.offLabel = offLabel;
    sw.onLabel = onLabel;
    sw.setColours (background, switchColour, textColour);
    // The comparison is case-sensitive, and any style other than these two, the default "Normal"
    // included, gives square corners.
    sw.setCornerRadius (style == "Oval" ? 15.0f : style == "Rounded" ? 7.0f : 0.0f);
    sw.setFullSize (fullSize);

    // The outline is fetched after the corner radius and full-size calls, so that the shadow can
    // follow them.
    c.addShadow (sw, sw.getShape());
    c.addCaptionIfLabelled (sw, labelPosition);
}

void buildVuMeter (ControlBuildContext& c)
{
    auto& meter = c.place (c.ui.vuMeters, std::make_unique<KelVuMeter2> (0));

    meter.backgroundColour = c.colour (attr::Color);
    meter.setSpecs (c.integer (attr::Green), c.integer (attr::Yellow), c.integer (attr::Red));
    meter.linearScale = c.boolean (attr::LinearScale, false);
    meter.reversed = c.boolean (attr::Reversed, false);
    meter.holdPeak = c.boolean (attr::HoldPeak, false);
    const int holdSeconds = c.integer (attr::HoldTime);
    // Keeps the hold between 1 and 10 seconds and converts it to frames: a HoldTime of 0 or below
    // counts as 1 second, 5 stays 5 and 25 becomes 10.
    meter.holdFrames = (holdSeconds < 2 ? 1 : juce::jmin (holdSeconds, 10)) * meter.framesPerSecond;
    meter.dbMin = (float) c.integer (attr::dbMin);
    meter.dbMax = (float) c.integer (attr::dbMax);
    meter.roundedStyle = c.boolean (attr::RoundedStyle, false);
    // A translucent colour must leave this flag off. JUCE does not paint what lies behind an
    // opaque component, so the meter would blend with stale pixels.
    meter.setOpaque (meter.backgroundColour.isOpaque());   // its paint fills it first
}

void buildSquareButton (ControlBuildContext& c)
{
    const auto buttonType = c.text (attr::ButtonType, "Latch");
    const auto image = c.image (attr::ButtonImage);
    const auto textOn = c.text (attr::TextOn);
    const auto textOff = c.text (attr::TextOff);
    const auto colour = c.colour (attr::Color);
    const bool disabled = c.boolean (attr::Disabled, false);
    const auto labelPosition = c.text (attr::LabelPosition, "Top");
    // Anything but the exact text "Latch" makes the button momentary; a missing attribute gives a
    // latching one through the default above.
    const bool momentary = buttonType != "Latch";

    auto& button = c.place (c.ui.toggleButtons, std::make_unique<KelSquareButton2> (c.v.label, momentary));
    button.setColour (juce::TextButton::buttonColourId, colour);
    button.setEnabled (! disabled);

    if (image.isValid())
        button.setImage (image);

    // One text is enough to set both, and the other is then passed on empty. The order of the
    // arguments is off, then on.
    if (textOn.isNotEmpty() || textOff.isNotEmpty())
        button.setTexts (textOff, textOn);

    // A momentary button has no state worth sending, so each click reports 0. A latching one goes
    // through c.listenTo instead.
    if (momentary)
    {
        button.onClick = clickReporter (c);
    }
    else
    {
        // The start state is set before listening begins, the reverse of the order in
        // buildRockerSwitch.
        c.applyStartState (button);
        c.listenTo (button);
    }

    juce::Path shape;
    shape.addRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 2.0f);
    c.addShadow (button, shape);

    // With both state texts on the button its label has no place there, so it becomes a caption.
    // If one of the three is empty, no caption is added.
    if (c.v.label.isNotEmpty() && textOn.isNotEmpty() && textOff.isNotEmpty())
        c.addCaption (button, labelPosition);
}

void buildSingleImgButton (ControlBuildContext& c)
{
    const auto image = c.image (attr::ButtonImage);
    const auto opacity = (float) c.number (attr::Opacity, 1.0);
    // Checked before c.place, so the collection never receives a button without a picture.
    if (! image.isValid())
        return;

    auto& button = c.place (c.ui.singleImgButtons, std::make_unique<SingleFrameImgButton> (image, opacity));
    button.onClick = clickReporter (c);
    // With both flags false, clicks go through the button to whatever lies beneath it.
    if (! c.boolean (attr::Mouse, true))
        button.setInterceptsMouseClicks (false, false);
}

void buildImgButton (ControlBuildContext& c)
{
    const auto image = c.image (attr::ButtonImage);
    // No default is given here, unlike in buildSquareButton, so the button latches only where the
    // layout says "Latch" in exactly this spelling.
    const bool latch = c.text (attr::ButtonType) == "Latch";
    const int frames = c.integer (attr::Frames);
    const bool reversed = c.text (attr::Action) == "Reversed";
    if (! image.isValid())
        return;

    auto& button = c.place (c.ui.imgToggleButtons, std::make_unique<ImgToggleButton> (image, frames, latch, reversed));
    if (latch)
    {
        c.applyStartState (button);
        c.listenTo (button);
    }
    else
    {
        button.onClick = clickReporter (c);
    }
}

void buildHtmlView (ControlBuildContext& c)
{
    const auto background = c.colour (attr::Color, "0xFF000000");
    const bool scroll = c.boolean (attr::Scroll, true);
    const bool mobileStyle = c.boolean (attr::MobileStyle, false);

    auto& view = c.place (c.ui.htmlViews, std::make_unique<KelHtmlTextEdit>());
    view.getTextView().setColour (juce::TextEditor::backgroundColourId, background);
    view.getTextView().setScrollbarsShown (scroll);
    view.showLinkTooltips = ! mobileStyle;
    view.setMobileStyle (mobileStyle);
    // Assigned before the page is appended, so the picture lookup is there when the HTML comes in.
    view.findPicture = &ControlBuildContext::findFile;

    const auto page = c.resourceText (attr::src);
    // Without page text the view stays as it was created, with just its colours and options set.
    if (page.isNotEmpty())
    {
        view.Reset (false);
        view.appendHtml (page);
        // Moves back to the start, so the reader sees the top of the page and not the end of the
        // appended text.
        view.getTextView().setCaretPosition (0);
    }
}
} // namespace layout
