#pragma once

// A SMPTE timecode as the program passes it around: the four fields and whether the
// code counts in drop-frame numbering, with its text forms, the reading of a typed
// timecode and the MIDI Time Code rate code of a frame rate.
//
// Plain value type; only the text functions allocate. GUI-free: it needs juce_core
// only, and libltc's SMPTETimecode only where that header is included.

#include <juce_core/juce_core.h>

#include <string>

struct SMPTETimecode;

struct Timecode
{
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool dropFrame = false;   // counted in drop-frame numbering (29.97 fps code)

    bool operator== (const Timecode& o) const noexcept
    {
        return hours == o.hours && minutes == o.minutes && seconds == o.seconds && frames == o.frames
               && dropFrame == o.dropFrame;
    }
    bool operator!= (const Timecode& o) const noexcept { return ! (*this == o); }

    // "HH:MM:SS:FF", two digits a field, whatever the numbering (the panel's form).
    std::string toString() const;

    // "HH:MM:SS:FF", or "HH:MM:SS;FF" for drop-frame code, as SMPTE writes it.
    std::string toSmpteString() const;

    // Reads a timecode typed as the full form HH:MM:SS:FF or only its last fields, with
    // ':' or '.' between them and without leading zeros ("2.0" is 2 seconds, frame 0;
    // "2.15.12" is 2 minutes, 15 seconds, frame 12; "10" is frame 10). Fields the text
    // does not name keep their values in `unmentioned`. Each field is limited to its
    // range (hours 0..23, minutes and seconds 0..59, frames 0..29, whatever the rate);
    // anything after the timecode is ignored. No text is rejected.
    static Timecode fromTypedText (const juce::String& text, Timecode unmentioned);
    static Timecode fromTypedText (const juce::String& text) { return fromTypedText (text, Timecode()); }

    // libltc's form; its date fields are zero and not read.
    static Timecode fromSmpte (const SMPTETimecode&, bool dropFrame = false) noexcept;
    SMPTETimecode toSmpte() const noexcept;
};

// The in-place form of Timecode::fromTypedText: the four numbers go in as the values
// to keep and come out read and limited, and text is rewritten into "HH:MM:SS:FF".
void parseTypedTimecode (juce::String& text, int& hours, int& minutes, int& seconds, int& frames);

// The MIDI Time Code rate code (0 = 24 fps, 1 = 25 fps, 2 = 30 fps drop frame,
// 3 = 30 fps) of code counting fps frames a second: 24, 25 and 30 give their code, any
// other count gives `otherwise`; drop-frame code gives 2 whatever its count.
int mtcRateCodeFor (int fps, bool dropFrame, int otherwise) noexcept;
