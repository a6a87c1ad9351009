/* Times one program run for the benchmark scripts, with less noise than a shell's clock:
 * from just before the program is started until it has ended, or until the helpers it
 * leaves behind have ended too, or until the moment the program itself reports.
 *
 *   timed_run [--until-gone PATH] [--timeout-ms N] [--reported-end] [--clean-env] [--env NAME=VALUE]...
 *             -- PROGRAM [ARG...]
 *
 * --until-gone PATH  the clock runs until the program and every process it leaves behind
 *                    (a detached finalizer: orphans come to us, a subreaper) have ended,
 *                    each waited for, never polled; then PATH must be gone
 * --clean-env        the program gets the PATH alone as its environment, as the
 *                    uninstaller starts its tools
 * --env NAME=VALUE   added to the program's environment alone (e.g. LD_PRELOAD), not ours
 * --reported-end     the program prints one line on its standard output: the wall-clock
 *                    time (ns since the epoch, CLOCK_REALTIME) of the moment to measure to
 *
 * The program's standard output goes to /dev/null (or to the pipe read for --reported-end),
 * so that this line is the only one on ours: ELAPSED_US PEAK_RSS_KB EXIT_STATUS.
 * PEAK_RSS_KB is the kernel's peak resident size of the program, which also covers the
 * children it waited for (wait4), or of a process it left behind when that was larger.
 * Exit status 0 when measured, 3 when something still ran at the timeout (default 120 s) or
 * PATH was still there at the end, 2 otherwise. */
#define _GNU_SOURCE /* pipe2 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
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
        "usage: timed_run [--until-gone PATH] [--timeout-ms N] [--reported-end] [--clean-env] -- PROGRAM "
        "[ARG...]\n",
        stderr);
    return 2;
}

static volatile sig_atomic_t g_timedOut = 0;

static void onAlarm(int signal) {
    (void)signal;
    g_timedOut = 1;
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
    long timeoutMs = 120000;
    int reportedEnd = 0;
    int cleanEnvironment = 0;
    enum { kMaxAdded = 16 };
    char* added[kMaxAdded];
    int addedCount = 0;
    int i = 1;
    for (; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (strcmp(argv[i], "--until-gone") == 0 && i + 1 < argc) {
            gone = argv[++i];
        } else if (strcmp(argv[i], "--timeout-ms") == 0 && i + 1 < argc) {
            timeoutMs = strtol(argv[++i], NULL, 10);
        } else if (strcmp(argv[i], "--reported-end") == 0) {
            reportedEnd = 1;
        } else if (strcmp(argv[i], "--clean-env") == 0) {
            cleanEnvironment = 1;
        } else if (strcmp(argv[i], "--env") == 0 && i + 1 < argc && strchr(argv[i + 1], '=') != NULL &&
                   addedCount < kMaxAdded) {
            added[addedCount++] = argv[++i];
        } else {
            return usage();
        }
    }
    if (i >= argc || timeoutMs <= 0) {
        return usage();
    }
    if (gone != NULL && prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L) != 0) {
        perror("prctl(PR_SET_CHILD_SUBREAPER)");
        return 2;
    }
    struct sigaction alarmAction;
    memset(&alarmAction, 0, sizeof alarmAction);
    alarmAction.sa_handler = onAlarm; /* no SA_RESTART: the alarm ends a wait */
    sigaction(SIGALRM, &alarmAction, NULL);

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

    static char toolPath[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* toolEnvironment[] = {toolPath, NULL};
    char** base = cleanEnvironment ? toolEnvironment : environ;
    size_t baseCount = 0;
    while (base[baseCount] != NULL) {
        ++baseCount;
    }
    char** environment = calloc(baseCount + (size_t)addedCount + 1, sizeof *environment);
    if (environment == NULL) {
        return 2;
    }
    memcpy(environment, base, baseCount * sizeof *environment);
    memcpy(environment + baseCount, added, (size_t)addedCount * sizeof *environment);
    const long long startWall = nanoseconds(CLOCK_REALTIME);
    const long long start = nanoseconds(CLOCK_MONOTONIC);
    pid_t child = 0;
    const int spawnError = posix_spawn(&child, argv[i], &actions, NULL, argv + i, environment);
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
    alarm((unsigned)((timeoutMs + 999) / 1000));
    int status = 0;
    struct rusage usage;
    memset(&usage, 0, sizeof usage);
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR || g_timedOut) {
            fprintf(stderr, "timed_run: %s\n",
                    g_timedOut ? "the program still ran at the timeout" : strerror(errno));
            return g_timedOut ? 3 : 2;
        }
    }
    long peakRss = usage.ru_maxrss;
    if (gone != NULL) {
        /* Whatever the program left running has come to us: wait for each of them. */
        int leftStatus = 0;
        struct rusage left;
        for (;;) {
            memset(&left, 0, sizeof left);
            if (wait4(-1, &leftStatus, 0, &left) < 0) {
                if (errno == ECHILD) {
                    break;
                }
                if (errno != EINTR || g_timedOut) {
                    fprintf(
                        stderr, "timed_run: %s\n",
                        g_timedOut ? "a process the program left still ran at the timeout" : strerror(errno));
                    return g_timedOut ? 3 : 2;
                }
                continue;
            }
            if (left.ru_maxrss > peakRss) {
                peakRss = left.ru_maxrss;
            }
        }
    }
    const long long end = nanoseconds(CLOCK_MONOTONIC);
    alarm(0);
    if (gone != NULL && present(gone)) {
        fprintf(stderr, "timed_run: %s is still there after everything ended\n", gone);
        return 3;
    }

    long long elapsedNs = end - start;
    if (reportedEnd) {
        if (reported < startWall) {
            fputs("timed_run: the program reported no time\n", stderr);
            return 2;
        }
        elapsedNs = reported - startWall;
    }
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    printf("%lld %ld %d\n", elapsedNs / 1000, peakRss, exitStatus);
    return 0;
}
