/*
 * Default editor behaviour: on open, every parameter's normalised value is pushed to the controls.
 * Log lines go to the host or to stderr, and a requested size is clamped to the stored limits.
 */
#include "IEditorDelegate.h"

#include "IParam.h"

#include <cstdio>

namespace iplug
{

void IEditorDelegate::OnUIOpen()
{
  for (int i = 0; i < NParams(); ++i)
  {
    if (const IParam* param = GetParam(i))
      SendParameterValueFromDelegate(i, param->GetNormalized(), true);
  }
}

void IEditorDelegate::LogToHost(const char* message)
{
  if (!message)
    return;
  if (!mEditorHost || !mEditorHost->Log(message))
    std::fprintf(stderr, "%s\n", message);
}

bool IEditorDelegate::ConstrainEditorResize(int& width, int& height) const
{
  const bool inside = width >= mMinWidth && width <= mMaxWidth && height >= mMinHeight &&
                      height <= mMaxHeight;
  if (inside)
    return false;
  // With a width range of 200 to 800, 1000 becomes 800 and 100 becomes 200.
  width = width < mMinWidth ? mMinWidth : (width > mMaxWidth ? mMaxWidth : width);
  height = height < mMinHeight ? mMinHeight : (height > mMaxHeight ? mMaxHeight : height);
  return true;
}

} // namespace iplug
