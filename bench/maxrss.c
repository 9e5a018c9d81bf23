/* Runs a program and prints its peak resident memory in KiB and its exit status:
 * "<kib> <status>". A child forked from a large process counts that process's pages in
 * its peak until it execs, so the memory benchmark forks the program from this small
 * launcher instead of from itself. The program's output goes to /dev/null. */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: bench_maxrss PROGRAM [ARGS...]\n");
        return 2;
    }
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int wstatus = 0;
    struct rusage ru;
    if (wait4(pid, &wstatus, 0, &ru) != pid) return 1;
    int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    printf("%ld %d\n", ru.ru_maxrss, status);
    return 0;
}
