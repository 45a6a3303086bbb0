// A small CLAP plug-in with an X11 editor whose one step fails because the
// X server dies inside it, so that the host's tests can put the server's
// death exactly inside a call of the host's, whatever the machine's load.
// It draws nothing and makes no X connection: the host's own connection is
// the one that matters. Set in the environment:
//   MOXBAR_TEST_EDITOR_FAILS_IN  the gui call that ends the server and
//                                fails: create, get_size, set_parent or show
//   MOXBAR_TEST_EDITOR_SERVER    the X server's process id
//   MOXBAR_TEST_EDITOR_DEATH     "at-once": the server is killed, and the
//                                call returns once the host's connection
//                                has hung up; "as-the-host-writes": the
//                                server is stopped and the host's
//                                connection shut for writing, so that the
//                                host's next write fails as one to a
//                                server that dies right then (the test
//                                kills the server afterwards)
//   MOXBAR_TEST_EDITOR_CALLS     a file that gets the name of every
//                                lifecycle and gui call, a line each
// Without them it is an editor that opens (200 x 100) and shows nothing.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "clap/clap.h"

namespace
{
const char kPluginId[] = "org.moxbar.test.editor";
const char* const kFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr};
const clap_plugin_descriptor_t kDescriptor = {
    CLAP_VERSION_INIT,      kPluginId, "Test Editor", "Moxbar tests", "", "", "", "1.0.0",
    "an editor that fails", kFeatures};

struct EditorPlugin
{
  clap_plugin_t mPlugin; // record handed to the host
};

const char* Setting(const char* name)
{
  const char* value = std::getenv(name);
  return value ? value : "";
}

void Record(const char* call)
{
  const char* path = Setting("MOXBAR_TEST_EDITOR_CALLS");
  if (!*path)
    return;
  if (FILE* file = std::fopen(path, "a"))
  {
    std::fprintf(file, "%s\n", call);
    std::fclose(file);
  }
}

// The host's connection to the server: the socket of this process whose
// other end is the server's process. -1 when there is none.
int HostConnection(pid_t server)
{
  int found = -1;
  DIR* fds = opendir("/proc/self/fd");
  if (!fds)
    return -1;
  while (dirent* entry = readdir(fds))
  {
    const int fd = std::atoi(entry->d_name);
    ucred peer = {};
    socklen_t length = sizeof peer;
    if (fd > 2 && fd != dirfd(fds) && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
        peer.pid == server)
      found = fd;
  }
  closedir(fds);
  return found;
}

bool Stopped(pid_t process)
{
  const std::string path = "/proc/" + std::to_string(process) + "/stat";
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file)
    return false;
  char text[512] = {};
  const size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  const char* end = std::strrchr(text, ')'); // after the command's name
  return length > 0 && end && (end[2] == 'T' || end[2] == 't');
}

// Ends the server as the environment says when `call` is the one named.
// True when it did (the call then fails).
bool ServerDiesIn(const char* call)
{
  if (std::strcmp(Setting("MOXBAR_TEST_EDITOR_FAILS_IN"), call) != 0)
    return false;
  const pid_t server = static_cast<pid_t>(std::atol(Setting("MOXBAR_TEST_EDITOR_SERVER")));
  const int host = HostConnection(server);
  if (server <= 0 || host < 0)
    return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  if (std::strcmp(Setting("MOXBAR_TEST_EDITOR_DEATH"), "as-the-host-writes") == 0)
  {
    kill(server, SIGSTOP);
    while (!Stopped(server) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    shutdown(host, SHUT_WR);
    return true;
  }
  kill(server, SIGKILL);
  pollfd hangUp = {host, 0, 0};
  while (!(hangUp.revents & POLLHUP) && std::chrono::steady_clock::now() < deadline)
    poll(&hangUp, 1, 100);
  return true;
}

bool GuiIsApiSupported(const clap_plugin_t*, const char* api, bool floating)
{
  return api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !floating;
}

bool GuiCreate(const clap_plugin_t*, const char*, bool)
{
  Record("create");
  return !ServerDiesIn("create");
}

void GuiDestroy(const clap_plugin_t*)
{
  Record("gui_destroy");
}

bool GuiSetScale(const clap_plugin_t*, double)
{
  Record("set_scale");
  return false;
}

bool GuiGetSize(const clap_plugin_t*, uint32_t* width, uint32_t* height)
{
  Record("get_size");
  *width = 200;
  *height = 100;
  return !ServerDiesIn("get_size");
}

bool GuiSetParent(const clap_plugin_t*, const clap_window_t*)
{
  Record("set_parent");
  return !ServerDiesIn("set_parent");
}

bool GuiShow(const clap_plugin_t*)
{
  Record("show");
  return !ServerDiesIn("show");
}

bool GuiHide(const clap_plugin_t*)
{
  Record("hide");
  return true;
}

const clap_plugin_gui_t kGui = {GuiIsApiSupported, nullptr, GuiCreate, GuiDestroy, GuiSetScale,
                                GuiGetSize,        nullptr, nullptr,   nullptr,    nullptr,
                                GuiSetParent,      nullptr, nullptr,   GuiShow,    GuiHide};

bool Init(const clap_plugin_t*)
{
  return true;
}

void Destroy(const clap_plugin_t* plugin)
{
  Record("destroy");
  delete static_cast<EditorPlugin*>(plugin->plugin_data);
}

bool Activate(const clap_plugin_t*, double, uint32_t, uint32_t)
{
  Record("activate");
  return true;
}

void Deactivate(const clap_plugin_t*)
{
  Record("deactivate");
}

bool StartProcessing(const clap_plugin_t*)
{
  return true;
}

void StopProcessing(const clap_plugin_t*) {}

void Reset(const clap_plugin_t*) {}

clap_process_status Process(const clap_plugin_t*, const clap_process_t*)
{
  return CLAP_PROCESS_CONTINUE;
}

const void* GetExtension(const clap_plugin_t*, const char* id)
{
  return std::strcmp(id, CLAP_EXT_GUI) == 0 ? &kGui : nullptr;
}

void OnMainThread(const clap_plugin_t*) {}

uint32_t FactoryCount(const clap_plugin_factory_t*)
{
  return 1;
}

const clap_plugin_descriptor_t* FactoryDescriptor(const clap_plugin_factory_t*, uint32_t index)
{
  return index == 0 ? &kDescriptor : nullptr;
}

const clap_plugin_t* FactoryCreate(const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
{
  if (!host || !id || std::strcmp(id, kPluginId) != 0)
    return nullptr;
  auto* self = new (std::nothrow) EditorPlugin();
  if (!self)
    return nullptr;
  self->mPlugin = {&kDescriptor,    self,           Init,  Destroy, Activate,     Deactivate,
                   StartProcessing, StopProcessing, Reset, Process, GetExtension, OnMainThread};
  return &self->mPlugin;
}

const clap_plugin_factory_t kFactory = {FactoryCount, FactoryDescriptor, FactoryCreate};

bool EntryInit(const char* path)
{
  return path && *path;
}

void EntryDeinit() {}

const void* EntryFactory(const char* id)
{
  return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
}
} // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, EntryInit, EntryDeinit,
                                                               EntryFactory};
