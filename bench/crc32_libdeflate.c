/* CRC-32 of a file with libdeflate: crc32_libdeflate FILE prints eight upper-case digits. */
#include <libdeflate.h>

#include "crc32_read.h"

static uint32_t update(uint32_t crc, const unsigned char* data, size_t size)
{
    return libdeflate_crc32(crc, data, size);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    return print_file_crc32(argv[1], update);
}
