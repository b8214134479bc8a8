#pragma once

// Shared helpers of the UI engine tests: a fixture that builds inline layouts and
// records value reports, and small painting helpers.

#include <gtest/gtest.h>

#include "ValueReports.h"
#include "WidgetTestSupport.h"
#include "ui/EmbeddedResources.h"
#include "ui/PluginUI.h"

#include <vector>

namespace uitest
{
// A layout with one panel holding the given Parameter elements.
inline juce::String onePanel (const juce::String& parameters, const juce::String& productAttributes = "Code=\"TF\" Width=\"640\" Height=\"480\"")
{
    return "<?xml version=\"1.0\"?>\n<Product " + productAttributes + "><MainWindow>"
           "<Panel ID=\"panel_a\" Name=\"A\" Color=\"0xFF404044\">" + parameters + "</Panel>"
           "</MainWindow></Product>";
}

// A host settings component stand-in: remembers what it was asked for.
struct FakeSettings : juce::Component
{
    explicit FakeSettings (const PluginUI::SettingsPageRequest& r) : request (r) {}
    PluginUI::SettingsPageRequest request;
};

class UiFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui = std::make_unique<PluginUI>();
        recordReports (*ui, reports);
    }

    void TearDown() override { ui.reset(); }

    void build (const juce::String& layout) { ui->ParseXmlUI (layout); }

    void runAsStandalone()
    {
        ui->runsInStandaloneApp = true;
        ui->createSettingsComponent = [] (const PluginUI::SettingsPageRequest& r) -> std::unique_ptr<juce::Component>
        {
            return std::make_unique<FakeSettings> (r);
        };
    }

    static void pumpMessages() { widgettest::pump (30); }

    std::unique_ptr<PluginUI> ui;
    std::vector<Report> reports;
};

inline bool interceptsClicks (const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self;
}

inline int countPixels (const juce::Image& image, std::function<bool (juce::Colour)> predicate)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (predicate (image.getPixelAt (x, y)))
                ++n;
    return n;
}
}   // namespace uitest
