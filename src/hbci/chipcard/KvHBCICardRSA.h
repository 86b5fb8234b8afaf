#pragma once

#include "KvHBCICard.h"

#include <optional>

class KvHBCISecurityProfile;

// An RSA (ZKA signature) banking card. The application has no card access for it: every
// operation gives a fixed empty answer, so the RSA envelope always ends with an error.
class KvHBCICardRSA : public KvHBCICard {
 public:
  KvHBCICardRSA() { setCardType(kTypeHbciZKA); }
  // The type is "KvSmartCardTypeHbciZKA" whatever the dictionary says.
  KvHBCICardRSA(std::shared_ptr<KvSmartCardReader> reader, const QVariantMap& dict)
      : KvHBCICard(std::move(reader), dict) {
    setCardType(kTypeHbciZKA);
  }

  QString cardName() const override { return QStringLiteral("HBCI Chipkarte (RSA)"); }
  qint64 fehlbedienungszaehler() const override { return -1; }

  bool verifyCSA_PIN() { return false; }
  quint64 readKeyUsageCounter(int /*key*/) const { return 0; }
  std::optional<QByteArray> computeHashWithMethodForData(int /*method*/,
                                                         const QByteArray& /*data*/) const {
    return std::nullopt;
  }
  std::optional<QByteArray> csAuthenticationWithHashAndSecurityProfile(
      const QByteArray& /*hash*/, const KvHBCISecurityProfile* /*profile*/) const {
    return std::nullopt;
  }
  std::optional<QByteArray> getDESencryptionKey() const { return std::nullopt; }
};
