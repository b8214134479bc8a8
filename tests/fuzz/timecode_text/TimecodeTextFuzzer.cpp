// libFuzzer target: any text typed into the start-offset field, through
// parseTypedTimecode (the editor's ParseTimecodeText). Whatever the text and whatever
// the caller passed in, the four numbers come back inside their ranges, the text comes
// back as exactly those numbers in the form HH:MM:SS:FF, and that form reads back as
// itself.

#include "FuzzTarget.h"
#include "FuzzCheck.h"

#include "Timecode.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// Valid UTF-8 as typed; anything else one character per byte, so every input is some text.
juce::String textFromBytes (const uint8_t* data, size_t size)
{
    if (juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size))
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    return charactersOf (data, size);
}

void parseAndCheck (const juce::String& typed, int hours, int minutes, int seconds, int frames)
{
    juce::String text (typed);
    parseTypedTimecode (text, hours, minutes, seconds, frames);

    FUZZ_CHECK (hours >= 0 && hours <= 23);
    FUZZ_CHECK (minutes >= 0 && minutes <= 59);
    FUZZ_CHECK (seconds >= 0 && seconds <= 59);
    FUZZ_CHECK (frames >= 0 && frames <= 29);
    FUZZ_CHECK (text == juce::String::formatted ("%02d:%02d:%02d:%02d", hours, minutes, seconds, frames));

    // The normal form is a fixed point, whatever the caller passes in this time.
    juce::String again (text);
    int h = -1, m = INT_MAX, s = INT_MIN, f = 12345;
    parseTypedTimecode (again, h, m, s, f);
    FUZZ_CHECK (again == text);
    FUZZ_CHECK (h == hours && m == minutes && s == seconds && f == frames);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto typed = textFromBytes (data, size);

    // As the editor calls it (all zero), and with incoming values outside every range.
    parseAndCheck (typed, 0, 0, 0, 0);
    parseAndCheck (typed, INT_MAX, INT_MIN, -1, 1000);
    return 0;
}
