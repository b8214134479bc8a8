// Two instances sharing one settings file: whatever the interleaving, a reader only
// ever finds a complete file, and the last save wins.

#include "shell/Kel_StandaloneFilterApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
juce::String bigValue (char tag, int round)
{
    return juce::String::repeatedString (juce::String::charToString (tag), 100000) + juce::String (round);
}
constexpr int rounds = 60;
const char* const writerFolderVariable = "TACHYFRAME_SHARED_SETTINGS_FOLDER";

juce::PropertiesFile::Options optionsIn (const juce::String& folder)
{
    auto options = KelStandalone::StandaloneFilterApp::makeSettingsOptions ("Tachyframe");
    options.folderName = folder + "/";
    return options;
}
} // namespace

// The other instance: started as a program of its own (a forked copy would share
// this process's random state and so the names of its temporary files), it runs
// only this test with the folder in the environment; run any other way it does nothing.
TEST (SharedSettingsFile, SecondInstanceWriter)
{
    const char* folder = std::getenv (writerFolderVariable);
    if (folder == nullptr)
        GTEST_SKIP() << "runs only as the second instance of the shared-file test";

    juce::PropertiesFile instance (optionsIn (folder));
    for (int i = 0; i < rounds; ++i)
    {
        instance.setValue ("filterState", bigValue ('B', i));
        instance.save();
    }
}

TEST (SharedSettingsFile, ReadersNeverSeeAHalfWrittenFileAndTheLastSaveWins)
{
    auto folder = juce::File::createTempFile ("shared");
    const auto options = optionsIn (folder.getFullPathName());
    const auto file = options.getDefaultFile();

    const pid_t other = ::fork();
    if (other == 0)
    {
        ::setenv (writerFolderVariable, folder.getFullPathName().toRawUTF8(), 1);
        ::execl ("/proc/self/exe", "shell_holder_tests", "--gtest_filter=SharedSettingsFile.SecondInstanceWriter", (char*) nullptr);
        ::_exit (127);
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
