#pragma once

#include "KvCDAddressBase.h"

// A postal address of a contact.
class KvCDAddress : public KvCDAddressBase {
 public:
  using KvCDAddressBase::KvCDAddressBase;

  // The text setters store an empty text as none (stamping).
  void setAddress_type(const QString& value) {
    KvCDAddressBase::setAddress_type(emptyAsNone(value));
  }
  void setStreet(const QString& value) { KvCDAddressBase::setStreet(emptyAsNone(value)); }
  void setZip(const QString& value) { KvCDAddressBase::setZip(emptyAsNone(value)); }
  void setCity(const QString& value) { KvCDAddressBase::setCity(emptyAsNone(value)); }
  void setState(const QString& value) { KvCDAddressBase::setState(emptyAsNone(value)); }
  void setCountry(const QString& value) { KvCDAddressBase::setCountry(emptyAsNone(value)); }

  // The display text of the label (`address_type`).
  QString address_type_for_gui() const;
  // Street, zip code, city, state and country, the present ones one a line.
  QString shortDescription() const;

 private:
  static QString emptyAsNone(const QString& value) { return value.isEmpty() ? QString() : value; }

 public:
 protected:
  // Writes the delete log of kind "Address".
  void prepareForDeletion() override;
};
