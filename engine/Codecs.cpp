/*
 * Converts byte strings between plain, RC4-ciphered, hexadecimal and Base64 form. Encryption runs
 * the bytes through the cipher and then writes them as hex; decryption takes the same two steps in
 * reverse order. The cipher's permutation and indices live in the caller's Rc4State, which each
 * call of the two hex functions creates anew.
 */
#include "Codecs.h"

#include <cstdlib>
#include <utility>

Rc4State::Rc4State()
{
    for (int k = 0; k < 256; ++k) s[k] = static_cast<uint8_t>(k);
}

// `length` must be above 0, because the key bytes are repeated by `k % length`; Rc4Crypt calls
// this only for a key that is not empty.
void Rc4SetKey(Rc4State& state, const uint8_t* key, int length)
{
    for (int k = 0; k < 256; ++k) state.s[k] = static_cast<uint8_t>(k);
    uint8_t j = 0;
    for (int k = 0; k < 256; ++k) {
        j = static_cast<uint8_t>(j + state.s[k] + key[k % length]);
        std::swap(state.s[k], state.s[j]);
    }
    state.i = 0;
    state.j = 0;
}

QByteArray Rc4Crypt(Rc4State& state, const QByteArray& data, const QByteArray& key)
{
    if (!key.isEmpty())
        Rc4SetKey(state, reinterpret_cast<const uint8_t*>(key.constData()), static_cast<int>(key.size()));
    QByteArray out(data.size(), Qt::Uninitialized);
    uint8_t* s = state.s;
    uint8_t i = state.i, j = state.j;
    for (qsizetype k = 0; k < data.size(); ++k) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        out[k] = static_cast<char>(data[k] ^ s[static_cast<uint8_t>(s[i] + s[j])]);
    }
    // Storing the indices back lets a later call with an empty key continue the key stream where
    // this one ended.
    state.i = i;
    state.j = j;
    return out;
}

void Rc4EncryptToHex(QByteArray& text, const QByteArray& key)
{
    Rc4State state;
    text = BytesToHex(Rc4Crypt(state, text, key));
}

void Rc4DecryptFromHex(QByteArray& text, const QByteArray& key)
{
    Rc4State state;
    text = Rc4Crypt(state, HexToBytes(text), key);
}

QByteArray BytesToHex(const QByteArray& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QByteArray text;
    text.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Where char is signed, a byte such as 0xAB would be negative and index outside kDigits;
        // unsigned it gives 10 and 11, so "AB".
        const auto b = static_cast<uint8_t>(c);
        text.append(kDigits[b >> 4]);
        text.append(kDigits[b & 15]);
    }
    return text;
}

QByteArray HexToBytes(const QByteArray& text)
{
    QByteArray bytes;
    const qsizetype pairs = text.size() / 2;
    bytes.reserve(pairs);
    for (qsizetype k = 0; k < pairs; ++k) {
        const char pair[3] = {text[2 * k], text[2 * k + 1], '\0'};
        // "4F" gives 79, and a pair that starts with no digit, such as "G1", gives 0.
        bytes.append(static_cast<char>(std::strtoul(pair, nullptr, 16) & 0xFF));
    }
    return bytes;
}

int EncodeBase64(const QByteArray& input, QByteArray& output)
{
    output = input.toBase64();
    return static_cast<int>(output.size());
}

int DecodeBase64(QByteArray& output, const QByteArray& input)
{
    if (input.isEmpty()) return 0;
    // Qt's default decoding skips every character outside the standard alphabet and gives the
    // whole bytes of a short final group.
    output = QByteArray::fromBase64(input);
    return static_cast<int>(output.size());
}
