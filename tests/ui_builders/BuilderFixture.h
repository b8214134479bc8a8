#pragma once

// Builds single layout Parameters the way the engine's builder core hands them over:
// common attributes read (layout::readParameter), type element found, context made,
// then one builder run on it.

#include "ui/EmbeddedResources.h"
#include "ui/LayoutBuilder.h"
#include "ui/LayoutValues.h"
#include "ui/PluginUI.h"

#include "ValueReports.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

// The parsed Parameters, their readings and contexts, which must outlive the
// controls built from them.
class ParameterBuilds
{
public:
    layout::ControlBuildContext& contextFor (PluginUI& ui, juce::Component& page, const juce::String& parameterXml)
    {
        auto& p = *elements.add (juce::parseXML (parameterXml).release());
        auto& r = readings.emplace_back (layout::readParameter (p));
        return *contexts.add (new layout::ControlBuildContext (ui, page, p, r.typeElement, r.values));
    }

private:
    juce::OwnedArray<juce::XmlElement> elements;
    std::deque<layout::ParameterReading> readings;
    juce::OwnedArray<layout::ControlBuildContext> contexts;
};

// One 800 x 600 engine and one visible 1024 x 600 page (mouse positions are hit-tested against visible
// components) with the product code "TFRM"; every value report is recorded.
class LayoutBuilders : public ::testing::Test
{
protected:
    LayoutBuilders()
    {
        ui.productCode = "TFRM";
        ui.setSize (800, 600);
        page.setSize (1024, 600);
        page.setVisible (true);
        uitest::recordReports (ui, reports);
    }

    // The engine's collections go first; then the page they sat on.
    ~LayoutBuilders() override { ui.onValueChanged = nullptr; }

    layout::ControlBuildContext& contextFor (const juce::String& parameterXml)
    {
        return parameters.contextFor (ui, page, parameterXml);
    }

    // Parses parameterXml and runs builder on its context.
    template <typename Build>
    void build (const juce::String& parameterXml, Build&& builder)
    {
        builder (contextFor (parameterXml));
    }

    // Runs builder on c: the control it added to collection, or null when it built none.
    template <typename T, typename Base>
    T* build (void (*builder) (layout::ControlBuildContext&), layout::ControlBuildContext& c, juce::OwnedArray<Base>& collection)
    {
        const int before = collection.size();
        builder (c);
        return collection.size() > before ? dynamic_cast<T*> (collection.getLast()) : nullptr;
    }

    // The front panel's own Parameter with this ID, from the embedded layout.
    layout::ControlBuildContext& frontPanel (const juce::String& id)
    {
        const auto doc = juce::parseXML (resources::textForIdentifier ("MainUI_xml"));
        for (auto* panel : doc->getChildByName ("MainWindow")->getChildIterator())
            for (auto* parameter : panel->getChildIterator())
                if (parameter->getStringAttribute ("ID") == id)
                    return contextFor (parameter->toString());
        ADD_FAILURE() << "no parameter " << id;
        return contextFor ("<Parameter/>");
    }

    juce::Label* captionFor (const juce::String& id) { return PluginUI::findById (ui.labels, "label_for_" + id); }

    juce::Component page;
    PluginUI ui;
    ParameterBuilds parameters;
    std::vector<uitest::Report> reports;
};
