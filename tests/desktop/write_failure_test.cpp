// Saving job and rule files when the write, flush or rename fails: the message names the file and
// says how far the save got, the earlier file is unchanged and no temporary file is left.
#include "../support/WriteFaults.h"
#include "run_fixture.h"

#include "jobs/JobFile.h"
#include "rules/RuleBuilder.h"

using support::WriteStep;
using supporttest::Fault;
using supporttest::Injected;

namespace {

// Makes one step of a save fail at a time and checks what the user is told and what is left on
// disk. Each table row pairs a fault with the words its message must contain. Both tests put an
// earlier file in place, arm a fault around the save, then look at the message, the old content
// and the folder listing. The job test arms it inside the worker's hook, the rule test directly
// around the call.
struct Failing {
    Fault fault;
    const char16_t* says;
};

// A failed write or sync means the new content is incomplete; a failed rename comes after complete
// content, hence the different words.
const Failing kFailing[] = {
    {{WriteStep::Write, 1, ENOSPC}, u"could not be written completely"},
    {{WriteStep::Sync, 1, EIO}, u"could not be written completely"},
    {{WriteStep::Rename, 1, EACCES}, u"could not be saved"},
};

class WriteFailureTest : public RunFixture {
protected:
    // Includes hidden entries, so a leftover temporary file whose name starts with a dot is found
    // too.
    QStringList Entries() { return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
};

TEST_F(WriteFailureTest, AJobFileThatCannotBeWrittenIsReportedAndTheEarlierOneKept)
{
    const QString path = MakeFile(u"job.cvn"_qs, "earlier batch");
    AddRows({u"/p/one"_qs, u"/p/two"_qs});
    // Taken by value: the run counts hits in fault.seen, and a fresh copy starts each case from
    // the constant table's state.
    for (Failing c : kFailing) {
        SCOPED_TRACE(supporttest::StepName(c.fault.step));
        // Starts as true so that the false expected below can only come from Save.
        bool saved = true;
        QString text;
        // The file is written on the step's worker: the fault is armed there.
        frame->Jobs().Step().m_aroundWork = [&](const std::function<void()>& work) {
            Injected armed(c.fault);
            work();
        };
        text = AnswerMessageBox([&] { saved = frame->Jobs().Save(path); });
        // Proves that the save failed at the injected step and not for some other reason.
        EXPECT_EQ(c.fault.seen, 1);
        EXPECT_FALSE(saved);
        EXPECT_TRUE(text.contains(u"\"%1\""_qs.arg(path))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf16(c.says))) << text.toStdString();
        EXPECT_EQ(Content(u"job.cvn"_qs), QByteArray("earlier batch"));
        EXPECT_EQ(Entries(), QStringList{u"job.cvn"_qs});
    }
}

TEST_F(WriteFailureTest, ARuleFileThatCannotBeWrittenIsReportedAndTheEarlierOneKept)
{
    const QString path = MakeFile(u"rules.cvr"_qs, "earlier rules");
    RuleBuilder& builder = Inside(frame).View()->m_ruleBuilder;
    builder.SetRuleLines({u"FileName prefix \"new_\""_qs});
    // Stands in for the file dialog and always picks the existing file, so every save is an
    // overwrite.
    builder.m_saveFileName = [&](const QString&) { return path; };
    QStringList messages;
    builder.m_messageBox = [&](const QString& text) { messages.append(text); };
    for (Failing c : kFailing) {
        SCOPED_TRACE(supporttest::StepName(c.fault.step));
        messages.clear();
        {
            // Lives only for this block, so the reads and the folder listing below run after the
            // fault's scope has ended.
            Injected armed(c.fault);
            builder.OnSaveRule();
        }
        EXPECT_EQ(c.fault.seen, 1);
        // Must stop the test on failure, because messages[0] is read next.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(u"\"%1\""_qs.arg(path))) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QString::fromUtf16(c.says))) << messages[0].toStdString();
        EXPECT_EQ(Content(u"rules.cvr"_qs), QByteArray("earlier rules"));
        EXPECT_EQ(Entries(), QStringList{u"rules.cvr"_qs});
    }
}

}  // namespace
