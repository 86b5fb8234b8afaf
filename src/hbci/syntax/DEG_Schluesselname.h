/*
 * Names a key by bank, user and key data, and returns these by key as elements. Kind, number and
 * version are copied when the object is made; a key object passed in is not kept, so later changes
 * to it do not show here. Afterwards only the version can be replaced, through setVersion().
 */
#pragma once

#include "DEG_Kreditinstitutskennung.h"
#include "KvHBCIElement.h"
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

  const KvHBCIGroupDeclaration* declaration() const override {
    return &KvHBCIDeclarations::schluesselname();
  }
  // Without a bank identification both its elements stay empty.
  KvHBCIElement value(const char* key) const override {
    namespace Key = KvHBCIKey;
    if (key == Key::Kreditinstitutskennung_Dict) {
      if (kik_) return KvHBCIElement::group(kik_);
      // A null group would take a single empty place and move the user ID forward by one; the
      // empty group keeps the places of both country and bank code, as in "::user:V:3:1".
      return KvHBCIElement::group(emptyGroup(KvHBCIDeclarations::kreditinstitutskennung()));
    }
    if (key == Key::DEG_SchluesselnameBenutzerkennung) {
      // Goes out as text, not as a code like the key kind, because a user ID may contain
      // characters such as ":" that need escaping.
      return KvHBCIElement::text(benutzerkennung_);
    }
    if (key == Key::DEG_SchluesselnameSchluesselart) return KvHBCIElement::code(schluesselart_);
    if (key == Key::DEG_SchluesselnameSchluesselnummer) {
      return KvHBCIElement::number(schluesselnummer_);
    }
    return key == Key::DEG_SchluesselnameSchluesselversion
               ? KvHBCIElement::number(schluesselversion_)
               : KvHBCIElement::omitted();
  }

 private:
  std::shared_ptr<const DEG_Kreditinstitutskennung> kik_;
  QString benutzerkennung_;  // raw; escaped when written
  QString schluesselart_;
  // These zeros remain only with the constructor that takes a plain kind; the one that takes a key
  // object sets both numbers itself.
  qint64 schluesselnummer_ = 0;
  qint64 schluesselversion_ = 0;
};
