/*
 * Verifies a file against a detached CMS signature with OpenSSL, then checks who signed it. The
 * trusted certificates are loaded first, the signature is parsed and verified against the file,
 * and only then are the signers examined. Failures leave through Fail, which stores the reason and
 * empties OpenSSL's error queue for this thread.
 */
#include "online/SignatureCheck.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "engine/NPublicText.h"

namespace {

// Makes a C free function part of the type, so the pointer needs no stored deleter and early
// returns release what was opened.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;

// Frees the stack alone: the certificates in it still belong to the CMS structure.
void FreeSigners(STACK_OF(X509) * signers) { sk_X509_free(signers); }
using SignersPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeSigners>>;

// The last OpenSSL error of this thread as text; the queue is emptied.
QString OpenSslError()
{
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0) return QString();
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromUtf8(text);
}

bool Fail(QString* error, const QString& text)
{
    // `text` is built before the call, so an OpenSslError() in it has read the queue before it is
    // cleared here.
    if (error) *error = text;
    ERR_clear_error();
    return false;
}

BioPtr OpenFile(const QString& path) { return BioPtr(BIO_new_file(NPublic::PathToBytes(path).constData(), "rb")); }

// The subject's one common name, or "" when there is none or more than one.
QString CommonName(X509* cert)
{
    const X509_NAME* subject = X509_get_subject_name(cert);
    const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    // The second search starts after the first hit, so two common names count as none.
    if (at < 0 || X509_NAME_get_index_by_NID(subject, NID_commonName, at) >= 0) return QString();
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
    if (length < 0) return QString();
    // The explicit length keeps an embedded NUL in the name, so "X", NUL, "Y" does not equal "X".
    QString name = QString::fromUtf8(reinterpret_cast<const char*>(utf8), length);
    OPENSSL_free(utf8);
    return name;
}

bool AllowsCodeSigning(X509* cert)
{
    // The flag must be tested too: without the extension OpenSSL reports all usage bits set, and
    // the second test alone would pass.
    return (X509_get_extension_flags(cert) & EXFLAG_XKUSAGE) && (X509_get_extended_key_usage(cert) & XKU_CODE_SIGN);
}

}  // namespace

bool VerifyFileSignature(const QString& filePath, const QString& signaturePath, const QString& trustedCertPath,
                         const QString& publisher, QString* error)
{
    ERR_clear_error();
    // CommonName gives "" for a certificate without a single name, which an empty publisher would
    // match.
    if (publisher.isEmpty()) return Fail(error, u"no expected publisher is set"_qs);

    StorePtr store(X509_STORE_new());
    if (!store || trustedCertPath.isEmpty() ||
        X509_STORE_load_file(store.get(), NPublic::PathToBytes(trustedCertPath).constData()) != 1)
        return Fail(error, u"cannot load the trusted certificate "_qs + trustedCertPath);
    // Every trusted certificate is an anchor, so a pinned signing certificate works as well as
    // its CA. The purpose is checked below as code signing, not the e-mail signing CMS assumes.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);

    BioPtr signature = OpenFile(signaturePath);
    if (!signature) return Fail(error, u"cannot open the signature "_qs + signaturePath);
    CmsPtr cms(d2i_CMS_bio(signature.get(), nullptr));
    if (!cms) return Fail(error, u"the signature is not a CMS structure: "_qs + OpenSslError());
    if (!CMS_is_detached(cms.get())) return Fail(error, u"the signature is not detached"_qs);

    BioPtr content = OpenFile(filePath);
    if (!content) return Fail(error, u"cannot open "_qs + filePath);
    // CMS_BINARY stops the line-ending translation that would change a program's bytes. With no
    // extra certificates passed, the signer's own must be inside the signature.
    if (CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr, CMS_BINARY) != 1)
        return Fail(error, u"the signature does not verify: "_qs + OpenSslError());

    SignersPtr signers(CMS_get0_signers(cms.get()));
    const int count = signers ? sk_X509_num(signers.get()) : 0;
    for (int i = 0; i < count; ++i) {
        X509* signer = sk_X509_value(signers.get(), i);
        // Both conditions must hold for the same certificate; the name on one signer and the usage
        // on another do not add up.
        if (CommonName(signer) == publisher && AllowsCodeSigning(signer)) return true;
    }
    return Fail(error, u"the signer is not the code-signing certificate of "_qs + publisher);
}
