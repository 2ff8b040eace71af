// corvale-mkcvr <rules.txt> <out.cvr>: one rule line per text line; empty lines are left out.
#include "engine/StringArchive.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

// Returns 2 for wrong usage, 1 where a file cannot be opened or written, and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: corvale-mkcvr <rules.txt> <out.cvr>\n");
        return 2;
    }
    QFile in(QFile::decodeName(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "corvale-mkcvr: cannot open %s\n", argv[1]);
        return 1;
    }
    QStringList rules;
    for (const QString& line : QString::fromUtf8(in.readAll()).split(u'\n')) {
        QString rule = line;
        // Dropping the '\r' first makes a blank CRLF line empty too: "a\r\n\r\nb\n" gives the
        // rules "a" and "b".
        if (rule.endsWith(u'\r')) rule.chop(1);
        if (!rule.isEmpty()) rules.append(rule);
    }
    // Opened only after the input was read, so a missing input does not truncate an existing
    // output.
    QFile out(QFile::decodeName(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(StringArchive::StoreStringArray(rules)) < 0) {
        std::fprintf(stderr, "corvale-mkcvr: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
