// The display-scale store: where its folder lies for each environment, the
// file name a name maps to, the exact text written, which first lines read
// back and which are refused (leaving the caller's value alone), and the
// folder walk. Every test works in a temporary HOME / XDG_CONFIG_HOME.
#include "PellquistPrefs.h"
#include "support/FileText.h"
#include "support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using moxbar_test::ReadFileText;
using moxbar_test::ScopedEnvironmentVariable;
using moxbar_test::TempFolder;
namespace fs = std::filesystem;
namespace prefs = pellquist::prefs;

namespace
{

void WriteFile(const std::string& path, const std::string& text)
{
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// ---------------------------------------------------------------------------
// The folder

struct FolderCase
{
  const char* home;   // HOME, null: unset
  const char* config; // XDG_CONFIG_HOME, null: unset
  const char* folder; // expected GetPreferencesDirectory()
};

// What the case tried, in failure messages and test names.
void PrintTo(const FolderCase& c, std::ostream* os)
{
  *os << "HOME " << ::testing::PrintToString(c.home ? std::string(c.home) : std::string("null"))
      << ", XDG_CONFIG_HOME "
      << ::testing::PrintToString(c.config ? std::string(c.config) : std::string("null"));
}

class PrefsFolderTest : public ::testing::TestWithParam<FolderCase>
{
};

TEST_P(PrefsFolderTest, FollowsTheEnvironment)
{
  const FolderCase& c = GetParam();
  ScopedEnvironmentVariable home("HOME", c.home);
  ScopedEnvironmentVariable config("XDG_CONFIG_HOME", c.config);
  EXPECT_EQ(prefs::GetPreferencesDirectory(), c.folder);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, PrefsFolderTest,
    ::testing::Values(FolderCase{"/Users/a", nullptr, "/Users/a/.config/Pellquist Audio/Preferences/"},
                      // The home's text is kept as it is.
                      FolderCase{"/Users/a/", nullptr, "/Users/a//.config/Pellquist Audio/Preferences/"},
                      FolderCase{"/Users/a", "/xdg/cfg", "/xdg/cfg/Pellquist Audio/Preferences/"},
                      FolderCase{"/Users/a", "/", "//Pellquist Audio/Preferences/"},
                      // Only an absolute XDG_CONFIG_HOME counts.
                      FolderCase{"/Users/a", "cfg", "/Users/a/.config/Pellquist Audio/Preferences/"},
                      FolderCase{"/Users/a", "", "/Users/a/.config/Pellquist Audio/Preferences/"}));

TEST(PrefsFolder, AnEmptyOrMissingHomeFallsBackToThePasswordDatabase)
{
  const passwd* entry = getpwuid(getuid());
  if (!entry || !entry->pw_dir || !*entry->pw_dir)
    GTEST_SKIP() << "this user has no home in the password database";
  const std::string expected = std::string(entry->pw_dir) + "/.config/Pellquist Audio/Preferences/";
  ScopedEnvironmentVariable config("XDG_CONFIG_HOME", nullptr);
  {
    ScopedEnvironmentVariable home("HOME", "");
    EXPECT_EQ(prefs::GetPreferencesDirectory(), expected);
  }
  ScopedEnvironmentVariable home("HOME", nullptr);
  EXPECT_EQ(prefs::GetPreferencesDirectory(), expected);
}

// ---------------------------------------------------------------------------
// Saving and loading in a temporary config folder

class PrefsFileTest : public ::testing::Test
{
protected:
  void SetUp() override { ASSERT_FALSE(mTemp.Path().empty()); }

  std::string Folder() const { return mTemp.Path() + "/Pellquist Audio/Preferences/"; }
  std::string FileOf(const std::string& name) const { return Folder() + name + "-display-scale.txt"; }
  void StoreLine(const std::string& text) const
  {
    fs::create_directories(Folder());
    WriteFile(FileOf("Moxbar"), text);
  }

  TempFolder mTemp;
  ScopedEnvironmentVariable mHome{"HOME", "/nonexistent-home"};
  ScopedEnvironmentVariable mConfig{"XDG_CONFIG_HOME", mTemp.Path().c_str()};
};

TEST_F(PrefsFileTest, SavesExactlyFourDecimalsAndALineFeedAndReadsThemBack)
{
  ASSERT_TRUE(prefs::SaveDisplayScale("Moxbar", 1.25f));
  EXPECT_EQ(ReadFileText(FileOf("Moxbar")), "1.2500\n");
  float scale = 0.f;
  ASSERT_TRUE(prefs::LoadDisplayScale("Moxbar", scale));
  EXPECT_EQ(scale, 1.25f);
  // Saving again when every folder exists replaces the file.
  ASSERT_TRUE(prefs::SaveDisplayScale("Moxbar", 1.75f));
  EXPECT_EQ(ReadFileText(FileOf("Moxbar")), "1.7500\n");
}

TEST_F(PrefsFileTest, ALongTextIsCutTo31Characters)
{
  ASSERT_TRUE(prefs::SaveDisplayScale("Moxbar", 1e30f));
  const std::string text = ReadFileText(FileOf("Moxbar"));
  EXPECT_EQ(text, "1000000015047466219876688855040");
}

TEST_F(PrefsFileTest, TheNineReservedCharactersOfANameBecomeUnderscores)
{
  ASSERT_TRUE(prefs::SaveDisplayScale("x/y:z", 1.5f));
  EXPECT_TRUE(fs::is_regular_file(FileOf("x_y_z")));
  ASSERT_TRUE(prefs::SaveDisplayScale("a\"*/:<>?\\|b c\xc3\xa9", 2.f));
  EXPECT_TRUE(fs::is_regular_file(FileOf("a_________b c\xc3\xa9")));
  float scale = 0.f;
  ASSERT_TRUE(prefs::LoadDisplayScale("x/y:z", scale));
  EXPECT_EQ(scale, 1.5f);
}

TEST_F(PrefsFileTest, NoNameOrAnInvalidScaleTouchesNothing)
{
  float scale = 7.f;
  EXPECT_FALSE(prefs::SaveDisplayScale(nullptr, 1.5f));
  EXPECT_FALSE(prefs::SaveDisplayScale("", 1.5f));
  EXPECT_FALSE(prefs::LoadDisplayScale(nullptr, scale));
  EXPECT_FALSE(prefs::LoadDisplayScale("", scale));
  for (float bad : {0.f, -0.f, -1.f, std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    EXPECT_FALSE(prefs::SaveDisplayScale("Moxbar", bad)) << bad;
  EXPECT_EQ(scale, 7.f);
  EXPECT_TRUE(fs::is_empty(mTemp.Path())) << "a folder was created";
}

TEST_F(PrefsFileTest, AMissingFileLoadsNothing)
{
  float scale = 7.f;
  EXPECT_FALSE(prefs::LoadDisplayScale("Moxbar", scale));
  EXPECT_EQ(scale, 7.f);
}

TEST_F(PrefsFileTest, ARegularFileWhereAFolderShouldBeFailsTheSave)
{
  WriteFile(mTemp.Path() + "/Pellquist Audio", "not a folder");
  EXPECT_FALSE(prefs::SaveDisplayScale("Moxbar", 1.5f));
  // And one standing where the last folder should be.
  fs::remove(mTemp.Path() + "/Pellquist Audio");
  fs::create_directories(mTemp.Path() + "/Pellquist Audio");
  WriteFile(mTemp.Path() + "/Pellquist Audio/Preferences", "not a folder");
  EXPECT_FALSE(prefs::SaveDisplayScale("Moxbar", 1.5f));
}

TEST_F(PrefsFileTest, TheWholeFolderPathIsCreated)
{
  ScopedEnvironmentVariable deeper("XDG_CONFIG_HOME", (mTemp.Path() + "/a/b").c_str());
  ASSERT_TRUE(prefs::SaveDisplayScale("Moxbar", 1.5f));
  EXPECT_EQ(ReadFileText(mTemp.Path() + "/a/b/Pellquist Audio/Preferences/Moxbar-display-scale.txt"),
            "1.5000\n");
  const mode_t mask = umask(0);
  umask(mask);
  const auto mode = fs::status(mTemp.Path() + "/a/b/Pellquist Audio").permissions() & fs::perms::mask;
  EXPECT_EQ(static_cast<unsigned>(mode), 0755u & ~static_cast<unsigned>(mask));
}

struct LoadCase
{
  const char* text; // the file's content
  bool loads;       // LoadDisplayScale's result
  float scale;      // the value read, when it loads
};

// What the case tried, in failure messages and test names.
void PrintTo(const LoadCase& c, std::ostream* os)
{
  *os << ::testing::PrintToString(c.text ? std::string(c.text) : std::string("null"));
}

class PrefsLoadTest : public PrefsFileTest, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(PrefsLoadTest, ReadsOnlyAValidFirstLine)
{
  const LoadCase& c = GetParam();
  StoreLine(c.text);
  float scale = 7.f;
  EXPECT_EQ(prefs::LoadDisplayScale("Moxbar", scale), c.loads);
  EXPECT_EQ(scale, c.loads ? c.scale : 7.f);
}

INSTANTIATE_TEST_SUITE_P(FirstLines, PrefsLoadTest,
                         ::testing::Values(LoadCase{"1.5", true, 1.5f}, LoadCase{" 1.5 \r\n", true, 1.5f},
                                           LoadCase{"\t1.5\v\f\n", true, 1.5f},
                                           LoadCase{"2\nabc\n0\n", true, 2.f},
                                           LoadCase{"1.2500\n", true, 1.25f}, LoadCase{"0x1p1\n", true, 2.f},
                                           LoadCase{"1e-30\n", true, 1e-30f}, LoadCase{"1.5x\n", false, 0.f},
                                           LoadCase{"abc\n", false, 0.f}, LoadCase{"", false, 0.f},
                                           LoadCase{"\n1.5\n", false, 0.f}, LoadCase{"   \n", false, 0.f},
                                           LoadCase{"0\n", false, 0.f}, LoadCase{"-2\n", false, 0.f},
                                           LoadCase{"inf\n", false, 0.f}, LoadCase{"nan\n", false, 0.f},
                                           LoadCase{"1e39\n", false, 0.f}, LoadCase{"1e-60\n", false, 0.f},
                                           LoadCase{"1,5\n", false, 0.f}));

TEST_F(PrefsFileTest, ANulByteAfterTheNumberIsNotWhiteSpace)
{
  StoreLine(std::string("1.5\0 \n", 6));
  float scale = 7.f;
  EXPECT_FALSE(prefs::LoadDisplayScale("Moxbar", scale));
  EXPECT_EQ(scale, 7.f);
}

// Hosts built on toolkits that set the user's locale must still read and
// write "1.5000".
TEST_F(PrefsFileTest, NumbersIgnoreTheProcessLocale)
{
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
    GTEST_SKIP() << "no de_DE.UTF-8 locale (tools/install-deps.sh generates it)";
  const bool saved = prefs::SaveDisplayScale("Moxbar", 1.5f);
  float scale = 0.f;
  const bool loaded = prefs::LoadDisplayScale("Moxbar", scale);
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_TRUE(saved);
  EXPECT_EQ(ReadFileText(FileOf("Moxbar")), "1.5000\n");
  EXPECT_TRUE(loaded);
  EXPECT_EQ(scale, 1.5f);
}

} // namespace
