/* The least a renaming program has to do: renameat2_loop DIR FROM TO renames every entry of DIR
 * whose name ends in FROM to the same name ending in TO, never replacing an existing name
 * (RENAME_NOREPLACE). Names are listed first, then renamed. Exit status 1 when any rename fails. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s DIR FROM-SUFFIX TO-SUFFIX\n", argv[0]);
        return 2;
    }
    const char* from = argv[2];
    const char* to = argv[3];
    const size_t fromLen = strlen(from), toLen = strlen(to);
    DIR* dir = opendir(argv[1]);
    if (!dir) {
        perror(argv[1]);
        return 1;
    }
    const int dirFd = dirfd(dir);
    size_t count = 0, capacity = 1024;
    char** names = malloc(capacity * sizeof *names);
    for (struct dirent* e; names && (e = readdir(dir));) {
        const size_t len = strlen(e->d_name);
        if (len <= fromLen || memcmp(e->d_name + len - fromLen, from, fromLen) != 0) continue;
        if (count == capacity) {
            char** grown = realloc(names, 2 * capacity * sizeof *names);
            if (!grown) break;
            names = grown;
            capacity *= 2;
        }
        names[count] = strdup(e->d_name);
        if (!names[count]) break;
        ++count;
    }
    if (!names) return 1;

    int failures = 0;
    char target[4096];
    for (size_t i = 0; i < count; ++i) {
        const size_t stem = strlen(names[i]) - fromLen;
        if (stem + toLen >= sizeof target) {
            ++failures;
            continue;
        }
        memcpy(target, names[i], stem);
        memcpy(target + stem, to, toLen + 1);
        if (renameat2(dirFd, names[i], dirFd, target, RENAME_NOREPLACE) != 0) {
            fprintf(stderr, "%s: %s\n", names[i], strerror(errno));
            ++failures;
        }
        free(names[i]);
    }
    free(names);
    closedir(dir);
    return failures ? 1 : 0;
}
