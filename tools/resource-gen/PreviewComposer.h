#pragma once
#include <string>

// A look at the whole editor without building it: the background with each
// control's picture composed where the layout puts it, the way the
// controls draw them (knob frames for a few values, their digits, lit
// keys, a bar span), at 1x and at 2x from the @2x pictures.
class PreviewComposer
{
public:
  // Writes preview.png and preview@2x.png into folder.
  static bool WritePreviews(const std::string& folder);
};
