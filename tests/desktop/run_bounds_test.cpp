// Rows that fail inside a run: names the system refuses, names beyond every bound, exceptions and
// oversized pictures fail their own row while the run goes on with the others.
#include "run_fixture.h"
#include "engine/NPublicLog.h"

#include <QImage>

#include <new>

#include "engine/RenameRules.h"

namespace {

// Adds a listing of the test folder, sorted by name. Hidden and system entries are included so
// that a leftover temporary file or a wrongly placed result would break the exact comparisons.
class RunBoundsTest : public RunFixture {
protected:
    QStringList Entries() const
    {
        return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                        QDir::Name);
    }
};

// The status carries the Linux error number and its text; 22 is EINVAL.
const QString kInvalid = u"Rename failed, [22]Invalid argument"_qs;

TEST_F(RunBoundsTest, ANameWithAControlCharacterFailsItsRowAndTheFileStays)
{
    // Each digit of a name becomes another character that the system refuses in a name.
    const QString controls[] = {u"\x01"_qs, u"\t"_qs, u"\n"_qs, u"\x1f"_qs, u"\x7f"_qs, QString(QChar(0))};
    QStringList rules;
    QStringList paths{MakeFile(u"f.txt"_qs, "f")};
    QStringList previews{u"new_f.txt"_qs};
    for (int i = 0; i < 6; ++i) {
        // Each rule matches the digit of one file only. For i = 3, "f3.txt" becomes "f\x1f.txt",
        // and the prefix rule appended last makes it "new_f\x1f.txt". The names "f.txt" and
        // "g.txt" have no digit, so they pass through with the prefix alone and frame the six
        // failing rows.
        rules.append(u"FileName replace \"%1\" with \"%2\""_qs.arg(i).arg(controls[i]));
        paths.append(MakeFile(u"f%1.txt"_qs.arg(i), QByteArray::number(i)));
        previews.append(u"new_f"_qs + controls[i] + u".txt"_qs);
    }
    paths.append(MakeFile(u"g.txt"_qs, "g"));
    previews.append(u"new_g.txt"_qs);
    rules.append(u"FileName prefix \"new_\""_qs);
    AddRows(paths);
    SetRules(rules);

    // The preview shows such names, escaped, with the failure the rename will give them.
    Command(ID_PREVIEW_RENAME);
    // Column 1 holds the raw characters; the escaped form checked below exists only in what the
    // model hands out for display.
    EXPECT_EQ(Column(1), previews);
    EXPECT_EQ(Column(2), QStringList{u"Preview OK"_qs} + QStringList(6, kInvalid) + QStringList{u"Preview OK"_qs});
    // In the order of the controls, in two upper-case hex digits; row i + 1 belongs to entry i
    // because "f.txt" takes row 0.
    const QString shown[] = {u"\\x01"_qs, u"\\x09"_qs, u"\\x0A"_qs, u"\\x1F"_qs, u"\\x7F"_qs, u"\\x00"_qs};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(List().model()->index(i + 1, 1).data().toString(), u"new_f"_qs + shown[i] + u".txt"_qs);

    // The log may already hold entries, so its size is noted here and only the bytes added by the
    // rename are searched.
    const QByteArray logBefore = testutil::ReadFile(NPublic::GetErrorLogPath());
    Command(ID_START_RENAME);
    EXPECT_EQ(Column(2),
              QStringList{u"Rename success"_qs} + QStringList(6, kInvalid) + QStringList{u"Rename success"_qs});
    // Failed rows keep the name that was attempted, just as the preview showed it.
    EXPECT_EQ(Column(1), QStringList{u"new_f.txt"_qs} + previews.mid(1, 6) + QStringList{u"new_g.txt"_qs});
    EXPECT_EQ(Entries(), (QStringList{u"f0.txt"_qs, u"f1.txt"_qs, u"f2.txt"_qs, u"f3.txt"_qs, u"f4.txt"_qs,
                                      u"f5.txt"_qs, u"new_f.txt"_qs, u"new_g.txt"_qs}));
    EXPECT_EQ(Content(u"f3.txt"_qs), "3");

    const QString log = QString::fromUtf8(testutil::ReadFile(NPublic::GetErrorLogPath()).mid(logBefore.size()));
    EXPECT_TRUE(log.contains(u"Error catched on file \"%1\": "_qs.arg(PathOf(u"f0.txt"_qs)))) << log.toStdString();
}

TEST_F(RunBoundsTest, ANulInTheDestinationFolderNeverRedirectsTheMove)
{
    // Cut at its NUL, the destination would be a file "out" in the test folder.
    AddRows({MakeFile(u"a.txt"_qs, "a")});
    // QString stores a NUL as an ordinary character, so the rule reaches the run with it in place,
    // followed by the slash.
    SetRules({u"DestinationDir "_qs + PathOf(u"out"_qs) + QChar(0) + u'/'});
    Command(ID_START_RENAME);
    EXPECT_EQ(Column(2), QStringList{kInvalid});
    // Neither a file nor a folder called "out" has appeared, and the source keeps its name.
    EXPECT_EQ(Entries(), QStringList{u"a.txt"_qs});
    EXPECT_EQ(Content(u"a.txt"_qs), "a");
}

TEST_F(RunBoundsTest, ANameBeyondEveryBoundFailsOnlyItsRow)
{
    // Two replacements multiply each "b" by 40000, beyond the longest working name.
    const QString longText = QString(200, u'b');
    AddRows({MakeFile(u"a.txt"_qs, "a"), MakeFile(u"b.txt"_qs, "b"), MakeFile(u"c.txt"_qs, "c")});
    // The first replacement turns the single "b" into 200, the second turns each of those into 200
    // more, giving 40000. The other two names contain no "b" and only get the prefix.
    SetRules({u"FileName replace \"b\" with \"%1\""_qs.arg(longText),
              u"FileName replace \"b\" with \"%1\""_qs.arg(longText), u"FileName prefix \"new_\""_qs});
    Command(ID_PREVIEW_RENAME);
    EXPECT_EQ(Column(1), (QStringList{u"new_a.txt"_qs, QString(), u"new_c.txt"_qs}));
    // This failure shows as a blank name and a blank status, in the preview and in the rename
    // alike, not as a "Rename failed" text.
    EXPECT_EQ(Column(2), (QStringList{u"Preview OK"_qs, QString(), u"Preview OK"_qs}));

    Command(ID_START_RENAME);
    EXPECT_EQ(Column(2), (QStringList{u"Rename success"_qs, QString(), u"Rename success"_qs}));
    EXPECT_EQ(Entries(), (QStringList{u"b.txt"_qs, u"new_a.txt"_qs, u"new_c.txt"_qs}));
}

TEST_F(RunBoundsTest, AHugeCounterLeavesEveryRowAsItWas)
{
    AddRows({MakeFile(u"a.txt"_qs), MakeFile(u"b.txt"_qs)});
    // Taken as a number of digits, this length would need about 4 GB at two bytes per character.
    // Both rows stay blank, the run still comes to its end and no file is renamed.
    SetRules({u"FileName prefix digit Length:2000000000"_qs});
    Command(ID_START_RENAME);
    EXPECT_FALSE(Inside(frame).RenameRunning());
    EXPECT_EQ(Column(1), QStringList(2, QString()));
    EXPECT_EQ(Column(2), QStringList(2, QString()));
    EXPECT_EQ(Entries(), (QStringList{u"a.txt"_qs, u"b.txt"_qs}));
}

// The rule interpreter of the run replaced by one that throws on some rows.
QString ThrowingRules(const QStringList& rules, RenameEngine* engine, QString path, int row)
{
    if (row == 1) throw std::bad_alloc();
    // An int is not a std::exception, so a handler for that type would miss it; row 1 covers the
    // standard kind. Row 3 goes through the real interpreter and shows that the run got past both.
    if (row == 2) throw 42;
    return ApplyRenameRules(rules, engine, path, row);
}

TEST_F(RunBoundsTest, AnExceptionFailsItsRowAndTheRunGoesOn)
{
    AddRows({MakeFile(u"r0.txt"_qs), MakeFile(u"r1.txt"_qs), MakeFile(u"r2.txt"_qs), MakeFile(u"r3.txt"_qs)});
    SetRules({u"FileName prefix \"new_\""_qs});
    // std::bad_alloc is reported as ENOMEM (12), the thrown int as ECANCELED (125).
    const QString noMemory = u"Rename failed, [12]Cannot allocate memory"_qs;
    const QString abandoned = u"Rename failed, [125]Operation canceled"_qs;
    // Set before the preview, so the preview and the rename both meet the throwing rows.
    Inside(frame).ApplyRules() = ThrowingRules;

    Command(ID_PREVIEW_RENAME);
    EXPECT_EQ(Column(1), (QStringList{u"new_r0.txt"_qs, QString(), QString(), u"new_r3.txt"_qs}));
    EXPECT_EQ(Column(2), (QStringList{u"Preview OK"_qs, noMemory, abandoned, u"Preview OK"_qs}));

    const QByteArray logBefore = testutil::ReadFile(NPublic::GetErrorLogPath());
    Command(ID_START_RENAME);
    EXPECT_FALSE(Inside(frame).RenameRunning());
    EXPECT_EQ(Column(2), (QStringList{u"Rename success"_qs, noMemory, abandoned, u"Rename success"_qs}));
    EXPECT_EQ(Entries(), (QStringList{u"new_r0.txt"_qs, u"new_r3.txt"_qs, u"r1.txt"_qs, u"r2.txt"_qs}));
    // Two of the four rows were renamed, so there is something to undo despite the failures.
    EXPECT_TRUE(UndoEnabled());

    const QString log = QString::fromUtf8(testutil::ReadFile(NPublic::GetErrorLogPath()).mid(logBefore.size()));
    EXPECT_TRUE(log.contains(u"Error catched on file \"%1\": "_qs.arg(PathOf(u"r1.txt"_qs)))) << log.toStdString();
}

TEST_F(RunBoundsTest, APictureSizeBeyondTheDecodeLimitFailsItsRow)
{
    // The source is a single pixel, so only the requested size can be too large: 30000 by 30000 at
    // four bytes per pixel is 3.6 billion bytes.
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::blue);
    ASSERT_TRUE(pixel.save(PathOf(u"pic.png"_qs), "PNG"));
    AddRows({PathOf(u"pic.png"_qs)});
    SetRules({u"PictureEdit Size 30000*30000"_qs});

    Command(ID_PREVIEW_RENAME);
    EXPECT_EQ(Column(1), QStringList{u"pic[30000x30000].png"_qs});
    // The preview works out the new name from the rule and reports success; the size fails only
    // when the picture really has to be made.
    EXPECT_EQ(Column(2), QStringList{u"Preview OK"_qs});

    Command(ID_START_RENAME);
    EXPECT_EQ(Column(2), QStringList{u"Rename failed, [12]Cannot allocate memory"_qs});
    // The failed edit leaves no partial picture behind and the original keeps its name.
    EXPECT_EQ(Entries(), QStringList{u"pic.png"_qs});
}

}  // namespace
