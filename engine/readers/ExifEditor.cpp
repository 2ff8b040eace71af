#include "engine/ExifEditor.h"

#include "ExifInput.h"
#include "engine/NPublicText.h"
#include "engine/NPublicLog.h"
#include "engine/TextUtil.h"
#include "support/FileIo.h"

#include <QtEndian>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <utility>

namespace {

std::mutex g_xmpLock;

void LockXmp(void* data, bool lock)
{
    auto* m = static_cast<std::mutex*>(data);
    if (lock)
        m->lock();
    else
        m->unlock();
}

// Exiv2 keeps quiet (its warnings would reach the console of cvcmd) and its XMP toolkit, which
// readMetadata uses, is set up once with a lock so that contexts on several threads can read; both
// before the first picture is read, so a run that reads none does not load the library at all.
void StartExiv2()
{
    // A set-up that failed leaves the XMP toolkit half made, and a second try crashes inside it:
    // after a failure every picture fails for want of memory instead.
    static bool failed = false;
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // The toolkit reports a failed set-up with its own exception type; it fails only when an
        // allocation does.
        try {
            Exiv2::XmpParser::initialize(LockXmp, &g_xmpLock);
        } catch (...) {
            failed = true;
        }
    });
    if (failed) throw std::bad_alloc();
}

// Exiv2 0.27 hands inputs and images over only as std::auto_ptr, which the standard library marks
// deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Exiv2's reader for a picture type, handed the input; null for a type it has no reader for (an icon
// carries no property items Exiv2 reads). TIFF-based raw files go to the reader Exiv2 itself picks
// for them: CR2 or TIFF.
Exiv2::Image::AutoPtr NewImage(PictureType type, Exiv2::BasicIo::AutoPtr io)
{
    switch (type) {
    case PictureType::Jpeg: return Exiv2::newJpegInstance(io, false);
    case PictureType::Tiff:
        return Exiv2::isCr2Type(*io, false) ? Exiv2::newCr2Instance(io, false) : Exiv2::newTiffInstance(io, false);
    case PictureType::Png: return Exiv2::newPngInstance(io, false);
    case PictureType::Gif: return Exiv2::newGifInstance(io, false);
    case PictureType::Bmp: return Exiv2::newBmpInstance(io, false);
    case PictureType::Icon:
    case PictureType::None: break;
    }
    return Exiv2::Image::AutoPtr();
}

// Reads one picture's metadata, or null when the file is not a picture Exiv2 is handed or cannot be
// read as one. Only a regular file is read, opened without blocking; Exiv2 reads that open file
// (never an address it would fetch) whatever bytes the name holds. The type comes from the file's
// first bytes, read into the input's first block, which Exiv2 then reads on from; a video or any
// other file never reaches Exiv2's readers. A read that gave up on `stop` throws EINTR, and one of
// a file shortened meanwhile EBUSY, as std::system_error: the file fails rather than reading as a
// picture without tags.
std::unique_ptr<Exiv2::Image> LoadPicture(const QString& path, const std::atomic<bool>* stop)
{
    const std::string name = NPublic::PathToBytes(path).toStdString();
    support::UniqueFd file;
    if (support::OpenForRead(name, file) != 0) return nullptr;
    InputOutcome outcome;
    auto failure = [&outcome]() {
        if (outcome.stopped) throw std::system_error(EINTR, std::generic_category());
        if (outcome.changed) throw std::system_error(EBUSY, std::generic_category());
    };
    std::unique_ptr<Exiv2::Image> loaded;
    try {
        Exiv2::BasicIo::AutoPtr io(new DescriptorIo(std::move(file), name, stop, &outcome));
        Exiv2::byte head[8];
        io->open();
        const long length = io->read(head, sizeof head);
        const PictureType type = SniffPicture(head, length > 0 ? static_cast<size_t>(length) : 0);
        if (type != PictureType::None && type != PictureType::Icon) {
            StartExiv2();
            io->seek(0, Exiv2::BasicIo::beg);
            Exiv2::Image::AutoPtr image = NewImage(type, io);
            if (image.get()) {
                image->readMetadata();
                loaded.reset(image.release());
            }
        }
    } catch (const Exiv2::AnyError&) {
    } catch (const std::bad_alloc&) {
        throw;  // the file fails for want of memory; it is not a picture without tags
    } catch (const std::exception&) {}
    // A mapping is let go here at the latest, while `outcome` can still learn of it.
    if (loaded) loaded->io().munmap();
    failure();
    return loaded;
}

#pragma GCC diagnostic pop

// An entry of the main picture's IFD0, Exif IFD or GPS IFD. Thumbnail and interoperability entries
// reuse those tag numbers and are left out.
bool IsPropertyItem(const Exiv2::Exifdatum& item)
{
    const std::string group = item.groupName();
    return group == "Image" || group == "Photo" || group == "GPSInfo";
}

const Exiv2::Exifdatum* FindItem(const Exiv2::ExifData& image, uint32_t id)
{
    for (const Exiv2::Exifdatum& item : image)
        if (item.tag() == id && IsPropertyItem(item)) return &item;
    return nullptr;
}

template <class T>
T ReadLe(const uint8_t* p)
{
    return qFromLittleEndian<T>(p);
}

// The value text of an item's little-endian bytes; `count` gets the number of numbers formatted for
// the short, long and rational kinds.
QString FormatValue(uint16_t type, const uint8_t* data, uint32_t length, int& count)
{
    count = 0;
    QString text;
    auto join = [&text](const QString& piece, const char16_t* separator) {
        if (!text.isEmpty()) text += QStringView(separator);
        text += piece;
    };
    switch (type) {
    case ExifEditor::kTypeByte:
    case ExifEditor::kTypeUndefined:
        text.reserve(static_cast<qsizetype>(length) * 3);
        for (uint32_t i = 0; i < length; ++i) join(QString::asprintf("%02X", static_cast<unsigned>(data[i])), u" ");
        break;
    case ExifEditor::kTypeASCII: {
        uint32_t n = 0;
        while (n < length && data[n] != 0) ++n;
        text = TextUtil::Cp1252ToWide(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(n)));
        break;
    }
    case ExifEditor::kTypeShort:
        count = static_cast<int>(length / 2);
        for (int i = 0; i < count; ++i) join(QString::number(ReadLe<int16_t>(data + 2 * i)), u", ");
        break;
    case ExifEditor::kTypeLong:
    case ExifEditor::kTypeSLONG:
        count = static_cast<int>(length / 4);
        for (int i = 0; i < count; ++i) join(QString::number(ReadLe<int32_t>(data + 4 * i)), u", ");
        break;
    case ExifEditor::kTypeRational:
    case ExifEditor::kTypeSRational:
        count = static_cast<int>(length / 8);
        for (int i = 0; i < count; ++i) {
            const int32_t num = ReadLe<int32_t>(data + 8 * i);
            const int32_t den = ReadLe<int32_t>(data + 8 * i + 4);
            join(den == 1 ? QString::number(num) : QString::number(num) + u'/' + QString::number(den), u", ");
        }
        break;
    default: break;
    }
    return text;
}

void LogReadError() { NPublic::WriteErrorLog(u"Error caught in ExifEditor::ReadEXIFInfo."); }

}  // namespace

bool ExifEditor::GetTagValue(const QString& path, const QString& name, PropData& value) const
{
    ExifIDInfo info;
    const QString key = FindTagKey(name);
    if (key.isEmpty() || !m_tagTable.Lookup(key, info)) return false;
    const std::unique_ptr<Exiv2::Image> image = LoadPicture(path, m_stop);
    return image && ReadEXIFInfo(value, image->exifData(), info.id);
}

void ExifEditor::ReadAllTags(const QString& path, PropDataMap& values)
{
    values.RemoveAll();
    try {
        const std::unique_ptr<Exiv2::Image> image = LoadPicture(path, m_stop);
        if (!image) return;
        const Exiv2::ExifData& exif = image->exifData();
        for (const Exiv2::Exifdatum& item : exif) {
            if (!IsPropertyItem(item)) continue;
            const uint32_t id = item.tag();
            const QString key = GetTagKey(GetTagNameById(id));
            PropData value;
            ReadEXIFInfo(value, exif, id);
            ExifIDInfo info;
            if (!m_tagTable.Lookup(key, info)) {
                info.id = id;
                info.type = value.type;
                m_tagTable.SetAt(key, info);
            }
            value.flag = info.flag;
            value.text = info.text;
            values.SetAt(key, value);
        }
    } catch (const Exiv2::AnyError&) {
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {}
}

bool ExifEditor::ReadEXIFInfo(PropData& value, const Exiv2::ExifData& image, uint32_t id) const
{
    bool read = false;
    try {
        const Exiv2::Exifdatum* item = FindItem(image, id);
        if (!item) return false;
        const long size = item->size();
        const uint32_t length = size > 0 ? static_cast<uint32_t>(size) : 0;
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[length + 1]);
        if (length > 0) item->copy(buffer.get(), Exiv2::littleEndian);
        read = true;
        const long typeId = item->typeId();
        value.length = length;
        value.type = typeId >= 0 && typeId <= 0xFFFF ? static_cast<uint16_t>(typeId) : 0;
        value.value = FormatValue(value.type, buffer.get(), length, value.count);
    } catch (const Exiv2::AnyError&) {
        LogReadError();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        LogReadError();
    }
    return read;
}
