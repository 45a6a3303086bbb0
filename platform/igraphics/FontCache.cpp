/*
 * Keeps a process-wide list of FreeType faces wrapped as cairo font faces, keyed by id. Load opens
 * a file with a FreeType library created on first use and wraps it. It then ties the FreeType
 * face's release to the cairo face through user data, so destroying the cairo face frees both. Get
 * searches the list in load order.
 */
#include "igraphics/FontCache.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <utility>
#include <vector>

namespace iplug
{
namespace igraphics
{
namespace
{

struct Entry
{
  std::string id;          // font id given by the loader
  cairo_font_face_t* face; // cairo face over the FreeType face
};

std::vector<Entry>& Entries()
{
  static std::vector<Entry> entries;
  return entries;
}

FT_Library Library()
{
  // The lambda runs once, so a failed init leaves the library null and every later Load fails
  // without retrying.
  static FT_Library lib = []
  {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0)
      l = nullptr;
    return l;
  }();
  return lib;
}

// Only its address matters: cairo tells user-data keys apart by address.
const cairo_user_data_key_t kFaceKey = {};

void DoneFace(void* p)
{
  FT_Done_Face(static_cast<FT_Face>(p));
}

} // namespace

bool FontCache::Load(const std::string& id, const std::string& path)
{
  // A known non-empty id returns at once and keeps the first face. An empty id skips this check
  // and always appends a new entry.
  if (Get(id) && !id.empty())
    return true;
  FT_Library lib = Library();
  if (!lib)
    return false;
  FT_Face ftFace = nullptr;
  if (FT_New_Face(lib, path.c_str(), 0, &ftFace) != 0)
    return false;
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
  // When either step fails, DoneFace is not registered, so the FreeType face is freed here by
  // hand.
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(face, &kFaceKey, ftFace, DoneFace) != CAIRO_STATUS_SUCCESS)
  {
    cairo_font_face_destroy(face);
    FT_Done_Face(ftFace);
    return false;
  }
  // Entries are never removed, so returned faces stay valid until the process ends.
  Entries().push_back(Entry{id, face});
  return true;
}

cairo_font_face_t* FontCache::Get(const std::string& id)
{
  const auto& entries = Entries();
  if (entries.empty())
    return nullptr;
  if (id.empty())
    return entries.front().face;
  for (const Entry& e : entries)
    if (e.id == id)
      return e.face;
  return nullptr;
}

} // namespace igraphics
} // namespace iplug
