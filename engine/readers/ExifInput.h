// What the EXIF reader hands Exiv2: only pictures of the types the picture library reads, known by
// their first bytes, each read through the descriptor the regular-file opener gave.
#pragma once

#include "support/Fd.h"

#include <exiv2/basicio.hpp>

#include <cstddef>
#include <cstdio>
#include <string>

enum class PictureType { None, Jpeg, Tiff, Png, Gif, Bmp, Icon };

// The picture type that a file's first bytes show: JPEG (FF D8 FF), TIFF ("II*\0" or "MM\0*", which
// also starts the TIFF-based raw formats), PNG, GIF ("GIF87a", "GIF89a"), BMP ("BM") or icon
// (00 00 01 00); None for anything else, including a file too short to hold its type's mark.
PictureType SniffPicture(const unsigned char* head, size_t size);

// Exiv2's input for one open file. It reads the descriptor at its own position (pread) in blocks,
// so Exiv2 neither opens the file again by name nor writes to it, and it keeps the contract of
// Exiv2's FileIo: open() starts over at 0 with the end and error flags cleared; a read gives what
// the file holds from the position on, moves the position past it and sets the end flag when it
// came short; seeking clears the end flag and may go past the end; size() and mmap() take the
// file's size now; mapping an empty file throws. Writing is refused. Unlike FileIo it stays
// readable after close() (isopen() then says false), and a failed seek keeps the end flag, so a
// reader looping until the end stops.
class DescriptorIo : public Exiv2::BasicIo {
public:
    DescriptorIo(support::UniqueFd file, std::string name);
    ~DescriptorIo() override;
    DescriptorIo(const DescriptorIo&) = delete;
    DescriptorIo& operator=(const DescriptorIo&) = delete;

    int open() override;
    int close() override;
    long write(const Exiv2::byte*, long) override { return 0; }
    long write(Exiv2::BasicIo&) override { return 0; }
    int putb(Exiv2::byte) override { return EOF; }
    Exiv2::DataBuf read(long count) override;
    long read(Exiv2::byte* buffer, long count) override;
    int getb() override;
    void transfer(Exiv2::BasicIo&) override;
    int seek(long offset, Position from) override;
    Exiv2::byte* mmap(bool writable) override;
    int munmap() override;
    long tell() const override { return m_position; }
    size_t size() const override;
    bool isopen() const override { return m_open; }
    int error() const override { return m_error; }
    bool eof() const override { return m_eof; }
    std::string path() const override { return m_name; }

private:
    support::UniqueFd m_file;
    std::string m_name;
    long m_position = 0;
    bool m_open = false;
    bool m_eof = false;
    int m_error = 0;
    void* m_mapped = nullptr;
    size_t m_mappedLength = 0;
    Exiv2::byte m_block[16384];  // the bytes from m_blockStart on, m_blockLength of them
    long m_blockStart = 0;
    long m_blockLength = 0;
};
