/*
 * Wraps the cards of the address book as KvCAddressBookPerson values and searches them by the
 * beginnings of words. A search for several words runs the one-word search once per word and
 * intersects the results by addressbook_id, so a person has to match each word, though different
 * words may match different fields.
 */
#include "KvCAddressBookContactManager.h"

#include "AddressBook.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

KvCAddressBookContactManager::KvCAddressBookContactManager()
    : m_book(kvp::AddressBook::sharedAddressBook()) {}

KvCAddressBookContactManager::KvCAddressBookContactManager(
    std::shared_ptr<const kvp::AddressBook> book)
    : m_book(std::move(book)) {}

std::optional<QList<KvCAddressBookPerson>> KvCAddressBookContactManager::allAddressBookPeople()
    const {
  if (!m_book) return std::nullopt;
  QList<KvCAddressBookPerson> people;
  for (const auto& person : m_book->people()) people.append(KvCAddressBookPerson(person));
  return people;
}

std::optional<QList<KvCAddressBookPerson>>
KvCAddressBookContactManager::findAddressBookPeopleWithOneWordSearchString(
    const QString& word) const {
  if (!m_book || word.isEmpty()) return std::nullopt;
  using P = kvp::AddressBook::Property;
  QList<KvCAddressBookPerson> people;
  for (const auto& person :
       m_book->peopleWithPrefix(word, {P::FirstName, P::LastName, P::Nickname, P::Organization}))
    people.append(KvCAddressBookPerson(person));
  return people;
}

std::optional<QList<KvCAddressBookPerson>>
KvCAddressBookContactManager::findAddressBookPeopleWithSearchString(const QString& text) const {
  if (text.isNull()) return std::nullopt;
  static const QRegularExpression separators(QStringLiteral("\\s+"));
  std::optional<QList<KvCAddressBookPerson>> result;
  for (const QString& word : text.split(separators, Qt::SkipEmptyParts)) {
    const auto found = findAddressBookPeopleWithOneWordSearchString(word);
    // The split leaves no empty words, so a missing result here means that there is no address
    // book. `result` then stays unset and the caller gets an empty list.
    if (!found) continue;
    if (!result) {
      result = *found;
      continue;
    }
    // Intersects by id and keeps the order of the first word's result: first 1, 2, 3, then 3, 1
    // leaves 1, 3.
    QSet<QString> ids;
    for (const KvCAddressBookPerson& person : *found) ids.insert(person.addressbook_id());
    result->removeIf(
        [&](const KvCAddressBookPerson& person) { return !ids.contains(person.addressbook_id()); });
  }
  return result.value_or(QList<KvCAddressBookPerson>());
}
