/*
 * Pins down the RC4, hex and Base64 helpers with published vectors and hand-picked edge cases. RC4
 * is checked at two levels: as a raw key stream through Rc4Crypt, and through the pair of
 * functions that turn a text into upper-case hex and back in place. The hex and Base64 tests fix
 * the exact result for malformed input as well as for good input, so a stricter or looser parser
 * fails here. Output arguments are often filled beforehand to show whether a call replaces or
 * keeps them.
 */
#include "Codecs.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

namespace {

using testutil::Hex;

// RC4 XORs the data with its key stream, so encrypting zero bytes yields the stream itself. The
// state is new on each call, so the result starts at stream position 0.
QByteArray KeyStream(const QByteArray& key, qsizetype length)
{
    Rc4State state;
    return Rc4Crypt(state, QByteArray(length, '\0'), key);
}

struct Rc4Vector {
    const char* key;     // hex
    qsizetype offset;    // into the key stream
    const char* stream;  // hex, 32 bytes
};

// GoogleTest finds this by argument-dependent lookup, so a failure names key and offset instead of
// dumping the raw bytes of the struct.
void PrintTo(const Rc4Vector& v, std::ostream* os) { *os << v.key << " @" << v.offset; }

class Rc4Rfc6229 : public ::testing::TestWithParam<Rc4Vector> {};

TEST_P(Rc4Rfc6229, KeyStreamMatches)
{
    const Rc4Vector& v = GetParam();
    // The stream cannot be entered midway: for offset 240 the helper makes 272 bytes and mid()
    // drops the first 240.
    EXPECT_EQ(KeyStream(Hex(v.key), v.offset + 32).mid(v.offset).toHex(), QByteArray(v.stream));
}

// Offset 240 covers bytes 240 to 271 and so passes the point where RC4's 8-bit index wraps.
INSTANTIATE_TEST_SUITE_P(
    Codecs, Rc4Rfc6229,
    ::testing::Values(Rc4Vector{"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
                      Rc4Vector{"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae1cfcf62b03eddb641d77dfcf7f8d8c93"},
                      Rc4Vector{"0102030405060708090a0b0c0d0e0f10", 0,
                                "9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c"}));

TEST(Rc4, EncryptToHexOfKnownPlaintexts)
{
    struct Case {
        const char *key, *plain, *hex;
    };
    for (const Case& c : {Case{"Key", "Plaintext", "BBF316E8D940AF0AD3"}, Case{"Wiki", "pedia", "1021BF0420"},
                          Case{"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"}}) {
        QByteArray text(c.plain);
        Rc4EncryptToHex(text, c.key);
        EXPECT_EQ(text, QByteArray(c.hex)) << c.plain;
        // text now holds the hex form, and decryption must undo both steps in place.
        Rc4DecryptFromHex(text, c.key);
        EXPECT_EQ(text, QByteArray(c.plain));
    }
}

TEST(Rc4, RoundTripKeepsZeroBytesAndEveryCallStartsFresh)
{
    // The length is given because the literal holds NUL bytes, at which the one-argument
    // constructor would stop.
    const QByteArray plain("a\0b\0\0\xff", 6);
    QByteArray first = plain, second = plain;
    Rc4EncryptToHex(first, "k");
    Rc4EncryptToHex(second, "k");
    // Equal output from two calls with one key shows that no cipher state carries over; 6 bytes
    // then make 12 digits.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.size(), 12);
    Rc4DecryptFromHex(first, "k");
    EXPECT_EQ(first, plain);

    QByteArray empty;
    Rc4EncryptToHex(empty, "k");
    EXPECT_TRUE(empty.isEmpty());
}

// An empty key runs no key schedule: the key stream is that of the identity permutation.
TEST(Rc4, EmptyKeyUsesIdentityPermutation)
{
    // With S[i] = i, step 1 has j = 1 and gives S[1+1] = 2; step 2 has j = 3, swaps 2 and 3 and
    // gives S[5] = 5; step 3 has j = 5 and gives S[2+5] = 7.
    EXPECT_EQ(KeyStream(QByteArray(), 3).toHex(), QByteArray("020507"));
    QByteArray text("name");
    Rc4EncryptToHex(text, QByteArray());
    EXPECT_EQ(text.size(), 8);
    Rc4DecryptFromHex(text, QByteArray());
    EXPECT_EQ(text, QByteArray("name"));
}

TEST(Hex, BytesToHexIsUpperCaseWithLeadingZeros)
{
    EXPECT_EQ(BytesToHex(QByteArray("\x00\x0f\xab", 3)), QByteArray("000FAB"));
    EXPECT_EQ(BytesToHex(QByteArray()), QByteArray());
}

TEST(Hex, HexToBytesFollowsStringToUnsignedLongRules)
{
    struct Case {
        QByteArray text, bytes;
    };
    // Each pair of digits is parsed on its own, as strtoul does in base 16: a leading space or
    // sign is accepted, parsing stops at the first bad character, and no digits give 0. So "5g" is
    // 05 and "-1" wraps to FF. An odd last digit is dropped: "4142434" gives 41 42 43.
    for (const Case& c : {Case{"", ""}, Case{"4142434", "ABC"}, Case{"abAB", "\xab\xab"}, Case{"zz", QByteArray(1, 0)},
                          Case{"5g", "\x05"}, Case{" 7", "\x07"}, Case{"+9", "\x09"}, Case{"-1", "\xff"},
                          Case{"0x", QByteArray(1, 0)}, Case{"FF00", QByteArray("\xff\x00", 2)}}) {
        EXPECT_EQ(HexToBytes(c.text), c.bytes) << c.text.constData();
    }
}

TEST(Base64, Rfc4648Vectors)
{
    const char* vectors[][2] = {{"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
                                {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors) {
        QByteArray encoded, decoded;
        EXPECT_EQ(EncodeBase64(v[0], encoded), static_cast<int>(qstrlen(v[1])));
        EXPECT_EQ(encoded, QByteArray(v[1]));
        // The argument order differs between the two: the encoder takes its output last, the
        // decoder takes it first. Both return the output length.
        EXPECT_EQ(DecodeBase64(decoded, encoded), static_cast<int>(qstrlen(v[0])));
        EXPECT_EQ(decoded, QByteArray(v[0]));
    }
}

TEST(Base64, EncoderUsesTheStandardAlphabetWithPadding)
{
    struct Case {
        QByteArray bytes, text;
    };
    // FB EF BE splits into four groups of 111110, which is 62 or "+". FB FF gives 62, 63 and
    // 111100 = 60, hence "+/8" and one pad.
    for (const Case& c : {Case{QByteArray(3, '\0'), "AAAA"}, Case{"\xff\xff\xff", "////"}, Case{"\xfb\xef\xbe", "++++"},
                          Case{"\xfb\xff", "+/8="}, Case{"\xff", "/w=="}, Case{QByteArray(1, '\0'), "AA=="}}) {
        QByteArray out("old");
        EXPECT_EQ(EncodeBase64(c.bytes, out), static_cast<int>(c.text.size()));
        EXPECT_EQ(out, c.text) << c.bytes.toHex().constData();
    }
}

TEST(Base64, EmptyInputs)
{
    // On empty input the encoder clears its output while the decoder leaves it untouched. That
    // holds for empty text only: text such as "====" that decodes to nothing does replace the
    // output.
    QByteArray out("kept");
    EXPECT_EQ(EncodeBase64(QByteArray(), out), 0);
    EXPECT_TRUE(out.isEmpty());
    out = "kept";
    EXPECT_EQ(DecodeBase64(out, QByteArray()), 0);
    EXPECT_EQ(out, QByteArray("kept"));
}

TEST(Base64, LongInputStaysOnOneLine)
{
    QByteArray out;
    // 58 bytes make 20 groups of 4, or 80 characters, which is past the 76 at which MIME encoders
    // break lines.
    EXPECT_EQ(EncodeBase64(QByteArray(58, '\x5a'), out), 80);
    EXPECT_FALSE(out.contains('\n'));
    EXPECT_FALSE(out.contains('\r'));
    QByteArray back;
    DecodeBase64(back, out);
    EXPECT_EQ(back, QByteArray(58, '\x5a'));
}

// What the decoder accepts: it keeps only characters of the standard alphabet and decodes them as
// one stream, so breaks, padding anywhere, the URL-safe "-" and "_" and any other byte are skipped;
// a short final group gives its whole bytes and drops its leftover bits.
TEST(Base64, DecoderSkipsCharactersOutsideTheAlphabet)
{
    struct Case {
        QByteArray text, bytes;
    };
    // In "Zg==Zg==" the pads vanish and ZgZg is read as one group: 25, 32, 25, 32 give the bytes
    // 66 06 60. In "Zh==" the value 33 leaves the bits 0001 over, and they are ignored.
    const Case cases[] = {
        // whitespace and line breaks
        {"Zm9v\r\nYmFy", "foobar"},
        {" Zm 9v ", "foo"},
        {"Zm9v\tYmFy\v", "foobar"},
        // missing or extra padding
        {"Zm9vYg", "foob"},
        {"Zm9vYmE", "fooba"},
        {"Zg", "f"},
        {"Zm8", "fo"},
        {"Zm9vYmFy====", "foobar"},
        {"====", ""},
        // padding inside the text does not end a group
        {"Z=m9=v", "foo"},
        {"Zm8=Zm8=", "fo\x19\x9b"},
        {"Zg==Zg==", "f\x06`"},
        // leftover bits of the last group are dropped, not checked
        {"Zh==", "f"},
        // a lone final character makes no byte
        {"Zm9vY", "foo"},
        {"Z", ""},
        // the URL-safe alphabet's "-" and "_" are not part of the alphabet
        {"Zm_9-v", "foo"},
        {"-_-_", ""},
        // other bytes: NUL, UTF-8, punctuation
        {QByteArray("Zm\09v", 5), "foo"},
        {"Zm9v\xc3\xa9", "foo"},
        {"!Zm.9v*", "foo"},
        {"!!!", ""},
    };
    for (const Case& c : cases) {
        QByteArray out("old");
        EXPECT_EQ(DecodeBase64(out, c.text), static_cast<int>(c.bytes.size())) << c.text.toHex().constData();
        EXPECT_EQ(out, c.bytes) << c.text.toHex().constData();
    }
}

TEST(Base64, EveryByteValueRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
    // 37 leaves 1 when divided by 3, so the lengths 0, 37 and 74 end in a full group, one spare
    // byte and two spare bytes.
    for (qsizetype n = 0; n <= all.size(); n += 37) {
        QByteArray encoded, decoded;
        EncodeBase64(all.left(n), encoded);
        DecodeBase64(decoded, encoded);
        EXPECT_EQ(decoded, all.left(n)) << n;
    }
}

}  // namespace
