#include "ExifInput.h"

#include <exiv2/error.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

PictureType SniffPicture(const unsigned char* head, size_t size)
{
    auto startsWith = [head, size](const char* mark, size_t length) {
        return size >= length && std::memcmp(head, mark, length) == 0;
    };
    if (startsWith("\xFF\xD8\xFF", 3)) return PictureType::Jpeg;
    if (startsWith("II*\0", 4) || startsWith("MM\0*", 4)) return PictureType::Tiff;
    if (startsWith("\x89PNG\r\n\x1A\n", 8)) return PictureType::Png;
    if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6)) return PictureType::Gif;
    if (startsWith("BM", 2)) return PictureType::Bmp;
    if (startsWith("\0\0\1\0", 4)) return PictureType::Icon;
    return PictureType::None;
}

DescriptorIo::DescriptorIo(support::UniqueFd file, std::string name) : m_file(std::move(file)), m_name(std::move(name))
{}

DescriptorIo::~DescriptorIo() { DescriptorIo::munmap(); }

int DescriptorIo::open()
{
    m_position = 0;
    m_eof = false;
    m_error = 0;
    m_open = true;
    return 0;
}

int DescriptorIo::close()
{
    m_open = false;
    return munmap();
}

Exiv2::DataBuf DescriptorIo::read(long count)
{
    if (count < 0 || static_cast<size_t>(count) > size()) throw Exiv2::Error(Exiv2::kerInvalidMalloc);
    Exiv2::DataBuf buffer(count);
    buffer.size_ = read(buffer.pData_, count);
    return buffer;
}

long DescriptorIo::read(Exiv2::byte* buffer, long count)
{
    long done = 0;
    while (done < count) {
        // From the block read last, when it holds the position; large reads go around it.
        if (m_position >= m_blockStart && m_position < m_blockStart + m_blockLength) {
            const long n = std::min(count - done, m_blockStart + m_blockLength - m_position);
            std::memcpy(buffer + done, m_block + (m_position - m_blockStart), static_cast<size_t>(n));
            done += n;
            m_position += n;
            continue;
        }
        const bool direct = count - done >= static_cast<long>(sizeof m_block);
        Exiv2::byte* into = direct ? buffer + done : m_block;
        const size_t want = direct ? static_cast<size_t>(count - done) : sizeof m_block;
        const ssize_t n = ::pread(m_file.get(), into, want, static_cast<off_t>(m_position));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) m_error = errno;
        if (n <= 0) {
            m_eof = n == 0;
            break;
        }
        if (direct) {
            done += n;
            m_position += n;
        } else {
            m_blockStart = m_position;
            m_blockLength = n;
        }
    }
    return done;
}

int DescriptorIo::getb()
{
    Exiv2::byte b;
    return read(&b, 1) == 1 ? b : EOF;
}

void DescriptorIo::transfer(Exiv2::BasicIo&) { throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "transfer"); }

int DescriptorIo::seek(long offset, Position from)
{
    const long base = from == beg ? 0 : from == cur ? m_position : static_cast<long>(size());
    if (from == end && base < 0) return 1;
    if (offset > 0 ? base > LONG_MAX - offset : base + offset < 0) return 1;
    m_position = base + offset;
    m_eof = false;
    return 0;
}

Exiv2::byte* DescriptorIo::mmap(bool writable)
{
    if (writable) throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "mmap");
    if (m_mapped) return static_cast<Exiv2::byte*>(m_mapped);
    const size_t length = size();
    void* mapped = length == static_cast<size_t>(-1) ? MAP_FAILED
                                                     : ::mmap(nullptr, length, PROT_READ, MAP_SHARED, m_file.get(), 0);
    if (mapped == MAP_FAILED) throw Exiv2::Error(Exiv2::kerCallFailed, m_name, std::strerror(errno), "mmap");
    m_mapped = mapped;
    m_mappedLength = length;
    return static_cast<Exiv2::byte*>(m_mapped);
}

int DescriptorIo::munmap()
{
    if (!m_mapped) return 0;
    const int result = ::munmap(m_mapped, m_mappedLength);
    m_mapped = nullptr;
    m_mappedLength = 0;
    return result;
}

size_t DescriptorIo::size() const
{
    struct stat st;
    if (::fstat(m_file.get(), &st) != 0 || st.st_size < 0) return static_cast<size_t>(-1);
    return static_cast<size_t>(st.st_size);
}
