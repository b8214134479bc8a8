/*
 * Gives each layout attribute name a compile-time constant of its own type, so a reader can ask
 * for a name without handling raw strings. The constants hold only a pointer to a string literal
 * and turn into JUCE string types by themselves when passed to an XML call. ControlBuildContext
 * takes them by value for the type element, and readParameter uses them on the Parameter itself. A
 * new name needs one more row in the table and no other change here.
 */
#pragma once

// The names of the layout format's attributes, each declared once. Readers of the
// build context take an Attribute, which only this table makes, so a misspelt name
// does not compile where a string would silently read the default.

#include <juce_core/juce_core.h>

namespace layout
{
// A copyable handle around one name. Construction from text is private but copying is not, so
// constants can be passed by value while a string literal handed to an Attribute parameter is a
// compile error.
class Attribute
{
public:
    // Gives the plain characters for calls that take neither JUCE string type; the pointer stays
    // valid for the whole run.
    constexpr const char* name() const noexcept { return text; }
    // For the element readers of LayoutValues.h and juce::XmlElement's.
    operator juce::String() const { return text; }
    // A StringRef only points at the literal, so this path allocates nothing; getStringAttribute
    // (attr::ID) uses it. With both conversions implicit, a function overloaded on String and
    // StringRef would be ambiguous for an Attribute.
    operator juce::StringRef() const noexcept { return text; }

private:
    // This declaration names layout::attr before it is defined, so the table has to stay in this
    // namespace to reach the private constructor.
    friend struct attr;
    // The pointer is stored, not the characters, so the argument must outlive every copy. String
    // literals do, and constexpr lets the table be built at compile time.
    explicit constexpr Attribute (const char* t) noexcept : text (t) {}
    const char* text;
};

// clang-format off
struct attr
{
    // Rows are in byte order, capitals before small letters, which is why dbMax, dbMin and src
    // come after Yellow. The compiler checks the identifier at each use but not the quoted text,
    // so that text must match the layout's spelling exactly, letter case included.
    static constexpr Attribute Action               { "Action" };
    static constexpr Attribute AllowSelection       { "AllowSelection" };
    static constexpr Attribute AnimationImage       { "AnimationImage" };
    static constexpr Attribute AnimationTime        { "AnimationTime" };
    static constexpr Attribute ArrowColor           { "ArrowColor" };
    static constexpr Attribute Background           { "Background" };
    static constexpr Attribute BackgroundColor      { "BackgroundColor" };
    static constexpr Attribute BackgroundImage      { "BackgroundImage" };
    static constexpr Attribute ButtonImage          { "ButtonImage" };
    static constexpr Attribute ButtonType           { "ButtonType" };
    static constexpr Attribute Channel              { "Channel" };
    static constexpr Attribute Code                 { "Code" };
    static constexpr Attribute Color                { "Color" };
    static constexpr Attribute ContentColor         { "ContentColor" };
    // Read as a number. For sliders it is both the starting value and the double-click value; for
    // buttons anything above 0 means on, so 0.5 starts on and 0 or -1 starts off.
    static constexpr Attribute Default              { "Default" };
    static constexpr Attribute Disabled             { "Disabled" };
    static constexpr Attribute DrawArrow            { "DrawArrow" };
    static constexpr Attribute Edge                 { "Edge" };
    static constexpr Attribute Editable             { "Editable" };
    static constexpr Attribute EndNote              { "EndNote" };
    static constexpr Attribute FontFace             { "FontFace" };
    static constexpr Attribute ForceOpenBelow       { "ForceOpenBelow" };
    static constexpr Attribute Frames               { "Frames" };
    static constexpr Attribute FullSize             { "FullSize" };
    static constexpr Attribute Green                { "Green" };
    static constexpr Attribute GroupID              { "GroupID" };
    static constexpr Attribute HeaderHeight         { "HeaderHeight" };
    static constexpr Attribute Height               { "Height" };
    static constexpr Attribute HideIf               { "HideIf" };
    static constexpr Attribute HoldPeak             { "HoldPeak" };
    static constexpr Attribute HoldTime             { "HoldTime" };
    // Becomes the control's component ID, and with "label_for_" in front, the ID of its caption
    // label.
    static constexpr Attribute ID                   { "ID" };
    static constexpr Attribute InnerLabel           { "InnerLabel" };
    static constexpr Attribute InputRestriction     { "InputRestriction" };
    static constexpr Attribute ItemHeight           { "ItemHeight" };
    static constexpr Attribute ItemSpacing          { "ItemSpacing" };
    static constexpr Attribute ItemWidth            { "ItemWidth" };
    static constexpr Attribute Justify              { "Justify" };
    static constexpr Attribute KnobImage            { "KnobImage" };
    // Becomes the control's name in ControlBuildContext::place and the caption's text. When empty,
    // addCaptionIfLabelled makes no caption.
    static constexpr Attribute Label                { "Label" };
    static constexpr Attribute LabelBackgroundColor { "LabelBackgroundColor" };
    static constexpr Attribute LabelColor           { "LabelColor" };
    static constexpr Attribute LabelPosition        { "LabelPosition" };
    // Kept as text until the caption is made, with "15" as the default. The parsed number is then
    // limited to 0.1 to 10000, so 0 gives a height of 0.1.
    static constexpr Attribute LabelSize            { "LabelSize" };
    static constexpr Attribute LabelWidth           { "LabelWidth" };
    static constexpr Attribute LinearScale          { "LinearScale" };
    static constexpr Attribute MarginX              { "MarginX" };
    static constexpr Attribute MarginY              { "MarginY" };
    static constexpr Attribute Max                  { "Max" };
    static constexpr Attribute MaxLength            { "MaxLength" };
    static constexpr Attribute MenuMode             { "MenuMode" };
    static constexpr Attribute Min                  { "Min" };
    static constexpr Attribute MobileStyle          { "MobileStyle" };
    static constexpr Attribute Mouse                { "Mouse" };
    static constexpr Attribute Multiline            { "Multiline" };
    static constexpr Attribute Name                 { "Name" };
    static constexpr Attribute NeedleImage          { "NeedleImage" };
    static constexpr Attribute NotchColor           { "NotchColor" };
    static constexpr Attribute OffColor             { "OffColor" };
    static constexpr Attribute OffLabel             { "OffLabel" };
    static constexpr Attribute OnColor              { "OnColor" };
    static constexpr Attribute OnLabel              { "OnLabel" };
    static constexpr Attribute Opacity              { "Opacity" };
    static constexpr Attribute Orientation          { "Orientation" };
    static constexpr Attribute OutlineColor         { "OutlineColor" };
    static constexpr Attribute ParameterID_X        { "ParameterID_X" };
    static constexpr Attribute ParameterID_Y        { "ParameterID_Y" };
    static constexpr Attribute PosX                 { "PosX" };
    static constexpr Attribute PosY                 { "PosY" };
    static constexpr Attribute ReadOnly             { "ReadOnly" };
    static constexpr Attribute Red                  { "Red" };
    static constexpr Attribute Reversed             { "Reversed" };
    static constexpr Attribute RoundedStyle         { "RoundedStyle" };
    static constexpr Attribute RowHeight            { "RowHeight" };
    static constexpr Attribute Scroll               { "Scroll" };
    // Four fields separated by commas: colour, radius, horizontal offset, vertical offset.
    // "0x80000000,4,1,2" is a radius of 4 moved by 1 and 2.
    static constexpr Attribute Shadow               { "Shadow" };
    static constexpr Attribute Shortcut             { "Shortcut" };
    static constexpr Attribute ShowArrows           { "ShowArrows" };
    static constexpr Attribute ShowIf               { "ShowIf" };
    static constexpr Attribute ShowLabel            { "ShowLabel" };
    static constexpr Attribute ShowTextBox          { "ShowTextBox" };
    static constexpr Attribute SlideImage           { "SlideImage" };
    static constexpr Attribute SliderBackground     { "SliderBackground" };
    static constexpr Attribute SliderImage          { "SliderImage" };
    static constexpr Attribute Sortable             { "Sortable" };
    static constexpr Attribute SpecialFunction      { "SpecialFunction" };
    static constexpr Attribute StartNote            { "StartNote" };
    static constexpr Attribute Step                 { "Step" };
    static constexpr Attribute Style                { "Style" };
    static constexpr Attribute SwitchColor          { "SwitchColor" };
    static constexpr Attribute Text                 { "Text" };
    static constexpr Attribute TextColor            { "TextColor" };
    static constexpr Attribute TextOff              { "TextOff" };
    static constexpr Attribute TextOn               { "TextOn" };
    static constexpr Attribute Title                { "Title" };
    static constexpr Attribute ToolTip              { "ToolTip" };
    // Does two jobs in readParameter: it selects the row of the layout type table, and it is the
    // tag looked for when finding the type element among the Parameter's children.
    static constexpr Attribute Type                 { "Type" };
    static constexpr Attribute VisibleNotes         { "VisibleNotes" };
    static constexpr Attribute WhiteColor           { "WhiteColor" };
    // Read as a coordinate, so a negative value can arrive; ControlBuildContext::setBounds turns
    // it into 0.
    static constexpr Attribute Width                { "Width" };
    static constexpr Attribute WithCloseButton      { "WithCloseButton" };
    static constexpr Attribute Yellow               { "Yellow" };
    static constexpr Attribute dbMax                { "dbMax" };
    static constexpr Attribute dbMin                { "dbMin" };
    static constexpr Attribute src                  { "src" };
};
// clang-format on
}   // namespace layout
