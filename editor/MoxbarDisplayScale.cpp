/*
 * Loads and stores the editor scale through the shared preferences helper under one product name;
 * a load clamps to 1..2, so a stored 3.0 comes back as 2.0.
 */
#include "MoxbarDisplayScale.h"

#include "PellquistPrefs.h"

#include <algorithm>

namespace
{
const char kPrefsName[] = "Moxbar"; // the product's name in the preferences folder
}

float LoadMoxbarDisplayScale()
{
  float scale = 0.f;
  if (!pellquist::prefs::LoadDisplayScale(kPrefsName, scale))
    return 0.f;
  return std::min(kMaxDisplayScale, std::max(kMinDisplayScale, scale));
}

void SaveMoxbarDisplayScale(float scale)
{
  pellquist::prefs::SaveDisplayScale(kPrefsName, scale);
}
