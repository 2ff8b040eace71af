// Text sources of PREFIX, SUFFIX and INSERT: counters, dates, random text, digests, tags and more.
#pragma once

#include "RenameRules.h"

#include <QString>

// The text of a source word with its parameter; a word that names no source gives "".
QString GetSourceText(const QString& word, const QString& param, const SourceContext& ctx);

// Sources that need only the path, the row and the clock ("digit", "randomcharacters", "foldername",
// dates and times). False when the word is not one of them.
bool GetBasicSourceText(const QString& word, const QString& param, const SourceContext& ctx, QString& text);

// Sources that read the file's content or properties (digests, image, tags, EXIF, shell columns,
// document words). False when the word is not one of them.
bool GetContentSourceText(const QString& word, const QString& param, const SourceContext& ctx, QString& text);
