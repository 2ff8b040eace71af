// The shell's detail columns of one file: column title to the column's text.
#pragma once

#include "engine/OrderedMap.h"

#include <QString>

class FilePropReader {
public:
    FilePropReader() = default;
    virtual ~FilePropReader() = default;

    // Fills m_details for the file at `path`; false, with one error-log line and the map empty,
    // when the file's folder or the file cannot be reached.
    bool Read(QString path);

    // Titles in column order; a later column with the same title replaces the earlier text.
    OrderedMap<QString, QString> m_details;
};
