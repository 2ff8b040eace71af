/*
 * Converts a list of strings to and from a little-endian byte stream: a count, then for each
 * string a length prefix and its characters. The writing side emits UTF-16 only, while the reading
 * side also accepts strings of one byte per character and decodes them as Windows-1252. Both sides
 * share an escape scheme in which the largest value of a field means that a wider field follows,
 * so they must change together. Reader walks the buffer with one position and keeps its first
 * error, which the file loader hands to its caller.
 */
#include "engine/StringArchive.h"

#include "engine/NPublicFiles.h"
#include "engine/TextUtil.h"

#include <cerrno>
#include <cstring>

namespace StringArchive {

namespace {

template <class T>
void PutLe(QByteArray& out, T value)
{
    for (size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
}

void PutString(QByteArray& out, const QString& text)
{
    const uint64_t length = static_cast<uint64_t>(text.size());
    // 0xFF followed by 0xFFFE marks the string as UTF-16. Without it, ReadString would take the
    // units as single bytes.
    out += '\xFF';
    PutLe<uint16_t>(out, 0xFFFE);
    // A string of 300 units starts with the bytes FF FE FF FF 2C 01: the marker, the 0xFF escape,
    // then 300 in 16 bits.
    if (length < 0xFF) {
        PutLe<uint8_t>(out, static_cast<uint8_t>(length));
    } else if (length < 0xFFFE) {
        // Lengths 0xFFFE and 0xFFFF don't fit this form because those values serve as marker and
        // escape, so 65534 already takes the 32-bit form.
        PutLe<uint8_t>(out, 0xFF);
        PutLe<uint16_t>(out, static_cast<uint16_t>(length));
    } else if (length < 0xFFFFFFFF) {
        PutLe<uint8_t>(out, 0xFF);
        PutLe<uint16_t>(out, 0xFFFF);
        PutLe<uint32_t>(out, static_cast<uint32_t>(length));
    } else {
        PutLe<uint8_t>(out, 0xFF);
        PutLe<uint16_t>(out, 0xFFFF);
        PutLe<uint32_t>(out, 0xFFFFFFFF);
        PutLe<uint64_t>(out, length);
    }
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i) PutLe<uint16_t>(out, units[i]);
}

}  // namespace

void StoreStringArray(QByteArray& out, const QStringList& array)
{
    const uint64_t count = static_cast<uint64_t>(array.size());
    // A count of exactly 65535 also takes the long form, since 0xFFFF in the short field is the
    // escape.
    if (count < 0xFFFF) {
        PutLe<uint16_t>(out, static_cast<uint16_t>(count));
    } else {
        PutLe<uint16_t>(out, 0xFFFF);
        PutLe<uint32_t>(out, static_cast<uint32_t>(count));
    }
    for (const QString& s : array) PutString(out, s);
}

QByteArray StoreStringArray(const QStringList& array)
{
    QByteArray out;
    StoreStringArray(out, array);
    return out;
}

bool Reader::Take(void* dst, qsizetype size)
{
    // The first error sticks: every later read fails without moving the position.
    if (m_error != LoadError::None) return false;
    // Comparing with the bytes left, instead of adding size to m_pos, keeps a huge size from
    // overflowing.
    if (size < 0 || m_data.size() - m_pos < size) {
        m_error = LoadError::EndOfFile;
        return false;
    }
    std::memcpy(dst, m_data.constData() + m_pos, static_cast<size_t>(size));
    m_pos += size;
    return true;
}

template <class T>
bool Reader::ReadLe(T& value)
{
    unsigned char b[sizeof(T)];
    if (!Take(b, sizeof(T))) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
    value = static_cast<T>(v);
    return true;
}

bool Reader::ReadByte(uint8_t& value) { return ReadLe(value); }

bool Reader::ReadString(QString& text)
{
    uint8_t b = 0;
    if (!ReadLe(b)) return false;
    bool wide = false;
    uint64_t length = 0;
    if (b < 0xFF) {
        length = b;
    } else {
        uint16_t w = 0;
        if (!ReadLe(w)) return false;
        bool haveLength = false;
        if (w == 0xFFFE) {
            wide = true;
            uint8_t b2 = 0;
            if (!ReadLe(b2)) return false;
            if (b2 < 0xFF) {
                length = b2;
                haveLength = true;
            } else if (!ReadLe(w)) {
                return false;
            }
        }
        // A UTF-16 string with a long length has reloaded w by now, so both kinds of string share
        // the wider length forms below.
        if (!haveLength) {
            if (w != 0xFFFF) {
                length = w;
            } else {
                uint32_t d = 0;
                if (!ReadLe(d)) return false;
                if (d != 0xFFFFFFFF) {
                    length = d;
                } else {
                    uint64_t q = 0;
                    if (!ReadLe(q)) return false;
                    // This bound also keeps the doubling of the length below from wrapping around.
                    if (q > 0x7FFFFFFF) {
                        m_error = LoadError::Generic;
                        return false;
                    }
                    length = q;
                }
            }
        }
    }
    const uint64_t bytes = wide ? length * 2 : length;
    // Checked before the string is allocated, so a damaged length cannot request more memory than
    // the data justifies. A wide length of 300 needs 600 bytes here.
    if (bytes > static_cast<uint64_t>(m_data.size() - m_pos)) {
        m_error = LoadError::EndOfFile;
        return false;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_data.constData() + m_pos);
    if (wide) {
        QString s(static_cast<qsizetype>(length), Qt::Uninitialized);
        char16_t* d = reinterpret_cast<char16_t*>(s.data());
        // Joining the bytes by hand works at odd offsets and on any host byte order.
        for (uint64_t i = 0; i < length; ++i) d[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        text = s;
    } else {
        text = TextUtil::Cp1252ToWide(QByteArray(reinterpret_cast<const char*>(p), static_cast<qsizetype>(length)));
    }
    m_pos += static_cast<qsizetype>(bytes);
    return true;
}

bool Reader::ReadStringArray(QStringList& array)
{
    uint16_t w = 0;
    if (!ReadLe(w)) return false;
    uint64_t count = w;
    if (w == 0xFFFF) {
        uint32_t d = 0;
        if (!ReadLe(d)) return false;
        count = d;
    }
    // Every element takes at least one byte: a larger count cannot be satisfied by the data.
    if (count > static_cast<uint64_t>(m_data.size() - m_pos)) {
        m_error = LoadError::EndOfFile;
        return false;
    }
    // Built aside so that the caller's list stays unchanged when a string fails halfway.
    QStringList result;
    result.reserve(static_cast<qsizetype>(count));
    for (uint64_t i = 0; i < count; ++i) {
        QString s;
        if (!ReadString(s)) return false;
        result.append(s);
    }
    array = result;
    return true;
}

LoadError LoadStringArrayFile(const QString& path, QStringList& array)
{
    QByteArray data;
    // EFBIG, a file too large to read, counts as damage; other errors count as a failure to open.
    if (const int error = NPublic::ReadWholeFile(path, data); error != 0)
        return error == EFBIG ? LoadError::Generic : LoadError::CannotOpen;
    Reader reader(data);
    QStringList loaded;
    if (!reader.ReadStringArray(loaded)) return reader.error();
    array = loaded;
    return LoadError::None;
}

bool StoreStringArrayFile(const QString& path, const QStringList& array)
{
    return NPublic::WriteWholeFile(path, StoreStringArray(array)) == 0;
}

QString LoadErrorText(LoadError error)
{
    switch (error) {
    case LoadError::None: return QString();
    case LoadError::EndOfFile: return u"the file ends before its last rule"_qs;
    case LoadError::Generic: return u"the file is damaged"_qs;
    case LoadError::CannotOpen: return u"the file cannot be opened"_qs;
    }
    return QString();
}

}  // namespace StringArchive
