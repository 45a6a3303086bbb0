// resource-gen OUT_DIR: draws every editor bitmap into OUT_DIR, at 1x and
// as "name@2x.png" at twice the pixels.
// resource-gen --preview OUT_DIR: writes preview.png and preview@2x.png,
// the background with every control's picture composed at its place.
#include <cstdio>
#include <cstring>
#include <string>

#include "PreviewComposer.h"
#include "ResourcePictures.h"

int main(int argc, char** argv)
{
  const bool preview = argc == 3 && std::strcmp(argv[1], "--preview") == 0;
  if (argc != 2 && !preview)
  {
    std::fprintf(stderr, "usage: resource-gen OUT_DIR | resource-gen --preview OUT_DIR\n");
    return 2;
  }
  const std::string folder = argv[argc - 1];
  const bool ok = preview ? PreviewComposer::WritePreviews(folder) : ResourcePictures::WriteAll(folder);
  if (!ok)
  {
    std::fprintf(stderr, "resource-gen: cannot write into '%s'\n", folder.c_str());
    return 1;
  }
  return 0;
}
