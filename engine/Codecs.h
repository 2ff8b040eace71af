// Byte-string codecs of the name cipher: RC4, hexadecimal text and Base64.
#pragma once

#include <QByteArray>
#include <cstdint>

// RC4 (ARCFOUR). A fresh state is the identity permutation with both indices 0.
struct Rc4State {
    Rc4State();
    uint8_t s[256];
    uint8_t i = 0;
    uint8_t j = 0;
};

// Key schedule; i and j are 0 afterwards.
void Rc4SetKey(Rc4State& state, const uint8_t* key, int length);

// Combines `data` with the key stream; encryption and decryption are the same operation. An empty
// key skips the key schedule, so the key stream is that of the fresh state (the identity
// permutation): defined and reversible, though it hides nothing.
QByteArray Rc4Crypt(Rc4State& state, const QByteArray& data, const QByteArray& key);

// `text` becomes the hexadecimal text of its RC4 cipher bytes (fresh state per call).
void Rc4EncryptToHex(QByteArray& text, const QByteArray& key);
// `text` (hexadecimal digits) becomes the RC4-deciphered bytes (fresh state per call).
void Rc4DecryptFromHex(QByteArray& text, const QByteArray& key);

// Two uppercase digits per byte, high four bits first.
QByteArray BytesToHex(const QByteArray& bytes);
// Pairs of characters read as base-16 numbers by the C runtime's string-to-unsigned-long rules;
// the byte is the number's low 8 bits; an odd last character is ignored.
QByteArray HexToBytes(const QByteArray& text);

// RFC 4648 Base64 on one line with "=" fill. Returns the number of characters written (0 for an
// empty input, with `output` emptied). Out of memory, both codecs throw std::bad_alloc: the file
// fails, rather than taking an empty text.
int EncodeBase64(const QByteArray& input, QByteArray& output);
// Skips every character outside the alphabet ("=" and line breaks included) and decodes the rest
// in groups of four; a short final group gives the whole bytes it holds. Returns the number of bytes
// written; an empty input returns 0 and leaves `output` as it was.
int DecodeBase64(QByteArray& output, const QByteArray& input);
