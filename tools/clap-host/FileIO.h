#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Whole-file reads and all-or-nothing writes (through PendingFile). A write
// to a regular file goes to a temporary file beside it and is renamed over
// it only once complete, so a failed run never leaves a partial file where a
// good one is expected. A symbolic link is followed: its target gets the file and the
// link stays. A character device (/dev/null) or a FIFO is written in place,
// since renaming a file over it would replace the device or pipe itself.

// The whole of a small regular file (a symbolic link to one is followed).
// Anything else (a folder, a device, a FIFO, a socket) is refused without
// being read, and so is a file larger than `maxBytes`, whose kind of content
// `holding` names in the message ("a saved state"): a device or pipe could
// feed bytes for ever, and a FIFO without a writer would block. Throws
// HostError naming the file.
std::vector<uint8_t> ReadSmallFile(const std::string& path, size_t maxBytes, const char* holding);
// Throws HostError when the file cannot be written.
void WriteBinaryFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);
// Writes `bytes` as the whole file opened by `openPath` (a PendingFile's
// WritePath); messages name `path`. Throws HostError.
void WriteWholeFile(const std::string& openPath, const std::string& path, const std::vector<uint8_t>& bytes);
// Hands `write` the name to write to and makes that the file at `path`: a
// temporary file beside the target, renamed to it afterwards, or for a
// device or FIFO the path itself. When `write` throws, the temporary file
// is removed and the exception passes on. Throws HostError for a folder or
// another kind of special file.
void ReplaceFileAtomically(const std::string& path,
                           const std::function<void(const std::string& tempPath)>& write);
// Whether ReplaceFileAtomically writes `path` in place (a character device
// or FIFO): such a target can only take the file front to back, without
// seeking.
bool WritesInPlace(const std::string& path);
// Whether the two paths name the same existing regular file, however
// spelled (same device and inode).
bool IsSameFile(const std::string& a, const std::string& b);
// Whether writing both paths would write the same file: the same existing
// file or FIFO, or for a path not made yet, the same name in the same
// folder once symbolic links are followed. A character device is not a
// file that one write could replace.
bool IsSameDestination(const std::string& a, const std::string& b);
// Whether `path` names the file open as `fd` (same device and inode).
bool IsDescriptorOf(const std::string& path, int fd);

// The file `path` names once symbolic links are followed, also when the
// last link points at a file not made yet. Throws HostError for a loop.
std::string FollowLinks(const std::string& path);
// Whether this process may not replace the existing file `target`: it
// belongs to another user in a sticky folder that is not ours either.
bool ReplacingIsRefused(const std::string& target);

// Why `path` could not be opened for reading, in the user's words, from the
// errno of the failed call: "no such file", "no permission to enter folder
// 'x'", ...
std::string ReadProblem(int error, const std::string& path);
// The same for a file that could not be created or written.
std::string WriteProblem(int error, const std::string& path);
