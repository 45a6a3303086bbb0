#pragma once
// A loaded image with its frame layout. Frames are stacked vertically unless
// mFramesAreHorizontal; one frame is W x H/N (or W/N x H). Copies share the
// pixels (an ARGB32 premultiplied cairo image), which live as long as any copy.
//
// Sizes are logical pixels: an image drawn for a high draw scale (a "@2x"
// file) has mScale pixels per logical pixel, and W and H are its pixel size
// divided by mScale, the size of its 1x counterpart.
#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace iplug
{
namespace igraphics
{

class IBitmap
{
public:
  IBitmap() = default;
  IBitmap(std::shared_ptr<cairo_surface_t> surface, int nFrames, bool framesAreHorizontal,
          const std::string& name, int scale = 1);

  bool IsValid() const { return mSurface != nullptr; }
  int W() const { return mW; }
  int H() const { return mH; }
  int N() const { return mN; }
  int GetScale() const { return mScale; } // pixels per logical pixel
  bool GetFramesAreHorizontal() const { return mFramesAreHorizontal; }
  int FW() const { return mFramesAreHorizontal ? mW / mN : mW; } // one frame's width
  int FH() const { return mFramesAreHorizontal ? mH : mH / mN; } // one frame's height
  const std::string& GetResourceName() const { return mResourceName; }
  cairo_surface_t* GetSurface() const { return mSurface.get(); }

private:
  std::shared_ptr<cairo_surface_t> mSurface; // pixels, null when nothing is loaded
  int mW = 0;                                // image width in logical pixels
  int mH = 0;                                // image height in logical pixels
  int mScale = 1;                            // image pixels per logical pixel
  int mN = 1;                                // frame count, at least 1
  bool mFramesAreHorizontal = false;         // frames side by side instead of stacked
  std::string mResourceName;                 // file name it was loaded from
};

} // namespace igraphics
} // namespace iplug
