#pragma once

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCIKeyObject.h"
#include "KvHBCILayout.h"
#include "KvHBCISecurityProfile.h"

#include <optional>

// Encryption algorithm: 2:2:13, the key parameter as a binary value, 5:1. The keyless PIN/TAN
// form carries "NOKEY"; the DDV form the bank key's modulus until the card's encrypted message
// key replaces it.
class DEG_Verschluesselungsalgorithmus : public HBCI_Datenelementgruppe {
 public:
  DEG_Verschluesselungsalgorithmus() : key_(QByteArrayLiteral("NOKEY")) {}
  DEG_Verschluesselungsalgorithmus(const KvHBCIKeyObject* key, const KvHBCISecurityProfile&)
      : key_(key ? std::optional<QByteArray>(key->modulus()) : std::nullopt) {}

  const std::optional<QByteArray>& key() const { return key_; }
  void setKey(const std::optional<QByteArray>& key) { key_ = key; }

  KvHBCILayout layout() const override {
    return KvHBCILayout()
        .add(KvHBCIElement::number(verwendung_))
        .add(KvHBCIElement::number(operationsmodus_))
        .add(KvHBCIElement::number(algorithmus_))
        .add(KvHBCIElement::binary(key_.value_or(QByteArray())))
        .add(KvHBCIElement::number(keyType_))
        .add(KvHBCIElement::number(bez_algo_param_));
  }

 private:
  qint64 verwendung_ = 2;
  qint64 operationsmodus_ = 2;
  qint64 algorithmus_ = 13;
  std::optional<QByteArray> key_;
  qint64 keyType_ = 5;
  qint64 bez_algo_param_ = 1;
};
