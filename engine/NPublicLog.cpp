/*
 * Carries the engine's log and printf calls over to the support library. Both formatting functions
 * turn their arguments into support::LogArg values with PlainArgs and pass the format on as a view
 * of its UTF-16 units; the formatting itself is left to the support library.
 */
#include "engine/NPublicLog.h"

#include "engine/NPublicText.h"

#include "support/ErrorLog.h"

#include <string>
#include <vector>

namespace NPublic {

namespace {

// The text's UTF-16 units as the support library takes them.
std::u16string_view View(const QString& text)
{
    // The length is passed along, so a NUL inside the text does not end the view. The view points
    // into `text` and must not outlive it.
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

QString FromBytes(const std::string& bytes)
{
    return PathFromBytes(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::vector<support::LogArg> PlainArgs(std::initializer_list<LogArg> args)
{
    std::vector<support::LogArg> plain;
    plain.reserve(args.size());
    // Arguments keep their order.
    for (const LogArg& arg : args) {
        if (arg.isText())
            plain.emplace_back(View(arg.text()));
        else
            plain.emplace_back(arg.value());
    }
    return plain;
}
}  // namespace

QString FormatPrintf(QStringView format, std::initializer_list<LogArg> args)
{
    const std::vector<support::LogArg> plain = PlainArgs(args);
    return QString::fromStdU16String(support::FormatPrintf(
        std::u16string_view(reinterpret_cast<const char16_t*>(format.utf16()), static_cast<size_t>(format.size())),
        plain));
}

QString GetErrorLogPath() { return FromBytes(support::ErrorLogPath()); }

void WriteErrorLogLine(QStringView format, std::initializer_list<LogArg> args)
{
    const std::vector<support::LogArg> plain = PlainArgs(args);
    support::WriteErrorLogLine(
        std::u16string_view(reinterpret_cast<const char16_t*>(format.utf16()), static_cast<size_t>(format.size())),
        plain);
}
}  // namespace NPublic
