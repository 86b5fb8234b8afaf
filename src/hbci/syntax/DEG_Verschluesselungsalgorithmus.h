#pragma once

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeyObject.h"
#include "KvHBCIKeys.h"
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

  const KvHBCIGroupDeclaration* declaration() const override {
    return &KvHBCIDeclarations::verschluesselungsalgorithmus();
  }
  // No initialisation value is sent: not even its separator. (`element`, not `key`: the group
  // has a `key`.)
  KvHBCIElement value(const char* element) const override {
    namespace Key = KvHBCIKey;
    if (element == Key::DEG_VerschluesselungVerwendung) return KvHBCIElement::number(verwendung_);
    if (element == Key::DEG_VerschluesselungOperationsmodus) {
      return KvHBCIElement::number(operationsmodus_);
    }
    if (element == Key::DEG_VerschluesselungAlgorithmusCodiert) {
      return KvHBCIElement::number(algorithmus_);
    }
    if (element == Key::DEG_VerschluesselungWertAlgoParameterSchluessel) {
      return KvHBCIElement::binary(key_.value_or(QByteArray()));
    }
    if (element == Key::DEG_VerschluesselungBezeichnerAlgoParameter) {
      return KvHBCIElement::number(keyType_);
    }
    return element == Key::DEG_VerschluesselungBezeichnerAlgoParameterIV
               ? KvHBCIElement::number(bez_algo_param_)
               : KvHBCIElement::omitted();
  }

 private:
  qint64 verwendung_ = 2;
  qint64 operationsmodus_ = 2;
  qint64 algorithmus_ = 13;
  std::optional<QByteArray> key_;
  qint64 keyType_ = 5;
  qint64 bez_algo_param_ = 1;
};
