// The host library's own parts: thread check, timers and fds served on the
// main thread, the event list, memory streams, all-or-nothing files and the
// module a plug-in path names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "AudioThread.h"
#include "AudioWriter.h"
#include "BlockProcessor.h"
#include "ClapHost.h"
#include "ClapModule.h"
#include "FileIO.h"
#include "HostError.h"
#include "MemoryStreams.h"
#include "PendingFile.h"

namespace
{
template <typename Extension> const Extension* HostExtension(const ClapHost& host, const char* id)
{
  return static_cast<const Extension*>(host.Record()->get_extension(host.Record(), id));
}

// A stand-in plug-in record that counts the callbacks the host delivers.
struct CallbackCounter
{
  clap_plugin_t mPlugin{};                    // record the host calls back
  std::vector<clap_id> mTimers;               // on_timer ids, in order
  std::vector<std::pair<int, uint32_t>> mFds; // on_fd calls
  int mMainThreadCalls = 0;                   // on_main_thread calls
  clap_plugin_timer_support_t mTimerSupport{};
  clap_plugin_posix_fd_support_t mFdSupport{};

  CallbackCounter()
  {
    mPlugin.plugin_data = this;
    mTimerSupport.on_timer = [](const clap_plugin_t* plugin, clap_id id)
    { static_cast<CallbackCounter*>(plugin->plugin_data)->mTimers.push_back(id); };
    mFdSupport.on_fd = [](const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags)
    { static_cast<CallbackCounter*>(plugin->plugin_data)->mFds.emplace_back(fd, flags); };
    mPlugin.get_extension = [](const clap_plugin_t* plugin, const char* id) -> const void*
    {
      auto* self = static_cast<CallbackCounter*>(plugin->plugin_data);
      if (std::string(id) == CLAP_EXT_TIMER_SUPPORT)
        return &self->mTimerSupport;
      if (std::string(id) == CLAP_EXT_POSIX_FD_SUPPORT)
        return &self->mFdSupport;
      return nullptr;
    };
    mPlugin.on_main_thread = [](const clap_plugin_t* plugin)
    { ++static_cast<CallbackCounter*>(plugin->plugin_data)->mMainThreadCalls; };
  }
};

TEST(HostLibrary, ThreadCheckKnowsTheMainAndTheAudioThread)
{
  ClapHost host;
  auto* check = HostExtension<clap_host_thread_check_t>(host, CLAP_EXT_THREAD_CHECK);
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->is_main_thread(host.Record()));
  EXPECT_FALSE(check->is_audio_thread(host.Record()));
  bool audioIsAudio = false, audioIsMain = true, otherIsAudio = true;
  RunOnAudioThread(host,
                   [&]
                   {
                     audioIsAudio = check->is_audio_thread(host.Record());
                     audioIsMain = check->is_main_thread(host.Record());
                     std::thread other([&] { otherIsAudio = check->is_audio_thread(host.Record()); });
                     other.join();
                   });
  EXPECT_TRUE(audioIsAudio);
  EXPECT_FALSE(audioIsMain);
  EXPECT_FALSE(otherIsAudio) << "only the registered thread is the audio thread";
  EXPECT_FALSE(check->is_audio_thread(host.Record())) << "not after the work ended";
}

TEST(HostLibrary, TimersFireOnTheMainThreadAtTheirPeriodAndOnlyFromThere)
{
  ClapHost host;
  CallbackCounter plugin;
  host.AttachPlugin(&plugin.mPlugin);
  auto* timers = HostExtension<clap_host_timer_support_t>(host, CLAP_EXT_TIMER_SUPPORT);
  ASSERT_NE(timers, nullptr);
  // Timed from before the registrations: a timer's beat starts there, so
  // no fire can fall before `start` plus its period.
  const auto start = std::chrono::steady_clock::now();
  clap_id fast = CLAP_INVALID_ID, slow = CLAP_INVALID_ID;
  ASSERT_TRUE(timers->register_timer(host.Record(), 10, &fast));
  ASSERT_TRUE(timers->register_timer(host.Record(), 1000, &slow));
  EXPECT_NE(fast, slow);

  // Over ten periods, and until the fast timer has fired twice however
  // late a loaded machine runs the pumps (a pump that never fires it gives
  // up after 200 pumps).
  auto fastFires = [&] { return std::count(plugin.mTimers.begin(), plugin.mTimers.end(), fast); };
  for (int pumps = 0;
       pumps < 200 &&
       (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(105) || fastFires() < 2);
       ++pumps)
    host.PumpMainThread(std::chrono::milliseconds(50));
  const auto elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // Fired, and at most once per period however often the pump runs; the
  // slow one not before its period either.
  EXPECT_GE(fastFires(), 2);
  EXPECT_LE(fastFires(), elapsedMs / 10);
  EXPECT_LE(std::count(plugin.mTimers.begin(), plugin.mTimers.end(), slow), elapsedMs / 1000);

  // Registering from another thread is refused and counted.
  bool registered = true;
  std::thread other(
      [&]
      {
        clap_id id;
        registered = timers->register_timer(host.Record(), 10, &id);
      });
  other.join();
  EXPECT_FALSE(registered);
  EXPECT_EQ(host.Misuses(), 1);

  EXPECT_TRUE(timers->unregister_timer(host.Record(), fast));
  EXPECT_FALSE(timers->unregister_timer(host.Record(), fast));
  plugin.mTimers.clear();
  host.PumpMainThread(std::chrono::milliseconds(30));
  // (The slow timer may be due by now on a loaded machine.)
  EXPECT_EQ(fastFires(), 0);
}

TEST(HostLibrary, ReadyFdsAndCallbackRequestsAreServedByThePump)
{
  ClapHost host;
  CallbackCounter plugin;
  host.AttachPlugin(&plugin.mPlugin);
  auto* fds = HostExtension<clap_host_posix_fd_support_t>(host, CLAP_EXT_POSIX_FD_SUPPORT);
  ASSERT_NE(fds, nullptr);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_TRUE(fds->register_fd(host.Record(), pipeEnds[0], CLAP_POSIX_FD_READ));
  EXPECT_FALSE(fds->register_fd(host.Record(), pipeEnds[0], CLAP_POSIX_FD_READ)) << "twice";

  host.PumpMainThread(std::chrono::milliseconds(5));
  EXPECT_TRUE(plugin.mFds.empty()) << "nothing to read yet";
  ASSERT_EQ(write(pipeEnds[1], "x", 1), 1);
  host.PumpMainThread(std::chrono::milliseconds(1000));
  ASSERT_EQ(plugin.mFds.size(), 1u);
  EXPECT_EQ(plugin.mFds[0].first, pipeEnds[0]);
  EXPECT_EQ(plugin.mFds[0].second, static_cast<uint32_t>(CLAP_POSIX_FD_READ));
  EXPECT_TRUE(fds->unregister_fd(host.Record(), pipeEnds[0]));
  close(pipeEnds[0]);
  close(pipeEnds[1]);

  // request_callback from any thread leads to one on_main_thread.
  std::thread other([&] { host.Record()->request_callback(host.Record()); });
  other.join();
  host.PumpMainThread(std::chrono::milliseconds(0));
  host.PumpMainThread(std::chrono::milliseconds(0));
  EXPECT_EQ(plugin.mMainThreadCalls, 1);
}

TEST(HostLibrary, GuiResizeRequestsAreGrantedAndRemembered)
{
  ClapHost host;
  auto* gui = HostExtension<clap_host_gui_t>(host, CLAP_EXT_GUI);
  ASSERT_NE(gui, nullptr);
  EXPECT_TRUE(gui->request_resize(host.Record(), 975, 375));
  EXPECT_EQ(host.RequestedWidth(), 975u);
  EXPECT_EQ(host.RequestedHeight(), 375u);
  EXPECT_EQ(host.Record()->get_extension(host.Record(), "clap.no-such-extension"), nullptr);
}

TEST(HostLibrary, EventsReachThePluginSortedByTimeAndTheListHasAFixedCapacity)
{
  BlockProcessor processor;
  processor.Configure({1}, {1}, 64, false, 3);
  EXPECT_TRUE(processor.QueueParamValue(1, 0.1, 40));
  EXPECT_TRUE(processor.QueueParamValue(2, 0.2, 5));
  EXPECT_TRUE(processor.QueueParamValue(3, 0.3, 40));
  EXPECT_FALSE(processor.QueueParamValue(4, 0.4, 0)) << "full";

  struct Seen
  {
    std::vector<std::pair<uint32_t, clap_id>> mEvents; // time, parameter
    uint32_t mFrames = 0;                              // frames_count
  } seen;
  clap_plugin_t plugin{};
  plugin.plugin_data = &seen;
  plugin.process = [](const clap_plugin_t* self, const clap_process_t* process) -> clap_process_status
  {
    auto* record = static_cast<Seen*>(self->plugin_data);
    record->mFrames = process->frames_count;
    for (uint32_t i = 0; i < process->in_events->size(process->in_events); ++i)
    {
      const auto* event =
          reinterpret_cast<const clap_event_param_value_t*>(process->in_events->get(process->in_events, i));
      record->mEvents.emplace_back(event->header.time, event->param_id);
    }
    return CLAP_PROCESS_CONTINUE;
  };
  processor.Process(&plugin, 64);
  const std::vector<std::pair<uint32_t, clap_id>> expected = {{5, 2}, {40, 1}, {40, 3}};
  EXPECT_EQ(seen.mEvents, expected);
  EXPECT_EQ(seen.mFrames, 64u);
  seen.mEvents.clear();
  processor.Process(&plugin, 1000);
  EXPECT_TRUE(seen.mEvents.empty()) << "events are consumed by one block";
  EXPECT_EQ(seen.mFrames, 64u) << "never more than the buffers hold";
  EXPECT_EQ(processor.SteadyTime(), 128);
}

TEST(HostLibrary, MemoryStreamsRoundTripAndMayReadInPieces)
{
  MemoryOutStream out;
  const char text[] = "state bytes";
  EXPECT_EQ(out.Stream()->write(out.Stream(), text, 5), 5);
  EXPECT_EQ(out.Stream()->write(out.Stream(), text + 5, 6), 6);
  ASSERT_EQ(out.Bytes().size(), 11u);
  MemoryInStream in(out.Bytes(), 4);
  char back[16] = {};
  EXPECT_EQ(in.Stream()->read(in.Stream(), back, 16), 4);
  EXPECT_EQ(in.Stream()->read(in.Stream(), back + 4, 16), 4);
  EXPECT_EQ(in.Stream()->read(in.Stream(), back + 8, 16), 3);
  EXPECT_EQ(in.Stream()->read(in.Stream(), back + 11, 16), 0) << "end of stream";
  EXPECT_STREQ(back, "state bytes");
}

TEST(HostLibrary, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
  const std::string dir =
      std::filesystem::temp_directory_path() / ("host-library-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string target = dir + "/result.bin";
  WriteBinaryFileAtomically(target, {1, 2, 3});
  EXPECT_THROW(ReplaceFileAtomically(target,
                                     [](const std::string& temp)
                                     {
                                       std::ofstream(temp) << "half written";
                                       throw HostError("disk full");
                                     }),
               HostError);
  EXPECT_EQ(ReadSmallFile(target, 16, "a test file"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
            1);
  EXPECT_THROW(WriteBinaryFileAtomically(dir + "/missing/result.bin", {1}), HostError);
  std::filesystem::remove_all(dir);
}

// What is waiting in a pipe, read without blocking.
std::string Drain(int fd)
{
  std::string bytes;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<size_t>(got));
  return bytes;
}

struct StreamCase
{
  const char* mLabel; // test name
  int mFormat;        // the source's format
  size_t mWritten;    // frames written
  size_t mPromised;   // frames the header gives
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
  *os << c.mLabel;
}

class AudioWriterToAPipe : public ::testing::TestWithParam<StreamCase>
{
};

// A pipe gets the header and then each block's samples as they are
// written, not the file at the end; frames short of the header's count are
// made up with silence, so that the reader gets a whole file.
TEST_P(AudioWriterToAPipe, SendsTheHeaderFirstAndEachBlockAsItComes)
{
  const StreamCase& c = GetParam();
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  std::string bytes;
  {
    PendingFile destination("/proc/self/fd/" + std::to_string(fds[1]));
    ASSERT_TRUE(destination.InPlace());
    AudioWriter writer(destination, 48000, 2, c.mFormat, c.mPromised);
    ASSERT_TRUE(writer.Streams());
    std::vector<float> block(2 * c.mWritten);
    for (size_t f = 0; f < c.mWritten; ++f)
      block[2 * f] = block[2 * f + 1] = static_cast<float>(f + 1) / 65536.0f;
    ASSERT_TRUE(writer.Write(block.data(), c.mWritten)) << writer.Problem();
    bytes = Drain(fds[0]);
    EXPECT_GE(bytes.size(), 2 * sizeof(float) * c.mWritten) << "the block went out when written";
    writer.Finish();
    writer.Commit();
    EXPECT_EQ(writer.PaddedFrames(), c.mPromised - c.mWritten);
  }
  close(fds[1]);
  bytes += Drain(fds[0]);
  close(fds[0]);

  const std::string path = std::filesystem::temp_directory_path() / ("streamed-" + std::to_string(getpid()));
  std::ofstream(path, std::ios::binary) << bytes;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<float> samples(2 * (c.mPromised + 1), -1.0f);
  EXPECT_EQ(sf_readf_float(file, samples.data(), static_cast<sf_count_t>(c.mPromised + 1)),
            static_cast<sf_count_t>(c.mPromised));
  sf_close(file);
  std::filesystem::remove(path);
  EXPECT_EQ(info.frames, static_cast<sf_count_t>(c.mPromised));
  for (size_t f = 0; f < c.mPromised; ++f)
    ASSERT_EQ(samples[2 * f + 1], f < c.mWritten ? static_cast<float>(f + 1) / 65536.0f : 0.0f)
        << "frame " << f;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioWriterToAPipe,
    ::testing::Values(StreamCase{"WavWhole", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000, 1000},
                      StreamCase{"WavFilled", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 600, 1000},
                      StreamCase{"AiffFilled", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 3, 1001}),
    [](const ::testing::TestParamInfo<StreamCase>& param) { return std::string(param.param.mLabel); });

// A bare file name is the file in the current folder, as the user meant,
// not a name for the loader to look up on its library path; the entry is
// given the file's full path, from which it finds what lies beside it.
TEST(HostLibrary, ABareFileNameLoadsTheFileInTheCurrentFolder)
{
  const std::string dir =
      std::filesystem::temp_directory_path() / ("host-library-bare-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(MOXBAR_TEST_GAIN_CLAP, dir + "/gain.clap");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  {
    ClapModule module;
    EXPECT_NO_THROW(module.Init("gain.clap"));
    EXPECT_EQ(module.Path(), "gain.clap");
    EXPECT_EQ(module.LoadPath(), dir + "/gain.clap");
    EXPECT_NE(module.PluginFactory(), nullptr);
  }
  std::filesystem::current_path(before);
  std::filesystem::remove_all(dir);
}
} // namespace
