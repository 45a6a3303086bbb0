/*
 * Decodes image files into cairo ARGB32 surfaces in two stages: a format decoder fills a packed
 * straight-alpha RGBA buffer, then SurfaceFromRGBA premultiplies it into a new surface. DecodeFile
 * picks the decoder from the leading bytes, and each decoder reopens the path itself. Library
 * errors become longjmps back into the decoder, which frees the library state and returns null.
 */
#include "igraphics/ImageDecoder.h"

#include <cairo.h>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <vector>

namespace iplug
{
namespace igraphics
{
namespace
{

// Larger images are refused rather than allocated: no editor bitmap comes near.
constexpr int kMaxSide = 16384;

struct FileCloser
{
  void operator()(FILE* f) const
  {
    if (f)
      fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Takes ownership of s. A surface in an error state is destroyed and gives null; otherwise the
// shared pointer destroys it when the last copy goes.
std::shared_ptr<cairo_surface_t> WrapSurface(cairo_surface_t* s)
{
  if (!s)
    return nullptr;
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
  {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return std::shared_ptr<cairo_surface_t>(s, cairo_surface_destroy);
}

// Fills a cairo image from straight-alpha RGBA rows.
std::shared_ptr<cairo_surface_t> SurfaceFromRGBA(const std::vector<uint8_t>& rgba, int w, int h)
{
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
  {
    cairo_surface_destroy(s);
    return nullptr;
  }
  // Flush before writing pixel memory directly and mark dirty afterwards, as cairo requires.
  // Surface rows are stride bytes apart, which can exceed w * 4.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
  {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    const uint8_t* src = &rgba[static_cast<size_t>(y) * w * 4];
    for (int x = 0; x < w; ++x)
    {
      const uint32_t a = src[4 * x + 3];
      // Premultiply with rounding, as cairo expects.
      auto pm = [a](uint32_t c)
      {
        // Rounded c * a / 255 without division: c = 255, a = 255 gives t = 65153, t >> 8 = 254,
        // (65153 + 254) >> 8 = 255.
        const uint32_t t = c * a + 0x80;
        return (t + (t >> 8)) >> 8;
      };
      // ARGB32 is one native-endian 32-bit word per pixel with alpha in the top byte, so writing
      // whole words works on either byte order.
      row[x] = (a << 24) | (pm(src[4 * x]) << 16) | (pm(src[4 * x + 1]) << 8) | pm(src[4 * x + 2]);
    }
  }
  cairo_surface_mark_dirty(s);
  return WrapSurface(s);
}

struct Buffers
{
  std::vector<uint8_t> rgba;   // decoded pixels, straight alpha
  std::vector<uint8_t> line;   // one JPEG scanline
  std::vector<png_bytep> rows; // row pointers into rgba for libpng
};

// libpng's error callback must not return, so this jumps to the setjmp in DecodePNG and drops the
// message.
[[noreturn]] void PngError(png_structp png, png_const_charp)
{
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

struct JpegError
{
  jpeg_error_mgr mgr; // libjpeg's error handler, first so the cast works
  std::jmp_buf jump;  // where a decoding error returns to
};

// Replaces libjpeg's default error exit, which ends the process, with a jump to the setjmp in
// DecodeJPEG.
void JpegErrorExit(j_common_ptr cinfo)
{
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Installed as output_message so no message is printed.
void JpegSilence(j_common_ptr) {}

} // namespace

std::shared_ptr<cairo_surface_t> ImageDecoder::DecodeFile(const std::string& path)
{
  FilePtr f(fopen(path.c_str(), "rb"));
  if (!f)
    return nullptr;
  // At most eight bytes are read, and a file too short for a signature gives null. The stream
  // closes before the chosen decoder reopens the path.
  unsigned char sig[8] = {};
  const size_t n = fread(sig, 1, sizeof(sig), f.get());
  f.reset();
  if (n == 8 && png_sig_cmp(sig, 0, 8) == 0)
    return DecodePNG(path);
  // JPEG files start with the SOI marker FF D8, then the next marker's FF.
  if (n >= 3 && sig[0] == 0xFF && sig[1] == 0xD8 && sig[2] == 0xFF)
    return DecodeJPEG(path);
  return nullptr;
}

bool ImageDecoder::ReadSize(const std::string& path, int& width, int& height)
{
  FilePtr f(fopen(path.c_str(), "rb"));
  if (!f)
    return false;
  unsigned char head[24] = {};
  const size_t n = fread(head, 1, sizeof(head), f.get());
  f.reset();
  // Signature, then the IHDR chunk: length, type, big-endian width and height.
  if (n == sizeof(head) && png_sig_cmp(head, 0, 8) == 0 && std::memcmp(head + 12, "IHDR", 4) == 0)
  {
    auto be32 = [&](int at) {
      return (uint32_t(head[at]) << 24) | (uint32_t(head[at + 1]) << 16) | (uint32_t(head[at + 2]) << 8) |
             uint32_t(head[at + 3]);
    };
    // Big-endian: bytes 00 00 01 00 at offset 16 give width 256.
    const uint32_t w = be32(16), h = be32(20);
    if (w == 0 || h == 0 || w > uint32_t(kMaxSide) || h > uint32_t(kMaxSide))
      return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
  }
  // Not a PNG, or a PNG whose first chunk is not IHDR: the whole file is decoded just to learn its
  // size.
  auto s = DecodeFile(path);
  if (!s)
    return false;
  width = cairo_image_surface_get_width(s.get());
  height = cairo_image_surface_get_height(s.get());
  return true;
}

std::shared_ptr<cairo_surface_t> ImageDecoder::DecodePNG(const std::string& path)
{
  FilePtr f(fopen(path.c_str(), "rb"));
  if (!f)
    return nullptr;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png)
    return nullptr;
  png_infop info = png_create_info_struct(png);
  if (!info)
  {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  // A decoding error longjmps back here: everything changed after setjmp
  // lives behind a pointer that is set before it, so nothing is lost.
  auto buf = std::make_unique<Buffers>();
  png_set_error_fn(png, nullptr, PngError, PngWarning);
  if (setjmp(png_jmpbuf(png)))
  {
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  png_init_io(png, f.get());
  png_read_info(png, info);
  const int w = static_cast<int>(png_get_image_width(png, info));
  const int h = static_cast<int>(png_get_image_height(png, info));
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  // The transforms below bring every colour type to 8-bit RGBA: 16-bit samples reduced, palette
  // and low-depth grey expanded, tRNS made into alpha, and grey copied to RGB.
  if (bitDepth == 16)
    png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  // Only images with no alpha from either source get an opaque 0xFF filler as the fourth byte.
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  // Lets png_read_image run every interlace pass, so the rows come out complete.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // After update_info, rowbytes reflects the transforms, and anything other than four bytes per
  // pixel is refused. Sides are checked before any pixel memory is allocated.
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide ||
      png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4)
  {
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  buf->rgba.resize(static_cast<size_t>(w) * h * 4);
  buf->rows.resize(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    buf->rows[static_cast<size_t>(y)] = &buf->rgba[static_cast<size_t>(y) * w * 4];
  png_read_image(png, buf->rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return SurfaceFromRGBA(buf->rgba, w, h);
}

std::shared_ptr<cairo_surface_t> ImageDecoder::DecodeJPEG(const std::string& path)
{
  FilePtr f(fopen(path.c_str(), "rb"));
  if (!f)
    return nullptr;
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.output_message = JpegSilence;
  auto buf = std::make_unique<Buffers>();
  if (setjmp(err.jump))
  {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f.get());
  jpeg_read_header(&cinfo, TRUE);
  // Set between the header and the start of decompression, so each scanline has three samples per
  // pixel, matching line's w * 3 bytes.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const int w = static_cast<int>(cinfo.output_width);
  const int h = static_cast<int>(cinfo.output_height);
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
  {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  buf->rgba.resize(static_cast<size_t>(w) * h * 4);
  buf->line.resize(static_cast<size_t>(w) * 3);
  while (cinfo.output_scanline < cinfo.output_height)
  {
    // Taken before the read, because the read advances output_scanline.
    const int y = static_cast<int>(cinfo.output_scanline);
    JSAMPROW row = buf->line.data();
    jpeg_read_scanlines(&cinfo, &row, 1);
    uint8_t* dst = &buf->rgba[static_cast<size_t>(y) * w * 4];
    const uint8_t* src = buf->line.data();
    for (int x = 0; x < w; ++x)
    {
      dst[4 * x] = src[3 * x];
      dst[4 * x + 1] = src[3 * x + 1];
      dst[4 * x + 2] = src[3 * x + 2];
      // JPEG carries no alpha, so every pixel is opaque.
      dst[4 * x + 3] = 255;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (w <= 0 || h <= 0)
    return nullptr;
  return SurfaceFromRGBA(buf->rgba, w, h);
}

} // namespace igraphics
} // namespace iplug
