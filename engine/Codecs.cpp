#include "Codecs.h"

#include <cstdlib>
#include <utility>

Rc4State::Rc4State()
{
    for (int k = 0; k < 256; ++k) s[k] = static_cast<uint8_t>(k);
}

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
        bytes.append(static_cast<char>(std::strtoul(pair, nullptr, 16) & 0xFF));
    }
    return bytes;
}

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

int EncodeBase64(const QByteArray& input, QByteArray& output)
{
    output.clear();
    if (input.isEmpty()) return 0;
    output.reserve((input.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const uint8_t*>(input.constData());
    qsizetype left = input.size();
    for (; left > 0; p += 3, left -= 3) {
        const uint32_t group =
            uint32_t(p[0]) << 16 | (left > 1 ? uint32_t(p[1]) << 8 : 0) | (left > 2 ? uint32_t(p[2]) : 0);
        output.append(kBase64Alphabet[(group >> 18) & 63]);
        output.append(kBase64Alphabet[(group >> 12) & 63]);
        output.append(left > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=');
        output.append(left > 2 ? kBase64Alphabet[group & 63] : '=');
        if (left < 3) break;
    }
    return static_cast<int>(output.size());
}

int DecodeBase64(QByteArray& output, const QByteArray& input)
{
    if (input.isEmpty()) return 0;
    QByteArray bytes;
    bytes.reserve(input.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int sextets = 0;
    for (char c : input) {
        const int value = Base64Value(c);
        if (value < 0) continue;
        group = group << 6 | static_cast<uint32_t>(value);
        if (++sextets == 4) {
            bytes.append(static_cast<char>(group >> 16));
            bytes.append(static_cast<char>(group >> 8));
            bytes.append(static_cast<char>(group));
            group = 0;
            sextets = 0;
        }
    }
    // A short final group gives the whole bytes its bits make; the rest is dropped.
    const int bits = sextets * 6;
    group <<= 24 - bits;
    for (int k = 0; k < bits / 8; ++k) bytes.append(static_cast<char>(group >> (16 - 8 * k)));
    output = bytes;
    return static_cast<int>(output.size());
}
