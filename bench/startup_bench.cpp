// Start-up and exit figures of the editor beside a bare Qt window (and ChessX when it is installed: the
// Debian package chessx, found on PATH or in /usr/games), under a private Xvfb without a window manager.
//
// Each run starts a program and watches the X server until the program's first top-level window maps; then
// it asks the window to close as a window manager would (WM_DELETE_WINDOW) and times how long the process
// lives on after its window has gone. The programs take turns, run after run, so that a change in the
// machine's load touches them alike. The editor gets a settings store that asks no question (no tips, no
// association question) and private XDG and home folders; one warm-up run of each program goes first.
//
//   bench_startup [runs] [editor] [bare window]     defaults: 10 runs, the programs built beside this one
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchUtil.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keepFd = -1) {
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (keepFd < 0) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Starts Xvfb on a free display and gives its number; -1 when it cannot start.
int StartXvfb(pid_t& pid) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  pid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, env,
              fds[1]);
  ::close(fds[1]);
  if (pid < 0) return -1;
  std::string number;
  char c;
  pollfd p{fds[0], POLLIN, 0};
  while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  return number.empty() ? -1 : std::atoi(number.c_str());
}

struct Run {
  double map = -1;   // seconds from the start to the window's mapping
  double exit = -1;  // seconds from the window's going away to the process's end
};

// The next event within Ms milliseconds; false on a timeout.
bool NextEvent(Display* d, XEvent& ev, int ms) {
  auto start = bench::Now();
  while (!XPending(d)) {
    int left = ms - int(bench::Seconds(start) * 1000);
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    ::poll(&p, 1, left);
  }
  XNextEvent(d, &ev);
  return true;
}

bool WaitChild(pid_t pid, int ms) {
  auto start = bench::Now();
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (bench::Seconds(start) * 1000 > ms) return false;
    ::usleep(200);
  }
  return true;
}

Run RunOnce(Display* d, const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  Run r;
  Window root = DefaultRootWindow(d);
  XSync(d, True);  // events of earlier runs are dropped
  auto start = bench::Now();
  pid_t pid = Spawn(argv, env);
  if (pid < 0) return r;
  Window window = 0;
  XEvent ev;
  while (!window && NextEvent(d, ev, 30000))
    if (ev.type == MapNotify && ev.xmap.event == root && !ev.xmap.override_redirect) window = ev.xmap.window;
  if (window) {
    r.map = bench::Seconds(start);
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // Give the program a moment to finish its start-up before it is asked to go.
    ::usleep(500 * 1000);
    XSendEvent(d, window, False, NoEventMask, &close);
    XFlush(d);
    bool gone = false;
    // A program that asks something before it closes (ChessX may) is given a few seconds, then killed.
    while (!gone && NextEvent(d, ev, 5000))
      gone = (ev.type == UnmapNotify && ev.xunmap.window == window) ||
             (ev.type == DestroyNotify && ev.xdestroywindow.window == window);
    if (gone) {
      auto goneAt = bench::Now();
      if (WaitChild(pid, 5000)) r.exit = bench::Seconds(goneAt);
    }
  }
  if (!WaitChild(pid, 0)) {
    ::kill(pid, SIGKILL);
    WaitChild(pid, 5000);
  }
  return r;
}

double Median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string ExeDir() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

void WriteQuietSettings(const std::string& file) {
  std::ofstream out(file);
  out << "[HKEY_LOCAL_MACHINE\\Software\\Orvanex\\Chess Dravik\\2.20]\n"
         "\"ShowTips\"=dword:00000000\n\"AskPGNReg\"=dword:00000000\n\"AskEPDReg\"=dword:00000000\n"
         "\"DoPGNReg\"=dword:00000000\n\"DoEPDReg\"=dword:00000000\n\"PlaySounds\"=dword:00000001\n";
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const std::string editor = argc > 2 ? argv[2] : ExeDir() + "/../app/dravik";
  const std::string bare = argc > 3 ? argv[3] : ExeDir() + "/bench_bare_window";
  const std::string chessx = bench::FindProgram("chessx");  // Debian puts it in /usr/games

  char templ[] = "/tmp/dravik-startup-XXXXXX";
  if (!::mkdtemp(templ)) return 1;
  const std::string tmp = templ;
  for (const char* sub : {"home", "xdg-data", "xdg-config", "xdg-cache"}) fs::create_directories(tmp + "/" + sub);
  WriteQuietSettings(tmp + "/registry");

  pid_t xvfb = -1;
  const int display = StartXvfb(xvfb);
  if (display < 0) {
    std::fprintf(stderr, "Xvfb does not start\n");
    return 1;
  }
  Display* d = nullptr;
  for (int i = 0; i < 100 && !d; ++i) {
    d = XOpenDisplay((":" + std::to_string(display)).c_str());
    if (!d) ::usleep(50 * 1000);
  }
  if (!d) return 1;
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);

  std::vector<std::string> env = {"DISPLAY=:" + std::to_string(display),
                                  "QT_QPA_PLATFORM=xcb",
                                  "HOME=" + tmp + "/home",
                                  "XDG_DATA_HOME=" + tmp + "/xdg-data",
                                  "XDG_CONFIG_HOME=" + tmp + "/xdg-config",
                                  "XDG_CACHE_HOME=" + tmp + "/xdg-cache",
                                  "XDG_RUNTIME_DIR=" + tmp,
                                  "DRAVIK_REGISTRY=" + tmp + "/registry"};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);

  struct Program {
    const char* name;
    std::vector<std::string> argv;
    std::vector<Run> runs;
  };
  std::vector<Program> programs = {{"bare Qt window", {bare}, {}}, {"Chess Dravik", {editor}, {}}};
  if (!chessx.empty()) programs.push_back({"ChessX", {chessx}, {}});

  for (Program& p : programs) RunOnce(d, p.argv, env);  // warm-up: caches, the first start's files
  for (int i = 0; i < runs; ++i)
    for (Program& p : programs) p.runs.push_back(RunOnce(d, p.argv, env));

  std::printf("%d interleaved runs under Xvfb, no window manager; load average at the end: ", runs);
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    char buf[64] = {};
    if (std::fgets(buf, sizeof buf, f)) std::fputs(buf, stdout);
    std::fclose(f);
  }
  std::printf("%-16s %12s %14s   %s\n", "program", "maps (ms)", "ends (ms)", "all maps (ms)");
  std::vector<double> maps(programs.size());
  for (size_t k = 0; k < programs.size(); ++k) {
    std::vector<double> m, e;
    std::string all;
    for (const Run& r : programs[k].runs) {
      m.push_back(r.map);
      e.push_back(r.exit);
      all += std::to_string(int(r.map * 1000)) + " ";
    }
    maps[k] = Median(m);
    // A program that does not end by itself after its window is asked to close (a question, a dialog) has no
    // end figure; it is killed.
    const double ends = Median(e);
    const std::string endText = ends < 0 ? "-" : std::to_string(int(ends * 1000 + 0.5));
    std::printf("%-16s %12.0f %14s   %s\n", programs[k].name, maps[k] * 1000, endText.c_str(), all.c_str());
  }
  std::printf("editor / bare window: %.2f (goal <= 1.5)\n", maps[1] / maps[0]);
  if (programs.size() > 2) std::printf("editor / ChessX: %.2f (goal < 1)\n", maps[1] / maps[2]);
  std::printf("ends: the median time from the window's going away to the process's end (goal <= 200 ms)\n");

  XCloseDisplay(d);
  ::kill(xvfb, SIGTERM);
  WaitChild(xvfb, 5000);
  std::error_code ec;
  fs::remove_all(tmp, ec);
  return 0;
}
