/*
 * Checks the rules that encrypt or decrypt a file name or a part of it, with tables of exact
 * results, direct calls of CipherNameText and round trips. Rename runs rule lines on a file in a
 * fixed folder and returns the bare name. Where names need not be UTF-8, they enter through
 * PathFromBytes and, in the table of exact results, are compared as bytes. The round trips combine
 * many names, parts and methods and expect decryption to undo encryption.
 */
#include "Codecs.h"
#include "engine/NPublicText.h"
#include "NameCipher.h"
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The name that the rule lines give a file called `name` in /x/.
QString Rename(const QStringList& rules, const QString& name)
{
    static RenameEngine engine;
    const QString result = ApplyRenameRules(rules, &engine, u"/x/"_qs + name, 0);
    // A result outside /x/ is returned whole in angle brackets, so that a rule which wrongly
    // changed the folder shows up in the failed comparison instead of being cut to something that
    // looks right.
    return result.startsWith(u"/x/") ? result.mid(3) : u"<"_qs + result + u">"_qs;
}

struct CipherCase {
    const char* name;
    QStringList rules;
    const char* file;
    const char* expected;
};

// GoogleTest finds this by the argument's type and prints the case name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const CipherCase& c, std::ostream* os) { *os << c.name; }

class CipherRules : public ::testing::TestWithParam<CipherCase> {};

TEST_P(CipherRules, GiveExpectedName)
{
    const CipherCase& c = GetParam();
    // Compared as bytes, because some expected names are not valid UTF-8.
    EXPECT_EQ(NPublic::PathToBytes(Rename(c.rules, NPublic::PathFromBytes(c.file))), QByteArray(c.expected));
}

// A dot at the start does not split the name, so ".profile" is all name and gains a "." at the
// end. An unknown method empties its part, while an unknown part leaves the name alone. "YQBi"
// decodes to 61 00 62 and stops at the zero, giving "a"; "YS9i" decodes to "a/b", whose slash
// becomes "_". For the key "Key" the first RC4 byte is EB, since "P" (50) encrypts to BB; "zz"
// gives just that EB, so it counts as a zero byte.
INSTANTIATE_TEST_SUITE_P(
    NameCipher, CipherRules,
    ::testing::Values(
        CipherCase{"Base64 name part", {"Encrypt FileName Base64"}, "holiday.jpg", "aG9saWRheQ==.jpg"},
        CipherCase{"Base64 name part back", {"Decrypt FileName Base64"}, "aG9saWRheQ==.jpg", "holiday.jpg"},
        CipherCase{
            "extension is after the last dot", {"Encrypt FileExtension Base64"}, "archive.tar.gz", "archive.tar.Z3o="},
        CipherCase{"whole name", {"Encrypt AllTogether Base64"}, "a.b.c", "YS5iLmM="},
        CipherCase{"leading dot belongs to the name", {"Encrypt FileName Base64"}, ".profile", "LnByb2ZpbGU=."},
        CipherCase{"no dot: MD5 of no bytes as extension",
                   {"Encrypt FileExtension MD5"},
                   "README",
                   "README.D41D8CD98F00B204E9800998ECF8427E"},
        CipherCase{"no dot: Base64 extension", {"Encrypt FileExtension Base64"}, "README", "README."},
        CipherCase{"no dot: RC4 extension", {"Encrypt FileExtension RC4 \"pw\""}, "README", "README."},
        CipherCase{"MD5 whole name", {"Encrypt AllTogether MD5"}, "abc", "900150983CD24FB0D6963F7D28E17F72"},
        CipherCase{"MD5 of UTF-8 bytes", {"Encrypt AllTogether MD5"}, "é", "66DDCD97CFDEABB2F6FB8A999B4BC76F"},
        CipherCase{"MD5 cannot decrypt", {"Decrypt FileName MD5"}, "photo.png", ".png"},
        CipherCase{"method case matters", {"Encrypt FileName base64"}, "holiday.jpg", ".jpg"},
        CipherCase{"unknown method empties the part", {"Encrypt FileExtension Rot13"}, "holiday.jpg", "holiday."},
        CipherCase{"unknown method whole name", {"Encrypt AllTogether rc4 \"x\""}, "holiday.jpg", ""},
        CipherCase{"double blank: method is unknown", {"Encrypt FileName  Base64"}, "holiday.jpg", ".jpg"},
        CipherCase{"no blank in command", {"Encrypt FileName"}, "holiday.jpg", "holiday.jpg"},
        CipherCase{"part word is exact", {"Encrypt filename Base64"}, "holiday.jpg", "holiday.jpg"},
        CipherCase{"unknown part", {"Encrypt Name Base64"}, "holiday.jpg", "holiday.jpg"},
        CipherCase{"target in any case", {"ENCRYPT AllTogether RC4 \"Key\""}, "Plaintext", "BBF316E8D940AF0AD3"},
        CipherCase{"target lower case", {"decrypt AllTogether RC4 \"Key\""}, "BBF316E8D940AF0AD3", "Plaintext"},
        CipherCase{"one double quote", {"Encrypt AllTogether RC4 \"Key"}, "Plaintext", "BBF316E8D940AF0AD3"},
        CipherCase{"text after the last quote is ignored",
                   {"Encrypt AllTogether RC4 \"Key\" tail"},
                   "Plaintext",
                   "BBF316E8D940AF0AD3"},
        CipherCase{"Base64 slash becomes underscore",
                   {"Encrypt AllTogether Base64"},
                   "φωτογραφία",
                   "z4bPic+Ezr_Os8+BzrHPhs6vzrE="},
        CipherCase{"decrypt stops at a zero byte", {"Decrypt AllTogether Base64"}, "YQBi", "a"},
        CipherCase{"decrypted characters are replaced", {"Decrypt AllTogether Base64"}, "YS9i", "a_b"},
        CipherCase{"MD5 of a name's own bytes",
                   {"Encrypt AllTogether MD5"},
                   "a\x80"
                   "b",
                   "06A26156CCC45A9D9271564EA4ACC53A"},
        CipherCase{"invalid hex pairs give their byte", {"Decrypt AllTogether RC4 \"Key\""}, "zz", "\xEB"}));

TEST(NameCipher, InnerQuotesBelongToThePassword)
{
    // Worked out by a direct call with the password a"b, to compare with what the rule line reads
    // between its first and last quote.
    const QString expected = CipherNameText(u"secret"_qs, u"RC4"_qs, u"a\"b"_qs, true);
    EXPECT_EQ(Rename({u"Encrypt AllTogether RC4 \"a\"b\""_qs}, u"secret"_qs), expected);
    // Without this, a password cut at the inner quote could go unnoticed if both gave the same
    // text.
    EXPECT_NE(expected, CipherNameText(u"secret"_qs, u"RC4"_qs, u"a"_qs, true));
}

// The password is taken as Windows-1252 bytes; characters outside it become '?'.
TEST(NameCipher, PasswordIsWindows1252)
{
    QByteArray text("name");
    // Replaces the text in place with its encrypted hex form. The key holds the single byte E9 for
    // "é", where UTF-8 would have two bytes.
    Rc4EncryptToHex(text, QByteArray("K\xE9y"));
    EXPECT_EQ(CipherNameText(u"name"_qs, u"RC4"_qs, u"Kéy"_qs, true), QString::fromLatin1(text));
    // Both Greek letters lie outside Windows-1252 and become "?", so the two passwords give the
    // same key.
    EXPECT_EQ(CipherNameText(u"name"_qs, u"RC4"_qs, u"Kαy"_qs, true),
              CipherNameText(u"name"_qs, u"RC4"_qs, u"Kβy"_qs, true));
    EXPECT_EQ(CipherNameText(u"name"_qs, u"RC4"_qs, u"Kαy"_qs, true),
              CipherNameText(u"name"_qs, u"RC4"_qs, u"K?y"_qs, true));
}

TEST(NameCipher, WrongPasswordDoesNotRestoreTheName)
{
    const QString encrypted = Rename({u"Encrypt FileName RC4 \"right\""_qs}, u"report.pdf"_qs);
    // RC4 cannot tell that a password is wrong: decryption still gives some name, just not the
    // original one.
    EXPECT_NE(Rename({u"Decrypt FileName RC4 \"wrong\""_qs}, encrypted), u"report.pdf"_qs);
    EXPECT_EQ(Rename({u"Decrypt FileName RC4 \"right\""_qs}, encrypted), u"report.pdf"_qs);
}

// A missing password (the builder allows it for decryption) is the empty key: defined and reversible.
TEST(NameCipher, EmptyPasswordIsReversible)
{
    const QString encrypted = Rename({u"Encrypt AllTogether RC4 \"\""_qs}, u"notes.txt"_qs);
    QByteArray expected("notes.txt");
    Rc4EncryptToHex(expected, QByteArray());
    EXPECT_EQ(encrypted, QString::fromLatin1(expected));
    // This line has no quotes at all, and it still undoes the encryption made with an empty pair
    // of quotes.
    EXPECT_EQ(Rename({u"Decrypt AllTogether RC4"_qs}, encrypted), u"notes.txt"_qs);
}

// Decrypted bytes are the name's bytes, UTF-8 or not.
TEST(NameCipher, DecryptedBytesAreTheNameExactly)
{
    // "/w==" decodes to the single byte FF, and "wyg=" below to C3 28; neither is valid UTF-8, and
    // both must come back exactly.
    EXPECT_EQ(NPublic::PathToBytes(CipherNameText(u"/w=="_qs, u"Base64"_qs, QString(), false)), QByteArray("\xFF"));
    EXPECT_EQ(NPublic::PathToBytes(CipherNameText(u"wyg="_qs, u"Base64"_qs, QString(), false)), QByteArray("\xC3("));
    // "FF" would be valid hex, but with an unknown method the result is empty.
    EXPECT_EQ(CipherNameText(u"FF"_qs, u"Unknown"_qs, QString(), false), QString());
}

struct RoundTrip {
    const char* file;
    const char* part;
    const char* method;  // with its password
};

void PrintTo(const RoundTrip& r, std::ostream* os) { *os << r.file << " " << r.part << " " << r.method; }

class CipherRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Encrypt then decrypt with the same part and method gives the name back. A name without a dot
// after its first character gains a "." when only its name part or extension is ciphered.
TEST_P(CipherRoundTrip, DecryptRestoresName)
{
    const RoundTrip& r = GetParam();
    const QString file = NPublic::PathFromBytes(r.file);
    const QString command = QString::fromUtf8(r.part) + u' ' + QString::fromUtf8(r.method);
    const QString encrypted = Rename({u"Encrypt "_qs + command}, file);
    EXPECT_NE(encrypted, file);
    if (QByteArray(r.method).startsWith("RC4")) {
        // Picks out the part that was encrypted: the text after the last dot, the text before it,
        // or the whole name.
        const QString cipherPart = QByteArray(r.part) == "FileExtension" ? encrypted.section(u'.', -1)
                                   : QByteArray(r.part) == "FileName"    ? encrypted.section(u'.', 0, -2)
                                                                         : encrypted;
        // Encrypted parts are pairs of upper case hex digits. The star also allows an empty part,
        // which "README" gives when only its missing extension is encrypted.
        EXPECT_TRUE(QRegularExpression(u"^([0-9A-F]{2})*$"_qs).match(cipherPart).hasMatch()) << encrypted.toStdString();
    }
    // A dot at index 0 does not count, so ".profile" has no extension and is expected back as
    // ".profile." unless the whole name was encrypted.
    const bool hasExtension = file.lastIndexOf(u'.') >= 1;
    const QString expected = (QByteArray(r.part) == "AllTogether" || hasExtension) ? file : file + u'.';
    EXPECT_EQ(Rename({u"Decrypt "_qs + command}, encrypted), expected);
    // The same two lines in one rule list.
    EXPECT_EQ(Rename({u"Encrypt "_qs + command, u"Decrypt "_qs + command}, file), expected);
}

std::vector<RoundTrip> RoundTrips()
{
    // 14 names, 3 parts and 4 methods make 168 cases. The literal after "a\x80" is split because
    // "b" is a hex digit and would otherwise belong to the escape. The Cyrillic password turns
    // into question marks, which still works because both directions use the same key.
    std::vector<RoundTrip> cases;
    for (const char* file :
         {"holiday.jpg", "café crème.txt", "Ελλάδα.txt", "party 🎉.png", "a.b.c", "README", ".profile",
          // names that are not UTF-8
          "caf\xE9.txt",
          "a\x80"
          "b",
          "\xE9\xFF.bin", "\xC3(.txt", "x.\xE2\x82", "\xED\xA0\x80.dat", "\xF5\x80\x80\x80"})
        for (const char* part : {"FileName", "FileExtension", "AllTogether"})
            for (const char* method : {"Base64", "RC4 \"s3cret\"", "RC4 \"pässwörd\"", "RC4 \"ключ\""})
                cases.push_back({file, part, method});
    return cases;
}

// ValuesIn copies the vector, and the pointers in it refer to string literals, so they stay valid
// after the function has returned.
INSTANTIATE_TEST_SUITE_P(NameCipher, CipherRoundTrip, ::testing::ValuesIn(RoundTrips()));

}  // namespace
