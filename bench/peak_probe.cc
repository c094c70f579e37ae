// bench_peak_probe FD PROGRAM [ARGS...]: runs the program as its child and
// writes the child's peak resident set in KB (ru_maxrss from wait4) and a
// line end to descriptor FD; exits with the child's status.
//
// The runner (bench/runner.h) measures memory through this small static
// program because a child's ru_maxrss also counts the memory of the process
// it was started from, up to its exec: started straight from a benchmark
// (several MB) every program would seem to need at least that much.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) return 127;
  int fd = std::atoi(argv[1]);
  pid_t pid = fork();
  if (pid == 0) {
    close(fd);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return 127;
  char line[32];
  int n = std::snprintf(line, sizeof line, "%ld\n", usage.ru_maxrss);
  if (write(fd, line, static_cast<size_t>(n)) != n) return 127;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
