// Any bytes, as a whole file and as the data of one tag: the rewritten tags are well-formed plain
// tags within the bounds, rewriting them again changes nothing, and id3lib reads the guarded view
// of the file without failing.
#include "id3tags/Rewriter.h"
#include "id3tags/TagFile.h"

#include <id3/tag.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

using namespace id3tags;

const unsigned char* Bytes(const QByteArray& data) { return reinterpret_cast<const unsigned char*>(data.constData()); }

// id3lib's iterator interfaces have no virtual destructor: the memory is released without one.
struct IteratorRelease {
    void operator()(ID3_Tag::Iterator* it) const { ::operator delete(static_cast<void*>(it)); }
};

bool IsIdByte(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

void Require(bool condition)
{
    if (!condition) std::abort();
}

// One plain tag at `pos`: version 2 or 3, no flags, frames with valid identifiers, sizes inside the
// tag and no frame flags, then padding. Returns the position after it.
qsizetype CheckPlainTag(const QByteArray& data, qsizetype pos)
{
    Require(data.size() - pos >= kTagHeaderSize && IsTagHeader(data.constData() + pos, data.size() - pos));
    const unsigned char* h = Bytes(data) + pos;
    const int major = h[3];
    Require((major == 2 || major == 3) && h[4] == 0 && h[5] == 0);
    const qsizetype end = pos + kTagHeaderSize + TagDataSize(data.constData() + pos);
    Require(end <= data.size());
    const int idLength = major == 2 ? 3 : 4;
    const int headLength = major == 2 ? 6 : 10;
    qsizetype at = pos + kTagHeaderSize;
    while (at < end && data[at] != '\0') {
        Require(end - at >= headLength);
        for (int i = 0; i < idLength; ++i) Require(IsIdByte(Bytes(data)[at + i]));
        qsizetype size = 0;
        for (int i = 0; i < (major == 2 ? 3 : 4); ++i) size = size << 8 | Bytes(data)[at + idLength + i];
        if (major == 3) Require(data[at + 8] == '\0' && data[at + 9] == '\0');
        Require(size <= kMaxFrameSize && size <= end - at - headLength);
        at += headLength + size;
    }
    Require(end - at >= kTagHeaderSize);
    for (; at < end; ++at) Require(data[at] == '\0');
    return end;
}

void CheckRewrite(int major, unsigned char flags, const QByteArray& data)
{
    Budget budget;
    const QByteArray tag = RewriteTag(major, flags, data, budget);
    Require(CheckPlainTag(tag, 0) == tag.size());
    Require(budget.inflate >= 0 && budget.output >= 0 && tag.size() <= kMaxBytes);
    Budget again;
    Require(RewriteTag(tag[3], 0, tag.mid(kTagHeaderSize), again) == tag);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // The bytes as one tag's data, the first two giving its version and flags.
    if (bytes.size() >= 2) CheckRewrite(Bytes(bytes)[0] % 6, Bytes(bytes)[1], bytes.mid(2));

    // The bytes as a file.
    FileView view;
    Require(view.OpenBytes(bytes));
    const QByteArray& head = view.plainTags();
    Require(view.leadingTags() <= kMaxLeadingTags && head.size() <= kMaxBytes);
    int tags = 0;
    for (qsizetype pos = 0; pos < head.size(); ++tags) pos = CheckPlainTag(head, pos);
    Require(tags <= view.leadingTags());
    Require(view.getEnd() >= static_cast<ID3_Reader::pos_type>(head.size()));

    ID3_Tag tag;
    Link(tag, view, static_cast<flags_t>(ID3TT_ALL));
    const std::unique_ptr<ID3_Tag::Iterator, IteratorRelease> frames(tag.CreateIterator());
    while (const ID3_Frame* frame = frames ? frames->GetNext() : nullptr) (void)FrameText(frame);
    (void)tag.GetMp3HeaderInfo();
    (void)GenreOfContentType(FrameText(tag.Find(ID3FID_CONTENTTYPE)));
    for (int frame = ID3FID_NOFRAME; frame < ID3FID_LASTFRAMEID; ++frame)
        (void)PlainTextFrameText(head, UnlistedTextFrameId(static_cast<ID3_FrameID>(frame)));
    return 0;
}
