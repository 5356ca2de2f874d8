// Runs a built program in a child process, the way a user's shell would: in
// a given working directory, with a given umask, optionally with a file-size
// or data-size limit, as an unprivileged user or with a library preloaded,
// and with its standard output and error caught for the test to look at.
#ifndef TESTS_RUN_PROGRAM_H_
#define TESTS_RUN_PROGRAM_H_

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace run_program {

// The user and group a root test run drops to ("nobody" on most systems).
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

// How long a program may run before it is taken to hang.
constexpr int kHangMs = 60 * 1000;

struct Options {
  mode_t umask = 022;
  long long file_size_limit = -1;  // bytes a file may grow to; -1: no limit
  // Bytes of private writable memory the program may have; -1: no limit.
  long long data_limit = -1;
  // Run as a user without special rights: as kOtherUser when the tests run
  // as root, else as the current user.
  bool unprivileged = false;
  // A further group the unprivileged user belongs to; -1: none.
  gid_t extra_group = static_cast<gid_t>(-1);
  // Read end of a pipe the child waits on before it starts; the parent
  // closes `gate_write` to start every waiting child at once.
  int gate_read = -1;
  int gate_write = -1;
  // A shared library loaded into the program before the C library, and
  // "NAME=value" entries added to its environment.
  std::string preload;
  std::vector<std::string> environment;
  // A directory open to start in instead of `cwd` (for one whose path is
  // too long to name); -1: none.
  int cwd_fd = -1;
  // Where standard output goes instead of being caught, e.g. "/dev/full".
  std::string stdout_path;
  // Signals the program starts with ignored, as under nohup (SIGHUP) or as
  // a background job of a shell without job control (SIGINT).
  std::vector<int> ignored_signals;
};

struct Outcome {
  // The exit status; 1000 + N when the child was killed by signal N, and
  // 2000 + N when it could not be started (N from the child's set-up).
  int status = -1;
  std::string out;  // what it wrote to standard output
  std::string err;  // what it wrote to standard error
};

// Drops root's rights for good in a child about to run a program, to
// `user`, whose groups are `group` and `extra_group` (when not -1). Returns
// false when that cannot be done here (no such user in this namespace).
inline bool become_unprivileged(gid_t extra_group = static_cast<gid_t>(-1),
                                uid_t user = kOtherUser,
                                gid_t group = kOtherGroup) {
  if (geteuid() != 0) return true;
  bool extra = extra_group != static_cast<gid_t>(-1);
  return setgroups(extra ? 1 : 0, &extra_group) == 0 && setgid(group) == 0 &&
         setuid(user) == 0 && setuid(0) != 0;
}

struct Child {
  pid_t pid = -1;
  std::FILE* out = nullptr;
  std::FILE* err = nullptr;
};

// Starts `program` with `args` (after argv[0]) in directory `cwd`.
inline Child start(const std::string& program,
                   const std::vector<std::string>& args, const std::string& cwd,
                   const Options& options = Options()) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The environment, built before the fork.
  std::vector<std::string> env_entries = options.environment;
  if (!options.preload.empty()) {
    env_entries.push_back("LD_PRELOAD=" + options.preload);
    // A sanitized program insists on its runtime coming first.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env_entries.push_back(std::string("ASAN_OPTIONS=") +
                          (asan != nullptr ? asan : "") +
                          ":verify_asan_link_order=0");
  }
  std::vector<char*> envp;
  for (std::string& e : env_entries) envp.push_back(e.data());
  for (char** e = environ; *e != nullptr; ++e) {
    std::string name(*e, std::string(*e).find('=') + 1);
    bool replaced = false;
    for (const std::string& added : env_entries) {
      replaced = replaced || added.compare(0, name.size(), name) == 0;
    }
    if (!replaced) envp.push_back(*e);
  }
  envp.push_back(nullptr);

  Child child;
  child.out = std::tmpfile();
  child.err = std::tmpfile();
  if (child.out == nullptr || child.err == nullptr) return child;
  std::fflush(nullptr);
  child.pid = fork();
  if (child.pid != 0) return child;

  // In the child: only plain system calls from here on.
  if (options.gate_write >= 0) close(options.gate_write);
  if (options.gate_read >= 0) {
    char c;
    while (read(options.gate_read, &c, 1) < 0 && errno == EINTR) {
    }
    close(options.gate_read);
  }
  if (dup2(fileno(child.out), 1) < 0 || dup2(fileno(child.err), 2) < 0) {
    _exit(100);
  }
  if (!options.stdout_path.empty()) {
    int fd = open(options.stdout_path.c_str(), O_WRONLY);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(104);
  }
  if (options.cwd_fd >= 0 ? fchdir(options.cwd_fd) != 0
                          : chdir(cwd.c_str()) != 0) {
    _exit(101);
  }
  umask(options.umask);
  // The program meets a file-size limit with the host's default disposition;
  // ignoring the signal is its own business.
  signal(SIGXFSZ, SIG_DFL);
  // The stop signals as a shell in the foreground leaves them, whatever the
  // test run itself was started with, but those asked to be ignored.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM,
                            SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF}) {
    signal(signal_number, SIG_DFL);
  }
  // A signal that dumps core leaves no core file in the case's directory.
  rlimit no_core = {0, 0};
  if (setrlimit(RLIMIT_CORE, &no_core) != 0) _exit(106);
  for (int signal_number : options.ignored_signals) {
    signal(signal_number, SIG_IGN);
  }
  if (options.file_size_limit >= 0) {
    rlimit limit;
    limit.rlim_cur = limit.rlim_max =
        static_cast<rlim_t>(options.file_size_limit);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(102);
  }
  if (options.data_limit >= 0) {
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.data_limit);
    if (setrlimit(RLIMIT_DATA, &limit) != 0) _exit(105);
  }
  if (options.unprivileged && !become_unprivileged(options.extra_group)) {
    _exit(103);
  }
  execve(program.c_str(), argv.data(), envp.data());
  _exit(127);
}

inline std::string take(std::FILE* f) {
  std::string text;
  if (f == nullptr) return text;
  std::rewind(f);
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  std::fclose(f);
  return text;
}

// Waits for a started child and collects what it did.
inline Outcome finish(Child& child) {
  Outcome outcome;
  if (child.pid > 0) {
    // A program that hangs (say, on a named pipe) is killed after a minute
    // and reported as killed, so that the case fails instead of the run.
    int wstatus = 0;
    for (int waited_ms = 0;; ++waited_ms) {
      pid_t done = waitpid(child.pid, &wstatus, WNOHANG);
      if (done == child.pid || (done < 0 && errno != EINTR)) break;
      if (waited_ms == kHangMs) kill(child.pid, SIGKILL);
      usleep(1000);
    }
    if (WIFSIGNALED(wstatus)) {
      outcome.status = 1000 + WTERMSIG(wstatus);
    } else {
      // The programs end with 0 to 3; 100 and up come from the set-up above.
      int code = WEXITSTATUS(wstatus);
      outcome.status = code >= 100 ? 2000 + code : code;
    }
  }
  outcome.out = take(child.out);
  outcome.err = take(child.err);
  child = Child();
  return outcome;
}

inline Outcome run(const std::string& program,
                   const std::vector<std::string>& args, const std::string& cwd,
                   const Options& options = Options()) {
  Child child = start(program, args, cwd, options);
  return finish(child);
}

}  // namespace run_program

#endif  // TESTS_RUN_PROGRAM_H_
