/* CRC-32 of a file with zlib: crc32_zlib FILE prints eight upper-case digits. */
#include <limits.h>
#include <zlib.h>

#include "crc32_read.h"

static uint32_t update(uint32_t crc, const unsigned char* data, size_t size)
{
    /* Blocks are 128 KiB, well within zlib's length type. */
    return (uint32_t)crc32(crc, data, (uInt)size);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    return print_file_crc32(argv[1], update);
}
