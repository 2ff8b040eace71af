// The byte format of a string array as rule files (.cvr) and job files (.cvn) store it:
// a count, then each string with a UTF-16 marker and the shortest length form.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace StringArchive {

enum class LoadError { None, EndOfFile, Generic, CannotOpen };

// Appends the array's bytes to `out`.
void StoreStringArray(QByteArray& out, const QStringList& array);
QByteArray StoreStringArray(const QStringList& array);

// Reads archived values from a byte buffer; once an error occurs every later read fails too.
class Reader {
public:
    explicit Reader(const QByteArray& data) : m_data(data) {}
    bool ReadStringArray(QStringList& array);
    bool ReadString(QString& text);
    bool ReadByte(uint8_t& value);
    LoadError error() const { return m_error; }
    qsizetype position() const { return m_pos; }

private:
    bool Take(void* dst, qsizetype size);
    template <class T>
    bool ReadLe(T& value);

    QByteArray m_data;
    qsizetype m_pos = 0;
    LoadError m_error = LoadError::None;
};

// Loads one string array from a file (a rule file); trailing bytes are ignored.
// A file held by another writer counts as one that cannot be opened.
LoadError LoadStringArrayFile(const QString& path, QStringList& array);
// Writes one string array as a new file (replacing an existing one). False when it cannot be written.
bool StoreStringArrayFile(const QString& path, const QStringList& array);

QString LoadErrorText(LoadError error);

}  // namespace StringArchive
