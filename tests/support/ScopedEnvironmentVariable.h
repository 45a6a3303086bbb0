#pragma once
// Test helpers for code that reads the environment: a variable set (or
// unset) for the helper's lifetime and restored afterwards, and a fresh
// temporary folder used as XDG_CONFIG_HOME, so that tests never read or
// write the real user's preferences.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace moxbar_test
{

class ScopedEnvironmentVariable
{
public:
  // value null: the variable is removed.
  ScopedEnvironmentVariable(const char* name, const char* value) : mName(name)
  {
    if (const char* old = std::getenv(name))
      mOld = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnvironmentVariable()
  {
    if (mOld)
      setenv(mName.c_str(), mOld->c_str(), 1);
    else
      unsetenv(mName.c_str());
  }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
  std::string mName;               // the variable
  std::optional<std::string> mOld; // its value before, if it had one
};

// A new empty folder under the system's temporary folder, removed with its
// contents at the end.
class TempFolder
{
public:
  TempFolder()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "moxbar-test-XXXXXX").string();
    if (mkdtemp(pattern.data()))
      mPath = pattern;
  }
  ~TempFolder()
  {
    std::error_code ignored;
    if (!mPath.empty())
      std::filesystem::remove_all(mPath, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return mPath; } // empty when it could not be made

private:
  std::string mPath; // absolute path, no trailing "/"
};

// XDG_CONFIG_HOME pointed at a fresh temporary folder while it lives.
class ScopedConfigHome
{
public:
  ScopedConfigHome() : mVariable("XDG_CONFIG_HOME", mFolder.Path().c_str()) {}
  const std::string& Path() const { return mFolder.Path(); }
  // Where the editor's display scale lives under this folder.
  std::string ScaleFile(const std::string& name) const
  {
    return Path() + "/Pellquist Audio/Preferences/" + name + "-display-scale.txt";
  }

private:
  TempFolder mFolder;                  // the folder (made first)
  ScopedEnvironmentVariable mVariable; // pointing at it
};

} // namespace moxbar_test
