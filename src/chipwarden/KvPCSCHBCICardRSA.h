#pragma once

#include "KvPCSCAbstractHBCICard.h"

// A ZKA signature (RSA) banking card. Its PIN retry counter is the one the card reports; -1 until
// it is read.
class KvPCSCHBCICardRSA : public KvPCSCAbstractHBCICard {
 public:
  KvPCSCHBCICardRSA(KvPCSCSmartCardReader* reader, KvPCSCInterface* pcsc)
      : KvPCSCAbstractHBCICard(reader, pcsc) {
    setCardType(QStringLiteral("KvSmartCardTypeHbciZKA"));
    setFehlbedienungszaehler(-1);
  }
  static std::unique_ptr<KvPCSCHBCICardRSA> create(KvPCSCSmartCardReader* reader,
                                                   KvPCSCInterface* pcsc = nullptr) {
    auto card = std::make_unique<KvPCSCHBCICardRSA>(reader, pcsc);
    if (!card->connectProbeAndIdentify()) return nullptr;
    return card;
  }
};
