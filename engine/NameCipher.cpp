#include "NameCipher.h"

void ApplyNameCipherRule(QString command, bool encrypt, QString& name)
{
    Q_UNUSED(command);
    Q_UNUSED(encrypt);
    Q_UNUSED(name);
}
