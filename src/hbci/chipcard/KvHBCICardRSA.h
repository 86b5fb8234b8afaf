#pragma once

#include "KvHBCICard.h"

#include <optional>

// An RSA banking card. The application's card offers none of the RSA operations: each call
// does nothing or answers none, so the RSA envelope always ends with an error.
class KvHBCICardRSA : public KvHBCICard {
 public:
  QString cardType() const override { return QStringLiteral("HBCI-RSA"); }
  QString bankCode() const override { return kreditinstitutsCode_; }
  void setKreditinstitutsCode(const QString& code) { kreditinstitutsCode_ = code; }

  void verifyCSA_PIN() {}
  quint64 readKeyUsageCounter(int /*key*/) const { return 0; }
  std::optional<QByteArray> computeHashWithMethodForData(int /*method*/,
                                                         const QByteArray& /*data*/) const {
    return std::nullopt;
  }
  std::optional<QByteArray> getDESencryptionKey() const { return std::nullopt; }

 private:
  QString kreditinstitutsCode_;
};
