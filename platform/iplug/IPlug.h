#pragma once
// Everything a product needs from the framework.

#include "IParam.h"
#include "IPlugAPIBase.h"
#include "IPlugCLAP.h"
#include "IPlugConstants.h"
#include "IPlugProcessor.h"
#include "IPlugStructs.h"
#include "ISender.h"
#include "Plugin.h"
