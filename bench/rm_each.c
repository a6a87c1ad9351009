/* The floor of a removal that runs one tool per listed path, with the tool starts every
 * run needs beside them: for each line of PATHS_FILE, one after another, starts
 * `/bin/rm -rf -- PATH` and waits for it; then `/usr/sbin/pkgutil --forget RECEIPT` for
 * each receipt, `/usr/bin/killall -TERM NAME` when a name is given, and one
 * `/bin/rm -rf --one-file-system -- FOLDER` for the product folder. Nothing else: no
 * checks, no logging, no shell.
 *
 *   rm_each [--forget RECEIPT]... [--killall NAME] [--final FOLDER] PATHS_FILE
 *
 * Every tool gets the environment that the uninstaller gives the same tool, and nothing
 * of ours: the listed rm, pkgutil and killall the PATH alone (as the uninstaller starts
 * its tools), the final rm the finalizer's PATH and our LANG when set (the finalizer keeps
 * the language and nothing else).
 *
 * Exit status 0 when every rm and pkgutil exited 0 (killall finds no Dock in a sandbox:
 * its status is not looked at), 1 otherwise, 2 on a usage or read error. */
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>

enum { kMaxReceipts = 64 };

/* The uninstaller's tools' whole environment, and the finalizer's but the language. */
static char g_toolPath[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
static char g_finalizerPath[] = "PATH=/usr/bin:/bin:/usr/sbin:/sbin";

/* Starts PROGRAM with ARGUMENTS in ENVIRONMENT and waits for it; its exit status, or -1. */
static int run(char* program, char** arguments, char** environment) {
    pid_t child = 0;
    if (posix_spawn(&child, program, NULL, NULL, arguments, environment) != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

static int usage(void) {
    fputs("usage: rm_each [--forget RECEIPT]... [--killall NAME] [--final FOLDER] PATHS_FILE\n", stderr);
    return 2;
}

int main(int argc, char** argv) {
    char* receipts[kMaxReceipts];
    int receiptCount = 0;
    char* killName = NULL;
    char* finalFolder = NULL;
    int i = 1;
    for (; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--forget") == 0 && receiptCount < kMaxReceipts) {
            receipts[receiptCount++] = argv[i + 1];
        } else if (strcmp(argv[i], "--killall") == 0) {
            killName = argv[i + 1];
        } else if (strcmp(argv[i], "--final") == 0) {
            finalFolder = argv[i + 1];
        } else {
            break;
        }
    }
    if (i + 1 != argc) {
        return usage();
    }
    FILE* list = fopen(argv[i], "r");
    if (list == NULL) {
        perror(argv[i]);
        return 2;
    }
    char* toolEnvironment[] = {g_toolPath, NULL};
    char* finalizerEnvironment[] = {g_finalizerPath, NULL, NULL};
    char* language = getenv("LANG");
    char* languageEntry = NULL;
    if (language != NULL && language[0] != '\0') {
        languageEntry = malloc(strlen(language) + 6);
        if (languageEntry == NULL) {
            return 2;
        }
        strcpy(languageEntry, "LANG=");
        strcat(languageEntry, language);
        finalizerEnvironment[1] = languageEntry;
    }

    char removeTool[] = "/bin/rm";
    char receiptTool[] = "/usr/sbin/pkgutil";
    char killTool[] = "/usr/bin/killall";
    char force[] = "-rf";
    char oneFileSystem[] = "--one-file-system";
    char endOfOptions[] = "--";
    char forget[] = "--forget";
    char term[] = "-TERM";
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
        char* arguments[] = {removeTool, force, endOfOptions, line, NULL};
        failed |= run(removeTool, arguments, toolEnvironment) != 0;
    }
    free(line);
    fclose(list);
    for (int r = 0; r < receiptCount; ++r) {
        char* arguments[] = {receiptTool, forget, receipts[r], NULL};
        failed |= run(receiptTool, arguments, toolEnvironment) != 0;
    }
    if (killName != NULL) {
        char* arguments[] = {killTool, term, killName, NULL};
        failed |= run(killTool, arguments, toolEnvironment) < 0;
    }
    if (finalFolder != NULL) {
        char* arguments[] = {removeTool, force, oneFileSystem, endOfOptions, finalFolder, NULL};
        failed |= run(removeTool, arguments, finalizerEnvironment) != 0;
    }
    free(languageEntry);
    return failed;
}
