/* Times one program run for the benchmark scripts, with less noise than a shell's clock:
 * from just before the program is started until it has ended, or until a path it leaves
 * to a detached helper is gone, or until the moment the program itself reports.
 *
 *   timed_run [--until-gone PATH] [--poll-us N] [--timeout-ms N] [--reported-end] -- PROGRAM [ARG...]
 *
 * --until-gone PATH  after the program has ended, look for PATH every N microseconds
 *                    (--poll-us, default 2000) and stop the clock once it is gone
 * --reported-end     the program prints one line on its standard output: the wall-clock
 *                    time (ns since the epoch, CLOCK_REALTIME) of the moment to measure to
 *
 * The program's standard output goes to /dev/null (or to the pipe read for --reported-end),
 * so that this line is the only one on ours: ELAPSED_US PEAK_RSS_KB EXIT_STATUS.
 * PEAK_RSS_KB is the kernel's peak resident size of the program, which also covers the
 * children it waited for (wait4).
 * Exit status 0 when measured, 3 when PATH was still there at the timeout, 2 otherwise. */
#define _GNU_SOURCE /* pipe2 */
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static long long nanoseconds(clockid_t clock) {
    struct timespec now;
    clock_gettime(clock, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

static int usage(void) {
    fputs(
        "usage: timed_run [--until-gone PATH] [--poll-us N] [--timeout-ms N] [--reported-end] -- PROGRAM "
        "[ARG...]\n",
        stderr);
    return 2;
}

static int present(const char* path) {
    struct stat info;
    return lstat(path, &info) == 0 || errno != ENOENT;
}

/* The first line of the program's output as a number; -1 when there is none. */
static long long readReportedTime(int fd) {
    char text[64];
    size_t used = 0;
    ssize_t got = 0;
    while (used + 1 < sizeof text && (got = read(fd, text + used, sizeof text - 1 - used)) != 0) {
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        used += (size_t)got;
        if (memchr(text, '\n', used) != NULL) {
            break;
        }
    }
    text[used] = '\0';
    char* end = NULL;
    const long long value = strtoll(text, &end, 10);
    return end != text ? value : -1;
}

int main(int argc, char** argv) {
    const char* gone = NULL;
    long pollUs = 2000;
    long timeoutMs = 120000;
    int reportedEnd = 0;
    int i = 1;
    for (; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (strcmp(argv[i], "--until-gone") == 0 && i + 1 < argc) {
            gone = argv[++i];
        } else if (strcmp(argv[i], "--poll-us") == 0 && i + 1 < argc) {
            pollUs = strtol(argv[++i], NULL, 10);
        } else if (strcmp(argv[i], "--timeout-ms") == 0 && i + 1 < argc) {
            timeoutMs = strtol(argv[++i], NULL, 10);
        } else if (strcmp(argv[i], "--reported-end") == 0) {
            reportedEnd = 1;
        } else {
            return usage();
        }
    }
    if (i >= argc || pollUs <= 0 || timeoutMs <= 0) {
        return usage();
    }

    int output[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (reportedEnd) {
        if (pipe2(output, O_CLOEXEC) != 0) {
            perror("pipe");
            return 2;
        }
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }

    const long long startWall = nanoseconds(CLOCK_REALTIME);
    const long long start = nanoseconds(CLOCK_MONOTONIC);
    pid_t child = 0;
    const int spawnError = posix_spawn(&child, argv[i], &actions, NULL, argv + i, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0) {
        fprintf(stderr, "timed_run: cannot start %s: %s\n", argv[i], strerror(spawnError));
        return 2;
    }
    long long reported = -1;
    if (reportedEnd) {
        close(output[1]);
        reported = readReportedTime(output[0]);
        close(output[0]);
    }
    int status = 0;
    struct rusage usage;
    memset(&usage, 0, sizeof usage);
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            perror("wait4");
            return 2;
        }
    }
    if (gone != NULL) {
        const struct timespec interval = {pollUs / 1000000, (pollUs % 1000000) * 1000};
        while (present(gone)) {
            if (nanoseconds(CLOCK_MONOTONIC) - start > timeoutMs * 1000000LL) {
                fprintf(stderr, "timed_run: %s still there after %ld ms\n", gone, timeoutMs);
                return 3;
            }
            nanosleep(&interval, NULL);
        }
    }
    const long long end = nanoseconds(CLOCK_MONOTONIC);

    long long elapsedNs = end - start;
    if (reportedEnd) {
        if (reported < startWall) {
            fputs("timed_run: the program reported no time\n", stderr);
            return 2;
        }
        elapsedNs = reported - startWall;
    }
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    printf("%lld %ld %d\n", elapsedNs / 1000, usage.ru_maxrss, exitStatus);
    return 0;
}
