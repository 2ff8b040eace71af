// An allocation that fails while a picture's tags are read is an allocation failure, never a
// picture without the tag: the file fails with "[12]" instead of getting a name without the value.
// Each allocation is failed in a child process of its own, so the library's one-time set-up is
// failed too, and a read after the failure must neither crash nor give a wrong value.
#include "engine/ExifEditor.h"
#include "FailingAllocator.h"

#include <gtest/gtest.h>

#include <new>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kPicture = QStringLiteral(CORVALE_TEST_DATA "/exif/canon_mm.jpg");
const QString kShippedTable = QStringLiteral(CORVALE_BIN_DIR "/PropertyTag.txt");

enum Outcome { kRead = 0, kOutOfMemory = 1, kWrong = 2, kNothingFailed = 3 };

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

// In a child: the read with its nth allocation failing, then a read with memory to spare, which
// reads or fails for want of memory again. The exit status is the first read's Outcome.
int ReadInChild(ExifEditor& editor, long n)
{
    const pid_t child = fork();
    if (child == 0) {
        failalloc::Prepare(n);
        failalloc::Arm();
        const Outcome first = Attempt(editor);
        if (!failalloc::Disarm()) _exit(first == kRead ? kNothingFailed : kWrong);
        if (first == kOutOfMemory && Attempt(editor) == kWrong) _exit(kWrong);
        _exit(first);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ExifUnderMemoryFailure, AValueIsReadOrTheFailureReachesTheCaller)
{
    ExifEditor editor;
    ASSERT_TRUE(editor.LoadTagTable(kShippedTable));
    // No picture is read here: each child starts with the library not yet set up.
    int failures = 0;
    for (long n = 1; n < 100000; ++n) {
        const int outcome = ReadInChild(editor, n);
        if (outcome == kNothingFailed) break;
        EXPECT_TRUE(outcome == kRead || outcome == kOutOfMemory) << "allocation " << n << ": " << outcome;
        ++failures;
    }
    EXPECT_GT(failures, 0);
}

}  // namespace
