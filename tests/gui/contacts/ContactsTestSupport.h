#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtWidgets/QApplication>

#include <functional>

#include "DatabaseWindowTestSupport.h"
#include "KvAppContactsPaneServices.h"
#include "KvAppServices.h"
#include "KvCContactManager.h"
#include "KvCDContact.h"
#include "KvCUserDialogManager.h"
#include "KvContactsPaneServices.h"
#include "KvContactsSectionGuiCtrl.h"
#include "KvDatabaseSectionServices.h"
#include "StoreError.h"

namespace contactstest {

// Runs the event loop until `done` holds, at most `ms` milliseconds.
inline bool waitFor(const std::function<bool()>& done, int ms = 60000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // What went with deleteLater goes here too, not only once a nested loop returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// A database whose saves can be made to fail at the store, as a full disk would.
class FailingSaveDatabase : public KvCOpenDatabaseManager {
 public:
  using KvCOpenDatabaseManager::KvCOpenDatabaseManager;
  bool failSaves = false;

 protected:
  bool saveManagedObjectContext(kvp::StoreError* error) override {
    if (failSaves) {
      if (error) *error = kvp::StoreError::withDescription(QStringLiteral("disk full"));
      return false;
    }
    return KvCOpenDatabaseManager::saveManagedObjectContext(error);
  }
};

// The database window on a database made with a password, its contacts section shown with the
// application's contact panes.
class ContactsWindowFixture : public dbwintest::DatabaseWindowFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 25, 1920, 1055), QRectF(0, 0, 1920, 1080)});
    // The application's services: its sections, the contact panes, the bank-detail checks.
    KvAppServices::installServices();
    auto manager = std::make_unique<FailingSaveDatabase>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(databaseName)),
        std::make_shared<KvAppEntityManagerFactory>());
    failingDb = manager.get();
    bool wrong = true;
    ASSERT_TRUE(manager->openDatabaseWithPasswordClosedBecauseOfWrongPassword(
        QStringLiteral("correct horse"), &wrong));
    db = std::move(manager);
    db->setLastRunningSetupVersion(2);
    window = showWindow();
    window->openContactsGui(nullptr);
    section = dynamic_cast<KvContactsSectionGuiCtrl*>(window->currentSectionGuiController());
    ASSERT_TRUE(section);
    contacts = dynamic_cast<KvCContactManager*>(db->contactManager());
    ASSERT_TRUE(contacts);
  }
  void TearDown() override {
    if (db) db->dialogManager()->abortAllDialogsAndClearingQueue();
    DatabaseWindowFixture::TearDown();
    KvContactsPaneServices::install(nullptr);
  }
  KvCDContact* person(const QString& first, const QString& last) {
    KvCDContact* made = contacts->addNewContact();
    contacts->setFirstNameForContact(first, made);
    contacts->setLastNameForContact(last, made);
    return made;
  }
  KvCDContact* company(const QString& name) {
    KvCDContact* made = contacts->addNewContact();
    contacts->setIsPersonForContact(false, made);
    contacts->setCompanyNameForContact(name, made);
    return made;
  }

  QString databaseName = QStringLiteral("Contacts.kvdb");
  KvOpenDatabaseGuiCtrl* window = nullptr;
  KvContactsSectionGuiCtrl* section = nullptr;
  KvCContactManager* contacts = nullptr;
  FailingSaveDatabase* failingDb = nullptr;  // the same as db
};

}  // namespace contactstest
