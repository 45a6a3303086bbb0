// wire-meter MODULE.clap [SECONDS]: how many bytes per second a plug-in's
// editor sends to the X server while the plug-in plays in real time, at
// 100 %, 150 % and 200 %, with silence and with music, and the main
// thread's processor time per second (where the editor draws and puts its
// pictures; the audio runs on a thread of its own). Each case runs on a
// private Xvfb; the editor's connection goes through a counting display of
// its own (the host's connection does not), and the count starts after a
// second of warming up.
#include "BlockProcessor.h"
#include "ClapModule.h"
#include "EditorWindow.h"
#include "HostError.h"
#include "PluginInstance.h"
#include "PrivateXServer.h"
#include "Renderer.h"
#include "XTrafficCounter.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;

// Plucked chords and a melody in the keyboard's range: a new chord every
// 400 ms, each note dying away.
double Music(uint64_t frame)
{
  static const double chords[][3] = {
      {220.0, 277.18, 329.63}, {196.0, 246.94, 293.66}, {174.61, 220.0, 261.63}, {246.94, 311.13, 369.99}};
  const double t = static_cast<double>(frame) / kRate;
  const int step = static_cast<int>(t / 0.4);
  const double since = t - 0.4 * step;
  const double* chord = chords[step % 4];
  const double melody = 440.0 * std::pow(2.0, ((step * 5) % 12) / 12.0);
  double v = 0.0;
  for (int i = 0; i < 3; ++i)
    v += 0.15 * std::sin(2.0 * M_PI * chord[i] * t);
  v += 0.2 * std::sin(2.0 * M_PI * melody * t);
  return v * std::exp(-3.0 * since);
}

struct Figures
{
  double bytesPerSecond; // sent by the editor
  double cpuMsPerSecond; // main thread
};

double ThreadCpuSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

Figures Measure(const std::string& path, double scale, bool music, double seconds)
{
  PrivateXServer server;
  server.Start(1600, 1200);
  XTrafficCounter counter;
  if (!counter.Start(server.DisplayName()))
    throw HostError("no counting display");
  ScopedEnvironment display("DISPLAY", server.DisplayName().c_str());

  ClapModule module;
  module.Init(path);
  PluginInstance plugin(module, "");
  BlockProcessor processor;
  ConfigureProcessor(plugin, 2, kBlock, processor);
  if (!plugin.Activate(kRate, 1, kBlock))
    throw HostError("the plug-in could not be activated");

  EditorWindow window(plugin);
  {
    // Only the editor's own connection is counted.
    ScopedEnvironment viaCounter("DISPLAY", counter.DisplayName().c_str());
    window.Open("wire meter", scale);
  }

  std::atomic<bool> stop{false};
  const clap_plugin_t* raw = plugin.Plugin();
  ClapHost& host = plugin.Host();
  std::thread audio(
      [&]
      {
        host.SetAudioThread(std::this_thread::get_id());
        if (!raw->start_processing(raw))
          return;
        uint64_t frame = 0;
        auto due = std::chrono::steady_clock::now();
        while (!stop.load())
        {
          for (uint32_t f = 0; f < kBlock; ++f)
          {
            const double v = music ? Music(frame + f) : 0.0;
            for (uint32_t c = 0; c < processor.MainInputChannels(); ++c)
              processor.SetInput(c, f, v);
          }
          processor.Process(raw, kBlock);
          frame += kBlock;
          due += std::chrono::microseconds(static_cast<int64_t>(1e6 * kBlock / kRate));
          std::this_thread::sleep_until(due);
        }
        raw->stop_processing(raw);
        host.ClearAudioThread();
      });

  window.Serve(std::chrono::milliseconds(1000), 0, std::chrono::milliseconds(1000));
  counter.ResetCount();
  const double cpuStart = ThreadCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const auto span = std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0));
  window.Serve(span, 0, span);
  const double bytes = static_cast<double>(counter.ClientBytes());
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = ThreadCpuSeconds() - cpuStart;
  stop.store(true);
  audio.join();
  window.Close();
  plugin.Deactivate();
  return Figures{bytes / elapsed, 1000.0 * cpu / elapsed};
}

} // namespace

int main(int argc, char** argv)
{
  if (argc < 2)
  {
    std::fprintf(stderr, "usage: wire-meter MODULE.clap [SECONDS]\n");
    return 2;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
  try
  {
    std::printf("%-6s %-8s %14s %18s\n", "scale", "input", "bytes/s", "main CPU ms/s");
    for (double scale : {1.0, 1.5, 2.0})
      for (bool music : {false, true})
      {
        const Figures f = Measure(argv[1], scale, music, seconds);
        std::printf("%-6.0f %-8s %14.0f %18.1f\n", scale * 100.0, music ? "music" : "silence",
                    f.bytesPerSecond, f.cpuMsPerSecond);
      }
  }
  catch (const HostError& e)
  {
    std::fprintf(stderr, "wire-meter: %s\n", e.what());
    return 1;
  }
  return 0;
}
