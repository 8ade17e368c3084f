/*
 * Runs gsettings through posix_spawnp, with stdin and stderr on /dev/null and stdout on a pipe. It
 * reads all output, reaps the child and keeps the text only after a normal exit.
 * theme_output_is_dark then looks for prefer-dark in valid UTF-8.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "lib/theme.hpp"
#include "platform/utf8.hpp"

extern char** environ;

namespace vuzi::app {

std::optional<std::string> query_theme_setting() {
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child; only the dup2 copy on stdout survives the
  // exec.
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"gsettings", "get", "org.gnome.desktop.interface", "color-scheme", nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::optional<std::string> result;
  if (rc == 0) {
    std::string text;
    char buf[512];
    for (;;) {
      // Reads until end of file or a read error, retrying reads that a signal interrupts.
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n > 0) text.append(buf, std::size_t(n));
      else if (n < 0 && errno == EINTR) continue;
      else break;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool that could not be found or was killed gave no answer.
    if (WIFEXITED(status) && WEXITSTATUS(status) != 127) result = std::move(text);
  }
  ::close(out[0]);
  return result;
}

bool theme_output_is_dark(const std::optional<std::string>& output) {
  return output && is_utf8(*output) && output->find("prefer-dark") != std::string::npos;
}

}  // namespace vuzi::app
