#include "NameCipher.h"

#include "Codecs.h"
#include "engine/NPublicText.h"
#include "engine/RuleGrammar.h"
#include "engine/TextUtil.h"

#include <QCryptographicHash>

namespace {

// A name's exact bytes, up to a NUL: a byte that is not UTF-8 is itself, not "?", so different
// names give different digests and a cipher's round trip gives the name back.
QByteArray NameBytes(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return NPublic::PathToBytes(nul < 0 ? text : text.left(nul));
}

// The name that decrypted bytes, up to a NUL, spell, byte for byte.
QString NameFromBytes(const QByteArray& bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return NPublic::PathFromBytes(nul < 0 ? QByteArrayView(bytes) : QByteArrayView(bytes).first(nul));
}

}  // namespace

QString CipherNameText(const QString& text, const QString& method, const QString& password, bool encrypt)
{
    using RuleGrammar::CipherMethod;
    using RuleGrammar::Word;
    QByteArray bytes = NameBytes(text);
    if (method == Word(CipherMethod::Md5)) {
        if (!encrypt) return QString();
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
    }
    if (method == Word(CipherMethod::Base64)) {
        QByteArray out;
        if (encrypt) {
            EncodeBase64(bytes, out);
            return QString::fromLatin1(out);
        }
        DecodeBase64(out, bytes);
        return NameFromBytes(out);
    }
    if (method == Word(CipherMethod::Rc4)) {
        const QByteArray key = TextUtil::WideToCp1252(password);
        if (encrypt) {
            Rc4EncryptToHex(bytes, key);
            return QString::fromLatin1(bytes);
        }
        Rc4DecryptFromHex(bytes, key);
        return NameFromBytes(bytes);
    }
    return QString();
}

void ApplyNameCipherRule(QString command, bool encrypt, QString& name)
{
    // The cipher's own split: a dot at index 1 or later separates name part and extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString namePart = dot >= 1 ? name.left(dot) : name;
    const QString extension = dot >= 1 ? name.mid(dot + 1) : QString();

    const qsizetype firstBlank = command.indexOf(u' ');
    if (firstBlank < 0) return;
    const QString part = command.left(firstBlank);
    QString rest = command.mid(firstBlank + 1);

    QString method;
    const qsizetype secondBlank = rest.indexOf(u' ');
    if (secondBlank >= 1) {
        method = rest.left(secondBlank);
        rest = rest.mid(secondBlank + 1);
    } else {
        method = rest;
        rest.clear();
    }

    QString password;
    const qsizetype openQuote = rest.indexOf(u'"');
    if (openQuote >= 0) {
        password = rest.mid(openQuote + 1);
        const qsizetype closeQuote = password.lastIndexOf(u'"');
        if (closeQuote >= 0) password.truncate(closeQuote);
    }

    using RuleGrammar::CipherPart;
    using RuleGrammar::Word;
    if (part == Word(CipherPart::FileName))
        name = CipherNameText(namePart, method, password, encrypt) + u'.' + extension;
    else if (part == Word(CipherPart::FileExtension))
        name = namePart + u'.' + CipherNameText(extension, method, password, encrypt);
    else if (part == Word(CipherPart::AllTogether))
        name = CipherNameText(name, method, password, encrypt);
}
