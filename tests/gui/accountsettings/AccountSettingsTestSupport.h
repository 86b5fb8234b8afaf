/*
 * Builds the state that the account settings tests start from and takes it down in a fixed order.
 * Setting up fills the database through the accounts manager and opens a window with a container;
 * a test then calls show to place a settings view for one account in that container. Objects that
 * free themselves later need a turn of the event loop, which nextTurn supplies.
 */
#pragma once

// What the account settings' tests share: a password-protected database with the shipped online
// manager, accounts in folders, and a window whose content area hosts the settings.

#include "OnlineTestDatabase.h"

#include "KvAccountSettings.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDUser.h"
#include "KvView.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace accountsettingstest {

// Lets the freed-after-this-turn objects go.
inline void nextTurn() {
  // The first call runs waiting work, which may itself schedule deletions. Processing events
  // outside a running event loop does not carry out deferred deletions, so they are sent
  // explicitly, and the last call handles what they posted.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

class AccountSettingsFixture : public onlinetest::OnlineTestDatabase {
 protected:
  void SetUp() override {
    // A fatal failure in the base only leaves the base's own method. This check stops here too,
    // before the missing database is used.
    ASSERT_NO_FATAL_FAILURE(OnlineTestDatabase::SetUp());
    window.resize(900, 700);
    // The window owns the container as its parent.
    container = new KvView(QRectF(0, 0, 900, 700), &window);
    window.show();
    KvCDAccountList* main = root();
    folder = accounts->addNewAccountListToAccountList(main);
    accounts->changeTitleForAccountList(QStringLiteral("Banks"), folder);
    giro = accounts->addNewAccountToAccountList(folder);
    accounts->changeTitleForAccount(QStringLiteral("Giro"), giro);
    accounts->changeCurrencyForAccount(QStringLiteral("EUR"), giro);
    accounts->changeCountryForAccount(280, giro);
    accounts->changeBankIDForAccount(QStringLiteral("12030000"), giro);
    accounts->changeAccountIDForAccount(QStringLiteral("1234567890"), giro);
    accounts->changeIBANForAccount(QStringLiteral("DE02120300000000202051"), giro);
    accounts->changeBICForAccount(QStringLiteral("BYLADEM1001"), giro);
    accounts->changeHolderNameForAccount(QStringLiteral("Erika Mustermann"), giro);
    courant = accounts->addNewAccountToAccountList(folder);
    accounts->changeTitleForAccount(QStringLiteral("Compte courant"), courant);
    accounts->changeCountryForAccount(250, courant);
    accounts->changeBankIDForAccount(QStringLiteral("2004101005"), courant);
    accounts->changeAccountIDForAccount(QStringLiteral("0500013M026"), courant);
    accounts->changeIBANForAccount(QStringLiteral("FR1420041010050500013M02606"), courant);
    accounts->changeHolderNameForAccount(QStringLiteral("Marianne Dupont"), courant);
    accounts->changeBankNameForAccount(QStringLiteral("La Banque Postale"), courant);
    accounts->changeBICForAccount(QStringLiteral("PSSTFRPPPAR"), courant);
  }
  void TearDown() override {
    // The settings go first, while the container and the database they were given still exist. The
    // database is closed last.
    settings.reset();
    nextTurn();
    delete container.data();
    nextTurn();
    OnlineTestDatabase::TearDown();
  }
  // A settings view for `account`, loaded and put into the window's content area.
  KvAccountSettings* show(KvCDAccount* account) {
    // A second call replaces the earlier settings, so a pointer returned before is no longer
    // valid.
    settings = std::make_unique<KvAccountSettings>(db.get(), account);
    settings->loadGuiElements();
    settings->addAsSubViewToContainerView(container);
    QCoreApplication::processEvents();
    return settings.get();
  }

  QWidget window;
  // Becomes null by itself if the container is deleted elsewhere, so deleting it in TearDown
  // cannot free it twice.
  QPointer<KvView> container;
  KvCDAccountList* folder = nullptr;
  KvCDAccount* giro = nullptr;
  KvCDAccount* courant = nullptr;
  std::unique_ptr<KvAccountSettings> settings;
};

}  // namespace accountsettingstest
