// Two instances sharing one settings file: whatever the interleaving, a reader only
// ever finds a complete file, and the last save wins.

#include "shell/Kel_StandaloneFilterApp.h"
#include "SettingsFileRepair.h"
#include "CaseName.h"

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

//==============================================================================
// Damage that makes JUCE's XML reader read past its buffer (malformed UTF-8) or loop
// forever (a processing instruction inside an element) is repaired before the file is
// opened; a file the program wrote is never touched.
namespace
{
struct RepairCase
{
    const char* name;
    std::string text;
    std::string repaired;   // empty: nothing to repair
};

class SettingsTextRepair : public ::testing::TestWithParam<RepairCase> {};

const std::string fffd = "\xEF\xBF\xBD";
} // namespace

TEST_P (SettingsTextRepair, ReplacesOnlyWhatJuceCannotRead)
{
    const auto& c = GetParam();
    const auto out = settingsfile::repairedSettingsText (c.text.data(), c.text.size());
    EXPECT_EQ (std::string (static_cast<const char*> (out.getData()), out.getSize()), c.repaired);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (
    Texts, SettingsTextRepair,
    ::testing::Values (
        RepairCase { "sound", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"x\" val=\"caf\xC3\xA9 \xF0\x9F\x98\x80\"/>\n</PROPERTIES>\n", "" },
        RepairCase { "lead_byte_at_end", "<PROPERTIES>\xFF", "<PROPERTIES>" + fffd },
        RepairCase { "truncated_sequence", "a\xE2\x82", "a" + fffd + fffd },
        RepairCase { "stray_continuation", "a\x86" "b", "a" + fffd + "b" },
        RepairCase { "overlong", "\xC0\xAF", fffd + fffd },
        RepairCase { "surrogate", "\xED\xA0\x80", fffd + fffd + fffd },
        RepairCase { "above_unicode", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd },
        RepairCase { "instruction_in_element", "<?xml version=\"1.0\"?>\n<PROPERTIES><?x?>C</PROPERTIES>",
                     "<?xml version=\"1.0\"?>\n<PROPERTIES>C</PROPERTIES>" },
        RepairCase { "unterminated_instruction", "<A><?x y", "<A>" },
        RepairCase { "declaration_after_blanks", "  \n<?xml?><A/>", "" },
        RepairCase { "both", "<A>\xFF<?x?>", "<A>" + fffd },
        RepairCase { "reference_cut_off_hex", "<A>t&#x", "<A>t" },
        RepairCase { "reference_cut_off_decimal", "<A>&amp;&#12", "<A>&amp;" },
        RepairCase { "references_cut_off", "<A>&#1&#x2", "<A>" },
        RepairCase { "reference_complete", "<A>&#12;</A>", "" }),
    testsupport::CaseName());
// clang-format on

TEST (SettingsFileRepair, KeepsIntactSettingsAndLeavesOtherFilesAlone)
{
    auto folder = juce::File::createTempFile ("repair");
    auto options = KelStandalone::StandaloneFilterApp::makeSettingsOptions ("Tachyframe");
    options.folderName = folder.getFullPathName() + "/";
    const auto file = options.getDefaultFile();
    folder.createDirectory();

    EXPECT_FALSE (settingsfile::repairSettingsFile (file));   // missing

    const std::string damaged = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                "  <VALUE name=\"windowX\" val=\"12\"/><?junk?> x\n"
                                "  <VALUE name=\"note\" val=\"caf\xE9\"/>\n</PROPERTIES>\n";
    ASSERT_TRUE (file.replaceWithData (damaged.data(), damaged.size()));
    EXPECT_TRUE (settingsfile::repairSettingsFile (file));
    EXPECT_FALSE (settingsfile::repairSettingsFile (file));   // now sound

    juce::PropertiesFile props (options);
    EXPECT_EQ (props.getValue ("windowX"), "12");
    EXPECT_EQ (props.getValue ("note"), juce::String::fromUTF8 ("caf\xEF\xBF\xBD"));

    // JUCE's binary format is not XML: left as it is.
    const std::string binary = "PROP\xFF\x01<?x?>";
    ASSERT_TRUE (file.replaceWithData (binary.data(), binary.size()));
    EXPECT_FALSE (settingsfile::repairSettingsFile (file));
    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, juce::MemoryBlock (binary.data(), binary.size()));

    folder.deleteRecursively();
}

// JUCE's binary format keeps a string's bytes unchecked; malformed UTF-8 in a value
// made later string operations on it (the holder's filterState check) write past the
// end of a buffer. What was read is made valid before anything uses it.
TEST (SettingsFileRepair, StringsReadFromTheBinaryFormatAreMadeValid)
{
    auto folder = juce::File::createTempFile ("repair-binary");
    auto options = KelStandalone::StandaloneFilterApp::makeSettingsOptions ("Tachyframe");
    options.folderName = folder.getFullPathName() + "/";
    folder.createDirectory();

    const std::string binary = std::string ("PROP\x02\0\0\0", 8) + std::string ("windowX\0" "12\0", 11)
                               + std::string ("filterState\0" "2.\xC0\xC0" "A\xB5\0", 19);
    ASSERT_TRUE (options.getDefaultFile().replaceWithData (binary.data(), binary.size()));

    juce::PropertiesFile props (options);
    EXPECT_TRUE (settingsfile::repairLoadedSettings (props));
    EXPECT_FALSE (settingsfile::repairLoadedSettings (props));
    EXPECT_FALSE (props.needsToBeSaved());
    EXPECT_EQ (props.getValue ("windowX"), "12");
    EXPECT_EQ (props.getValue ("filterState"), juce::String::fromUTF8 (("2." + fffd + fffd + "A" + fffd).c_str()));

    juce::MemoryBlock state;
    EXPECT_FALSE (KelStandalone::StandalonePluginHolder::decodeFilterState (props.getValue ("filterState"), state));
    folder.deleteRecursively();
}

// JUCE writes a stored element on a single line when it reads the file, and its
// single-line writer dereferences a null line break after text that stands beside
// child elements. Such text is removed from the file; the elements stay.
TEST (SettingsFileRepair, TextBesideStoredElementsIsRemoved)
{
    auto folder = juce::File::createTempFile ("repair-mixed");
    auto options = KelStandalone::StandaloneFilterApp::makeSettingsOptions ("Tachyframe");
    options.folderName = folder.getFullPathName() + "/";
    folder.createDirectory();

    const std::string text = "\xEF\xBB\xBF<PROPERTIES><VALUE name=\"a\"><B>t<C><D/></C></B></VALUE>"
                             "<VALUE name=\"windowX\" val=\"12\"/></PROPERTIES>";
    ASSERT_TRUE (options.getDefaultFile().replaceWithData (text.data(), text.size()));
    EXPECT_TRUE (settingsfile::repairSettingsFile (options.getDefaultFile()));
    EXPECT_FALSE (settingsfile::repairSettingsFile (options.getDefaultFile()));

    juce::PropertiesFile props (options);
    EXPECT_EQ (props.getValue ("a"), "<B><C><D/></C></B>");
    EXPECT_EQ (props.getValue ("windowX"), "12");
    folder.deleteRecursively();
}

// Elements nested deep enough to overflow JUCE's reader cannot be mended: the file is
// set aside whole, and the settings open on their defaults.
TEST (SettingsFileRepair, DeeplyNestedFileIsSetAside)
{
    auto folder = juce::File::createTempFile ("repair-deep");
    auto options = KelStandalone::StandaloneFilterApp::makeSettingsOptions ("Tachyframe");
    options.folderName = folder.getFullPathName() + "/";
    folder.createDirectory();
    const auto file = options.getDefaultFile();

    std::string deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"windowX\" val=\"12\"/>"
                       "<VALUE name=\"filterState\">";
    for (int i = 0; i < 60000; ++i)
        deep += "<a>";
    ASSERT_TRUE (file.replaceWithData (deep.data(), deep.size()));

    EXPECT_TRUE (settingsfile::repairSettingsFile (file));
    EXPECT_FALSE (file.exists());
    juce::MemoryBlock aside;
    ASSERT_TRUE (settingsfile::setAsideFile (file).loadFileAsData (aside));
    EXPECT_EQ (aside, juce::MemoryBlock (deep.data(), deep.size()));

    juce::PropertiesFile props (options);
    EXPECT_FALSE (props.containsKey ("windowX"));
    props.setValue ("windowX", 30);
    ASSERT_TRUE (props.save());
    EXPECT_FALSE (settingsfile::repairSettingsFile (file));   // the new file is sound

    // A second damaged file replaces the first one set aside.
    ASSERT_TRUE (file.replaceWithData (deep.data(), deep.size() - 3));
    EXPECT_TRUE (settingsfile::repairSettingsFile (file));
    juce::MemoryBlock second;
    ASSERT_TRUE (settingsfile::setAsideFile (file).loadFileAsData (second));
    EXPECT_EQ (second.getSize(), deep.size() - 3);
    folder.deleteRecursively();
}
