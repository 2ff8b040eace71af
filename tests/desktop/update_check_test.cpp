// The update query and the update server's answers, against a local HTTP server.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "MessageBoxCapture.h"
#include "online/UpdateCheck.h"
#include "update_fixture.h"

namespace {

using testutil::CannedResponse;
using testutil::MessageBoxCapture;

// The whole text is compared, so a change of wording in the program has to be made here too. An
// HTML page, a server error and an empty reply all lead to it.
const QString kConnectionErrorText =
    u"The online update service is currently not available, please check your network connection, or contact "
    "our technical support team for more info. Thanks!"_qs;

// Each test gets its own server and its own environment, with the update address pointing at that
// server. BaseUrl ends in a slash, so paths are appended without one.
class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // unusable environment.
        ASSERT_TRUE(env.IsValid());
        env.Set(u"Update Server"_qs, server.BaseUrl());
    }

    // The answer is stored under the bare path and is served whatever query follows it, which
    // matters because the RND value differs between requests.
    void Reply(const QByteArray& body, int status = 200)
    {
        server.Set(u"/update.php"_qs, CannedResponse{status, body});
    }
    static QStringList ErrorLogLines() { return testutil::UpdateTestEnvironment::ErrorLogLines(); }

    testutil::TestHttpServer server;
    testutil::UpdateTestEnvironment env;
};

TEST_F(UpdateCheckTest, QuerySendsProductCodeAndVersionWithCacheBreaker)
{
    Reply("<noupdate>latest");
    EXPECT_EQ(QueryUpdateServer(), u"<noupdate>latest"_qs);
    ASSERT_EQ(server.requests.size(), 1);
    const QString target = server.requests[0];
    // The blank in the product name goes out as %20, while the error log shows the address with a
    // plain blank.
    EXPECT_TRUE(target.startsWith(u"/update.php?pd=Corvale%20Pro&pdc=CVP&ver=4.51&RND="_qs)) << target.toStdString();
    // The number may be negative, and nothing may follow it.
    EXPECT_TRUE(QRegularExpression(u"&RND=-?\\d+$"_qs).match(target).hasMatch()) << target.toStdString();
    // The reply's temporary file is gone.
    EXPECT_EQ(env.TempFiles(), QStringList());
}

// The cache breaker is joined with & when the address already has a query and with ? when it has
// none: a?k=1 becomes a?k=1&RND=..., and a becomes a?RND=....
TEST_F(UpdateCheckTest, CacheBreakerJoinsAnExistingQuery)
{
    server.Set(u"/a"_qs, CannedResponse{200, "x"});
    const struct {
        QString path;
        QString expectedStart;
    } cases[] = {
        {u"a?k=1"_qs, u"/a?k=1&RND="_qs},
        {u"a"_qs, u"/a?RND="_qs},
    };
    for (const auto& c : cases) {
        server.requests.clear();
        QString content;
        EXPECT_TRUE(ReadServerContent(server.BaseUrl() + c.path, true, content));
        EXPECT_EQ(content, u"x"_qs);
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_TRUE(server.requests[0].startsWith(c.expectedStart)) << server.requests[0].toStdString();
    }
    // With the flag off, the address is requested exactly as given.
    server.requests.clear();
    QString content;
    EXPECT_TRUE(ReadServerContent(server.BaseUrl() + u"a"_qs, false, content));
    EXPECT_EQ(server.requests, QStringList{u"/a"_qs});
}

TEST_F(UpdateCheckTest, ReadServerContentDecodesUtf8AndKeepsAByteOrderMark)
{
    // The literal is split after the byte order mark because a hex escape takes every hex digit
    // that follows: in one piece, \xBF would swallow the c, a and f of the word.
    server.Set(u"/t"_qs, CannedResponse{200,
                                        "\xEF\xBB\xBF"
                                        "caf\xC3\xA9"});
    QString content;
    EXPECT_TRUE(ReadServerContent(server.BaseUrl() + u"t"_qs, false, content));
    EXPECT_EQ(content, QString(QChar(0xFEFF)) + u"café"_qs);
    server.Set(u"/empty"_qs, CannedResponse{200, ""});
    // The old value shows that an empty reply overwrites the variable. For the fetch an empty body
    // is a success; only CheckForUpdate treats it as a connection error.
    content = u"old"_qs;
    EXPECT_TRUE(ReadServerContent(server.BaseUrl() + u"empty"_qs, false, content));
    EXPECT_EQ(content, QString());
}

TEST_F(UpdateCheckTest, FailedFetchLogsOneLineAndLeavesNoFile)
{
    const QString url = server.BaseUrl() + u"missing"_qs;
    // Filled beforehand to show that a failed fetch empties the variable instead of leaving the
    // previous content in it.
    QString content = u"old"_qs;
    EXPECT_FALSE(ReadServerContent(url, true, content));
    EXPECT_EQ(content, QString());
    const QStringList lines = ErrorLogLines();
    ASSERT_EQ(lines.size(), 1);
    // The address and the temporary path are escaped because their dots would otherwise match any
    // character. The address is followed directly by the comma, so the log leaves out the cache
    // breaker even though the fetch asked for one.
    const QRegularExpression pattern(
        u"\\] \\(ReadServerContent\\) DownloadToFile failed on "_qs + QRegularExpression::escape(url) + u", file: "_qs +
        QRegularExpression::escape(env.Temp(u"svc"_qs)) + u"\\w+\\.tmp, error: 0X800C0005\\.$"_qs);
    EXPECT_TRUE(pattern.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(env.TempFiles(), QStringList());
}

// One reply of the server with the box it should lead to. The last three fields are compared only
// when a box is expected.
struct ReplyCase {
    const char* name;
    QByteArray body;
    int status;
    // False silences the "no update" and the error boxes, but not the question whether to update.
    bool interactive;
    // The button the captured box is answered with; it plays no part in cases that show no box.
    QMessageBox::StandardButton answer;
    // The result of CheckForUpdate, true only where an update is offered and the answer is Yes.
    bool expected;
    QString caption;  // "" = no box
    QString text;
    QMessageBox::StandardButtons buttons;
};

TEST_F(UpdateCheckTest, AnswersOfTheServer)
{
    const auto ok = QMessageBox::StandardButtons(QMessageBox::Ok);
    const auto yesNo = QMessageBox::Yes | QMessageBox::No;
    // A tag counts only at the very start of the reply, yet all its occurrences are taken out of
    // the text: <noupdate>a<noupdate>b shows ab. A blank or a byte order mark in front leaves the
    // reply without any box, whereas an HTML page gives the connection error. Other markup stays
    // in the text as it came.
    const ReplyCase cases[] = {
        {"no update", "<noupdate>You have the latest version.", 200, true, QMessageBox::Ok, false, u"Update"_qs,
         u"You have the latest version."_qs, ok},
        {"no update, every tag removed", "<noupdate>a<noupdate>b", 200, true, QMessageBox::Ok, false, u"Update"_qs,
         u"ab"_qs, ok},
        {"no update, quiet", "<noupdate>latest", 200, false, QMessageBox::Ok, false, QString(), QString(), {}},
        {"leading blank counts as nothing",
         " <noupdate>latest",
         200,
         true,
         QMessageBox::Ok,
         false,
         QString(),
         QString(),
         {}},
        {"byte-order mark counts as nothing",
         "\xEF\xBB\xBF<noupdate>latest",
         200,
         true,
         QMessageBox::Ok,
         false,
         QString(),
         QString(),
         {}},
        {"update, yes", "<update>Version 4.6 is out.\nUpdate now?", 200, true, QMessageBox::Yes, true,
         u"Update now?"_qs, u"Version 4.6 is out.\nUpdate now?"_qs, yesNo},
        {"update, no", "<update>Version 4.6<update>", 200, true, QMessageBox::No, false, u"Update now?"_qs,
         u"Version 4.6"_qs, yesNo},
        {"update asks also when quiet", "<update>Version 4.6", 200, false, QMessageBox::Yes, true, u"Update now?"_qs,
         u"Version 4.6"_qs, yesNo},
        {"markup shown as text", "<update><b>4.6</b>", 200, true, QMessageBox::No, false, u"Update now?"_qs,
         u"<b>4.6</b>"_qs, yesNo},
        {"html error page", "<html><body>Service Unavailable</body></html>", 200, true, QMessageBox::Ok, false,
         u"Connection error"_qs, kConnectionErrorText, ok},
        {"server error with a tag", "<update>x", 500, true, QMessageBox::Ok, false, u"Connection error"_qs,
         kConnectionErrorText, ok},
        {"empty reply", "", 200, true, QMessageBox::Ok, false, u"Connection error"_qs, kConnectionErrorText, ok},
        {"empty reply, quiet", "", 200, false, QMessageBox::Ok, false, QString(), QString(), {}},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reply(c.body, c.status);
        // Made anew for each case, so the boxes counted below belong to this reply alone.
        MessageBoxCapture capture({c.answer});
        EXPECT_EQ(CheckForUpdate(c.interactive), c.expected);
        if (c.caption.isEmpty()) {
            EXPECT_TRUE(capture.boxes.isEmpty());
            continue;
        }
        ASSERT_EQ(capture.boxes.size(), 1);
        EXPECT_EQ(capture.boxes[0].caption, c.caption);
        EXPECT_EQ(capture.boxes[0].text, c.text);
        EXPECT_EQ(capture.boxes[0].buttons, c.buttons);
        EXPECT_EQ(capture.boxes[0].icon, QMessageBox::NoIcon);
        EXPECT_EQ(capture.boxes[0].owner, nullptr);
    }
}

TEST_F(UpdateCheckTest, UnreachableServerGivesConnectionError)
{
    // A port nobody listens on.
    QString closedUrl;
    {
        // The server exists only inside this block. Its address is kept, but its port is closed
        // again before the query is sent.
        testutil::TestHttpServer closed;
        closedUrl = closed.BaseUrl();
    }
    // Replaces the address that SetUp stored, so the running server of the fixture is not asked.
    env.Set(u"Update Server"_qs, closedUrl);
    MessageBoxCapture capture;
    EXPECT_FALSE(CheckForUpdate(true));
    ASSERT_EQ(capture.boxes.size(), 1);
    EXPECT_EQ(capture.boxes[0].caption, u"Connection error"_qs);
    const QStringList lines = ErrorLogLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(
        lines[0].contains(u"failed on "_qs + closedUrl + u"update.php?pd=Corvale Pro&pdc=CVP&ver=4.51, file: "_qs))
        << lines[0].toStdString();
    // A server that cannot be reached is logged with a code ending in 4; the path without a reply
    // in the failed fetch test above ends in 5.
    EXPECT_TRUE(lines[0].endsWith(u", error: 0X800C0004."_qs)) << lines[0].toStdString();
}

}  // namespace
