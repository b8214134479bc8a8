#pragma once

// Builds one layout Parameter with a library widget builder, through the same
// build context the layout builder hands to every type.

#include "ui/LayoutBuilder.h"
#include "ui/LayoutValues.h"
#include "ui/PluginUI.h"

#include <memory>
#include <vector>

// The parsed Parameters and their common values must outlive the controls' build.
struct ParameterStore
{
    juce::OwnedArray<juce::XmlElement> elements;
    std::vector<std::unique_ptr<layout::ParameterValues>> values;
};

// Parses parameterXml, reads its common attributes as the layout builder does and
// calls builder with a context for ui and page.
template <typename Build>
void buildParameter (PluginUI& ui, juce::Component& page, ParameterStore& store, const juce::String& parameterXml, Build&& builder)
{
    auto& p = *store.elements.add (juce::parseXML (parameterXml).release());
    auto& v = *store.values.emplace_back (std::make_unique<layout::ParameterValues>());
    v.id = p.getStringAttribute ("ID");
    v.label = p.getStringAttribute ("Label");
    v.type = p.getStringAttribute ("Type");
    v.x = layout::readInt (&p, "PosX");
    v.y = layout::readInt (&p, "PosY");
    v.w = layout::readInt (&p, "Width");
    v.h = layout::readInt (&p, "Height");
    v.min = layout::readNumber (&p, "Min");
    v.max = layout::readNumber (&p, "Max");
    v.step = layout::readNumber (&p, "Step");
    v.defaultValue = layout::readNumber (&p, "Default");
    v.shadowText = p.getStringAttribute ("Shadow");
    if (v.shadowText.isNotEmpty())
    {
        auto t = layout::splitAtCommas (v.shadowText);
        while (t.size() < 4)
            t.add ({});
        v.shadowColour = layout::parseColour (t[0]);
        v.shadowRadius = layout::parseInteger (t[1]);
        v.shadowOffsetX = layout::parseInteger (t[2]);
        v.shadowOffsetY = layout::parseInteger (t[3]);
    }
    layout::ControlBuildContext context (ui, page, p, p.getChildByName (v.type), v);
    builder (context);
}
