/*
 * Builds error values, renders them as nested text and chains a new error onto whatever the
 * caller's slot already holds.
 */
#include "BRCryptoError.h"

#include <utility>

BRCryptoError::BRCryptoError(QString name, QString reason)
    : m_name(std::move(name)), m_reason(std::move(reason)) {}

QString BRCryptoError::description() const {
  QString text = m_name + QStringLiteral(": ") + m_reason;
  for (const BRCryptoError& sub : m_subErrors) {
    text += QStringLiteral(" [") + sub.description() + QStringLiteral("]");
  }
  return text;
}

void BRCryptoError::report(BRCryptoError* slot, BRCryptoError error) {
  if (slot == nullptr) {
    return;
  }
  if (!slot->isNull()) {
    // Moves the old error out before the assignment below overwrites the slot.
    error.m_subErrors.push_back(std::move(*slot));
  }
  *slot = std::move(error);
}
