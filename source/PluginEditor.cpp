#include "PluginEditor.h"

#include "PluginProcessor.h"

#include <regex>
#include <string>

PluginProjectAudioProcessorEditor::PluginProjectAudioProcessorEditor (PluginProjectAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    addActionListener (this);
    setSize (designWidth, designHeight);
}

PluginProjectAudioProcessorEditor::~PluginProjectAudioProcessorEditor()
{
    stopTimer();
}

void PluginProjectAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void PluginProjectAudioProcessorEditor::resized() {}

void PluginProjectAudioProcessorEditor::actionListenerCallback (const juce::String&) {}

void PluginProjectAudioProcessorEditor::timerCallback() {}

bool PluginProjectAudioProcessorEditor::keyPressed (const juce::KeyPress&, juce::Component*)
{
    return true;
}

namespace
{
// Decimal value of the leading digits of s; 0 when s does not begin with a digit.
// Saturates instead of overflowing: the result is limited to a small range anyway.
int leadingNumber (const std::string& s)
{
    long long value = 0;
    for (char c : s)
    {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > 1000000)
            value = 1000000;
    }
    return (int) value;
}
} // namespace

void PluginProjectAudioProcessorEditor::ParseTimecodeText (juce::String& text, int& hours, int& minutes, int& seconds, int& frames)
{
    const std::regex pattern ("([0-9]{1,2}[.:])?([0-9]{1,2}[.:])?([0-9]{1,2}[.:])?([0-9]{1,2})",
                              std::regex::ECMAScript);
    const std::string input = text.toStdString();
    std::smatch match;

    int k = 0;
    if (std::regex_search (input, match, pattern))
        for (size_t i = 0; i < match.size(); ++i)
            if (match[i].matched && match[i].length() > 0)
                ++k;

    switch (k)
    {
        case 5:
            hours = leadingNumber (match[1].str());
            minutes = leadingNumber (match[2].str());
            seconds = leadingNumber (match[3].str());
            frames = leadingNumber (match[4].str());
            break;
        case 4:
            minutes = leadingNumber (match[1].str());
            seconds = leadingNumber (match[2].str());
            frames = leadingNumber (match[4].str());
            break;
        case 3:
            seconds = leadingNumber (match[1].str());
            frames = leadingNumber (match[4].str());
            break;
        default:
            frames = leadingNumber (input);
            break;
    }

    hours = juce::jlimit (0, 23, hours);
    minutes = juce::jlimit (0, 59, minutes);
    seconds = juce::jlimit (0, 59, seconds);
    frames = juce::jlimit (0, 29, frames);

    text = juce::String::formatted ("%02d:%02d:%02d:%02d", hours, minutes, seconds, frames);
}
