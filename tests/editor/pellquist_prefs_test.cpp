// The display-scale store: where its folder lies for each environment, the
// file name a name maps to, the exact text written, which first lines read
// back and which are refused (leaving the caller's value alone), and the
// folder walk. Every test works in a temporary HOME / XDG_CONFIG_HOME.
#include "PellquistPrefs.h"
#include "support/FileText.h"
#include "support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// A preferences file kept elsewhere and linked in (a dotfiles folder) is
// read through the link, and a save replaces the target, not the link.
TEST_F(PrefsFileTest, ALinkToARegularFileIsFollowed)
{
  fs::create_directories(Folder());
  fs::create_directories(mTemp.Path() + "/dotfiles");
  const std::string target = mTemp.Path() + "/dotfiles/elsewhere.txt";
  WriteFile(target, "1.5\n");
  fs::create_symlink(target, FileOf("Moxbar"));
  float scale = 7.f;
  ASSERT_TRUE(prefs::LoadDisplayScale("Moxbar", scale));
  EXPECT_EQ(scale, 1.5f);

  ASSERT_TRUE(prefs::SaveDisplayScale("Moxbar", 1.75f));
  EXPECT_TRUE(fs::is_symlink(FileOf("Moxbar")));
  EXPECT_EQ(ReadFileText(target), "1.7500\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(mTemp.Path() + "/dotfiles"), fs::directory_iterator()), 1);
}

// A FIFO would block an ordinary open until something writes to it: the
// editor would never open.
TEST_F(PrefsFileTest, AFifoInTheFilesPlaceIsRefusedWithoutWaiting)
{
  fs::create_directories(Folder());
  ASSERT_EQ(mkfifo(FileOf("Moxbar").c_str(), 0644), 0);
  float scale = 7.f;
  std::future<bool> loaded =
      std::async(std::launch::async, [&scale] { return prefs::LoadDisplayScale("Moxbar", scale); });
  if (loaded.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
  {
    ADD_FAILURE() << "the load waits for a writer";
    // Release it: a writer that opens and closes gives it an end of file.
    const int fd = open(FileOf("Moxbar").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0)
      close(fd);
  }
  EXPECT_FALSE(loaded.get());
  EXPECT_EQ(scale, 7.f);
}

// Bytes this process has read so far; -1 when the kernel does not tell.
long long BytesReadByThisProcess()
{
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:")
      return value;
  return -1;
}

// A file without a line feed (here 64 MiB of zeros, taking no disk space)
// must not be read to its end: a link to /dev/zero never ends at all.
TEST_F(PrefsFileTest, AHugeFileIsNotReadBeyondItsStart)
{
  StoreLine("");
  ASSERT_EQ(truncate(FileOf("Moxbar").c_str(), 64 << 20), 0);
  const long long before = BytesReadByThisProcess();
  if (before < 0)
    GTEST_SKIP() << "/proc/self/io is not readable here";
  float scale = 7.f;
  EXPECT_FALSE(prefs::LoadDisplayScale("Moxbar", scale));
  const long long read = BytesReadByThisProcess() - before;
  EXPECT_LT(read, 64 << 10) << "bytes read";
  EXPECT_EQ(scale, 7.f);
}

// The writer writes at most 31 characters; a first line must end within
// the first 256 bytes to be read.
TEST_F(PrefsFileTest, AFirstLineEndingBeyondTheReadLimitIsRefused)
{
  float scale = 7.f;
  StoreLine("1.5" + std::string(251, ' ') + "\n" + std::string(1000, 'x'));
  ASSERT_TRUE(prefs::LoadDisplayScale("Moxbar", scale));
  EXPECT_EQ(scale, 1.5f);
  scale = 7.f;
  StoreLine("1.5" + std::string(253, ' ') + "\n");
  EXPECT_FALSE(prefs::LoadDisplayScale("Moxbar", scale));
  EXPECT_EQ(scale, 7.f);
}

TEST_F(PrefsFileTest, ASaveLeavesOnlyTheFileWithTheModeOfANewFile)
{
  ASSERT_TRUE(prefs::SaveDisplayScale("Moxbar", 1.5f));
  ASSERT_TRUE(prefs::SaveDisplayScale("Moxbar", 2.f));
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(Folder()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Moxbar-display-scale.txt"});
  const mode_t mask = umask(0);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(FileOf("Moxbar").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777u, 0666u & ~static_cast<unsigned>(mask));
}

// A save that cannot put its file in place (a folder stands there) answers
// false and leaves nothing of its own behind.
TEST_F(PrefsFileTest, AFailedSaveLeavesNoTemporaryFile)
{
  fs::create_directories(FileOf("Moxbar"));
  EXPECT_FALSE(prefs::SaveDisplayScale("Moxbar", 1.5f));
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(Folder()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Moxbar-display-scale.txt"});
  EXPECT_TRUE(fs::is_directory(FileOf("Moxbar")));
}

// Two savers and a loader at once (two editors of one user closing while a
// third opens): every load reads one of the saved values.
using PrefsThreadedTest = PrefsFileTest;

TEST_F(PrefsThreadedTest, LoadsDuringSavesAlwaysReadASavedValue)
{
  ASSERT_TRUE(prefs::SaveDisplayScale("Moxbar", 1.25f));
  constexpr int kSaves = 200;
  std::atomic<int> saversLeft{2};
  std::atomic<int> failedSaves{0};
  auto saver = [&](float value)
  {
    for (int i = 0; i < kSaves; ++i)
      if (!prefs::SaveDisplayScale("Moxbar", value))
        failedSaves.fetch_add(1);
    saversLeft.fetch_sub(1);
  };
  std::thread first(saver, 1.25f);
  std::thread second(saver, 1.75f);
  int loads = 0;
  int failedLoads = 0;
  int otherValues = 0;
  while (saversLeft.load() > 0)
  {
    float scale = 0.f;
    ++loads;
    if (!prefs::LoadDisplayScale("Moxbar", scale))
      ++failedLoads;
    else if (scale != 1.25f && scale != 1.75f)
      ++otherValues;
  }
  first.join();
  second.join();
  EXPECT_EQ(failedSaves.load(), 0);
  EXPECT_EQ(failedLoads, 0) << "of " << loads << " loads";
  EXPECT_EQ(otherValues, 0) << "of " << loads << " loads";
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(Folder()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Moxbar-display-scale.txt"});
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
