/*
 * Serves string-table texts from XML embedded in the program: the first lookup registers the
 * resources and parses the whole table into a hash, which later lookups reuse.
 */
#include "frame/Resource.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

void InitDesktopResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(Corvale4);
        Q_INIT_RESOURCE(Corvale4Tables);
        return true;
    }();
    (void)done;
}

namespace {

QHash<unsigned, QString> LoadTable()
{
    QHash<unsigned, QString> table;
    InitDesktopResources();
    QFile file(QStringLiteral(":/resources/strings.xml"));
    if (!file.open(QIODevice::ReadOnly)) return table;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"string") {
            const unsigned id = xml.attributes().value(QLatin1String("id")).toUInt();
            // readElementText stops on the end tag, so the loop continues with the next element; a
            // repeated id keeps its last text.
            table.insert(id, xml.readElementText());
        }
    }
    return table;
}

}  // namespace

QString LoadResString(unsigned id)
{
    static const QHash<unsigned, QString> table = LoadTable();
    return table.value(id);
}
