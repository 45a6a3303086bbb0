#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Whole-file reads and all-or-nothing writes. A write goes to a temporary
// file beside the target and is renamed over it only once complete, so a
// failed run never leaves a partial file where a good one is expected.

// Throws HostError when the file cannot be read.
std::vector<uint8_t> ReadBinaryFile(const std::string& path);
// Throws HostError when the file cannot be written.
void WriteBinaryFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);
// Creates a temporary file beside `path`, hands its name to `write`, then
// renames it to `path`. When `write` throws, the temporary file is removed
// and the exception passes on.
void ReplaceFileAtomically(const std::string& path,
                           const std::function<void(const std::string& tempPath)>& write);
