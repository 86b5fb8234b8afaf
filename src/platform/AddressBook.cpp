/*
 * Finds the folder of vCard files, reads its cards once into memory and answers prefix searches
 * from that list. The constructor first collects the file paths, then hands each to readFile,
 * which adds persons to m_people and reasons for skipping to m_problems. A file that cannot be
 * used therefore never stops the others from being read.
 */
#include "AddressBook.h"

#include "BoundedRead.h"
#include "ForeignFileName.h"
#include "UserDefaults.h"
#include "VCardReader.h"
#include "ReadOnlyFile.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace kvp {

QString AddressBook::folderDefaultsKey() { return QStringLiteral("KvAddressBookFolderKey"); }

QString AddressBook::standardFolder() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("contacts"));
}

QString AddressBook::folderPath() {
  const QString chosen = UserDefaults::standardUserDefaults().stringForKey(folderDefaultsKey());
  // The chosen folder is returned unchecked. If it does not exist, sharedAddressBook gives null
  // and does not fall back to the standard folder.
  if (!chosen.isEmpty()) return chosen;
  const QString standard = standardFolder();
  return !standard.isEmpty() && QFileInfo(standard).isDir() ? standard : QString();
}

// Nothing is kept between calls: each one reads the folder anew, so a caller that wants the same
// persons again has to hold on to the pointer.
std::shared_ptr<const AddressBook> AddressBook::sharedAddressBook() {
  const QString folder = folderPath();
  if (folder.isEmpty()) return nullptr;
  const QFileInfo info(folder);
  if (!info.isDir() || !info.isReadable()) return nullptr;
  return std::make_shared<const AddressBook>(folder);
}

AddressBook::AddressBook(const QString& folder) : m_folder(folder) {
  QStringList files;
  const QDir root(folder);
  const QStringList filter{QStringLiteral("*.vcf")};
  // Names in the folder are the user's or a sync tool's: joined as plain components only.
  const auto add = [&](const QString& inFolder, const QString& name) {
    const QString path = ForeignFileName::joined(inFolder, name);
    if (path.isEmpty())
      m_problems.append(QStringLiteral("%1: not a plain file name, skipped").arg(name));
    return path;
  };
  // Files directly in the folder come first, then those of each subfolder in name order; this sets
  // the order of people(). The filter ignores case, so "A.VCF" counts as well.
  for (const QString& name : root.entryList(filter, QDir::Files | QDir::Readable, QDir::Name))
    if (const QString path = add(folder, name); !path.isEmpty()) files.append(path);
  for (const QString& sub :
       root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name)) {
    const QString collectionPath = add(folder, sub);
    if (collectionPath.isEmpty()) continue;
    const QDir collection(collectionPath);
    for (const QString& name :
         collection.entryList(filter, QDir::Files | QDir::Readable, QDir::Name))
      if (const QString path = add(collectionPath, name); !path.isEmpty()) files.append(path);
  }
  for (const QString& path : files) readFile(path);
  // Logged in one go at the end, when the problems of names, files and cards are all in the list.
  for (const QString& problem : m_problems)
    qWarning().noquote() << QStringLiteral("address book: %1").arg(problem);
}

void AddressBook::readFile(const QString& path) {
  // Messages and the card reader get the path within the book, such as "work/a.vcf", which stays
  // the same when the whole folder moves.
  const QString relative = QDir(m_folder).relativeFilePath(path);
  QFile file;
  if (QFileInfo(path).size() > kMaxFileBytes) {
    m_problems.append(
        QStringLiteral("%1: larger than %2 bytes, skipped").arg(relative).arg(kMaxFileBytes));
    return;
  }
  if (!kvp::openReadOnly(file, path)) {
    m_problems.append(QStringLiteral("%1: %2").arg(relative, file.errorString()));
    return;
  }
  // Read at most one byte beyond the bound: the file may have grown since its size was asked.
  const QByteArray data = BoundedRead::atMost(file, kMaxFileBytes + 1);
  // A file of exactly 1048576 bytes is kept. One byte more means it grew after the size check, and
  // the cut-off data is dropped, not parsed.
  if (data.size() > kMaxFileBytes) {
    m_problems.append(
        QStringLiteral("%1: larger than %2 bytes, skipped").arg(relative).arg(kMaxFileBytes));
    return;
  }
  // The reader gets m_problems too, so its remarks on single cards join those on whole files.
  for (AddressBookPerson& person : VCardReader::read(data, relative, &m_problems))
    m_people.append(std::make_shared<const AddressBookPerson>(std::move(person)));
}

QString AddressBook::valueOf(const AddressBookPerson& person, Property property) {
  switch (property) {
    case Property::FirstName:
      return person.firstName;
    case Property::LastName:
      return person.lastName;
    case Property::Nickname:
      return person.nickname;
    case Property::Organization:
      return person.organization;
  }
  return QString();
}

QList<std::shared_ptr<const AddressBookPerson>> AddressBook::peopleWithPrefix(
    const QString& prefix, const QList<Property>& properties) const {
  QList<std::shared_ptr<const AddressBookPerson>> found;
  // An empty prefix would otherwise match practically every person.
  if (prefix.isEmpty()) return found;
  for (const auto& person : m_people)
    for (const Property property : properties)
      if (valueOf(*person, property).startsWith(prefix, Qt::CaseInsensitive)) {
        found.append(person);
        // Leaves only the loop over properties, so "an" finds Anna Andersen once and not once for
        // each name.
        break;
      }
  return found;
}

}  // namespace kvp
