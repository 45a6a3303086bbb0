#pragma once
// The stacks of a running process's threads, by gdb where it is installed:
// shown with a test that failed because the process got stuck.
#include <sys/types.h>

#include <cstdio>
#include <string>

namespace moxbar_test
{

inline std::string ThreadStacksOf(pid_t pid)
{
  const std::string command = "gdb -p " + std::to_string(pid) + " -batch -ex 'thread apply all bt' 2>&1";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r"))
  {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

} // namespace moxbar_test
