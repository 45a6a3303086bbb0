#pragma once
#include <cairo.h>

// The panel's colours: a dark panel, one accent (the frequency bar's steel
// blue) for everything lit, a light name plate, and red and green only for
// the activity lamps.
struct Rgb
{
  int r, g, b; // 0..255
};

namespace palette
{
constexpr Rgb kPanelTop{47, 51, 58};     // panel gradient, top edge
constexpr Rgb kPanelBottom{31, 34, 39};  // panel gradient, bottom edge
constexpr Rgb kRecess{17, 19, 22};       // display and windows, sunk into the panel
constexpr Rgb kEdgeLight{78, 84, 93};    // lit lower edge of a recess
constexpr Rgb kEdgeDark{9, 10, 12};      // shaded upper edge of a recess
constexpr Rgb kLabel{184, 190, 199};     // control labels
constexpr Rgb kLabelDim{134, 141, 152};  // secondary marks
constexpr Rgb kAccent{110, 170, 210};    // lit things; also the bar's fill colour
constexpr Rgb kAccentHot{178, 220, 246}; // brightest part of a lit thing
constexpr Rgb kLcdLit{146, 204, 240};    // digit segments
constexpr Rgb kLcdGhost{25, 30, 36};     // unlit digit segments
constexpr Rgb kWhiteLane{52, 57, 65};    // keyboard lanes: natural notes
constexpr Rgb kBlackLane{33, 36, 42};    // keyboard lanes: sharps
constexpr Rgb kWhiteKey{158, 164, 174};  // key row: natural notes (not white: the glow adds to it)
constexpr Rgb kBlackKey{20, 22, 26};     // key row: sharps
constexpr Rgb kKeyGap{19, 21, 25};       // line between key columns
constexpr Rgb kGlow{70, 150, 230};       // added to a key at full envelope level
constexpr Rgb kPlateTop{226, 228, 232};  // name plate
constexpr Rgb kPlateBottom{192, 196, 203};
constexpr Rgb kPlateText{26, 28, 32};
constexpr Rgb kKnobTop{78, 84, 94}; // knob body
constexpr Rgb kKnobBottom{36, 39, 45};
constexpr Rgb kPointer{236, 242, 248}; // knob position mark
constexpr Rgb kRedLit{255, 72, 58};
constexpr Rgb kRedDark{74, 24, 22};
constexpr Rgb kGreenLit{70, 226, 112};
constexpr Rgb kGreenDark{20, 60, 34};
} // namespace palette

inline void SetColour(cairo_t* cr, const Rgb& c, double alpha = 1.0)
{
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

inline void AddStop(cairo_pattern_t* p, double offset, const Rgb& c, double alpha = 1.0)
{
  cairo_pattern_add_color_stop_rgba(p, offset, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

// A colour part of the way from a to b.
inline Rgb Mix(const Rgb& a, const Rgb& b, double t)
{
  auto m = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
  return Rgb{m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}
