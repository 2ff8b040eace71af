// UTF-16 and UTF-8 conversions of the platform layer (paths, registry text, command lines).
#pragma once

#include <string>
#include <string_view>

// Every lone surrogate becomes '?'.
std::string Utf16ToUtf8(std::u16string_view text);
// Each byte that does not start a valid, shortest-form sequence becomes U+FFFD; a byte-order mark
// stays in the text as U+FEFF.
std::u16string Utf8ToUtf16(std::string_view text);
