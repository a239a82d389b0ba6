/* Starts K sleeping processes and keeps them until its standard input closes
 * or it is sent SIGTERM; then ends them all. Prints "ready" when all run.
 * Usage: sleepers K */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    long k = argc > 1 ? atol(argv[1]) : 0;
    signal(SIGTERM, SIG_IGN); /* the group's SIGTERM below must not end us first */
    setpgid(0, 0);
    long started = 0;
    for (; started < k; started++) {
        pid_t pid = fork();
        if (pid < 0) break;
        if (pid == 0) {
            signal(SIGTERM, SIG_DFL);
            for (;;) pause();
        }
    }
    printf("ready %ld\n", started);
    fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {}
    kill(0, SIGTERM);
    while (wait(NULL) > 0) {}
    return 0;
}
