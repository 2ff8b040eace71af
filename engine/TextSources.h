// Text sources of PREFIX, SUFFIX and INSERT: counters, dates, random text, digests, tags and more.
#pragma once

#include "engine/RenameRules.h"

#include <QString>

// The longest working name, and so the longest inserted text, in UTF-16 code units. A file name holds at
// most 255 bytes, but later rules (remove, replace, an MD5 or decrypting cipher) can bring a longer
// working name back under that, so the bound is far above it: the longest path Windows accepts. It
// keeps every call cheap: counts and widths are checked against it before anything is allocated.
inline constexpr qsizetype kMaxWorkingNameLength = 32767;

// Throws std::length_error when a working name or inserted text of `length` units would exceed
// kMaxWorkingNameLength; ApplyRenameRules turns that into its failure result.
void CheckWorkingNameLength(qsizetype length);

// The text of a source word with its parameter; a word that names no source gives "". A text longer
// than kMaxWorkingNameLength throws std::length_error.
QString GetSourceText(const QString& word, const QString& param, const SourceContext& ctx);

// Whether a source word's text comes from the file itself (its times, its contents, its tags)
// rather than from its path, its row and the clock alone, as the table of sources
// (RuleGrammar::kSources) says; false for a word that names no source.
bool SourceReadsFile(QStringView word);

// Each family of sources answers for its own source words (compared exactly) and returns false for
// any other word. The basic ones are here; the others are in readers/, reached through
// ReaderModule.h.

// "digit", "randomcharacters", "foldername", dates and times: the path, the row, the clock and the
// file's times (the sources of origin Names and FileTimes).
bool GetBasicSourceText(const QString& word, const QString& param, const SourceContext& ctx, QString& text);
// "file_crc32_code", "file_md5_hash", "file_sha1_hash", "file_sha256_hash".
bool GetDigestSourceText(const QString& word, const QString& param, const SourceContext& ctx, QString& text);
// "exif_data" with its renderings.
bool GetExifSourceText(const QString& word, const QString& param, const SourceContext& ctx, QString& text);
// "mp3tagv1", "mp3tagv2".
bool GetMp3SourceText(const QString& word, const QString& param, const SourceContext& ctx, QString& text);
// "image", "shell_details", "office_word_doc".
bool GetMediaSourceText(const QString& word, const QString& param, const SourceContext& ctx, QString& text);
