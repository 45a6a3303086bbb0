#pragma once
// Fonts loaded from TTF/OTF files through FreeType, shared by every graphics
// context of the process and kept until the process ends (an editor that
// reopens finds its font again). An id registers once; loading the same id
// again keeps the first face.
#include <string>

typedef struct _cairo_font_face cairo_font_face_t;

namespace iplug
{
namespace igraphics
{

class FontCache
{
public:
  static bool Load(const std::string& id, const std::string& path);
  // The face for id; an empty id gives the first font loaded. Null if none.
  static cairo_font_face_t* Get(const std::string& id);
};

} // namespace igraphics
} // namespace iplug
