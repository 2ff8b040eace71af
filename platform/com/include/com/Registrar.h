// The registrar: runs a registry script in the grammar of the ATL registrar.
//
//   HKCU { NoRemove Software { ForceRemove 'My Key' = s 'text' { val Name = s '%MODULE%' } } }
//
// A root (HKCU, HKCR, HKLM or their long names) holds keys; a key may be NoRemove (created when
// missing, never deleted) or ForceRemove (deleted with all its subkeys before it is written), may
// set its default value ("= s 'text'") and holds named values ("val Name = s 'text'") and
// subkeys in braces. Texts with blanks are quoted with single quotes ('' is one quote).
// "%NAME%" is replaced from the replacement list ("%%" is one percent sign) inside each name and
// text after the script is split, so a replacement can never change the script's structure.
//
// Registration writes every key and value. Unregistration removes the named values, removes
// ForceRemove keys with everything below them, removes a plain key once nothing is left below
// it, never removes a NoRemove key, and skips keys that are missing. In per-user mode HKCR
// stands for HKEY_CURRENT_USER\Software\Classes.
#pragma once

#include "com/ComTypes.h"

#include <string>
#include <string_view>
#include <vector>

struct RegistrarReplacement {
    std::u16string name;
    std::u16string value;
};

// S_OK, DISP_E_EXCEPTION for a script that cannot be read, or the failing registry call's
// HRESULT. The script is read whole before the registry is touched, and runs as one registry
// transaction (Registry.h): all of it is written, or nothing.
HRESULT RunRegistryScript(std::string_view scriptUtf8, const std::vector<RegistrarReplacement>& replacements,
                          bool doRegister, bool perUser);
