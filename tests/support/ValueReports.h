#pragma once

// The value reports the layout engine sends through PluginUI::onValueChanged, as the
// tests record and compare them.

#include "ui/PluginUI.h"

#include <ostream>
#include <vector>

namespace uitest
{
struct Report
{
    juce::String code, id;
    double value;
    bool operator== (const Report& o) const { return code == o.code && id == o.id && value == o.value; }
};

inline std::ostream& operator<< (std::ostream& os, const Report& r)
{
    return os << "(\"" << r.code << "\", \"" << r.id << "\", " << r.value << ")";
}

// Appends every report ui sends to reports (which must outlive ui's callback).
inline void recordReports (PluginUI& ui, std::vector<Report>& reports)
{
    ui.onValueChanged = [&reports] (const juce::String& code, const juce::String& id, double value) {
        reports.push_back ({ code, id, value });
    };
}
}   // namespace uitest
