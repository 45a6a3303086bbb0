#pragma once
// Pointer state handed to the graphics context and its controls: buttons and
// modifier keys of one event, and one pointer's position in logical pixels.
// Pointer id 0 is the mouse.

namespace iplug
{
namespace igraphics
{

using ITouchID = int;

struct IMouseMod
{
  bool L = false;       // left button
  bool R = false;       // right button (or the platform's secondary-click modifier)
  bool S = false;       // Shift
  bool C = false;       // Control
  bool A = false;       // Alt
  ITouchID touchID = 0; // pointer id; 0 = mouse

  IMouseMod() = default;
  IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false, ITouchID id = 0)
      : L(l), R(r), S(s), C(c), A(a), touchID(id)
  {
  }
};

struct IMouseInfo
{
  float x = 0.f;  // logical x
  float y = 0.f;  // logical y
  float dX = 0.f; // movement since the previous event, logical
  float dY = 0.f;
  IMouseMod ms; // buttons, modifiers, pointer id
};

} // namespace igraphics
} // namespace iplug
