// Two instances sharing one settings file: whatever the interleaving, a reader only
// ever finds a complete file, and the last save wins.

#include "shell/Kel_StandaloneFilterApp.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
juce::String bigValue (char tag, int round)
{
    return juce::String::repeatedString (juce::String::charToString (tag), 100000) + juce::String (round);
}
} // namespace

TEST (SharedSettingsFile, ReadersNeverSeeAHalfWrittenFileAndTheLastSaveWins)
{
    auto folder = juce::File::createTempFile ("shared");
    auto options = KelStandalone::StandaloneFilterApp::makeSettingsOptions ("Tachyframe");
    options.folderName = folder.getFullPathName() + "/";
    const auto file = options.getDefaultFile();
    constexpr int rounds = 60;

    const pid_t other = ::fork();
    if (other == 0)
    {
        juce::PropertiesFile instance (options);
        for (int i = 0; i < rounds; ++i)
        {
            instance.setValue ("filterState", bigValue ('B', i));
            instance.save();
        }
        ::_exit (0);
    }

    int incomplete = 0, reads = 0;
    {
        juce::PropertiesFile instance (options);
        for (int i = 0; i < rounds; ++i)
        {
            instance.setValue ("filterState", bigValue ('A', i));
            instance.save();

            for (int r = 0; r < 3; ++r, ++reads)
                if (file.existsAsFile() && juce::parseXMLIfTagMatches (file, "PROPERTIES") == nullptr)
                    ++incomplete;
        }
    }

    int status = 0;
    ::waitpid (other, &status, 0);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    EXPECT_EQ (incomplete, 0) << "of " << reads << " reads";

    // One instance saves last; afterwards the file holds exactly its final value.
    juce::PropertiesFile reread (options);
    const auto last = reread.getValue ("filterState");
    EXPECT_TRUE (last == bigValue ('A', rounds - 1) || last == bigValue ('B', rounds - 1));

    juce::PropertiesFile again (options);
    again.setValue ("filterState", "1.AB");
    ASSERT_TRUE (again.save());
    EXPECT_EQ (juce::PropertiesFile (options).getValue ("filterState"), "1.AB");

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);   // no temporary file left
    folder.deleteRecursively();
}
