/* The read loop shared by the CRC-32 programs: the file in 128 KiB blocks, read sequentially. */
#ifndef CRC32_READ_H
#define CRC32_READ_H

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

typedef uint32_t (*crc32_update)(uint32_t crc, const unsigned char* data, size_t size);

/* Prints the CRC-32 of the file as eight upper-case digits; 0 on success. */
static int print_file_crc32(const char* path, crc32_update update)
{
    enum { kBlock = 128 * 1024 };
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        perror(path);
        return 1;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    unsigned char* buffer = malloc(kBlock);
    if (!buffer) {
        close(fd);
        return 1;
    }
    uint32_t crc = 0;
    ssize_t n;
    while ((n = read(fd, buffer, kBlock)) > 0) crc = update(crc, buffer, (size_t)n);
    free(buffer);
    close(fd);
    if (n < 0) {
        perror(path);
        return 1;
    }
    printf("%08X\n", crc);
    return 0;
}

#endif
