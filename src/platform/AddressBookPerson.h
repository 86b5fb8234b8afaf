#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

namespace kvp {

// One card of the address book as read from its file: the names, the multi-values with their
// labels and the inline picture as raw bytes (never decoded here). A missing value is a null
// text. Plain value; safe to read from any thread once made.
class AddressBookPerson {
 public:
  struct LabeledValue {
    QString label;  // null: no label
    QString value;
  };
  struct Address {
    QString label;  // null: no label
    QString street;
    QString city;
    QString state;
    QString zip;
    QString country;
    QString countryCode;
  };

  QString uniqueId;  // UID, else "<file path in the book>#<index of the card in the file>"
  QString firstName;
  QString lastName;
  QString middleName;
  QString title;  // name prefix
  QString suffix;
  QString nickname;
  QString organization;
  QString note;
  bool isCompany = false;
  QList<LabeledValue> emails;
  QList<LabeledValue> phones;
  QList<Address> addresses;
  QByteArray imageData;  // empty without an inline picture
};

}  // namespace kvp
