// The signature check of downloaded setup programs, with the fixtures of tests/data/update
// (a test CA, signers it issued and one it did not; made by make.sh there).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "online/SignatureCheck.h"
#include "TestUtil.h"

namespace {

// Runs VerifyFileSignature over a table of files, signatures, trusted certificates and expected
// publishers. The genuine inputs come from the test data folder; the tampered program and the
// garbage signature are made in a temporary folder that lasts as long as the test. Each row states
// whether the check must succeed, and one loop compares both the result and the error text with
// it.
const QString kData = QStringLiteral(CORVALE_TEST_DATA "/update/");
const QString kPublisher = u"Corvale Test Publisher"_qs;

TEST(UpdateSignatureTest, OnlyTheTrustedPublishersCodeSignatureOfTheSameBytesIsValid)
{
    QTemporaryDir temp;
    const QString tampered = temp.filePath(u"setup.sh"_qs);
    // The genuine program with one line appended, so its signature is real but belongs to other
    // bytes.
    ASSERT_TRUE(testutil::WriteFile(tampered, testutil::ReadFile(kData + u"setup.sh"_qs) + "echo tampered\n"));
    const QString garbage = temp.filePath(u"garbage.p7s"_qs);
    ASSERT_TRUE(testutil::WriteFile(garbage, "<html>not found</html>"));

    const QString ca = kData + u"ca.pem"_qs;
    const QString setup = kData + u"setup.sh"_qs;
    // Each row after the first changes exactly one of the four arguments of the valid first row,
    // so a wrong result points at that argument. Keep this when adding rows.
    const struct {
        const char* name;
        QString file;
        QString signature;
        QString trusted;
        QString publisher;
        bool valid;
    } cases[] = {
        {"signed by the publisher", setup, kData + u"setup.sh.p7s"_qs, ca, kPublisher, true},
        {"publisher's own certificate trusted", setup, kData + u"setup.sh.p7s"_qs, kData + u"publisher.pem"_qs,
         kPublisher, true},
        {"another publisher", setup, kData + u"setup.sh.other.p7s"_qs, ca, kPublisher, false},
        {"name differs in case", setup, kData + u"setup.sh.p7s"_qs, ca, u"corvale test publisher"_qs, false},
        {"no publisher expected", setup, kData + u"setup.sh.p7s"_qs, ca, QString(), false},
        {"issuer not trusted", setup, kData + u"setup.sh.rogue.p7s"_qs, ca, kPublisher, false},
        {"e-mail certificate", setup, kData + u"setup.sh.mailer.p7s"_qs, ca, kPublisher, false},
        {"tampered file", tampered, kData + u"setup.sh.p7s"_qs, ca, kPublisher, false},
        {"missing signature", setup, temp.filePath(u"none.p7s"_qs), ca, kPublisher, false},
        {"not a signature", setup, garbage, ca, kPublisher, false},
        {"missing file", temp.filePath(u"none"_qs), kData + u"setup.sh.p7s"_qs, ca, kPublisher, false},
        {"missing trusted certificate", setup, kData + u"setup.sh.p7s"_qs, temp.filePath(u"none.pem"_qs), kPublisher,
         false},
        {"no trusted certificate set", setup, kData + u"setup.sh.p7s"_qs, QString(), kPublisher, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that a message from one case can't satisfy the next.
        QString error;
        EXPECT_EQ(VerifyFileSignature(c.file, c.signature, c.trusted, c.publisher, &error), c.valid);
        // The message must be empty on success and filled on failure: a refusal without a reason
        // fails the test, and so does a success that leaves one.
        EXPECT_EQ(error.isEmpty(), c.valid) << error.toStdString();
    }
}

}  // namespace
