#include "SndfileFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>

#include "HostError.h"

namespace
{
struct NamedContainer
{
  const char* mExtension; // lower case, without the dot
  int mContainer;         // libsndfile's major format
};

// The containers written by name: lossless ones in which libsndfile has
// 32-bit float samples, and FLAC (24-bit).
constexpr NamedContainer kWritten[] = {
    {"wav", SF_FORMAT_WAV},   {"flac", SF_FORMAT_FLAC}, {"aif", SF_FORMAT_AIFF}, {"aiff", SF_FORMAT_AIFF},
    {"aifc", SF_FORMAT_AIFF}, {"caf", SF_FORMAT_CAF},   {"au", SF_FORMAT_AU},
};

struct RefusedFormat
{
  const char* mExtension; // lower case, without the dot
  const char* mName;      // for the message
};

// Audio formats that a name may promise but the host does not write: each
// is lossy and would not keep the rendered samples.
constexpr RefusedFormat kRefused[] = {
    {"mp3", "MP3"}, {"mp2", "MP2"}, {"m4a", "M4A"}, {"aac", "AAC"},
    {"wma", "WMA"}, {"ogg", "Ogg"}, {"oga", "Ogg"}, {"opus", "Opus"},
};

// The part of the file name after its last dot, in lower case; empty when
// there is none (a leading dot starts a hidden name, not an extension).
std::string ExtensionOf(const std::string& path)
{
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0)
    return std::string();
  std::string extension = name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return extension;
}
} // namespace

int OutputFormatFor(int container)
{
  SF_INFO probe{};
  probe.channels = 2;
  probe.samplerate = 48000;
  probe.format = (container & SF_FORMAT_TYPEMASK) | SF_FORMAT_FLOAT;
  if (sf_format_check(&probe))
    return probe.format;
  probe.format = (container & SF_FORMAT_TYPEMASK) | SF_FORMAT_PCM_24;
  if (sf_format_check(&probe))
    return probe.format;
  return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
}

int ContainerNamedBy(const std::string& path)
{
  const std::string extension = ExtensionOf(path);
  for (const NamedContainer& written : kWritten)
    if (extension == written.mExtension)
      return written.mContainer;
  for (const RefusedFormat& refused : kRefused)
    if (extension == refused.mExtension)
      throw HostError("cannot write '" + path + "': " + refused.mName +
                      " is not a format this host writes (WAV, FLAC, AIFF, CAF, AU)");
  return 0;
}

// No "System error :" prefix, no capital, no full stop.
std::string TidySndfileText(std::string text)
{
  const std::string system = "System error : ";
  if (text.compare(0, system.size(), system) == 0)
    text.erase(0, system.size());
  while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n'))
    text.pop_back();
  const std::string errorIn = "Error in ";
  const size_t fileDot = text.find(" file. ");
  if (text.compare(0, errorIn.size(), errorIn) == 0 && fileDot != std::string::npos)
  {
    std::string detail = text.substr(fileDot + 7);
    detail[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(detail[0])));
    return "its " + text.substr(errorIn.size(), fileDot - errorIn.size()) + " header is damaged: " + detail;
  }
  if (!text.empty())
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}
