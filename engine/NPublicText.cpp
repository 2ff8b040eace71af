#include "engine/NPublicText.h"

#include "support/Paths.h"

#include <QStringDecoder>

namespace NPublic {

namespace {

// The text's UTF-16 units as the support library takes them.
std::u16string_view View(const QString& text)
{
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

}  // namespace

std::string NativePath(const QString& path) { return support::WideToBytes(View(path)); }

void AppendNativePath(std::string& out, const QString& path) { support::AppendBytes(out, View(path)); }

QByteArray PathToBytes(const QString& path)
{
    const std::string bytes = support::WideToBytes(View(path));
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString PathFromBytes(QByteArrayView bytes)
{
    // Plain ASCII, as most names are, is the same text in every form.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype i = 0;
    while (i < bytes.size() && p[i] < 0x80) ++i;
    if (i == bytes.size()) return QString::fromLatin1(bytes.data(), bytes.size());
    return QString::fromStdU16String(
        support::BytesToWide(std::string_view(bytes.data(), static_cast<size_t>(bytes.size()))));
}

QByteArray WideToUtf8(const QString& text)
{
    qsizetype nul = text.indexOf(QChar(0));
    return (nul < 0 ? text : text.left(nul)).toUtf8();
}

QString Utf8ToWide(const QByteArray& text)
{
    qsizetype nul = text.indexOf('\0');
    const QByteArray bytes = nul < 0 ? text : text.left(nul);
    // A leading byte-order mark stays in the text as U+FEFF.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder(bytes);
}
}  // namespace NPublic
