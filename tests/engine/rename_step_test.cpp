/*
 * Runs single renames on real files in a temporary folder and checks the result record, the
 * folder's entries, the file contents and the error log. RenameFile takes the rule lines, a
 * RunState and a source path; the RunState carries the engine, a seed and optionally a function
 * that replaces the rule interpreter, so a test can choose the new path directly. A preview must
 * leave the folder as it was, a performed rename moves the file, and a picture marker writes a
 * second file beside the source. Later tests split planning from moving and check seeding and
 * error causes.
 */
#include "engine/NPublicLog.h"
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"
#include "engine/RenameStep.h"
#include "TestUtil.h"
#include "support/Move.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <unistd.h>

namespace {

using Kind = RenameStepResult::Kind;

// The placeholders take the source path, the cause and the error number, in that order. The
// outcome test rebuilds the same text with %1 to %3, so a change here must be made there as well.
const char16_t kLogFormat[] = u"(CVCMD) Error catched on file \"%s\": %d, %d";

// Stands in for the rule interpreter: the first rule line is the new name in the file's folder;
// "!memory" and "!other" throw instead.
QString NameFromRule(const QStringList& ruleLines, RenameEngine*, QString path, int)
{
    const QString rule = ruleLines.value(0);
    if (rule == u"!memory") throw std::bad_alloc();
    // An int is not derived from std::exception, so a handler for that class does not catch it.
    // The outcome test expects ECANCELED for it, where bad_alloc gives ENOMEM.
    if (rule == u"!other") throw 42;
    // The path is kept up to and including its last slash, so the rule none/a.txt aims at a
    // subfolder. An empty rule gives an empty path, which means no new name.
    return rule.isEmpty() ? QString() : path.left(path.lastIndexOf(u'/') + 1) + rule;
}

class RenameStepTest : public ::testing::Test {
protected:
    // GoogleTest calls this before each test, and OutcomesOfOneFile calls it again for each of its
    // cases. It must therefore cope with files that are already there, as in the first case, and
    // needs the folder to exist.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path() + u'/';
        ASSERT_TRUE(testutil::WriteFile(m_folder + u"a.txt"_qs, "A"));
        ASSERT_TRUE(testutil::WriteFile(m_folder + u"b.txt"_qs, "B"));
        // Plain text under a picture's name: a conversion that wrote over it would change the
        // bytes compared later.
        ASSERT_TRUE(testutil::WriteFile(m_folder + u"taken.bmp"_qs, "user's own"));
        // The unequal sides make a quarter turn visible, since 4 by 2 becomes 2 by 4.
        QImage picture(4, 2, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(m_folder + u"a.png"_qs, "PNG"));
    }

    QStringList Entries() const
    {
        // Hidden and system entries are listed too, so a temporary file left behind would show up.
        // Sorting by name lets the cases spell out the exact list.
        return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                        QDir::Name);
    }

    // The error log's lines added since `before`.
    static QString LogSince(const QByteArray& before)
    {
        // This counts on the log only growing: the first before.size() bytes are skipped, and the
        // rest is what was written since.
        return QString::fromUtf8(testutil::ReadFile(NPublic::GetErrorLogPath()).mid(before.size()));
    }

    // Owns the folder and removes it with its contents when the fixture is destroyed.
    QTemporaryDir m_dir;
    // Ends with a slash, so file names are appended directly.
    QString m_folder;
};

TEST_F(RenameStepTest, OutcomesOfOneFile)
{
    const QStringList untouched = {u"a.png"_qs, u"a.txt"_qs, u"b.txt"_qs, u"taken.bmp"_qs};
    // The error is an errno value and the cause is the number logged in front of it; both are 0
    // unless the kind is Failed. moved stays false for a finished picture, because the source
    // remains in place and a new file is written. thrown marks failures that came from an
    // exception in the rules.
    struct Case {
        const char* name;
        const char16_t* source;
        QString rule;
        bool perform;
        Kind kind;
        int error;
        int cause;
        const char16_t* newName;  // the result's new path in the folder; empty for none
        bool picture;
        bool moved;
        bool thrown;
        QStringList entries;  // the folder afterwards
    };
    // A preview does not fail on a taken target: b.txt exists, yet it is Previewed, while
    // performing gives EEXIST. A conversion marker changes the suffix, so a.png?picconBMP becomes
    // a.bmp; an adjustment marker puts its text in brackets before the suffix. Ten percent of 4 by
    // 2 pixels is less than one pixel either way, so the size is unusable and the previewed name
    // stays a.png. Question marks that start no marker are ordinary characters of the name.
    const Case cases[] = {
        {"same name", u"a.txt", u"a.txt"_qs, true, Kind::Unchanged, 0, 0, u"a.txt", false, false, false, untouched},
        {"no name", u"a.txt", QString(), true, Kind::Unchanged, 0, 0, u"", false, false, false, untouched},
        {"rename previewed", u"a.txt", u"new.txt"_qs, false, Kind::Previewed, 0, 0, u"new.txt", false, false, false,
         untouched},
        {"rename done",
         u"a.txt",
         u"new.txt"_qs,
         true,
         Kind::Done,
         0,
         0,
         u"new.txt",
         false,
         true,
         false,
         {u"a.png"_qs, u"b.txt"_qs, u"new.txt"_qs, u"taken.bmp"_qs}},
        {"existing target previewed", u"a.txt", u"b.txt"_qs, false, Kind::Previewed, 0, 0, u"b.txt", false, false,
         false, untouched},
        {"existing target", u"a.txt", u"b.txt"_qs, true, Kind::Failed, EEXIST, 5, u"b.txt", false, false, false,
         untouched},
        {"control character", u"a.txt", u"a\x01.txt"_qs, true, Kind::Failed, EINVAL, 1, u"a\x01.txt", false, false,
         false, untouched},
        {"missing folder", u"a.txt", u"none/a.txt"_qs, true, Kind::Failed, ENOENT, 2, u"none/a.txt", false, false,
         false, untouched},
        {"conversion previewed", u"a.png", u"a.png?picconBMP"_qs, false, Kind::Previewed, 0, 0, u"a.bmp", true, false,
         false, untouched},
        {"conversion done",
         u"a.png",
         u"a.png?picconBMP"_qs,
         true,
         Kind::Done,
         0,
         0,
         u"a.bmp",
         true,
         false,
         false,
         {u"a.bmp"_qs, u"a.png"_qs, u"a.txt"_qs, u"b.txt"_qs, u"taken.bmp"_qs}},
        {"conversion over a file", u"a.png", u"taken.png?picconBMP"_qs, true, Kind::Failed, EEXIST, 5, u"taken.bmp",
         true, false, false, untouched},
        {"adjustment previewed", u"a.png", u"a.png?picadjRotate 90 degree"_qs, false, Kind::Previewed, 0, 0,
         u"a[Rotate 90 degree].png", true, false, false, untouched},
        {"adjustment done",
         u"a.png",
         u"a.png?picadjRotate 90 degree"_qs,
         true,
         Kind::Done,
         0,
         0,
         u"a[Rotate 90 degree].png",
         true,
         false,
         false,
         {u"a.png"_qs, u"a.txt"_qs, u"a[Rotate 90 degree].png"_qs, u"b.txt"_qs, u"taken.bmp"_qs}},
        {"adjustment preview, unusable size", u"a.png", u"a.png?picadjSize 10%"_qs, false, Kind::Previewed, 0, 0,
         u"a.png", true, false, false, untouched},
        {"question marks that start no marker",
         u"a.txt",
         u"a?b?pic.txt"_qs,
         true,
         Kind::Done,
         0,
         0,
         u"a?b?pic.txt",
         false,
         true,
         false,
         {u"a.png"_qs, u"a?b?pic.txt"_qs, u"b.txt"_qs, u"taken.bmp"_qs}},
        {"a conversion marker after an adjustment marker converts", u"a.png", u"a.png?picadjSize 10%?picconBMP"_qs,
         false, Kind::Previewed, 0, 0, u"a.bmp", true, false, false, untouched},
        {"out of memory in the rules, preview", u"a.txt", u"!memory"_qs, false, Kind::Failed, ENOMEM, 1, u"", false,
         false, true, untouched},
        {"out of memory in the rules", u"a.txt", u"!memory"_qs, true, Kind::Failed, ENOMEM, 1, u"", false, false, true,
         untouched},
        {"other exception in the rules", u"a.txt", u"!other"_qs, true, Kind::Failed, ECANCELED, 1, u"", false, false,
         true, untouched},
    };
    RenameEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test body, and the cleanup at the end of the loop empties the
        // folder, so the files have to be written again here.
        SetUp();
        const QString source = m_folder + QString::fromUtf16(c.source);
        // Read before the step, since a rename takes the file away from this path.
        const QByteArray sourceBytes = testutil::ReadFile(source);
        const QByteArray logBefore = testutil::ReadFile(NPublic::GetErrorLogPath());

        RunState run(engine, 1, NameFromRule);
        const RenameStepResult r = RenameFile({c.rule}, run, source, 0, c.perform, kLogFormat);

        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.cause, c.cause);
        const QString newName = QString::fromUtf16(c.newName);
        EXPECT_EQ(r.newPath, newName.isEmpty() ? QString() : m_folder + newName);
        EXPECT_EQ(r.picture, c.picture);
        EXPECT_EQ(r.moved, c.moved);
        EXPECT_EQ(r.thrown, c.thrown);
        EXPECT_EQ(Entries(), c.entries);
        // Whatever happened, the source's bytes are where they were, or under the new name.
        EXPECT_EQ(testutil::ReadFile(c.moved ? r.newPath : source), sourceBytes);
        EXPECT_EQ(testutil::ReadFile(m_folder + u"b.txt"_qs), QByteArray("B"));
        EXPECT_EQ(testutil::ReadFile(m_folder + u"taken.bmp"_qs), QByteArray("user's own"));

        // A failed move and an exception are logged; a picture's own failure is not.
        const QString log = LogSince(logBefore);
        // Failed previews count as well: an exception in the rules is logged even when nothing was
        // to be performed.
        if (c.kind == Kind::Failed && !c.picture) {
            const QString line =
                u"] (CVCMD) Error catched on file \"%1\": %2, %3\r\n"_qs.arg(source).arg(c.cause).arg(c.error);
            // Just the end is compared, which leaves open what stands before the bracket. For the
            // missing folder the line ends in 2, 2: cause 2 and ENOENT.
            EXPECT_TRUE(log.endsWith(line)) << log.toStdString();
            // Guards against one failure being logged twice.
            EXPECT_EQ(log.count(u"\r\n"_qs), 1) << log.toStdString();
        } else {
            EXPECT_EQ(log, QString());
        }

        // removeRecursively deletes the folder itself too, so it is made again under the same
        // path, where m_dir and m_folder still point.
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
    }
}

TEST_F(RenameStepTest, WrittenPicturesAreTheSourceConvertedAndTurned)
{
    RenameEngine engine;
    RunState run(engine, 1, NameFromRule);
    const QString source = m_folder + u"a.png"_qs;
    const RenameStepResult converted = RenameFile({u"a.png?picconBMP"_qs}, run, source, 0, true, kLogFormat);
    ASSERT_EQ(converted.kind, Kind::Done);
    QImageReader bmp(converted.newPath);
    // Otherwise the reader could go by the .bmp suffix. Deciding from the content shows that the
    // bytes were really encoded anew and not just stored under another name.
    bmp.setDecideFormatFromContent(true);
    EXPECT_EQ(bmp.format(), QByteArray("bmp"));
    EXPECT_EQ(bmp.read().size(), QSize(4, 2));

    const RenameStepResult turned = RenameFile({u"a.png?picadjRotate 90 degree"_qs}, run, source, 0, true, kLogFormat);
    ASSERT_EQ(turned.kind, Kind::Done);
    EXPECT_EQ(QImage(turned.newPath).size(), QSize(2, 4));
}

TEST_F(RenameStepTest, OnlyAListedNoLinkMovedInItsFolderIsNotLookedAtAfter)
{
    // The link's target does not exist, so following the link fails with ENOENT, while moving the
    // link itself works.
    ASSERT_EQ(::symlink("nowhere", (m_folder + u"link"_qs).toUtf8().constData()), 0);
    ASSERT_TRUE(QDir(m_folder).mkdir(u"sub"_qs));
    RenameEngine engine;
    RunState run(engine, 1, NameFromRule);
    // Goes through the planned form of RenameFile, which leaves room to set listedNoLink between
    // planning and moving.
    const auto rename = [&](const char16_t* source, const QString& target, bool listedNoLink) {
        PlannedRename planned;
        PlanRename(planned, {target}, run, m_folder + QString::fromUtf16(source), 0);
        // Set after PlanRename, so that the test's value is the one RenameFile gets.
        planned.listedNoLink = listedNoLink;
        return RenameFile(planned, m_folder + QString::fromUtf16(source), true, kLogFormat, run);
    };
    // A link that leads nowhere fails its check wherever it is moved, unless the caller vouched
    // for it and it stayed in its folder.
    RenameStepResult step = rename(u"link", u"link2"_qs, false);
    EXPECT_EQ(step.kind, Kind::Failed);
    EXPECT_EQ(step.error, ENOENT);
    EXPECT_TRUE(step.moved);
    // The flag does not help here, because the target lies in another folder and the link is
    // checked again.
    step = rename(u"link2", u"sub/link3"_qs, true);
    EXPECT_EQ(step.kind, Kind::Failed);
    EXPECT_EQ(step.error, ENOENT);
    EXPECT_TRUE(step.moved);
    step = rename(u"a.txt", u"a2.txt"_qs, true);
    EXPECT_EQ(step.kind, Kind::Done);
    EXPECT_EQ(testutil::ReadFile(m_folder + u"a2.txt"_qs), QByteArray("A"));
}

TEST_F(RenameStepTest, TheRulesGetTheFileAndItsRow)
{
    RenameEngine engine;
    const QString source = m_folder + u"a.txt"_qs;
    const QStringList rules = {u"FileName prefix \"new_\""_qs};
    // Without a third argument the run uses the real interpreter, so the rule is a full rule line
    // and not a bare name.
    RunState run(engine, 1);
    RenameStepResult r = RenameFile(rules, run, source, 0, false, kLogFormat);
    EXPECT_EQ(r.kind, Kind::Previewed);
    EXPECT_EQ(r.newPath, m_folder + u"new_a.txt"_qs);
    EXPECT_TRUE(QFile::exists(source));

    // The same run serves the preview and then the rename, so previewing must not use it up or
    // move the source.
    r = RenameFile(rules, run, source, 0, true, kLogFormat);
    EXPECT_EQ(r.kind, Kind::Done);
    EXPECT_EQ(testutil::ReadFile(m_folder + u"new_a.txt"_qs), QByteArray("A"));

    // Puts the row into the name: row 7 must come out as 7.txt, and another number would mean the
    // row was lost on the way.
    const auto rowAsName = [](const QStringList&, RenameEngine*, QString path, int row) {
        return path.left(path.lastIndexOf(u'/') + 1) + QString::number(row) + u".txt"_qs;
    };
    RunState byRow(engine, 1, rowAsName);
    r = RenameFile(rules, byRow, m_folder + u"b.txt"_qs, 7, true, kLogFormat);
    EXPECT_EQ(r.kind, Kind::Done);
    EXPECT_EQ(testutil::ReadFile(m_folder + u"7.txt"_qs), QByteArray("B"));
}

// The random sources draw from the generator the run seeded: a run's random names follow its seed
// alone, whatever ran on the engine before it.
TEST_F(RenameStepTest, ARunsRandomTextsFollowItsSeed)
{
    RenameEngine engine;
    // The random texts are long enough that two names hardly match by chance, which the
    // comparisons below rely on.
    const QStringList rules = {u"FileName prefix randomcharacters Count:12"_qs,
                               u"FileName suffix digit Length:5[RAND]"_qs};
    const QString source = m_folder + u"a.txt"_qs;
    // Builds a new RunState on the same engine for each preview, and that is what seeds the
    // generator. Nothing is renamed, so the source can serve again.
    const auto preview = [&](uint32_t seed, int draws) {
        RunState run(engine, seed);
        QStringList names;
        for (int i = 0; i < draws; ++i) names.append(RenameFile(rules, run, source, i, false, kLogFormat).newPath);
        return names;
    };
    const QStringList first = preview(7, 3);
    EXPECT_EQ(first.size(), 3);
    QStringList distinct = first;
    // removeDuplicates returns how many entries it dropped. 0 means the generator moves on from
    // file to file instead of starting over for each.
    EXPECT_EQ(distinct.removeDuplicates(), 0) << first.join(u'\n').toStdString();
    // The first preview has already drawn from this engine, so equal names show that the new run
    // replaces the old generator state and does not continue it.
    EXPECT_EQ(preview(7, 3), first);
    EXPECT_NE(preview(8, 3), first);
    EXPECT_TRUE(QFile::exists(source));
}

TEST(FileExceptionCause, PortableCauses)
{
    // EACCES and EEXIST share cause 5, so the error number is needed to tell them apart. EXDEV
    // gives 1, the cause the outcome test also expects for EINVAL.
    EXPECT_EQ(FileExceptionCause(ENOENT), 2);
    EXPECT_EQ(FileExceptionCause(EACCES), 5);
    EXPECT_EQ(FileExceptionCause(EEXIST), 5);
    EXPECT_EQ(FileExceptionCause(ENOSPC), 13);
    EXPECT_EQ(FileExceptionCause(EXDEV), 1);
}

}  // namespace
