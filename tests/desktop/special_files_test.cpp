// Named pipes where the desktop program reads a file: the hand-over file, a rule file, a job
// file, the picture preview. Each read returns at once with its failure result and the pipe stays
// as it was; saving over a pipe writes nothing, saving over a link writes the file it names.
#include "byte_names_fixture.h"
#include "engine/NPublicText.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicFiles.h"

#include "HangGuard.h"
#include "jobs/JobFile.h"
#include "jobs/RecentFileList.h"
#include "panes/PicturePreview.h"
#include "PreviewShot.h"

namespace {

// Each test puts a pipe or a link where the program expects a plain file, then runs the program's
// own start, load, save or paint code on it. Opening a pipe for reading normally blocks until
// something opens it for writing, and no test does that, so these calls run in a short scope of
// their own under a HangGuard. Text from message boxes is collected through AnswerMessageBox and
// compared afterwards. IsFifo then shows whether a pipe is still in its place.
const QString kPrefixRule = u"FileName prefix \"new_\""_qs;

// Uses lstat, which neither opens the path nor follows a link, so the check itself cannot block. A
// missing path gives false, so a true result also proves that the pipe was not deleted.
bool IsFifo(const QString& path)
{
    struct stat st;
    return ::lstat(NPublic::PathToBytes(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

QString MakeFifo(const QString& path)
{
    // mkfifo fails if the path already exists. The check is EXPECT because ASSERT needs a function
    // that returns void; the path is returned even after a failure.
    EXPECT_EQ(::mkfifo(NPublic::PathToBytes(path).constData(), 0600), 0);
    return path;
}

class SpecialFilesTest : public ByteNameFixture {};

TEST_F(SpecialFilesTest, AHandOverPipeLetsTheFrameStart)
{
    // The running instance has to end before a second InitInstance. Sending the deferred deletes
    // by hand destroys the closed frame without waiting for an event loop.
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CCorvale4App::ExitInstance(0);

    const QString handOver = MakeFifo(NPublic::GetDataFolder() + u"Corv.cv"_qs);
    {
        HangGuard guard("the start with Corv.cv a pipe");
        ASSERT_TRUE(CCorvale4App::InitInstance());
    }
    // The frame from before was closed above, so the member must point to the new main window
    // before the checks use it.
    frame = CCorvale4App::GetMainWnd();
    ASSERT_TRUE(frame);
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_TRUE(IsFifo(handOver));  // not taken, so not deleted
    NPublic::DeleteFileIfExists(handOver);
}

TEST_F(SpecialFilesTest, ARuleFilePipeAppendsNothing)
{
    const QString pipe = MakeFifo(PathOf(u"rules.cvr"_qs));
    RuleBuilder& builder = Inside(frame).View()->m_ruleBuilder;
    // One rule is set beforehand, so the later comparison shows both an added rule and a lost one.
    SetRules({kPrefixRule});
    QString shown;
    {
        HangGuard guard("appending a rule file that is a pipe");
        shown = AnswerMessageBox([&] { builder.AppendRuleFile(pipe); });
    }
    EXPECT_EQ(shown, QString());
    EXPECT_EQ(builder.GetRuleLines(), QStringList{kPrefixRule});

    // Saving a rule file over the pipe writes nothing and says so, naming the file.
    builder.m_saveFileName = [&](const QString&) { return pipe; };
    {
        HangGuard guard("saving a rule file over a pipe");
        shown = AnswerMessageBox([&] { builder.OnSaveRule(); });
    }
    EXPECT_TRUE(shown.contains(pipe)) << shown.toStdString();
    EXPECT_TRUE(IsFifo(pipe));
}

TEST_F(SpecialFilesTest, AJobFilePipeLoadsNothing)
{
    const QString pipe = MakeFifo(PathOf(u"batch.cvn"_qs));
    AddRows({u"/p/keep"_qs});
    SetRules({kPrefixRule});
    QString shown;
    {
        HangGuard guard("loading a job file that is a pipe");
        shown = AnswerMessageBox([&] { frame->Jobs().Load(pipe, true); });
    }
    EXPECT_EQ(shown, QString());
    EXPECT_EQ(Column(0), QStringList{u"/p/keep"_qs});
    EXPECT_EQ(Inside(frame).View()->m_ruleBuilder.GetRuleLines(), QStringList{kPrefixRule});
    // A load that failed must not enter the pipe in the recent files either: the first entry is
    // still empty.
    EXPECT_EQ((*CCorvale4App::GetRecentFileList())[0], QString());

    // Starts as true, so the check below passes only if Save really ran and returned false.
    bool saved = true;
    {
        HangGuard guard("saving a job file over a pipe");
        shown = AnswerMessageBox([&] { saved = frame->Jobs().Save(pipe); });
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(shown.contains(pipe)) << shown.toStdString();
    EXPECT_TRUE(IsFifo(pipe));
}

TEST_F(SpecialFilesTest, SavingThroughALinkReplacesTheFileItNames)
{
    const QString target = MakeFile(u"target.cvn"_qs, "earlier batch");
    const QString link = PathOf(u"link.cvn"_qs);
    // The link text is relative, so it resolves against the folder that holds the link, not the
    // working directory.
    ASSERT_EQ(::symlink("target.cvn", NPublic::PathToBytes(link).constData()), 0);
    AddRows({u"/p/a"_qs});
    ASSERT_TRUE(frame->Jobs().Save(link));

    struct stat st;
    // lstat describes the link itself. A save that put a new file in the link's place would show
    // up here as a regular file.
    ASSERT_EQ(::lstat(NPublic::PathToBytes(link).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    JobFileData job;
    ASSERT_EQ(ReadJobFile(target, job), StringArchive::LoadError::None);
    EXPECT_EQ(job.newNames, QStringList{u"/p/a"_qs});
}

TEST_F(SpecialFilesTest, APicturePipePreviewsWhite)
{
    RKPicStatic control;
    control.resize(40, 40);
    control.m_imagePath = MakeFifo(PathOf(u"picture.png"_qs));
    QImage image;
    {
        HangGuard guard("painting a picture that is a pipe");
        image = testutil::ShownPicture(control);
    }
    // The control is 40 by 40, so this samples one pixel at its middle.
    EXPECT_EQ(image.pixel(20, 20), qRgb(255, 255, 255));
}

}  // namespace
