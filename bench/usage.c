/* Runs a command and prints the CPU time (user + system, milliseconds) and the
 * peak resident set (KB) of it and its children, from wait4.
 * Usage: usage COMMAND [ARGS...]  ->  "cpu_ms rss_kb" on standard error */
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) < 0) return 2;
    /* Grandchildren (a tool's own helpers) count too. */
    struct rusage kids;
    getrusage(RUSAGE_CHILDREN, &kids);
    double ms = (kids.ru_utime.tv_sec + kids.ru_stime.tv_sec) * 1e3 +
                (kids.ru_utime.tv_usec + kids.ru_stime.tv_usec) / 1e3;
    fprintf(stderr, "%.3f %ld\n", ms, kids.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
