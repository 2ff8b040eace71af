// MP3 fixtures: silence encoded by lame, tags written by id3v2 or built byte by byte.
#pragma once

#include "TestUtil.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <cstdint>

namespace testutil {

// Runs an installed tool; "" on success, otherwise what went wrong.
inline QString RunTool(const QString& tool, const QStringList& args)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return tool + u" is not installed (scripts/setup.sh installs it)"_qs;
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return tool + u" "_qs + args.join(u' ') + u" failed: "_qs + QString::fromLocal8Bit(p.readAllStandardError());
    return QString();
}

// Half a second of 16-bit stereo silence as a WAV file.
inline QByteArray SilenceWav(uint32_t rate)
{
    const uint32_t dataSize = rate / 2 * 4;
    QByteArray wav;
    auto le32 = [&wav](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [&wav](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav.append("RIFF");
    le32(36 + dataSize);
    wav.append("WAVEfmt ");
    le32(16);
    le16(1);
    le16(2);
    le32(rate);
    le32(rate * 4);
    le16(4);
    le16(16);
    wav.append("data");
    le32(dataSize);
    wav.append(QByteArray(dataSize, '\0'));
    return wav;
}

// Encodes silence at `rate` with lame and the given options into `mp3`; "" on success.
inline QString EncodeSilence(const QString& mp3, uint32_t rate, const QStringList& lameOptions)
{
    const QString wav = mp3 + u".wav"_qs;
    if (!WriteFile(wav, SilenceWav(rate))) return u"cannot write "_qs + wav;
    const QString error = RunTool(u"lame"_qs, QStringList{u"--quiet"_qs} + lameOptions + QStringList{wav, mp3});
    QFile::remove(wav);
    return error;
}

// ID3v2 building blocks.
// Ten silent MPEG-1 layer III frames of 128 kbit/s at 44.1 kHz (417 bytes each).
inline QByteArray SilentFrames()
{
    QByteArray frame("\xFF\xFB\x90\x64", 4);
    frame.append(417 - 4, '\0');
    return frame.repeated(10);
}

inline QByteArray SyncSafe(uint32_t n)
{
    QByteArray b(4, '\0');
    for (int i = 3; i >= 0; --i, n >>= 7) b[i] = static_cast<char>(n & 0x7F);
    return b;
}

inline QByteArray Id3v2Frame(int major, const char* id, const QByteArray& payload)
{
    QByteArray frame(id);
    if (major >= 4) {
        frame += SyncSafe(static_cast<uint32_t>(payload.size()));
    } else {
        const uint32_t be = qToBigEndian(static_cast<uint32_t>(payload.size()));
        frame.append(reinterpret_cast<const char*>(&be), 4);
    }
    return frame + QByteArray(2, '\0') + payload;
}

inline QByteArray Id3v2Tag(int major, const QByteArray& frames)
{
    QByteArray tag("ID3");
    tag += static_cast<char>(major);
    tag += QByteArray(2, '\0');
    return tag + SyncSafe(static_cast<uint32_t>(frames.size())) + frames;
}

// Text-frame payloads by encoding.
inline QByteArray Latin1Text(const QByteArray& bytes) { return QByteArray(1, '\0') + bytes; }

inline QByteArray Utf16Text(const QString& text, bool bigEndian)
{
    QByteArray p(1, '\1');
    p += bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
        p += bigEndian ? hi : lo;
        p += bigEndian ? lo : hi;
    }
    return p;
}

// A 128-byte ID3v1.1 tag.
inline QByteArray Id3v1Tag(const QByteArray& title, const QByteArray& artist, const QByteArray& album,
                           unsigned char genre)
{
    auto field = [](const QByteArray& s, int n) { return s.left(n) + QByteArray(n - qMin<int>(n, s.size()), '\0'); };
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field("2001", 4) + field("", 28) +
           QByteArray(1, '\0') + QByteArray(1, '\x05') + QByteArray(1, static_cast<char>(genre));
}

}  // namespace testutil
