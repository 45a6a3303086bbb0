// demo-input OUTPUT.wav: writes the demo's input, a stereo 44.1 kHz WAV of
// a few seconds of plucked chords and a melody.
#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DemoSong.h"

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::fprintf(stderr, "usage: demo-input OUTPUT.wav\n");
    // Status 2 marks a usage error; 1 marks a file that could not be written.
    return 2;
  }
  const int sampleRate = 44100;
  const std::vector<std::vector<float>> song = DemoSong(sampleRate).Render();

  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 2;
  // The float samples become 16-bit PCM here; DemoSong scales them to peak near -3 dBFS, so none
  // are out of range.
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
  if (!file)
  {
    // With a null handle, sf_strerror reports why the last open failed.
    std::fprintf(stderr, "demo-input: cannot write '%s': %s\n", argv[1], sf_strerror(nullptr));
    return 1;
  }
  std::vector<float> interleaved;
  interleaved.reserve(song[0].size() * 2);
  // Left then right for each frame, the interleaved order sf_writef_float expects.
  for (size_t i = 0; i < song[0].size(); ++i)
  {
    interleaved.push_back(song[0][i]);
    interleaved.push_back(song[1][i]);
  }
  const sf_count_t frames = static_cast<sf_count_t>(song[0].size());
  // A short write counts as failure, and the file is closed either way before the result is
  // reported.
  const bool ok = sf_writef_float(file, interleaved.data(), frames) == frames;
  sf_close(file);
  if (!ok)
  {
    std::fprintf(stderr, "demo-input: cannot write '%s'\n", argv[1]);
    return 1;
  }
  std::printf("%s: %.1f s of plucked chords and melody\n", argv[1], static_cast<double>(frames) / sampleRate);
  return 0;
}
