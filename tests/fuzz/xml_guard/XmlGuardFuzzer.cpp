// libFuzzer target: any bytes through the XML guard, then what it lets through parsed
// and read as the layout builder reads a document (the product's size, every
// Parameter's common attributes, type row and type element, the value rules), with no
// component built, so it runs at thousands of inputs a second where the layout target,
// which builds the whole front panel, manages a few dozen.
//
// Property: what the guard lets through never nests deeper than its limit (deeper
// nesting shows as a stack overflow long before it is reached).

#include "FuzzCheck.h"
#include "FuzzTarget.h"

#include "ui/LayoutBuilder.h"
#include "ui/LayoutValues.h"
#include "xml/XmlGuard.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
void readAsLayout (const juce::XmlElement& root)
{
    juce::ignoreUnused (layout::readCoordinate (&root, "Width"), layout::readCoordinate (&root, "Height"),
                        root.getStringAttribute ("Code"));

    // Every element, depth first without recursion, with its depth.
    std::vector<std::pair<const juce::XmlElement*, int>> pending { { &root, 1 } };
    while (! pending.empty())
    {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        FUZZ_CHECK (depth <= xmlguard::maxNestingDepth);

        if (element->getTagName() == "Parameter")
        {
            const auto reading = layout::readParameter (*element);
            FUZZ_CHECK (reading.type == layout::findLayoutType (reading.values.type));
            FUZZ_CHECK (reading.values.x >= -layout::maxCoordinate && reading.values.x <= layout::maxCoordinate);
            if (reading.typeElement != nullptr)
                for (auto* attribute : { "Color", "Frames", "LabelPosition", "Text" })
                    juce::ignoreUnused (layout::readColour (reading.typeElement, attribute), layout::readInt (reading.typeElement, attribute));
            const auto restriction = element->getChildByName ("Restriction");
            if (restriction != nullptr)
                juce::ignoreUnused (layout::restrictionAllows (restriction->getStringAttribute ("ShowIf"),
                                                               restriction->getStringAttribute ("HideIf"), "Standalone "));
        }

        for (auto* child : element->getChildIterator())
            pending.emplace_back (child, depth + 1);
    }
}
}   // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // One character per byte, as the editor reads the embedded layout: the guard, then
    // JUCE's reader on what it lets through, then the layout reading.
    if (auto root = xmlguard::parse (charactersOf (data, size)))
        readAsLayout (*root);

    // The bytes as a settings file holds them, malformed UTF-8 included; ASCII bytes
    // read as the same text as above.
    if (std::any_of (data, data + size, [] (uint8_t b) { return b >= 0x80; }))
        juce::ignoreUnused (xmlguard::check (data, size));
    return 0;
}
