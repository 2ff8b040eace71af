// Text helpers of the platform layer: UTF-16 and UTF-8 conversions of texts (script text,
// menu texts, verbs) and comparisons that ignore the case of ASCII letters (registry names, verbs).
// Paths are bytes that need not be UTF-8: they go through support::BytesToWide and
// support::WideToBytes (support/Paths.h), which carry every byte.
#pragma once

#include <string>
#include <string_view>

// Every lone surrogate becomes '?'.
std::string Utf16ToUtf8(std::u16string_view text);
// Each byte that does not start a valid, shortest-form sequence becomes U+FFFD; a byte-order mark
// stays in the text as U+FEFF.
std::u16string Utf8ToUtf16(std::string_view text);

// ASCII letters in lower case; every other character unchanged.
std::u16string AsciiLower(std::u16string_view text);
bool AsciiEqualNoCase(std::u16string_view a, std::u16string_view b);
