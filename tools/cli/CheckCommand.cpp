// tachyframe-cli check: a quality report of the LTC in a recording, from the frames the
// processor handles, as text or JSON, with a picture on request.

#include "CliSupport.h"

#include "LtcCheck.h"
#include "LtcPlot.h"

namespace TachyframeCli
{
namespace
{
// Runs a recording through the processor and turns the frames it handles into a quality report,
// printed once the last block is done. The processor calls CheckObserver for a handled frame, and
// the observer copies the fields into the analyser's own frame type. checkCommand refuses bad
// options, an unusable picture path or an unreadable recording before that long pass starts. The
// report is taken only after the observer is detached, and the picture is written before the text.
class CheckObserver : public PluginProjectAudioProcessor::FrameObserver
{
public:
    explicit CheckObserver (LtcCheck::Analyser& a) : analyser (a) {}

    void frameHandled (const PluginProjectAudioProcessor::HandledFrame& f) override
    {
        LtcCheck::Frame frame;
        frame.startSample = f.startSample;
        frame.endSample = f.endSample;
        frame.time = f.time;
        frame.reverse = f.reverse;
        frame.level = f.level;
        // A ratio of exactly 0.0 is not copied, so frame.snrDb keeps its default; -3.5 or 18.2
        // would be passed on.
        if (f.snrDb != 0.0)
            frame.snrDb = f.snrDb;
        frame.userBits = f.userBits;
        frame.suspect = f.suspect;
        frame.unsureBits = f.unsureBits;
        analyser.add (frame);
    }

private:
    LtcCheck::Analyser& analyser;
};
}   // namespace

int checkCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress)
{
    int blockSize = defaultBlockSize;
    bool json = false;
    juce::String plotPath;

    CommandLine commandLine ("check", "input file");
    addBlockSizeOption (commandLine, blockSize);
    commandLine.flag ("--json", json);
    commandLine.option ("--plot", [&] (const juce::String& value) {
        // An empty plotPath means no picture further down, so an empty value must be refused here
        // or the request would be dropped silently.
        if (value.isEmpty())
            fail ("--plot needs a file name");
        plotPath = value;
    });
    const auto path = commandLine.parse (args);
    commandLine.requireFile (path);

    juce::File plotFile;
    if (plotPath.isNotEmpty())
    {
        plotFile = resolvePath (plotPath);
        if (plotFile.isDirectory())
            fail ("cannot write " + plotPath.quoted() + ": it is a directory");
        if (! plotFile.getParentDirectory().isDirectory())
            fail ("cannot write " + plotPath.quoted() + ": no such directory");
    }

    Recording recording (path);
    const int64_t length = recording.length();

    LtcCheck::Analyser analyser (recording.sampleRate(), length);
    CheckObserver observer (analyser);
    // Declared after the observer, so destroyed before it: if a read throws midway, the processor
    // never outlives the observer it points to.
    PluginProjectAudioProcessor processor;
    processor.setConditionedReading (true);
    processor.setFrameObserver (&observer);

    int lastPercent = -1;
    processRecording (recording, processor, blockSize, [&] (int64_t start, int n, const juce::MidiBuffer&, const juce::AudioBuffer<float>&) {
        if (! showProgress)
            return;
        const int percent = (int) ((start + n) * 100 / std::max<int64_t> (1, length));
        // Redraws only when the whole percentage changes, not after every block.
        if (percent != lastPercent)
        {
            err << "\rchecking " << percent << " %" << std::flush;
            lastPercent = percent;
        }
    });
    if (showProgress)
        err << "\r              \r" << std::flush;

    processor.setFrameObserver (nullptr);
    const auto report = analyser.finish();

    if (plotFile != juce::File())
    {
        const auto image = LtcPlot::draw (report, resolvePath (path).getFileName());
        if (! LtcPlot::writePng (image, plotFile))
            fail ("cannot write " + plotPath.quoted());
    }

    out << (json ? LtcCheck::jsonText (report) : LtcCheck::summaryText (report, path.toStdString()));
    // Flushed before the test, so that a write error still held in the buffer shows up in the
    // stream's state.
    out.flush();
    if (! out)
        fail ("cannot write the output");
    return exitOk;
}
}   // namespace TachyframeCli
