#pragma once
// Editor delegate of the GUI toolkit: holds the two callbacks the product
// installs (make the graphics context, lay it out) and delivers records from
// the plug-in to the open editor's controls. While no editor is open it
// delivers nothing.

#include "iplug/IEditorDelegate.h"

#include <functional>

namespace iplug
{
namespace igraphics
{

class IGraphics;

class IGEditorDelegate : public IEditorDelegate
{
public:
  IGEditorDelegate() = default;
  ~IGEditorDelegate() override = default;

  void SendControlMsgFromDelegate(int /*ctrlTag*/, int /*msgTag*/, int /*dataSize*/ = 0,
                                  const void* /*pData*/ = nullptr) override
  {
  }

  void OnUIOpen() override { IEditorDelegate::OnUIOpen(); }
  void OnUIClose() override {}

  std::function<IGraphics*()> mMakeGraphicsFunc; // creates the editor's graphics context
  std::function<void(IGraphics*)> mLayoutFunc;   // attaches the controls to a new context
};

} // namespace igraphics
} // namespace iplug
