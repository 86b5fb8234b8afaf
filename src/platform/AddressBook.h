#pragma once

#include "AddressBookPerson.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

namespace kvp {

// The user's address book, read-only: a folder of vCard files (".vcf") in the vdir layout that
// synchronisation tools keep, the folder itself and one level of subfolders. The folder is named
// by the user default "KvAddressBookFolderKey"; without it, the standard folder
// "$XDG_DATA_HOME/contacts" (~/.local/share/contacts) serves when it exists; otherwise there is no
// address book ("no access"). Files are outside input: each is read only up to kMaxFileBytes (a
// larger file is skipped and logged) and bad cards are skipped and logged. The cards are read once,
// when the object is made and never change afterwards, so reading from several threads is safe.
class AddressBook {
 public:
  static constexpr qint64 kMaxFileBytes = 1024 * 1024;

  enum class Property { FirstName, LastName, Nickname, Organization };

  // The address book of the folder in use (folderPath); null when there is none, or when the
  // folder is not readable.
  static std::shared_ptr<const AddressBook> sharedAddressBook();
  static QString folderDefaultsKey();  // "KvAddressBookFolderKey"
  // The user's standard vCard folder: "contacts" in the user's data folder ($XDG_DATA_HOME).
  static QString standardFolder();
  // The folder the user default names, else the standard folder when it exists; empty when
  // neither.
  static QString folderPath();

  // Reads every card under `folder` (sorted by path, so the order is stable).
  explicit AddressBook(const QString& folder);

  const QString& folder() const { return m_folder; }
  const QList<std::shared_ptr<const AddressBookPerson>>& people() const { return m_people; }
  // The files or cards that were skipped, one text each (also logged).
  const QStringList& problems() const { return m_problems; }

  // The persons one of whose `properties` begins with `prefix`, ignoring case; in book order.
  // Nothing for an empty prefix.
  QList<std::shared_ptr<const AddressBookPerson>> peopleWithPrefix(
      const QString& prefix, const QList<Property>& properties) const;

  static QString valueOf(const AddressBookPerson& person, Property property);

 private:
  void readFile(const QString& path);

  QString m_folder;
  QList<std::shared_ptr<const AddressBookPerson>> m_people;
  QStringList m_problems;
};

}  // namespace kvp
