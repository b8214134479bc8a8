#pragma once

// Builds one layout Parameter with a library widget builder, through the same
// build context the layout builder hands to every type.

#include "ui/LayoutBuilder.h"
#include "ui/LayoutValues.h"
#include "ui/PluginUI.h"

#include <memory>
#include <vector>

// The parsed Parameters and their readings must outlive the controls' build.
struct ParameterStore
{
    juce::OwnedArray<juce::XmlElement> elements;
    std::vector<std::unique_ptr<layout::ParameterReading>> readings;
};

// Parses parameterXml, reads it as the layout builder does and calls builder with a
// context for ui and page.
template <typename Build>
void buildParameter (PluginUI& ui, juce::Component& page, ParameterStore& store, const juce::String& parameterXml, Build&& builder)
{
    auto& p = *store.elements.add (juce::parseXML (parameterXml).release());
    auto& r = *store.readings.emplace_back (std::make_unique<layout::ParameterReading> (layout::readParameter (p)));
    layout::ControlBuildContext context (ui, page, p, r.typeElement, r.values);
    builder (context);
}
