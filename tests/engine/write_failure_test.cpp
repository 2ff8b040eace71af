// The engine's whole-file writes report a write that fails part of the way.
#include "../support/WriteFaults.h"
#include "engine/NPublicFiles.h"
#include "engine/StringArchive.h"
#include "TestUtil.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

using support::WriteStep;
using supporttest::Fault;
using supporttest::Injected;

namespace {

// Hidden entries are listed as well, so a temporary file left behind under a dot name would break
// the comparisons below.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(EngineWriteFailure, AFailedWriteInPlaceIsReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"rules.cvr"_qs);
    for (Fault fault : {Fault{WriteStep::Write, 1, ENOSPC}, Fault{WriteStep::Close, 1, EIO}}) {
        SCOPED_TRACE(supporttest::StepName(fault.step));
        // Each of the two writes below arms its own Fault, and each Injected ends with its block,
        // so the second write meets a fresh fault and not the remains of the first.
        Fault again = fault;
        {
            Injected armed(fault);
            EXPECT_EQ(NPublic::WriteWholeFile(path, QByteArray("rule bytes")), fault.error);
        }
        {
            Injected armed(again);
            EXPECT_FALSE(StringArchive::StoreStringArrayFile(path, {u"FileName uppercase all"_qs}));
        }
    }
    // A write in place opens the target itself, so the file exists under its own name even after
    // the failure. Just the name is checked here, not what the file holds.
    EXPECT_EQ(Entries(dir.path()), QStringList{u"rules.cvr"_qs});
}

TEST(EngineWriteFailure, AFailedReplaceReturnsTheErrorAndKeepsTheEarlierFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"job.cvn"_qs);
    ASSERT_TRUE(testutil::WriteFile(path, "earlier"));
    for (Fault fault :
         {Fault{WriteStep::Write, 1, ENOSPC}, Fault{WriteStep::Sync, 1, EIO}, Fault{WriteStep::Rename, 1, EROFS}}) {
        SCOPED_TRACE(supporttest::StepName(fault.step));
        Injected armed(fault);
        // The new content is far longer than the seven bytes of the earlier file, so a partial
        // overwrite could not pass for it. The entry list then shows that the failed replace took
        // its temporary file away.
        EXPECT_EQ(NPublic::ReplaceWholeFile(path, QByteArray(5000, 'n')), fault.error);
        EXPECT_EQ(testutil::ReadFile(path), QByteArray("earlier"));
        EXPECT_EQ(Entries(dir.path()), QStringList{u"job.cvn"_qs});
    }
}

}  // namespace
