// What the editor may see of the plug-in core: every header that a source
// of editor/ includes, directly or through another header, resolved as the
// compiler would (beside the including file, then the include folders), lies
// in editor/ or platform/, or is one of the few core headers shared with the
// editor: the message contract, the parameter table and the note scale. The
// engine's record, its filters, envelope and follower stay out of sight.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const fs::path kSource = MOXBAR_SOURCE_DIR;

// The core headers the editor shares, relative to the source folder.
const std::set<std::string> kSharedCoreHeaders = {"plugin/MoxbarEditorMessages.h", "plugin/MoxbarParams.h",
                                                  "dsp/NoteScale.h"};

// The include folders of the editor's build, in order.
const std::vector<fs::path> kIncludeFolders = {kSource / "editor", kSource / "plugin", kSource / "platform",
                                               kSource / "dsp"};

// The names of a file's #include lines, quoted or bracketed.
std::vector<std::string> IncludedNames(const fs::path& file)
{
  std::vector<std::string> names;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
  {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
      continue;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0)
      continue;
    const size_t open = line.find_first_of("\"<", at + 7);
    if (open == std::string::npos)
      continue;
    const size_t close = line.find(line[open] == '"' ? '"' : '>', open + 1);
    if (close != std::string::npos)
      names.push_back(line.substr(open + 1, close - open - 1));
  }
  return names;
}

// The file an include names, found as the compiler finds it; empty for a
// system header.
fs::path Resolve(const fs::path& includer, const std::string& name)
{
  std::vector<fs::path> folders = {includer.parent_path()};
  folders.insert(folders.end(), kIncludeFolders.begin(), kIncludeFolders.end());
  for (const fs::path& folder : folders)
  {
    const fs::path candidate = folder / name;
    if (fs::is_regular_file(candidate))
      return fs::weakly_canonical(candidate);
  }
  return fs::path();
}

std::string SourceRelative(const fs::path& file)
{
  return fs::relative(file, fs::weakly_canonical(kSource)).generic_string();
}

bool IsUnder(const std::string& relative, const char* folder)
{
  return relative.rfind(folder, 0) == 0;
}

// Every product header reached from `file` that the editor may not see,
// as "includer -> header".
void CollectForbidden(const fs::path& file, std::set<std::string>& visited,
                      std::vector<std::string>& forbidden)
{
  for (const std::string& name : IncludedNames(file))
  {
    const fs::path resolved = Resolve(file, name);
    if (resolved.empty())
      continue;
    const std::string relative = SourceRelative(resolved);
    if (IsUnder(relative, "platform/"))
      continue; // the platform never includes product headers
    const bool allowed = IsUnder(relative, "editor/") || kSharedCoreHeaders.count(relative) > 0;
    if (!allowed)
    {
      forbidden.push_back(SourceRelative(file) + " -> " + relative);
      continue;
    }
    if (visited.insert(relative).second)
      CollectForbidden(resolved, visited, forbidden);
  }
}

std::vector<fs::path> EditorSources()
{
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(kSource / "editor"))
  {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
      files.push_back(fs::weakly_canonical(entry.path()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(EditorCoreBoundary, EditorSourcesSeeOnlyTheSharedCoreHeaders)
{
  const std::vector<fs::path> sources = EditorSources();
  ASSERT_GT(sources.size(), 10u) << "editor sources not found under " << kSource;
  std::set<std::string> visited;
  std::vector<std::string> forbidden;
  for (const fs::path& file : sources)
    if (visited.insert(SourceRelative(file)).second)
      CollectForbidden(file, visited, forbidden);
  EXPECT_TRUE(forbidden.empty()) << ::testing::PrintToString(forbidden);
  // The editor does reach the contract, so the walk follows real includes.
  EXPECT_EQ(visited.count("plugin/MoxbarEditorMessages.h"), 1u);
}

// The walk itself: an engine header reached through an allowed one, or by a
// relative path, is found.
TEST(EditorCoreBoundary, TheWalkFindsEngineHeadersBehindOtherIncludes)
{
  const fs::path res = fs::weakly_canonical(kSource / "plugin/Res.h");
  std::set<std::string> visited;
  std::vector<std::string> forbidden;
  CollectForbidden(res, visited, forbidden);
  EXPECT_NE(std::find(forbidden.begin(), forbidden.end(), "plugin/Res.h -> dsp/ADSR.h"), forbidden.end())
      << ::testing::PrintToString(forbidden);
  EXPECT_EQ(SourceRelative(Resolve(kSource / "editor/x.cpp", "../plugin/Res.h")), "plugin/Res.h");
}

} // namespace
