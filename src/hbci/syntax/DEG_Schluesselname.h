#pragma once

#include "DEG_Kreditinstitutskennung.h"
#include "KvHBCIKeyObject.h"

#include <memory>

// Key name: bank identification, user ID, key kind ("S" or "V"), number and version.
class DEG_Schluesselname : public HBCI_Datenelementgruppe {
 public:
  // Number and version 0.
  DEG_Schluesselname(std::shared_ptr<const DEG_Kreditinstitutskennung> kik,
                     const QString& benutzerkennung, const QString& keyType)
      : kik_(std::move(kik)), benutzerkennung_(benutzerkennung), schluesselart_(keyType) {}
  // Kind, number and version of the key; "V", 3, 1 without one.
  DEG_Schluesselname(std::shared_ptr<const DEG_Kreditinstitutskennung> kik,
                     const QString& benutzerkennung, const KvHBCIKeyObject* keyObject)
      : kik_(std::move(kik)),
        benutzerkennung_(benutzerkennung),
        schluesselart_(keyObject ? keyObject->key_kind() : QStringLiteral("V")),
        schluesselnummer_(keyObject ? keyObject->key_number() : 3),
        schluesselversion_(keyObject ? keyObject->key_version() : 1) {}

  const std::shared_ptr<const DEG_Kreditinstitutskennung>& kreditinstitutskennung() const {
    return kik_;
  }
  const QString& benutzerkennung() const { return benutzerkennung_; }
  qint64 version() const { return schluesselversion_; }
  void setVersion(qint64 version) { schluesselversion_ = version; }

  KvHBCILayout layout() const override {
    KvHBCILayout l;
    if (kik_) {
      for (KvHBCIElement& e : kik_->layout().elements) {
        l.add(std::move(e));
      }
    } else {
      l.add(KvHBCIElement::empty()).add(KvHBCIElement::empty());
    }
    return l.add(KvHBCIElement::text(benutzerkennung_))
        .add(KvHBCIElement::code(schluesselart_))
        .add(KvHBCIElement::number(schluesselnummer_))
        .add(KvHBCIElement::number(schluesselversion_));
  }

 private:
  std::shared_ptr<const DEG_Kreditinstitutskennung> kik_;
  QString benutzerkennung_;  // raw; escaped when written
  QString schluesselart_;
  qint64 schluesselnummer_ = 0;
  qint64 schluesselversion_ = 0;
};
