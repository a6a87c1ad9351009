/* The floor of a removal that runs one tool per listed path: for each line of PATHS_FILE,
 * one after another, starts `/bin/rm -rf -- PATH` and waits for it. Nothing else: no
 * checks, no logging, no shell.
 *
 *   rm_each PATHS_FILE
 *
 * Exit status 0 when every rm exited 0, 1 otherwise, 2 on a usage or read error. */
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: rm_each PATHS_FILE\n", stderr);
        return 2;
    }
    FILE* list = fopen(argv[1], "r");
    if (list == NULL) {
        perror(argv[1]);
        return 2;
    }
    char program[] = "/bin/rm";
    char force[] = "-rf";
    char endOfOptions[] = "--";
    char* line = NULL;
    size_t capacity = 0;
    ssize_t length = 0;
    int failed = 0;
    while ((length = getline(&line, &capacity, list)) > 0) {
        if (line[length - 1] == '\n') {
            line[--length] = '\0';
        }
        if (length == 0) {
            continue;
        }
        char* arguments[] = {program, force, endOfOptions, line, NULL};
        pid_t child = 0;
        if (posix_spawn(&child, program, NULL, NULL, arguments, environ) != 0) {
            failed = 1;
            continue;
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            failed = 1;
        }
    }
    free(line);
    fclose(list);
    return failed;
}
