// What the EXIF reader hands Exiv2: only pictures of the types the picture library reads, known by
// their first bytes, each read through the descriptor the regular-file opener gave.
#pragma once

#include "support/Fd.h"

#include <exiv2/basicio.hpp>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>

enum class PictureType { None, Jpeg, Tiff, Png, Gif, Bmp, Icon };

// The picture type that a file's first bytes show: JPEG (FF D8 FF), TIFF ("II*\0" or "MM\0*", which
// also starts the TIFF-based raw formats), PNG, GIF ("GIF87a", "GIF89a"), BMP ("BM") or icon
// (00 00 01 00); None for anything else, including a file too short to hold its type's mark.
PictureType SniffPicture(const unsigned char* head, size_t size);

// What became of one read through a DescriptorIo, kept by its caller beyond the input's life.
struct InputOutcome {
    bool stopped = false;  // the stop flag was set: the read gave up (its reads failed with EINTR)
    bool changed = false;  // the mapped file was shortened while it was read
};

// Exiv2's input for one open file. It reads the descriptor at its own position (pread) in blocks,
// so Exiv2 neither opens the file again by name nor writes to it, and it keeps the contract of
// Exiv2's FileIo: open() starts over at 0 with the end and error flags cleared; a read gives what
// the file holds from the position on, moves the position past it and sets the end flag when it
// came short; seeking clears the end flag and may go past the end; size() and mmap() take the
// file's size now; mapping an empty file throws. Writing is refused. Unlike FileIo it stays
// readable after close() (isopen() then says false), and a failed seek keeps the end flag, so a
// reader looping until the end stops.
//
// Bounds of its own:
// - getb() called more than kMaxByteRun times in a row (no read or seek between) gives the end of
//   the file: Exiv2 looks for the next JPEG marker byte by byte, and no picture goes on after that
//   many bytes that are not one (a pre-allocated download, a damaged card image).
// - Once `*stop` is set, every read fails with EINTR and the outcome says `stopped`.
// - A mapping is guarded: should the file be shortened while it is mapped, a read beyond its new
//   end finds zeros instead of ending the process with SIGBUS, and the outcome says `changed`
//   (so does a file found shorter than its mapping when that is let go).
class DescriptorIo : public Exiv2::BasicIo {
public:
    static constexpr long kMaxByteRun = 1 << 20;

    DescriptorIo(support::UniqueFd file, std::string name, const std::atomic<bool>* stop = nullptr,
                 InputOutcome* outcome = nullptr);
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

    // Test seam: called with the file's name once it is mapped, before anything reads the mapping.
    static inline void (*s_mappedHook)(const std::string& name) = nullptr;

private:
    long ReadBytes(Exiv2::byte* buffer, long count);

    support::UniqueFd m_file;
    std::string m_name;
    const std::atomic<bool>* m_stop;
    InputOutcome* m_outcome;
    long m_position = 0;
    bool m_open = false;
    bool m_eof = false;
    int m_error = 0;
    long m_byteRun = 0;  // getb() calls since the last read or seek
    void* m_mapped = nullptr;
    size_t m_mappedLength = 0;
    int m_guard = -1;            // the mapping's entry among the guarded ones
    Exiv2::byte m_block[16384];  // the bytes from m_blockStart on, m_blockLength of them
    long m_blockStart = 0;
    long m_blockLength = 0;
};
