/*
 * Runs HostApp on the arguments after the program name, returning its status.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "HostApp.h"

int main(int argc, char** argv)
{
  HostApp app(stdout, stderr);
  return app.Run(std::vector<std::string>(argv + 1, argv + argc));
}
