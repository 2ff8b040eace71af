// An allocation that fails while a picture's tags are read is an allocation failure, never a
// picture without the tag: the file fails with "[12]" instead of getting a name without the value.
#include "engine/ExifEditor.h"
#include "FailingAllocator.h"

#include <gtest/gtest.h>

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define CORVALE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVALE_LEAK_CHECK 1
#endif
#endif
#ifdef CORVALE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kPicture = QStringLiteral(CORVALE_TEST_DATA "/exif/canon_mm.jpg");
const QString kShippedTable = QStringLiteral(CORVALE_BIN_DIR "/PropertyTag.txt");

enum Outcome { kRead = 0, kOutOfMemory = 1, kWrong = 2, kNothingFailed = 3, kOtherException = 4 };

// The value a rule reads: true when it is what the picture holds.
bool ReadDate(ExifEditor& editor)
{
    ExifEditor::PropData value;
    return editor.GetTagValue(kPicture, u"DateTimeOriginal"_qs, value) && value.value == u"2010:05:17 14:05:09"_qs;
}

Outcome Attempt(ExifEditor& editor)
{
    try {
        return ReadDate(editor) ? kRead : kWrong;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

// Runs `body` in a child process and gives its exit status, 128 + the signal that ended it.
template <class Body>
int InChild(Body body)
{
    const pid_t child = fork();
    if (child == 0) {
        int status = kOtherException;
        try {
            status = body();
        } catch (...) {}
        _exit(status);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The first read in a process also sets the library up once; an allocation failing there is
// failed in a child of its own, and a read after the failure must neither crash nor give a wrong
// value. The set-up handles every failure inside it alike, so past the first allocations it is
// failed at every 16th.
TEST(ExifUnderMemoryFailure, TheFirstReadGivesTheValueOrTheFailure)
{
    ExifEditor editor;
    ASSERT_TRUE(editor.LoadTagTable(kShippedTable));
    // How many allocations the first read makes beyond a later one: the set-up, counted in a child.
    auto* counts =
        static_cast<long*>(mmap(nullptr, 2 * sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(counts, MAP_FAILED);
    ASSERT_EQ(InChild([&] {
                  const long start = failalloc::Allocations();
                  const bool first = ReadDate(editor);
                  counts[0] = failalloc::Allocations() - start;
                  const bool second = ReadDate(editor);
                  counts[1] = failalloc::Allocations() - start - counts[0];
                  return first && second ? kRead : kWrong;
              }),
              kRead);
    // The allocations before the set-up (the path, the input, its first block) are a few.
    const long sweep = counts[0] - counts[1] + 64;
    munmap(counts, 2 * sizeof(long));
    ASSERT_GT(sweep, 64);
    int failures = 0;
    for (long n = 1; n <= sweep; n += n < 64 ? 1 : 16) {
        const int outcome = InChild([&] {
            failalloc::Prepare(n);
            failalloc::Arm();
            const Outcome first = Attempt(editor);
            if (!failalloc::Disarm()) return first == kRead ? kNothingFailed : kWrong;
            if (first == kOutOfMemory && Attempt(editor) == kWrong) return kWrong;
            return first;
        });
        if (outcome == kNothingFailed) break;
        EXPECT_TRUE(outcome == kRead || outcome == kOutOfMemory) << "allocation " << n << ": " << outcome;
        ++failures;
    }
    EXPECT_GT(failures, 0);
}

// Every allocation of a read once the library is set up, failed in turn.
TEST(ExifUnderMemoryFailure, ALaterReadGivesTheValueOrTheFailure)
{
    ExifEditor editor;
    ASSERT_TRUE(editor.LoadTagTable(kShippedTable));
    ASSERT_TRUE(ReadDate(editor));
#ifdef CORVALE_LEAK_CHECK
    // Exiv2 leaks some of what it made when an allocation fails inside a read.
    __lsan::ScopedDisabler exiv2Leaks;
#endif
    const int failures = failalloc::Sweep([&](long n) {
        failalloc::Arm();
        const Outcome outcome = Attempt(editor);
        failalloc::Disarm();
        EXPECT_TRUE(outcome == kRead || outcome == kOutOfMemory) << "allocation " << n << ": " << outcome;
    });
    EXPECT_GT(failures, 0);
    EXPECT_TRUE(ReadDate(editor));
}

}  // namespace
