/* Wall time of one process, measured tightly: the clock starts just before
 * the fork and stops when the child has been reaped, so the figure is the
 * program's own start, run and exit and nothing of the script that calls it
 * (no subshells, no date processes, no timeout wrapper). The command's
 * standard output and error go to OUT_FILE; the time in seconds is printed
 * on standard output. A command still running after LIMIT seconds is killed
 * and the time printed is the limit.
 *   proc_time LIMIT OUT_FILE COMMAND [ARG ...]
 * Exit status: the command's, 124 on the time limit, 125 on a usage or
 * start-up error. */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t timed_out = 0;
static void on_alarm(int sig) {
  (void)sig;
  timed_out = 1;
}

static double seconds_now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: proc_time LIMIT OUT_FILE COMMAND [ARG ...]\n");
    return 125;
  }
  const unsigned limit = (unsigned)strtoul(argv[1], NULL, 10);
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) {
    perror(argv[2]);
    return 125;
  }
  struct sigaction sa = {0};
  sa.sa_handler = on_alarm;
  sigaction(SIGALRM, &sa, NULL); /* no SA_RESTART: waitpid returns on the alarm */
  const double t0 = seconds_now();
  const pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    return 125;
  }
  if (pid == 0) {
    dup2(out, 1);
    dup2(out, 2);
    close(out);
    execvp(argv[3], argv + 3);
    perror(argv[3]);
    _exit(127);
  }
  close(out);
  if (limit > 0) alarm(limit);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      perror("waitpid");
      return 125;
    }
    if (timed_out) kill(pid, SIGKILL);
  }
  const double t1 = seconds_now();
  if (timed_out) {
    printf("%.6f\n", (double)limit);
    return 124;
  }
  printf("%.6f\n", t1 - t0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
