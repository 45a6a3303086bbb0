#pragma once
// The plug-in class a product derives from: the CLAP wrapper, nothing added.

#include "IPlugCLAP.h"

namespace iplug
{

class Plugin : public IPlugCLAP
{
public:
  using IPlugCLAP::IPlugCLAP;
};

} // namespace iplug
