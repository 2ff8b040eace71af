// Registration of the file-manager extension library for the current user: the library is
// loaded into this process and its own registration exports do the work.
#pragma once

#include <QString>

class QWidget;

namespace ShellRegistration {

// The extension library in the program folder.
QString GetLibraryPath();

// Loads the library and calls its "DllRegisterServer". Problems are shown in message boxes
// owned by `owner`; false when the library or the export is missing.
bool Register(QWidget* owner, const QString& libraryPath);

// Loads the library and calls "DllCanUnloadNow", then "DllUnregisterServer". Problems are shown
// in message boxes owned by `owner`; true only when the library unregistered itself.
bool Unregister(QWidget* owner, const QString& libraryPath);

}  // namespace ShellRegistration
