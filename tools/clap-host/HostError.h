#pragma once
#include <stdexcept>
#include <string>

// A failure the host reports to its user as one line. Thrown only on the
// main thread (loading, setup, files); the audio thread never throws.
class HostError : public std::runtime_error
{
public:
  explicit HostError(const std::string& message) : std::runtime_error(message) {}
};
