// The editor's pictures: the committed files are what the generator draws,
// at the sizes the layout places them, and they show what they must.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Canvas.h"
#include "PanelPainter.h"
#include "ResourcePictures.h"

namespace fs = std::filesystem;

namespace
{

const std::string kResources = std::string(MOXBAR_SOURCE_DIR) + "/resources/";

std::string ReadBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A decoded PNG with straight-alpha pixel access.
class Image
{
public:
  explicit Image(const std::string& path)
      : mSurface(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy)
  {
  }
  bool Ok() const { return cairo_surface_status(mSurface.get()) == CAIRO_STATUS_SUCCESS; }
  int W() const { return cairo_image_surface_get_width(mSurface.get()); }
  int H() const { return cairo_image_surface_get_height(mSurface.get()); }

  struct Pixel
  {
    int r, g, b, a;
  };
  Pixel At(int x, int y) const
  {
    const unsigned char* row =
        cairo_image_surface_get_data(mSurface.get()) + y * cairo_image_surface_get_stride(mSurface.get());
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    const int a = static_cast<int>(p >> 24);
    auto straight = [a](uint32_t c) { return a == 0 ? 0 : static_cast<int>((c * 255 + a / 2) / a); };
    return Pixel{straight((p >> 16) & 0xff), straight((p >> 8) & 0xff), straight(p & 0xff), a};
  }

private:
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> mSurface;
};

double Luma(const Image::Pixel& p)
{
  return (0.299 * p.r + 0.587 * p.g + 0.114 * p.b) * p.a / 255.0;
}

struct PictureSize
{
  const char* name;
  int frames;
  int frameW, frameH;
};

// What the case tried, in failure messages and test names.
void PrintTo(const PictureSize& c, std::ostream* os)
{
  *os << c.name;
}

// The sizes the editor's layout is built for.
const PictureSize kSizes[] = {
    {"bg", 1, 650, 250},
    {"led-red", 2, 14, 14},
    {"led-grn", 2, 14, 14},
    {"knobstack", 136, 55, 55},
    {"numbers", 10, 10, 14},
    {"button", 2, 18, 30},
    {"no-of-res-buttons", 4, 96, 22},
    {"freq-bar", 1, 20, 22},
    {"glow", 1, 6, 70},
};

class PictureSizeTest : public ::testing::TestWithParam<PictureSize>
{
};

TEST_P(PictureSizeTest, OneXAndTwoXFilesHoldTheirFramesStackedVertically)
{
  const PictureSize& s = GetParam();
  for (int scale : {1, 2})
  {
    const std::string file = kResources + s.name + (scale == 2 ? "@2x.png" : ".png");
    const Image image(file);
    ASSERT_TRUE(image.Ok()) << file;
    EXPECT_EQ(image.W(), s.frameW * scale) << file;
    EXPECT_EQ(image.H(), s.frameH * s.frames * scale) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Resources, PictureSizeTest, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<PictureSize>& param)
                         {
                           std::string n = param.param.name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

// The @2x picture is the same design as the 1x one: averaged over each
// 2 x 2 block it comes close to the 1x pixels (anything drawn in device
// pixels, or left out at one scale, would stand out).
TEST_P(PictureSizeTest, TwoXAveragedDownMatchesOneX)
{
  const PictureSize& s = GetParam();
  const Image one(kResources + s.name + ".png");
  const Image two(kResources + s.name + "@2x.png");
  ASSERT_TRUE(one.Ok() && two.Ok());
  double sum = 0;
  for (int y = 0; y < one.H(); ++y)
    for (int x = 0; x < one.W(); ++x)
    {
      // Premultiplied, so that transparent pixels count as nothing.
      double avg[4] = {0, 0, 0, 0};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
        {
          const Image::Pixel p = two.At(2 * x + dx, 2 * y + dy);
          avg[0] += p.r * p.a / 255.0 / 4;
          avg[1] += p.g * p.a / 255.0 / 4;
          avg[2] += p.b * p.a / 255.0 / 4;
          avg[3] += p.a / 4.0;
        }
      const Image::Pixel q = one.At(x, y);
      const double d = (std::fabs(avg[0] - q.r * q.a / 255.0) + std::fabs(avg[1] - q.g * q.a / 255.0) +
                        std::fabs(avg[2] - q.b * q.a / 255.0) + std::fabs(avg[3] - q.a)) /
                       4;
      sum += d;
    }
  // Hinted text and anti-aliased edges differ a little between the scales.
  EXPECT_LT(sum / (one.W() * one.H()), 4.0) << s.name;
}

// A fresh folder, removed at the end.
class ScratchFolder
{
public:
  ScratchFolder()
  {
    std::string pattern = (fs::temp_directory_path() / "resource-gen-test-XXXXXX").string();
    mPath = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ScratchFolder()
  {
    std::error_code ignored;
    fs::remove_all(mPath, ignored);
  }
  const std::string& Path() const { return mPath; }

private:
  std::string mPath;
};

std::set<std::string> PngNames(const std::string& folder)
{
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".png")
      names.insert(e.path().filename().string());
  return names;
}

TEST(ResourceGenerator, CommittedPicturesAreExactlyWhatTheGeneratorDraws)
{
  ScratchFolder out;
  ASSERT_FALSE(out.Path().empty());
  ASSERT_TRUE(ResourcePictures::WriteAll(out.Path()));
  const std::set<std::string> generated = PngNames(out.Path());
  EXPECT_EQ(generated.size(), 2 * std::size(kSizes));
  EXPECT_EQ(PngNames(kResources), generated) << "resources/ holds other pictures than the generator draws";
  for (const std::string& name : generated)
    EXPECT_TRUE(ReadBytes(out.Path() + "/" + name) == ReadBytes(kResources + name))
        << name << " differs from a fresh run: run resource-gen into resources/ and commit";
}

struct Box
{
  const char* what;
  double l, t, r, b;
};

// Every control's rectangle in the layout (the read-out knobs' include
// their digits).
const Box kControls[] = {
    {"red lamp", 110, 211, 124, 225},     {"green lamp", 181, 211, 195, 225},
    {"fx level", 284, 116, 339, 229},     {"resonance", 206, 116, 261, 229},
    {"threshold", 126, 116, 181, 229},    {"attack", 363, 116, 418, 229},
    {"release", 442, 116, 497, 229},      {"high freq", 20, 36, 75, 91},
    {"low freq", 20, 119, 75, 174},       {"filter type", 588, 190, 606, 220},
    {"CPU killer", 19, 194, 37, 224},     {"limit", 551, 190, 569, 220},
    {"resonators", 537, 140, 633, 162},   {"bar", 124, 92, 505, 114},
    {"keyboard", 118, 21, 508, 91},       {"version", 532, 93, 582, 106},
    {"scale corner", 630, 230, 650, 250},
};

TEST(PanelLabels, EveryControlIsNamedAndNoTextLiesUnderAControl)
{
  Canvas canvas(650, 250, 1);
  PanelPainter painter;
  painter.Paint(canvas.Context());

  std::set<std::string> texts;
  for (const auto& label : painter.Labels())
  {
    texts.insert(label.text);
    EXPECT_GE(label.ink.l, 0) << label.text;
    EXPECT_GE(label.ink.t, 0) << label.text;
    EXPECT_LE(label.ink.r, 650) << label.text;
    EXPECT_LE(label.ink.b, 250) << label.text;
    for (const Box& c : kControls)
    {
      const bool overlaps = label.ink.l < c.r && c.l < label.ink.r && label.ink.t < c.b && c.t < label.ink.b;
      EXPECT_FALSE(overlaps) << "\"" << label.text << "\" lies under the " << c.what << " control";
    }
  }
  for (const char* name :
       {"Moxbar", "fx level", "resonance", "threshold", "attack", "release", "high freq", "low freq",
        "filter type", "all pass", "low pass", "limit", "CPU killer", "resonators"})
    EXPECT_EQ(texts.count(name), 1u) << "no label \"" << name << "\"";
}

// Note n's key column starts at 119 + 6 (n - 10); n mod 12 = 0 is an A.
struct KeyCase
{
  int note;
  bool sharp;
};

// What the case tried, in failure messages and test names.
void PrintTo(const KeyCase& c, std::ostream* os)
{
  *os << "note " << c.note;
}

class KeyboardTest : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(KeyboardTest, ColumnIsAWhiteOrBlackKeyAndTheGlowLightsItClearly)
{
  const KeyCase k = GetParam();
  const Image bg(kResources + "bg.png");
  const Image glow(kResources + "glow.png");
  ASSERT_TRUE(bg.Ok() && glow.Ok());
  const int x = 119 + 6 * (k.note - 10) + 3; // inside the column, off its border line
  // The row of keys along the strip's bottom.
  const double luma = Luma(bg.At(x, 86));
  if (k.sharp)
    EXPECT_LT(luma, 45) << "note " << k.note;
  else
    EXPECT_GT(luma, 100) << "note " << k.note;

  // The glow at full level adds its premultiplied colour; the lit key must
  // differ clearly from the unlit one, white key or black.
  for (int y : {25, 56, 86})
  {
    const Image::Pixel key = bg.At(x, y);
    const Image::Pixel g = glow.At(3, y - 21);
    auto add = [&](int c, int gc) { return std::min(255, c + gc * g.a / 255) - c; };
    const int change = add(key.r, g.r) + add(key.g, g.g) + add(key.b, g.b);
    EXPECT_GT(change, 150) << "note " << k.note << " y " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Notes, KeyboardTest,
                         ::testing::Values(KeyCase{10, false}, KeyCase{11, true}, KeyCase{12, false},
                                           KeyCase{13, true}, KeyCase{14, false}, KeyCase{15, false},
                                           KeyCase{16, true}, KeyCase{36, false}, KeyCase{37, true},
                                           KeyCase{69, true}, KeyCase{70, false}));

TEST(LampPictures, LitFrameIsBrighterAndOfItsOwnColour)
{
  for (const char* name : {"led-red", "led-grn"})
    for (int scale : {1, 2})
    {
      const Image lamp(kResources + name + (scale == 2 ? "@2x.png" : ".png"));
      ASSERT_TRUE(lamp.Ok());
      const int c = 7 * scale;
      const Image::Pixel off = lamp.At(c, c), on = lamp.At(c, c + 14 * scale);
      EXPECT_GT(Luma(on), Luma(off) + 60) << name;
      const bool red = std::string(name) == "led-red";
      EXPECT_GT(red ? on.r : on.g, (red ? on.g : on.r) + 60) << name;
    }
}

TEST(SelectorPicture, FrameKLightsTheFirstKSegments)
{
  const Image sel(kResources + "no-of-res-buttons.png");
  ASSERT_TRUE(sel.Ok());
  for (int k = 1; k <= 4; ++k)
    for (int segment = 1; segment <= 4; ++segment)
    {
      // Just inside the segment's top-left corner: its face, clear of the digit.
      const Image::Pixel p = sel.At(24 * (segment - 1) + 4, 22 * (k - 1) + 5);
      const bool lit = p.b > 150 && p.b > p.r + 40;
      EXPECT_EQ(lit, segment <= k) << "frame " << k << " segment " << segment;
    }
}

TEST(KnobPicture, ArcIsLitFromTheMinimumToTheValue)
{
  const Image knob(kResources + "knobstack.png");
  ASSERT_TRUE(knob.Ok());
  // Sample the arc (radius 24) at values 0.1, 0.5 and 0.9 of the 300-degree travel.
  for (double at : {0.1, 0.5, 0.9})
  {
    const double angle = (120.0 + 300.0 * at) * 3.14159265358979 / 180.0;
    const int px = static_cast<int>(std::lround(27.5 + 23.9 * std::cos(angle) - 0.5));
    const int py = static_cast<int>(std::lround(27.5 + 23.9 * std::sin(angle) - 0.5));
    for (int frame : {0, 20, 60, 75, 120, 135})
    {
      const double value = frame / 135.0;
      if (std::fabs(value - at) < 0.03)
        continue;
      const Image::Pixel p = knob.At(px, py + 55 * frame);
      const bool lit = p.a > 128 && p.b > 150;
      EXPECT_EQ(lit, value > at) << "frame " << frame << " at " << at;
    }
  }
}

TEST(BarPicture, MiddleMatchesTheControlsFillAndCapsAreOpaqueEnough)
{
  const Image bar(kResources + "freq-bar.png");
  ASSERT_TRUE(bar.Ok());
  // The control fills between the caps with A 190, R 110, G 170, B 210.
  const Image::Pixel mid = bar.At(10, 11);
  EXPECT_NEAR(mid.a, 190, 1);
  EXPECT_NEAR(mid.r, 110, 2);
  EXPECT_NEAR(mid.g, 170, 2);
  EXPECT_NEAR(mid.b, 210, 2);
  // The cap columns next to the fill carry the same colour.
  for (int x : {4, 15})
  {
    const Image::Pixel p = bar.At(x, 11);
    EXPECT_NEAR(p.a, 190, 1) << x;
    EXPECT_NEAR(p.b, 210, 2) << x;
  }
}

} // namespace
