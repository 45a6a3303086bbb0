#pragma once
// Stand-in editor pictures for pixel checks: every file of the panel at the
// fixed sizes (and "@2x" at twice the size), each frame one opaque colour
// that names it, so a rendered pixel tells which picture, frame and file
// (1x or @2x: the @2x colour has blue + 1) was drawn there. The background
// carries a 1-pixel white column at x = 300 (2 pixels at 600 in the @2x
// file) to see sharpness. Written into a fresh temporary folder that the
// object removes again.
#include <cairo.h>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

namespace moxbar_test
{

struct Rgb
{
  int r, g, b;
  uint32_t Pixel() const { return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }
  Rgb At2x() const { return Rgb{r, g, b + 1}; }
};

namespace panel_colours
{
inline Rgb Background() { return {40, 40, 40}; }
inline Rgb Lamp(bool green, bool lit) { return green ? Rgb{0, lit ? 250 : 100, 0} : Rgb{lit ? 250 : 100, 0, 0}; }
inline Rgb KnobFrame(int frame) { return {frame, 50, 60}; } // frame 1..136
inline Rgb Digit(int d) { return {200, 10 * d + 5, 0}; }
inline Rgb Button(int frame) { return {60, 60, frame == 1 ? 160 : 250}; }
inline Rgb Selector(int frame) { return {50 * frame, 0, 150}; }
inline Rgb LeftCap() { return {255, 128, 0}; }
inline Rgb BarMiddle() { return {0, 0, 0}; }
inline Rgb RightCap() { return {0, 128, 254}; }
inline Rgb Glow() { return {10, 20, 30}; }
inline Rgb Line() { return {255, 255, 254}; }
} // namespace panel_colours

class PanelPictures
{
public:
  PanelPictures()
  {
    char tmpl[] = "/tmp/moxbar_panel_XXXXXX";
    const char* made = mkdtemp(tmpl);
    mDir = made ? made : "";
    using namespace panel_colours;
    for (int scale = 1; scale <= 2; ++scale)
    {
      Write("bg", scale, 650, 250, 1, [](int, int x) { return x == 300 ? Line() : Background(); });
      Write("led-red", scale, 14, 14, 2, [](int f, int) { return Lamp(false, f == 2); });
      Write("led-grn", scale, 14, 14, 2, [](int f, int) { return Lamp(true, f == 2); });
      Write("knobstack", scale, 55, 55, 136, [](int f, int) { return KnobFrame(f); });
      Write("numbers", scale, 10, 14, 10, [](int f, int) { return Digit(f - 1); });
      Write("button", scale, 18, 30, 2, [](int f, int) { return Button(f); });
      Write("no-of-res-buttons", scale, 96, 22, 4, [](int f, int) { return Selector(f); });
      Write("freq-bar", scale, 20, 22, 1,
            [](int, int x) { return x < 5 ? LeftCap() : (x >= 15 ? RightCap() : BarMiddle()); });
      Write("glow", scale, 6, 70, 1, [](int, int) { return Glow(); });
    }
  }
  ~PanelPictures()
  {
    if (!mDir.empty())
      std::system(("rm -rf '" + mDir + "'").c_str());
  }
  PanelPictures(const PanelPictures&) = delete;
  PanelPictures& operator=(const PanelPictures&) = delete;

  const std::string& Dir() const { return mDir; }

private:
  // colour(frame 1..n, logical column) for each logical pixel of each frame.
  void Write(const char* name, int scale, int fw, int fh, int frames, std::function<Rgb(int, int)> colour)
  {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, fw * scale, fh * frames * scale);
    cairo_t* cr = cairo_create(s);
    for (int f = 1; f <= frames; ++f)
      for (int x = 0; x < fw; ++x)
      {
        const Rgb c = scale == 2 ? colour(f, x).At2x() : colour(f, x);
        cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
        cairo_rectangle(cr, x * scale, (f - 1) * fh * scale, scale, fh * scale);
        cairo_fill(cr);
      }
    cairo_destroy(cr);
    const std::string file = mDir + "/" + name + (scale == 2 ? "@2x.png" : ".png");
    cairo_surface_write_to_png(s, file.c_str());
    cairo_surface_destroy(s);
  }

  std::string mDir; // the temporary folder
};

} // namespace moxbar_test
