#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtGui/QImage>

#include <memory>

namespace kvp {
class AddressBookPerson;
}

// One person card of the address book as the contact manager sees it: names, note, company
// flag, picture and the detail lists in the form the contact manager's list operations take
// ("email"/"number" with "type"; addresses with "type", "street", "city", "state", "zip",
// "country", "country_code"). The card is shared, read-only; a person made without card is
// empty. Copies share the card and the decoded picture. Main thread only.
class KvCAddressBookPerson {
 public:
  // Pictures larger than this many pixels are not decoded (the card is outside input).
  static constexpr int kMaxImageAllocationMB = 64;

  explicit KvCAddressBookPerson(std::shared_ptr<const kvp::AddressBookPerson> person = nullptr);

  const std::shared_ptr<const kvp::AddressBookPerson>& person() const { return m_person; }

  QString first_name() const;
  QString last_name() const;
  QString nick_name() const;
  QString company_name() const;
  QString name_prefix() const;
  QString name_suffix() const;
  QString note() const;
  bool is_company_contact() const;
  // The decoded inline picture; a null image without one or when it cannot be decoded.
  QImage image() const;
  QString addressbook_id() const;
  // Prefix, first name, last name and suffix, the non-empty ones joined by single spaces.
  QString full_name() const;
  QVariantList emails() const;
  QVariantList phone_numbers() const;
  QVariantList addresses() const;

  // The same object or equal unique identifiers.
  bool isEqual(const KvCAddressBookPerson& other) const;
  bool operator==(const KvCAddressBookPerson& other) const { return isEqual(other); }
  size_t hash() const { return m_hashValue; }
  // One line for logs, beginning "AddressBookPerson:".
  QString description() const;

 private:
  std::shared_ptr<const kvp::AddressBookPerson> m_person;
  size_t m_hashValue = 0;
  std::shared_ptr<QImage> m_image;  // decoded on first read; shared by copies
};

inline size_t qHash(const KvCAddressBookPerson& person, size_t seed = 0) {
  return person.hash() ^ seed;
}
