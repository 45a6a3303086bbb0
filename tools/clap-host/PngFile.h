#pragma once
#include <string>

#include "EditorWindow.h"

// Writes the picture as an 8-bit RGB PNG. The file appears only once
// complete (temporary file + rename). Throws HostError on failure.
void WritePngFile(const std::string& path, const RgbImage& image);
