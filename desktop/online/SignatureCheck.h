// Signature check of a downloaded setup program: a detached CMS signature (DER) made by a
// code-signing certificate that chains to a trusted certificate and names the expected
// publisher as its common name.
#pragma once

#include <QString>

// True when `signaturePath` holds a valid detached signature of the file at `filePath`, made
// by a certificate that chains to a certificate of the PEM file `trustedCertPath` (any
// certificate there is a trust anchor), allows code signing and whose subject's common name is
// exactly `publisher`. Otherwise false, with the reason in `error` when given.
bool VerifyFileSignature(const QString& filePath, const QString& signaturePath, const QString& trustedCertPath,
                         const QString& publisher, QString* error = nullptr);
