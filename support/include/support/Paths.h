// File names are bytes. The wide (UTF-16) form carries them losslessly: valid UTF-8 decodes as
// usual and every byte that is not part of valid UTF-8 becomes the lone surrogate U+DC00 + byte
// (U+DC80..U+DCFF), which encodes back to that byte.
#pragma once

#include <string>
#include <string_view>

namespace support {

std::u16string BytesToWide(std::string_view bytes);
// Lone surrogates outside U+DC80..U+DCFF, which no name on disk produces, become U+FFFD.
std::string WideToBytes(std::u16string_view wide);
// Appends WideToBytes(wide) to `out`.
void AppendBytes(std::string& out, std::u16string_view wide);

// True when `path` can be handed to the system as it is: not empty and no NUL byte inside.
bool IsUsablePath(std::string_view path);

// Folders, each with a trailing "/"; "" when it cannot be found.
std::string ProgramFolder();  // folder of the running executable
std::string AppDataFolder();  // $XDG_DATA_HOME (when absolute) or ~/.local/share, created when missing
std::string DataFolder();     // AppDataFolder() + "Corvale4/", computed at the first call and kept
std::string TempFolder();     // $TMPDIR or /tmp

// Creates every missing level of the folder `path`: 0 when all of it is a folder now, with `created`
// (when given) true only when the deepest level was created by this call; or the errno of the level
// that failed (ENOTDIR for one that is not a folder), the walk stopped there.
int CreateFolderPath(std::string path, bool* created = nullptr);
// The folder part up to and including the last "/" ("" when there is none).
std::string_view FolderOf(std::string_view path);

// Control characters (U+0000..U+001F, U+007F..U+009F) written as "\xNN", so one text stays one line
// and no terminal sequence passes through.
std::u16string EscapeControls(std::u16string_view text);
// Appends WideToBytes(EscapeControls(text)) to `out`.
void AppendEscapedBytes(std::string& out, std::u16string_view text);

}  // namespace support
