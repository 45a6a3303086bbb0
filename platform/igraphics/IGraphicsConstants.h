#pragma once
// Small enumerations and defaults shared by the graphics context and controls.

namespace iplug
{
namespace igraphics
{

constexpr int kNoTag = -1;
constexpr int kNoParameter = -1;
constexpr int kNoValIdx = -1;
constexpr double DEFAULT_GEARING = 4.0;

// Mouse cursors; the numbers are what the editor stores and restores.
enum class ECursor
{
  ARROW = 0,
  IBEAM = 1,
  WAIT = 2,
  CROSS = 3,
  UPARROW = 4,
  SIZENWSE = 5, // diagonal: top-left to bottom-right
  SIZENESW = 6,
  SIZEWE = 7,
  SIZENS = 8,
  SIZEALL = 9,
  INO = 10,
  HAND = 11,
  APPSTARTING = 12,
  HELP = 13
};

// Scale: a resize changes the draw scale, the logical size stays.
// Size: a resize changes the logical size at the same draw scale.
enum class EUIResizerMode
{
  Scale,
  Size
};

enum class EDirection
{
  Vertical,
  Horizontal
};

} // namespace igraphics
} // namespace iplug
