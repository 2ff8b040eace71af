// Encryption and decryption of names (MD5, Base64, RC4 with hexadecimal text).
#pragma once

#include <QString>

// Parses the command text of an ENCRYPT or DECRYPT rule ("part method [\"password\"]") and rewrites
// `name` (name with extension).
void ApplyNameCipherRule(QString command, bool encrypt, QString& name);

// Transforms `text` by the method word "MD5", "Base64" or "RC4" (exact). Returns "" for any other
// method word and for MD5 decryption.
QString CipherNameText(const QString& text, const QString& method, const QString& password, bool encrypt);
