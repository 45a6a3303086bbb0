#pragma once
// Finds the editor's font and image files. Search order:
//  1. folders added with AddSearchPath (tests, tools), in the order added;
//  2. beside the module that holds this code (found with dladdr):
//     "<dir>/<module name without extension>-resources/" (Moxbar.clap ->
//     Moxbar-resources/), then "<dir>/resources/";
//  3. the name as a plain path.
// Main thread only, like the rest of the toolkit.
#include <string>
#include <vector>

namespace iplug
{
namespace igraphics
{

class ResourceLocator
{
public:
  static void AddSearchPath(const std::string& dir);
  static void ClearSearchPaths();
  // Full path of an existing regular file for name, or false.
  static bool Locate(const std::string& name, std::string& fullPath);
  // The folders tried before the plain path, in order.
  static std::vector<std::string> SearchFolders();
  // Path of the shared object or executable that holds this code.
  static std::string ModulePath();
};

} // namespace igraphics
} // namespace iplug
