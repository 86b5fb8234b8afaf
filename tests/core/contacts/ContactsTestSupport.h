/*
 * Gives the contact tests a headless database with the application's own managers, plus recorders
 * for contact list callbacks and for presented errors. open() builds the database manager,
 * attaches a new window, looks up the managers and registers the contact recorder; close() undoes
 * this, and reopen() saves, closes and opens the same file again to show what was stored. Managers
 * and managed objects belong to one open session, so pointers to them must be fetched anew after
 * reopening. The helpers create accounts, persons and entries with bank import data through the
 * managers.
 */
#pragma once

#include "../database/DatabaseTestSupport.h"

#include "KvAppBankingServices.h"
#include "KvAppEntityManagerFactory.h"
#include "KvCAccountsManager.h"
#include "KvCContactListGuiProtocol.h"
#include "KvCContactManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountRelationship.h"
#include "KvCDAddress.h"
#include "KvCDContact.h"
#include "KvCDContactOtherName.h"
#include "KvCDEmail.h"
#include "KvCDEntry.h"
#include "KvCDPhoneNumber.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "UndoManager.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace contactstest {

inline kvp::Decimal dec(const char* text) {
  return kvp::Decimal::fromString(QString::fromLatin1(text));
}
// Noon UTC keeps the calendar date the same when converted to any time zone less than twelve hours
// away.
inline QDateTime day(int y, int m, int d) {
  return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC);
}

// Every callback of the contact manager, in order ("person", "company", "both", "delete",
// "update:<key path>", "dealloc").
class RecordingContactGui : public KvCContactListGuiProtocol {
 public:
  QStringList calls;
  void personListUpdated() override { calls << "person"; }
  void companiesListUpdated() override { calls << "company"; }
  void bothListsUpdated() override { calls << "both"; }
  void contactWillBeDeleted(KvCDContact*) override { calls << "delete"; }
  void updateContactKeyPath(KvCDContact*, const QString& keyPath) override {
    calls << "update:" + keyPath;
  }
  void contactsManagerWillDeallocate(KvCContactManager*) override { calls << "dealloc"; }
};

// A database opened headless with the application's managers and bank-detail services; today
// pinned to 15 June 2026.
class ContactsFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    KvAppBankingServices::install();
    KvHelper::setCurrentDateProviderForTesting(
        [] { return QDateTime(QDate(2026, 6, 15), QTime(10, 0), Qt::UTC); });
    open();
  }
  void TearDown() override {
    close();
    KvHelper::setCurrentDateProviderForTesting({});
  }
  // The name is fixed and the directory lives as long as the fixture, so each open() meets the
  // same file.
  QUrl url() const {
    return QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0C1D - Contacts.kvdb")));
  }
  void open() {
    db = std::make_unique<KvCOpenDatabaseManager>(url(),
                                                  std::make_shared<KvAppEntityManagerFactory>());
    // A new window for each session starts with no recorded errors, while gui keeps its calls
    // across a reopen.
    window = std::make_shared<dbtest::RecordingWindow>();
    db->setOpenDatabaseGuiCtrl(window);
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_NE(accounts, nullptr);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_NE(tm, nullptr);
    cm = dynamic_cast<KvCContactManager*>(db->contactManager());
    ASSERT_NE(cm, nullptr);
    cm->addContactListGuiController(&gui);
    context()->undoManager()->setGroupsByEvent(false);
  }
  // A failed assertion leaves only this helper, not the calling test.
  void save() {
    KvErrorPtr error;
    ASSERT_TRUE(db->saveChanges(&error)) << (error ? error->description().toStdString() : "");
    // Waits for the background work of the save, so that the caller finds it finished.
    db->waitForCryptAndSyncThread();
  }
  // May be called twice: a test can close the database itself, and TearDown() then returns at the
  // first line. The borrowed pointers are cleared because their managers go with db.
  void close() {
    if (!db) return;
    if (cm) cm->removeContactListGuiController(&gui);
    db->closeDatabase();
    db.reset();
    accounts = nullptr;
    tm = nullptr;
    cm = nullptr;
  }
  void reopen() {
    save();
    close();
    open();
  }
  kvp::ManagedObjectContext* context() const { return db->managedObjectContext(); }
  // Returns the objects of the entity that are a T, in the order of the fetch, which sets no
  // sorting. A failed fetch gives an empty list, like an entity without objects.
  template <typename T>
  QList<T*> all(const QString& entity) const {
    kvp::FetchRequest request;
    request.setEntityName(entity);
    QList<T*> result;
    for (kvp::ManagedObject* object :
         context()->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()))
      if (T* typed = dynamic_cast<T*>(object)) result.append(typed);
    return result;
  }
  KvCDAccount* newAccount(const QString& title) {
    KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
    account->setTitle(title);
    account->setCurrency(QStringLiteral("EUR"));
    return account;
  }
  KvCDContact* person(const QString& first, const QString& last) {
    KvCDContact* contact = cm->addNewContact();
    cm->setFirstNameForContact(first, contact);
    cm->setLastNameForContact(last, contact);
    return contact;
  }
  // An entry with online-banking import data of its transfer partner.
  KvCDEntry* importedEntry(KvCDAccount* account, const QString& title, const QString& bank,
                           const QString& accountID, const QStringList& names = {}) {
    KvCDEntry* entry =
        tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 1), dec("-10"), account);
    entry->setTitle(title);
    // Null arguments leave their key out, whereas an empty string is stored as an empty value: ""
    // for the bank gives a dictionary with bank_id_of_transfer_partner, QString() one without it.
    QVariantMap data;
    if (!bank.isNull()) data.insert(QStringLiteral("bank_id_of_transfer_partner"), bank);
    if (!accountID.isNull())
      data.insert(QStringLiteral("account_id_of_transfer_partner"), accountID);
    if (!names.isEmpty()) data.insert(QStringLiteral("names_of_transfer_partner"), names);
    entry->setImportDataDictionaryForDataSource(data, QStringLiteral("hbci_mt940"));
    return entry;
  }

  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::shared_ptr<dbtest::RecordingWindow> window;
  KvCAccountsManager* accounts = nullptr;
  KvCTransactionsManager* tm = nullptr;
  KvCContactManager* cm = nullptr;
  RecordingContactGui gui;
};

}  // namespace contactstest
