// NPublic: a file name's bytes and its wide form, and UTF-8 text.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <string>

namespace NPublic {

// A file name's bytes and its wide form, losslessly: bytes that are not UTF-8 travel as the lone
// surrogates U+DC80..U+DCFF. Every path handed to the system goes through PathToBytes.
QByteArray PathToBytes(const QString& path);
QString PathFromBytes(QByteArrayView bytes);
// The same bytes as the support library takes them.
std::string NativePath(const QString& path);
// Appends NativePath(path) to `out`.
void AppendNativePath(std::string& out, const QString& path);

QByteArray WideToUtf8(const QString& text);
QString Utf8ToWide(const QByteArray& text);

}  // namespace NPublic
