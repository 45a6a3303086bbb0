#include "SegmentDigits.h"

#include "Palette.h"

namespace
{

enum Segment
{
  kTop,
  kTopRight,
  kBottomRight,
  kBottom,
  kBottomLeft,
  kTopLeft,
  kMiddle,
  kSegmentCount
};

// Lit segments per digit, bit i for Segment i.
constexpr unsigned kDigitSegments[10] = {
    0b0111111, 0b0000110, 0b1011011, 0b1001111, 0b1100110,
    0b1101101, 0b1111101, 0b0000111, 0b1111111, 0b1101111,
};

// Segment centre lines in the cell and the stroke width.
constexpr double kLeft = 2.0, kRight = 8.0;
constexpr double kTopY = 2.0, kMiddleY = 7.0, kBottomY = 12.0;
constexpr double kStroke = 2.0;
constexpr double kGap = 0.45; // between neighbouring segments

// A segment from (x0, y0) to (x1, y1), horizontal or vertical, with pointed
// ends so that neighbours meet in a mitre.
void SegmentPath(cairo_t* cr, double x0, double y0, double x1, double y1)
{
  const double h = kStroke / 2;
  if (y0 == y1)
  {
    x0 += kGap;
    x1 -= kGap;
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x0 + h, y0 - h);
    cairo_line_to(cr, x1 - h, y0 - h);
    cairo_line_to(cr, x1, y0);
    cairo_line_to(cr, x1 - h, y0 + h);
    cairo_line_to(cr, x0 + h, y0 + h);
  }
  else
  {
    y0 += kGap;
    y1 -= kGap;
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x0 + h, y0 + h);
    cairo_line_to(cr, x0 + h, y1 - h);
    cairo_line_to(cr, x0, y1);
    cairo_line_to(cr, x0 - h, y1 - h);
    cairo_line_to(cr, x0 - h, y0 + h);
  }
  cairo_close_path(cr);
}

// Each segment's centre line in the cell, in Segment order.
struct Line
{
  double x0, y0, x1, y1;
};
constexpr Line kSegmentLines[kSegmentCount] = {
    {kLeft, kTopY, kRight, kTopY},        {kRight, kTopY, kRight, kMiddleY},
    {kRight, kMiddleY, kRight, kBottomY}, {kLeft, kBottomY, kRight, kBottomY},
    {kLeft, kMiddleY, kLeft, kBottomY},   {kLeft, kTopY, kLeft, kMiddleY},
    {kLeft, kMiddleY, kRight, kMiddleY},
};

void FillSegments(cairo_t* cr, double x, double y, unsigned mask, const Rgb& colour)
{
  for (int s = 0; s < kSegmentCount; ++s)
    if (mask & (1u << s))
    {
      const Line& l = kSegmentLines[s];
      SegmentPath(cr, x + l.x0, y + l.y0, x + l.x1, y + l.y1);
    }
  SetColour(cr, colour);
  cairo_fill(cr);
}

} // namespace

void SegmentDigits::DrawDigit(cairo_t* cr, double x, double y, int digit)
{
  FillSegments(cr, x, y, 0b1111111, palette::kLcdGhost);
  FillSegments(cr, x, y, kDigitSegments[digit], palette::kLcdLit);
}

void SegmentDigits::DrawMinus(cairo_t* cr, double x, double y)
{
  FillSegments(cr, x, y, 1u << kMiddle, palette::kLcdLit);
}

void SegmentDigits::DrawPoint(cairo_t* cr, double cx, double cy)
{
  cairo_rectangle(cr, cx - 1, cy - 1, 2, 2);
  SetColour(cr, palette::kLcdLit);
  cairo_fill(cr);
}
