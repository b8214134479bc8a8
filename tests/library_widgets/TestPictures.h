#pragma once

// The pictures make_test_images.py draws (tests/library_widgets/images), made
// findable by file name through the resource lookup, so test layouts can name
// them as the program's layout names its embedded pictures. The files are read
// once and their bytes kept for the rest of the run: juce::ImageCache keys the
// images it decodes on the address of the bytes.

#include "TestPaths.h"
#include "ui/EmbeddedResources.h"

#include <map>

namespace widgettest
{
class TestPictures
{
public:
    TestPictures()
    {
        resources::setExtraLookup ([] (const juce::String& fileName, int& size) -> const char*
        {
            const auto& files = pictureFiles();
            const auto found = files.find (fileName);
            if (found == files.end())
                return nullptr;
            size = (int) found->second.getSize();
            return static_cast<const char*> (found->second.getData());
        });
    }

    ~TestPictures() { resources::setExtraLookup ({}); }

    TestPictures (const TestPictures&) = delete;
    TestPictures& operator= (const TestPictures&) = delete;

private:
    static const std::map<juce::String, juce::MemoryBlock>& pictureFiles()
    {
        static const auto files = []
        {
            std::map<juce::String, juce::MemoryBlock> loaded;
            const auto folder = testpaths::sourceDir().getChildFile ("tests/library_widgets/images");
            for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.png"))
                file.loadFileAsData (loaded[file.getFileName()]);
            return loaded;
        }();
        return files;
    }
};
} // namespace widgettest
