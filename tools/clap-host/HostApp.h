#pragma once
#include <cstdio>
#include <string>
#include <vector>

class InterruptPipe;

// The clap-host command line: `list` shows what a bundle offers, `render`
// runs an audio file through a plug-in, `editor` opens a plug-in's editor
// in a window, `snapshot` draws it into a PNG file (on a private X server
// when there is no display). Every failure ends with one line on
// the error stream and a non-zero result (1 for failures, 2 for misuse of
// the command line); nothing is written to the output or state paths then.
// A render ended by SIGINT or SIGTERM says so in one line and exits with
// 128 + the signal's number (130, 143).
class HostApp
{
public:
  HostApp(FILE* out, FILE* err) : mOut(out), mErr(err) {}

  // args excludes the program name.
  int Run(const std::vector<std::string>& args);

private:
  int List(const std::vector<std::string>& args);
  int RenderInterruptibly(const std::vector<std::string>& args);
  int Render(const std::vector<std::string>& args, const InterruptPipe& interrupt);
  int Editor(const std::vector<std::string>& args);
  int Snapshot(const std::vector<std::string>& args);
  void PrintUsage(FILE* to) const;

  FILE* mOut; // listings and the summary
  FILE* mErr; // errors and the progress bar
};
