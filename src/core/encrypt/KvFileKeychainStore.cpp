/*
 * Keeps values under pairs of service and account in one property list file, as a list of maps.
 * Nothing is cached: an operation loads the whole list and searches it in order, and a change
 * writes the whole list back. The public operations hold a process-wide mutex around load and
 * save; adding and deleting also hold a lock file from before the load until after the save.
 */
#include "KvFileKeychainStore.h"

#include "PropertyList.h"
#include "StandardPaths.h"
#include "ReadOnlyFile.h"
#include "DataFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>

#include <mutex>

namespace {

// These names are the keys inside the stored file; changing one would hide the existing entries
// from the lookups below.
const QString kService = QStringLiteral("service");
const QString kAccount = QStringLiteral("account");
const QString kValue = QStringLiteral("value");

// Serialises the read-modify-write cycles of this process; the lock file covers other processes.
std::mutex& fileMutex() {
  // One mutex serves all stores of the process, whichever file they use. It is not recursive, so a
  // method holding it must not call another that takes it; load and save rely on their caller for
  // it.
  static std::mutex mutex;
  return mutex;
}

// Both strings must be equal, case included. An item that is not a map, or lacks a key, is
// compared as if it held empty strings.
bool matches(const QVariant& item, const QString& service, const QString& account) {
  const QVariantMap map = item.toMap();
  return map.value(kService).toString() == service && map.value(kAccount).toString() == account;
}

}  // namespace

QString KvFileKeychainStore::defaultFilePath() {
  return QDir(kvp::StandardPaths::configurationFolder())
      .filePath(QStringLiteral("Kavaro/keychain.plist"));
}

KvFileKeychainStore::KvFileKeychainStore(const QString& filePath) : filePath_(filePath) {}

bool KvFileKeychainStore::load(QVariantList* items) {
  items->clear();
  QFile file;
  // A missing file counts as an empty list, so the first addItem can create it.
  if (!QFile::exists(filePath_)) return true;
  if (!kvp::openReadOnly(file, filePath_)) {
    lastError_ = file.errorString();
    return false;
  }
  kvp::SystemError error;
  const QVariant plist = kvp::PropertyList::propertyListFromData(file.readAll(), nullptr, &error);
  if (!error.isNull() || plist.metaType().id() != QMetaType::QVariantList) {
    // A damaged file is not overwritten: the passwords in it may still be recovered.
    lastError_ = error.isNull() ? QStringLiteral("the keychain file is damaged")
                                : error.localizedDescription();
    return false;
  }
  *items = plist.toList();
  return true;
}

bool KvFileKeychainStore::save(const QVariantList& items) {
  const QString folder = QFileInfo(filePath_).absolutePath();
  if (!kvp::DataFolder::made(folder)) {
    lastError_ = QStringLiteral("cannot create %1").arg(folder);
    return false;
  }
  kvp::DataFolder::restrictToOwner(folder);
  kvp::SystemError writeError;
  const QByteArray data =
      kvp::PropertyList::dataFromPropertyList(items, kvp::PropertyList::Format::Xml, &writeError);
  // Never replace the file with nothing: the other items are still in it.
  if (data.isEmpty()) {
    lastError_ = writeError.localizedDescription();
    return false;
  }
  if (!kvp::DataFolder::writeFile(filePath_, data)) {
    lastError_ = qt_error_string(errno);
    return false;
  }
  return true;
}

KvKeychainStore::Status KvFileKeychainStore::addItem(const QString& service, const QString& account,
                                                     const QByteArray& value) {
  std::lock_guard guard(fileMutex());
  // The lock file lies in this folder, so the folder must exist before the lock is tried.
  kvp::DataFolder::made(QFileInfo(filePath_).absolutePath());
  QLockFile lock(filePath_ + QStringLiteral(".lock"));
  // Waits up to 5 seconds. The lock has to come before the load: otherwise an item that another
  // process saved between this load and save would be lost.
  if (!lock.tryLock(5000)) {
    lastError_ = QStringLiteral("the keychain file is locked");
    return Status::Failed;
  }
  QVariantList items;
  if (!load(&items)) return Status::Failed;
  for (const QVariant& item : items)
    if (matches(item, service, account)) return Status::Duplicate;
  items.append(QVariantMap{{kService, service}, {kAccount, account}, {kValue, value}});
  return save(items) ? Status::Ok : Status::Failed;
}

KvKeychainStore::Status KvFileKeychainStore::findItem(const QString& service,
                                                      const QString& account, QByteArray* value) {
  std::lock_guard guard(fileMutex());
  QVariantList items;
  if (!load(&items)) return Status::Failed;
  for (const QVariant& item : items) {
    if (matches(item, service, account)) {
      if (value) *value = item.toMap().value(kValue).toByteArray();
      return Status::Ok;
    }
  }
  return Status::NotFound;
}

KvKeychainStore::Status KvFileKeychainStore::deleteItem(const QString& service,
                                                        const QString& account) {
  std::lock_guard guard(fileMutex());
  // Tested before locking, so deleting from a store that has no file yet does not create a lock
  // file.
  if (!QFile::exists(filePath_)) return Status::NotFound;
  QLockFile lock(filePath_ + QStringLiteral(".lock"));
  if (!lock.tryLock(5000)) {
    lastError_ = QStringLiteral("the keychain file is locked");
    return Status::Failed;
  }
  QVariantList items;
  if (!load(&items)) return Status::Failed;
  const qsizetype before = items.size();
  items.removeIf([&](const QVariant& item) { return matches(item, service, account); });
  // removeIf drops all matches, so an unchanged size, say 3 before and after, means that nothing
  // matched and the file need not be rewritten.
  if (items.size() == before) return Status::NotFound;
  return save(items) ? Status::Ok : Status::Failed;
}

KvKeychainStore::Status KvFileKeychainStore::listAccounts(const QString& service,
                                                          QStringList* accounts) {
  std::lock_guard guard(fileMutex());
  QVariantList items;
  if (!load(&items)) return Status::Failed;
  // Cleared only after a successful load: a failure leaves the caller's list as it was, while
  // NotFound comes with an empty one.
  accounts->clear();
  for (const QVariant& item : items) {
    const QVariantMap map = item.toMap();
    if (map.value(kService).toString() == service) accounts->append(map.value(kAccount).toString());
  }
  return accounts->isEmpty() ? Status::NotFound : Status::Ok;
}
