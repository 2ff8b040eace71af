// The first or last words of a document, read through Word automation.
#pragma once

#include <QString>

// The first n words (n > 0) or the last -n words (n < 0, the last word first) of the document,
// each reduced to its letters and digits and followed by one blank except the last wanted one;
// "" when n is 0 or the document cannot be opened.
QString GetWordDocumentWords(const QString& path, int n);
