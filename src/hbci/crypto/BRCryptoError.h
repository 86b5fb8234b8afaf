#pragma once

#include <QtCore/QString>

#include <vector>

// The error result of the banking cryptography: a name ("InvalidLength", "InvalidKeyPair", …)
// and a reason text. This library sits below the application's error classes, so it reports
// with this small value; callers convert it at their own boundary.
class BRCryptoError {
 public:
  BRCryptoError() = default;
  BRCryptoError(QString name, QString reason);

  const QString& name() const { return m_name; }
  const QString& reason() const { return m_reason; }
  bool isNull() const { return m_name.isEmpty(); }

  // Errors that were already in the slot when this one was reported (oldest first).
  const std::vector<BRCryptoError>& subErrors() const { return m_subErrors; }

  // "name: reason", with the sub-errors appended in brackets.
  QString description() const;

  // Fills an optional error slot. A slot that already holds an error keeps it: the new error
  // takes the old one as its sub-error, so nothing reported earlier is lost.
  static void report(BRCryptoError* slot, BRCryptoError error);

 private:
  QString m_name;
  QString m_reason;
  std::vector<BRCryptoError> m_subErrors;
};
