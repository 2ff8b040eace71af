// NPublic: the product, the system's error texts, the WOW64 switches and opening documents.
#pragma once

#include <QString>

namespace NPublic {

// Product constants.
inline constexpr char16_t kProductName[] = u"Corvale Pro";
inline constexpr char16_t kDisplayVersion[] = u"4.51";
inline constexpr char16_t kFileVersion[] = u"4.5.1.1";

QString GetVersionBanner();

// The errno that stands for the exception in flight (call inside a catch block): ENOMEM for an
// allocation failure, the errno of a std::system_error of the generic category, ECANCELED for
// anything else.
int CurrentExceptionError();

// "[code]message" for a system error code (errno).
QString GetSystemErrorText(int code);

// Opens a document or web address with its associated program (xdg-open, never a shell).
bool OpenUrl(const QString& target);

}  // namespace NPublic
