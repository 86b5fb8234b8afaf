// A card reader selected in the sidebar is part of the finances section's selection: the app's
// organizer hands it on instead of dropping it, and the section's own selecting reaches it.
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

#include "KvAccountsSectionGuiCtrl.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppFinancesPaneServices.h"
#include "KvAppOrganizer.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCardSectionCtrl.h"
#include "KvDatabaseSectionServices.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerElement.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerMacView.h"
#include "KvSectionServices.h"
#include "KvSmartCardReader.h"
#include "NotificationCenter.h"

namespace {

// Each test runs against a real database file in a temporary folder. A test adds its accounts
// through `accounts`, then calls openFinances() to build the window on them. `folder` is declared
// first so that it is destroyed last, after the database stored in it.
class AppOrganizerCardReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    // Both service objects are installed before the database and the window exist, and TearDown
    // takes them out again only after both are gone.
    KvSectionServices::install(std::make_shared<KvDatabaseSectionServices>());
    KvFinancesPaneServices::install(std::make_shared<KvAppFinancesPaneServices>());
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("0A1B - Household.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    // A fatal failure here skips the test body, but TearDown still runs, so TearDown must not rely
    // on `accounts` being set.
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    db->setLastRunningSetupVersion(2);
    // A borrowed pointer into the database manager: it must not be used once `db` is reset.
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
  }
  void TearDown() override {
    // The window controller was given a raw pointer to the database, so the fixture lets go of it
    // before closing and destroying the database.
    controller.reset();
    if (db) {
      db->waitForCryptAndSyncThread();
      db->closeDatabaseWithSaveingWithCloudSync(false, false);
    }
    db.reset();
    // Lets events queued during the closing run while the services are still installed; several
    // rounds, because handling one event can post another.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    KvFinancesPaneServices::install(nullptr);
    KvSectionServices::install(nullptr);
  }
  // Gives null when the section now showing is not the accounts section, so callers assert on the
  // result before using it.
  KvAccountsSectionGuiCtrl* openFinances() {
    controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db.get());
    controller->openAccountGui(nullptr);
    return dynamic_cast<KvAccountsSectionGuiCtrl*>(controller->currentSectionGuiController());
  }
  // The caller has to keep the returned pointer: the test builds its elements and comparisons from
  // the raw address.
  static std::shared_ptr<KvSmartCardReader> cardReader(const QString& name) {
    auto reader = std::make_shared<KvSmartCardReader>();
    reader->setName(name);
    return reader;
  }

  QTemporaryDir folder;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCAccountsManager* accounts = nullptr;
  std::shared_ptr<KvOpenDatabaseGuiCtrl> controller;
};

TEST_F(AppOrganizerCardReaderTest, ASelectedReaderReachesTheSectionsSelection) {
  KvCDAccount* giro = accounts->addNewAccountToAccountList(nullptr);
  giro->setTitle(QStringLiteral("Giro"));
  KvAccountsSectionGuiCtrl* section = openFinances();
  ASSERT_TRUE(section);
  auto* organizer = dynamic_cast<KvAppOrganizer*>(section->organizer());
  ASSERT_TRUE(organizer);
  KvOrganizerGuiCtrl* ctrl = organizer->organizerCtrl();
  const auto desk = cardReader(QStringLiteral("Desk"));
  const auto bank = cardReader(QStringLiteral("Bank"));
  const QList<std::shared_ptr<KvSmartCardReader>> readers{desk, bank};
  ctrl->setCardReaderSource([&readers] { return readers; });
  ctrl->chipcardChange();
  ASSERT_NE(ctrl->cardSectionCtrl(), nullptr);
  const KvOrganizerElement deskElement = KvOrganizerElement::forReader(desk.get());
  const KvOrganizerElement bankElement = KvOrganizerElement::forReader(bank.get());

  // Declared before `context`, so the counter the observer writes to outlives that object at the
  // end of the test.
  int posts = 0;
  QObject context;
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvOrganizerGuiCtrlInterface::selectedElementsChangedNotification(),
      static_cast<const KvOrganizerGuiCtrlInterface*>(organizer),
      [&posts](const kvp::Notification&) { ++posts; }, &context);

  // A click on a reader row: the section sees the reader, not an empty selection.
  KvOrganizerMacView* view = ctrl->organizerView();
  ASSERT_TRUE(view);
  const QRectF deskRow = ctrl->cardSectionCtrl()->frameOfElementLayer(desk.get());
  // A row that was not laid out would have an empty frame, and the click at its centre would prove
  // nothing.
  ASSERT_GT(deskRow.height(), 0);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, deskRow.center().toPoint());
  // Exactly one: a single click must not announce the selection twice. The later selections are
  // not counted.
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(organizer->selectedElements(), QList<KvOrganizerElement>{deskElement});
  EXPECT_EQ(section->selectedOrganizerElements(), QList<KvOrganizerElement>{deskElement});
  EXPECT_TRUE(section->selectedElements().isEmpty()) << "a reader is no database object";

  // Selecting through the organizer interface reaches the controller's reader selection, and
  // adding a reader to an account's selection replaces it, as a click would.
  organizer->selectElement(giro);
  EXPECT_EQ(section->selectedOrganizerElements(), QList<KvOrganizerElement>{giro});
  organizer->addSelectionForElement(bankElement);
  // Each step is read at both ends, the controller's reader pointer and the section's element
  // list, so a change that stops halfway shows up.
  EXPECT_EQ(ctrl->selectedCardReader(), bank.get());
  EXPECT_EQ(section->selectedOrganizerElements(), QList<KvOrganizerElement>{bankElement});
  organizer->selectElement(deskElement);
  EXPECT_EQ(ctrl->selectedCardReader(), desk.get());
  EXPECT_EQ(section->selectedOrganizerElements(), QList<KvOrganizerElement>{deskElement});

  // An empty element adds nothing; selecting it clears the selection.
  organizer->addSelectionForElement(KvOrganizerElement());
  // Desk is still selected from the step before; had the empty element replaced the selection as a
  // reader does, this list would be empty.
  EXPECT_EQ(section->selectedOrganizerElements(), QList<KvOrganizerElement>{deskElement});
  organizer->selectElement(KvOrganizerElement());
  EXPECT_TRUE(section->selectedOrganizerElements().isEmpty());
  // Desk was the selected reader until now, so null shows that the controller dropped it too, not
  // just the section's list.
  EXPECT_EQ(ctrl->selectedCardReader(), nullptr);
}

}  // namespace
