// A German locale for checks that dates and times stay English whatever the process locale is.
// It is compiled with localedef into a private folder that LOCPATH points to, so the machine needs
// no generated locales; without localedef or the locale sources the checks are skipped.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace testutil {

class GermanLocale {
public:
    static constexpr const char* kName = "de_DE.UTF-8";

    GermanLocale()
    {
        if (!m_dir.isValid()) return;
        QProcess localedef;
        localedef.start(u"localedef"_qs,
                        {u"-i"_qs, u"de_DE"_qs, u"-f"_qs, u"UTF-8"_qs, m_dir.filePath(QString::fromLatin1(kName))});
        localedef.waitForFinished(60000);
        m_ok = QFileInfo(m_dir.filePath(QString::fromLatin1(kName) + u"/LC_TIME"_qs)).isFile();
    }

    bool ok() const { return m_ok; }
    QString path() const { return m_dir.path(); }

    // `base` with LOCPATH, LC_ALL and LANG naming this locale.
    QProcessEnvironment Environment(QProcessEnvironment base) const
    {
        base.insert(u"LOCPATH"_qs, path());
        base.insert(u"LC_ALL"_qs, QString::fromLatin1(kName));
        base.insert(u"LANG"_qs, QString::fromLatin1(kName));
        return base;
    }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

}  // namespace testutil
