// Fixtures made by installed tools: pictures by ImageMagick, MP3 files by lame.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace testutil {

inline QString ImageMagickConvert()
{
    // The distribution's own program first: a wrapper earlier on PATH may stand in for it.
    if (QFile::exists(QStringLiteral("/usr/bin/convert"))) return QStringLiteral("/usr/bin/convert");
    return QStandardPaths::findExecutable(QStringLiteral("convert"));
}

// Runs `convert <args...> <writer><target>`; true when the target was written. The writer is an
// output format prefix such as "PNG24:" or empty.
inline bool MakePicture(const QString& target, const QStringList& args, const QString& writer = QString())
{
    const QString convert = ImageMagickConvert();
    if (convert.isEmpty()) return false;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QProcess p;
    p.start(convert, QStringList(args) << writer + target);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
           QFile::exists(target);
}

// Runs an installed tool; "" on success, otherwise what went wrong.
inline QString RunMediaTool(const QString& tool, const QStringList& args)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return tool + QStringLiteral(" is not installed");
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return QString();
}

}  // namespace testutil
