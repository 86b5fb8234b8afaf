#pragma once

#include "KvCAddressBookPerson.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <optional>

namespace kvp {
class AddressBook;
}

// Lists and searches the user's address book (read-only). Each manager reads the book once,
// when made; without access (no address book configured or readable) it finds nobody. The
// logged-in person's name is the entity-manager factory's nameOfLoggedInPerson. Main thread only.
class KvCAddressBookContactManager {
 public:
  // The shared address book of the process (none without access).
  KvCAddressBookContactManager();
  // A given book (tests, benchmarks); null: no access.
  explicit KvCAddressBookContactManager(std::shared_ptr<const kvp::AddressBook> book);

  const std::shared_ptr<const kvp::AddressBook>& addressBook() const { return m_book; }

  // None without address book.
  std::optional<QList<KvCAddressBookPerson>> allAddressBookPeople() const;
  // The persons whose first name, last name, nickname or organisation begins with `word`, case
  // ignored; none without address book or for an empty word. In book order, each once.
  std::optional<QList<KvCAddressBookPerson>> findAddressBookPeopleWithOneWordSearchString(
      const QString& word) const;
  // The persons matching every word of `text` (split at white space); none for a null text.
  std::optional<QList<KvCAddressBookPerson>> findAddressBookPeopleWithSearchString(
      const QString& text) const;

 private:
  std::shared_ptr<const kvp::AddressBook> m_book;
};
