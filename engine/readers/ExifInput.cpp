#include "ExifInput.h"

#include <exiv2/error.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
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

namespace {

// Large reads go to the file in pieces of this size, so a stop is seen between two of them.
constexpr long kReadPiece = 1 << 20;

// The mappings being read, for the SIGBUS handler. A file shortened while it is mapped turns a read
// of a page beyond its new end into SIGBUS; the handler puts zero pages in place of the mapping's
// and marks it, and the read is failed once it ends.
struct GuardedMapping {
    std::atomic<bool> taken{false};
    std::atomic<uintptr_t> start{0};  // 0 while the entry is being filled or emptied
    std::atomic<size_t> length{0};
    std::atomic<bool> damaged{false};
};
constexpr int kGuardedMappings = 64;
GuardedMapping g_guarded[kGuardedMappings];
struct sigaction g_previousBusAction;

extern "C" void OnBusError(int signo, siginfo_t* info, void* context)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (GuardedMapping& mapping : g_guarded) {
        const uintptr_t start = mapping.start.load(std::memory_order_acquire);
        const size_t length = mapping.length.load(std::memory_order_relaxed);
        if (start == 0 || address < start || address - start >= length) continue;
        if (::mmap(reinterpret_cast<void*>(start), length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
            MAP_FAILED)
            break;
        mapping.damaged.store(true, std::memory_order_relaxed);
        return;  // the read goes on over zeros
    }
    // Not a guarded mapping: as the earlier disposition has it.
    const struct sigaction& previous = g_previousBusAction;
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        if (previous.sa_flags & SA_SIGINFO)
            previous.sa_sigaction(signo, info, context);
        else
            previous.sa_handler(signo);
        return;
    }
    // A fault happens again on return, now with the earlier disposition; a signal sent is sent again.
    ::sigaction(SIGBUS, &previous, nullptr);
    if (info->si_code <= 0) ::raise(SIGBUS);
}

// The handler is installed at the first mapping, keeping the disposition found for other faults.
void GuardBusErrors()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        ::sigaction(SIGBUS, &action, &g_previousBusAction);
    });
}

// An entry for a mapping, or -1 when all are taken.
int Guard(void* mapped, size_t length)
{
    GuardBusErrors();
    for (int i = 0; i < kGuardedMappings; ++i) {
        bool expected = false;
        GuardedMapping& mapping = g_guarded[i];
        if (!mapping.taken.compare_exchange_strong(expected, true, std::memory_order_acquire)) continue;
        mapping.length.store(length, std::memory_order_relaxed);
        mapping.damaged.store(false, std::memory_order_relaxed);
        mapping.start.store(reinterpret_cast<uintptr_t>(mapped), std::memory_order_release);
        return i;
    }
    return -1;
}

// Lets the entry go; true when the handler replaced the mapping's pages.
bool Unguard(int entry)
{
    GuardedMapping& mapping = g_guarded[entry];
    mapping.start.store(0, std::memory_order_release);
    const bool damaged = mapping.damaged.load(std::memory_order_relaxed);
    mapping.taken.store(false, std::memory_order_release);
    return damaged;
}

}  // namespace

DescriptorIo::DescriptorIo(support::UniqueFd file, std::string name, const std::atomic<bool>* stop,
                           InputOutcome* outcome)
    : m_file(std::move(file)), m_name(std::move(name)), m_stop(stop), m_outcome(outcome)
{}

DescriptorIo::~DescriptorIo() { DescriptorIo::munmap(); }

int DescriptorIo::open()
{
    m_position = 0;
    m_eof = false;
    m_error = 0;
    m_byteRun = 0;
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
    m_byteRun = 0;
    return ReadBytes(buffer, count);
}

long DescriptorIo::ReadBytes(Exiv2::byte* buffer, long count)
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
        if (m_stop && m_stop->load(std::memory_order_relaxed)) {
            m_error = EINTR;
            if (m_outcome) m_outcome->stopped = true;
            break;
        }
        const bool direct = count - done >= static_cast<long>(sizeof m_block);
        Exiv2::byte* into = direct ? buffer + done : m_block;
        const size_t want = direct ? static_cast<size_t>(std::min(count - done, kReadPiece)) : sizeof m_block;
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
    if (++m_byteRun > kMaxByteRun) {
        m_eof = true;
        return EOF;
    }
    if (m_position >= m_blockStart && m_position < m_blockStart + m_blockLength)
        return m_block[m_position++ - m_blockStart];
    Exiv2::byte b;
    return ReadBytes(&b, 1) == 1 ? b : EOF;
}

void DescriptorIo::transfer(Exiv2::BasicIo&) { throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "transfer"); }

int DescriptorIo::seek(long offset, Position from)
{
    const long base = from == beg ? 0 : from == cur ? m_position : static_cast<long>(size());
    if (from == end && base < 0) return 1;
    if (offset > 0 ? base > LONG_MAX - offset : base + offset < 0) return 1;
    m_byteRun = 0;
    m_position = base + offset;
    m_eof = false;
    return 0;
}

Exiv2::byte* DescriptorIo::mmap(bool writable)
{
    if (writable) throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "mmap");
    if (m_mapped) return static_cast<Exiv2::byte*>(m_mapped);
    if (m_stop && m_stop->load(std::memory_order_relaxed)) {
        m_error = EINTR;
        if (m_outcome) m_outcome->stopped = true;
        throw Exiv2::Error(Exiv2::kerCallFailed, m_name, std::strerror(EINTR), "mmap");
    }
    const size_t length = size();
    void* mapped = length == static_cast<size_t>(-1) ? MAP_FAILED
                                                     : ::mmap(nullptr, length, PROT_READ, MAP_SHARED, m_file.get(), 0);
    if (mapped == MAP_FAILED) throw Exiv2::Error(Exiv2::kerCallFailed, m_name, std::strerror(errno), "mmap");
    const int guard = Guard(mapped, length);
    if (guard < 0) {
        ::munmap(mapped, length);
        throw Exiv2::Error(Exiv2::kerCallFailed, m_name, std::strerror(EBUSY), "mmap");
    }
    m_mapped = mapped;
    m_mappedLength = length;
    m_guard = guard;
    if (s_mappedHook) s_mappedHook(m_name);
    return static_cast<Exiv2::byte*>(m_mapped);
}

int DescriptorIo::munmap()
{
    if (!m_mapped) return 0;
    const bool damaged = Unguard(m_guard);
    const size_t now = size();
    if (m_outcome && (damaged || now == static_cast<size_t>(-1) || now < m_mappedLength)) m_outcome->changed = true;
    const int result = ::munmap(m_mapped, m_mappedLength);
    m_mapped = nullptr;
    m_mappedLength = 0;
    m_guard = -1;
    return result;
}

size_t DescriptorIo::size() const
{
    struct stat st;
    if (::fstat(m_file.get(), &st) != 0 || st.st_size < 0) return static_cast<size_t>(-1);
    return static_cast<size_t>(st.st_size);
}
