// ID3v2 tags rewritten into the one plain form id3lib reads safely.
//
// id3lib crashes on compressed frames (a 64-bit size written through a 32-bit one), overruns its
// stack on some ID3v2.4 extended headers and reads no ID3v2.4 frames at all. So it never sees an
// ID3v2 tag as stored: each one is rewritten first (ID3v2.2 stays 2.2, 2.3 and 2.4 become 2.3; no
// unsynchronisation, extended header, frame flags or compression; ID3v2.4 texts in UTF-8 or
// UTF-16BE become UTF-16 with a byte-order mark). Budgets bound the memory and work any tag costs.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>

namespace id3tags {

inline constexpr qsizetype kTagHeaderSize = 10;
inline constexpr qsizetype kMaxFrameSize = (1 << 24) - 1;  // largest frame payload kept (fits ID3v2.2)
inline constexpr qsizetype kMaxBytes = 64 * 1024 * 1024;   // bound of each budget below

// What is left of the bounds, shared by all the tags of one file.
struct Budget {
    qsizetype input = kMaxBytes;    // bytes of stored tags read
    qsizetype output = kMaxBytes;   // bytes of rewritten tags
    qsizetype inflate = kMaxBytes;  // bytes of decompression attempted
};

// The header test id3lib applies to the first kTagHeaderSize bytes: "ID3", version bytes below
// 0xFF, size bytes below 0x80.
bool IsTagHeader(const char* header, qsizetype size);
// The size of the data after the header (a synchsafe number).
uint32_t TagDataSize(const char* header);

// One tag, given by its header's major version and flags and the data after the header, in the
// plain form: a complete tag, header included, ending in padding. Frames that are encrypted,
// cannot be restored, or would exceed the budget are dropped; a damaged frame ends the tag.
QByteArray RewriteTag(int major, unsigned char flags, QByteArray data, Budget& budget);

}  // namespace id3tags
