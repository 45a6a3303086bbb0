#include "FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "HostError.h"

std::vector<uint8_t> ReadBinaryFile(const std::string& path)
{
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file)
    throw HostError("cannot read '" + path + "': " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed)
    throw HostError("cannot read '" + path + "'");
  return bytes;
}

void ReplaceFileAtomically(const std::string& path,
                           const std::function<void(const std::string& tempPath)>& write)
{
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = (slash == std::string::npos ? std::string() : dir) + "." + base + ".tmp-XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0)
    throw HostError("cannot write '" + path + "': " + std::strerror(errno));
  close(fd);
  temp = name.data();
  try
  {
    write(temp);
  }
  catch (...)
  {
    unlink(temp.c_str());
    throw;
  }
  // mkstemp makes the file private; give it the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(temp.c_str(), 0666 & ~mask);
  if (rename(temp.c_str(), path.c_str()) != 0)
  {
    const int error = errno;
    unlink(temp.c_str());
    throw HostError("cannot write '" + path + "': " + std::strerror(error));
  }
}

void WriteBinaryFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes)
{
  ReplaceFileAtomically(path,
                        [&](const std::string& tempPath)
                        {
                          FILE* file = std::fopen(tempPath.c_str(), "wb");
                          if (!file)
                            throw HostError("cannot write '" + path + "': " + std::strerror(errno));
                          const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(),
                                                                            file) == bytes.size();
                          const bool closed = std::fclose(file) == 0;
                          if (!written || !closed)
                            throw HostError("cannot write '" + path + "'");
                        });
}
