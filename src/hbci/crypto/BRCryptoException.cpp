/*
 * Supplies the stored text of the exception and the errors that guard reports for other failures.
 */
#include "BRCryptoException.h"

// m_what reads m_error, so m_error must stay declared before it.
BRCryptoException::BRCryptoException(const QString& name, const QString& reason)
    : m_error(name, reason), m_what(m_error.description().toStdString()) {}

BRCryptoError BRCryptoException::outOfMemory() {
  return BRCryptoError(QStringLiteral("OutOfMemory"),
                       QStringLiteral("Not enough memory for the cryptographic operation."));
}

BRCryptoError BRCryptoException::unexpected(const std::exception& exception) {
  return BRCryptoError(QStringLiteral("InternalInconsistencyException"),
                       QString::fromLocal8Bit(exception.what()));
}
