// Runs a private copy of cvcmd whose favourites folder the test fills.
#pragma once

#include "engine/StringArchive.h"
#include "TestUtil.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace testutil {

struct CvcmdResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Under AddressSanitizer, whose shadow memory takes far more address space and data than any cap
// on a child's memory leaves.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// What a finished cvcmd process gave: its exit code (-1 when a signal ended it) and its output.
inline CvcmdResult ResultOf(QProcess& p)
{
    CvcmdResult r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Puts a copy of the built cvcmd in `folder` (ending in "/") with what it loads from its folder: the
// tag table, and links to the built reader modules. False when the program could not be copied.
inline bool InstallCvcmd(const QString& folder)
{
    const QString built = QStringLiteral(CORVALE_BIN_DIR "/");
    if (!QFile::copy(built + "cvcmd", folder + "cvcmd")) return false;
    QFile::setPermissions(folder + "cvcmd", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::copy(built + "PropertyTag.txt", folder + "PropertyTag.txt");
    for (const char* module : {"corvale-digest.so", "corvale-exif.so", "corvale-media.so"})
        QFile::link(built + module, folder + module);
    return true;
}

class CvcmdRunner {
public:
    CvcmdRunner()
    {
        m_program = m_dir.filePath("cvcmd");
        InstallCvcmd(m_dir.path() + u'/');
        QDir(m_dir.path()).mkpath("favorite");
        QDir(m_dir.path()).mkpath("work");
    }
    bool valid() const { return m_dir.isValid() && QFile::exists(m_program); }

    // Writes favorite/<name>.cvr with the rule lines.
    bool AddRule(const QString& name, const QStringList& rules) const
    {
        return StringArchive::StoreStringArrayFile(m_dir.filePath("favorite/" + name + ".cvr"), rules);
    }
    // A folder for the files a test renames.
    QString work() const { return m_dir.filePath("work"); }
    QString data() const { return m_dir.filePath("xdg"); }

    // The folder that holds the program copy, with a trailing "/".
    QString programFolder() const { return m_dir.path() + u'/'; }

    // Runs the copy in `cwd` (default: the work folder) with `env` (default: this process's
    // environment); the error log goes to the runner's own data folder.
    // `childSetup`, when given, runs in the child before cvcmd starts (a resource limit, say).
    CvcmdResult Run(const QStringList& args, const QString& cwd = QString(),
                    QProcessEnvironment env = QProcessEnvironment::systemEnvironment(),
                    const std::function<void()>& childSetup = {}) const
    {
        QProcess p;
        env.insert("XDG_DATA_HOME", data());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(cwd.isEmpty() ? work() : cwd);
        if (childSetup) p.setChildProcessModifier(childSetup);
        p.start(m_program, args);
        p.waitForFinished(120000);
        return ResultOf(p);
    }
    QString ErrorLog() const { return QString::fromUtf8(ReadFile(data() + "/Corvale4/ErrorLog.txt")); }

private:
    QTemporaryDir m_dir;
    QString m_program;
};

}  // namespace testutil
