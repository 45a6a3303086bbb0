#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Canvas.h"

// Every bitmap the editor loads: its file name, frames (stacked
// vertically), one frame's logical size and how to paint a frame. Each is
// written as "name.png" at 1x and "name@2x.png" drawn at scale 2.
class ResourcePictures
{
public:
  struct Picture
  {
    std::string name;                         // file name without ".png"
    int frames;                               // stacked top to bottom
    int frameW, frameH;                       // one frame, logical pixels
    std::function<void(cairo_t*, int)> paint; // paints frame 0..frames-1 at (0, 0)
  };

  static const std::vector<Picture>& Table();
  // The whole picture, all frames, drawn at scale 1 or 2.
  static std::unique_ptr<Canvas> Render(const Picture& picture, int scale);
  static std::string FileName(const Picture& picture, int scale);
  // Writes every picture at both scales into folder; false at the first
  // file that cannot be written.
  static bool WriteAll(const std::string& folder);
};
