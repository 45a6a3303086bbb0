#pragma once
#include <sys/types.h>

#include <string>

// An Xvfb of the host's own, for drawing an editor where there is no
// display. The server picks a free display number itself and reports it
// through a pipe (-displayfd), so parallel runs never collide. The server
// is stopped (SIGTERM, then waited for) by Stop or the destructor, and dies
// with the host if the host dies first.
class PrivateXServer
{
public:
  PrivateXServer() = default;
  ~PrivateXServer() { Stop(); }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // The Xvfb program found on PATH, or empty.
  static std::string FindXvfb();

  // Starts a server whose one screen has this size (24-bit colour). Throws
  // HostError when Xvfb is missing, fails, or does not come up within 60 s.
  void Start(int screenWidth, int screenHeight);
  void Stop();

  bool Running() const { return mPid > 0; }
  // The server's process, -1 when none.
  pid_t Pid() const { return mPid; }
  // ":N", empty before Start.
  const std::string& DisplayName() const { return mDisplayName; }

private:
  pid_t mPid = -1;          // the server's process, -1 when none
  std::string mDisplayName; // its display name
};

// Sets an environment variable for the lifetime of the object and puts back
// what was there before (value or absence).
class ScopedEnvironment
{
public:
  // A null value unsets the variable.
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
  std::string mName;     // the variable
  std::string mOldValue; // its value before
  bool mHadValue;        // it was set before
};
