// Encryption and decryption of names (MD5, Base64, RC4 with hexadecimal text).
#pragma once

#include <QString>

// Parses the command text of an ENCRYPT or DECRYPT rule and rewrites `name` (name with extension).
void ApplyNameCipherRule(QString command, bool encrypt, QString& name);
