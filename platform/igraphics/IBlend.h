#pragma once
// How a drawing is composed onto what lies under it. Method 8 adds the source
// to the destination (per channel, saturating); the weight scales the
// source's opacity for every method.

namespace iplug
{
namespace igraphics
{

enum class EBlend
{
  Default = 0, // source over
  Clear = 1,
  SrcOver = 2,
  SrcIn = 3,
  SrcOut = 4,
  SrcAtop = 5,
  DstOver = 6,
  DstIn = 7,
  Add = 8,
  XOR = 9
};

struct IBlend
{
  EBlend mMethod = EBlend::Default; // composition rule
  float mWeight = 1.f;              // opacity applied to the source, 0..1

  IBlend() = default;
  IBlend(EBlend method, float weight = 1.f) : mMethod(method), mWeight(weight) {}
};

} // namespace igraphics
} // namespace iplug
