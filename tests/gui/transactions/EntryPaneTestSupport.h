/*
 * Lays the ground for tests of the entry inspector: a database in a temporary directory, its
 * managers, two accounts and an inspector working on the transactions manager. A test adds entries
 * and splits through the fixture's helpers, hands them to the inspector and then reads what came
 * back: the window's lists of shown objects, the recorder's callback count and the usage counters.
 * Date, number locale and user defaults are shared by the whole process, so set-up fixes them
 * before the database opens and tear-down puts them back after it is closed. The inspector must
 * let go of the manager before the database is destroyed.
 */
#pragma once

#include "CollectingStats.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "BreloraStats.h"
#include "DatabaseTestSupport.h"
#include "KvAppEntityManagerFactory.h"
#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCDUser.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsGuiProtocol.h"
#include "KvCTransactionsManager.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvHelper.h"
#include "ManagedObjectContext.h"
#include "UserDefaults.h"

namespace inspectortest {

// Amounts are passed as text, so a value such as 0.1 reaches the decimal without a detour through
// a binary double.
inline kvp::Decimal inspDec(const char* text) {
  return kvp::Decimal::fromString(QString::fromLatin1(text));
}

// The time is UTC, so the day does not shift with the machine's time zone.
inline QDateTime inspDay(int y, int m, int d, int h = 12) {
  return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC);
}

// Runs the event loop until `done` holds (bounded only against a hang); answers whether it holds.
inline bool spinUntil(const std::function<bool()>& done, int ms = 60000) {
  // The condition is asked before the first round, so one that already holds runs no events. It is
  // asked again on return, so `done` must bear repeated calls.
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The database window as a recorder of presented errors and of what it was asked to show.
class InspectorWindow : public dbtest::RecordingWindow {
 public:
  QList<kvp::ManagedObject*> shownEntries;
  QList<kvp::ManagedObject*> shownCategories;
  QList<kvp::ManagedObject*> shownContacts;
  bool respondsToShowEntryInTransactionGui() const override { return true; }
  void showEntryInTransactionGui(kvp::ManagedObject* entry) override { shownEntries << entry; }
  bool respondsToShowEntriesInTransactionGui() const override { return true; }
  void showEntriesInTransactionGui(const QList<kvp::ManagedObject*>& entries) override {
    // Appends the elements one by one: a call with three entries looks in the list like three
    // calls with one entry each.
    shownEntries << entries;
  }
  bool respondsToShowCategoryInCategoryGui() const override { return true; }
  void showCategoryInCategoryGui(kvp::ManagedObject* category) override {
    shownCategories << category;
  }
  bool respondsToShowContactInContactGui() const override { return true; }
  void showContactInContactGui(kvp::ManagedObject* contact) override { shownContacts << contact; }
};

// Counts the manager's change callbacks and notes, at each, the usage counter of `statsKey`: a
// count already raised at the first callback shows the statistic was counted before the call.
class ChangeRecorder : public KvCTransactionsGuiProtocol {
 public:
  QString statsKey;
  int updates = 0;
  // -1 stands for no callback so far, which keeps it apart from a counter that was read and is 0.
  qint64 counterAtFirstUpdate = -1;
  void entryAdded(KvCDEntry*) override {}
  void entriesAdded(const QList<KvCDEntry*>&) override {}
  void entriesDeleted(const QList<KvCDAccount*>&) override {}
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>&, const QString&) override {
    // The test sees the old value, so only the first callback reads the counter; later ones just
    // raise `updates`.
    if (updates++ == 0)
      counterAtFirstUpdate = BreloraStats::sharedStats().counterForStatsKey(statsKey);
  }
  void updateTransactionList() override {}
  void updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {}
  void updateSortOfEntriesForDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {}
  void transactionsManagerWillDeallocate(KvCTransactionsManager*) override {}
  // Call this before each edit under test. Otherwise `updates` is already above 0 and the counter
  // noted for the previous edit stays.
  void reset(const QString& key) {
    statsKey = key;
    updates = 0;
    counterAtFirstUpdate = -1;
  }
};

// A database opened headless with the application's managers (categories and contacts
// included), two accounts and an inspector on its transactions manager; today is pinned and the
// inspector's user defaults start empty.
class InspectorFixture : public testing::Test {
 protected:
  kvtest::CollectingStats collecting;  // the edits' counts are read back
  // Set-up and tear-down both walk this list, so a key added here is cleared before the test and
  // after it.
  static QStringList inspectorDefaults() {
    return {KvEntryInspectorGuiCtrl::controlSizeKey(), KvEntryInspectorGuiCtrl::entryIsNewKey(),
            QStringLiteral("HideSplitAmountInfo"), QStringLiteral("ReconcilingAvailabilityKey")};
  }
  // A failed assertion leaves this method early and googletest still runs TearDown, which is why
  // the pointers are tested there.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    for (const QString& key : inspectorDefaults())
      kvp::UserDefaults::standardUserDefaults().removeObjectForKey(key);
    savedLocale = KvCNumberFormatter::standardNumberFormatter()->locale();
    KvCNumberFormatter::standardNumberFormatter()->setLocale(QStringLiteral("en_US"));
    // Pinned before the database opens to 15 June 2026, 10:00 UTC. Entries from `add` lie at noon,
    // so day 14 is past and day 16 is in the future.
    KvHelper::setCurrentDateProviderForTesting([] { return inspDay(2026, 6, 15, 10); });
    factory = std::make_shared<KvAppEntityManagerFactory>();
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("0A1B - Inspector.kvdb"))), factory);
    window = std::make_shared<InspectorWindow>();
    db->setOpenDatabaseGuiCtrl(window);
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    // The managers are borrowed from `db` and must not be deleted here. A manager of another class
    // makes the cast null and ends the set-up.
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_NE(accounts, nullptr);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_NE(tm, nullptr);
    categories = dynamic_cast<KvCCategoryManager*>(db->categoryManager());
    ASSERT_NE(categories, nullptr);
    db->managedObjectContext()->undoManager()->setGroupsByEvent(false);
    giro = newAccount(QStringLiteral("Giro"), QStringLiteral("EUR"));
    cash = newAccount(QStringLiteral("Cash"), QStringLiteral("USD"));
    // Registered after the accounts are made, so their creation does not reach the recorder.
    tm->addTransactionsGuiController(&recorder);
    inspector = std::make_unique<KvEntryInspectorGuiCtrl>(QRectF(0, 0, 332, 700));
    inspector->setTransactionsManager(tm);
    // Comes last, so counts raised by the set-up itself do not show in a test's numbers.
    BreloraStats::sharedStats().resetCounters();
  }
  // The order matters: the inspector and the recorder are detached while the manager still exists,
  // and only then does the database go.
  void TearDown() override {
    if (inspector) inspector->setTransactionsManager(nullptr);
    inspector.reset();
    if (tm) tm->removeTransactionsGuiController(&recorder);
    if (db) db->closeDatabase();
    db.reset();
    KvHelper::setCurrentDateProviderForTesting({});
    KvCNumberFormatter::standardNumberFormatter()->setLocale(savedLocale);
    for (const QString& key : inspectorDefaults())
      kvp::UserDefaults::standardUserDefaults().removeObjectForKey(key);
  }
  KvCDAccount* newAccount(const QString& title, const QString& currency) {
    KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
    account->setTitle(title);
    account->setCurrency(currency);
    return account;
  }
  KvCDEntry* add(KvCDAccount* account, int d, const char* amount,
                 const QString& title = QString()) {
    KvCDEntry* entry =
        tm->addNewTransactionWithDateAmountToAccount(inspDay(2026, 6, d), inspDec(amount), account);
    // Only a null title leaves the entry as created; an empty string that is not null is set as a
    // title.
    if (!title.isNull()) entry->setTitle(title);
    return entry;
  }
  KvCDSplitEntry* split(KvCDEntry* entry, const char* amount) {
    KvCDSplitEntry* made = tm->addNewSplitToTransaction(entry);
    // The amount goes through the manager rather than straight to the split, so the split gets it
    // the way an edit through the manager would.
    tm->changeAmountToForSplit(inspDec(amount), made);
    return made;
  }
  KvCDCategory* category(const QString& name, KvCDCategory* parent = nullptr) {
    KvCDCategory* made = categories->addNewCategoryWithNameSuperCategory(name, parent);
    // Sets the name again, so the category carries exactly this text whatever the manager made of
    // it on creation.
    made->setName(name);
    return made;
  }
  void inspect(const QList<KvCDBasisEntry*>& objects) { inspector->setTransactions(objects); }

  // Declared before `db`, hence destroyed after it: the directory is removed only when the
  // database object is gone.
  QTemporaryDir dir;
  std::shared_ptr<KvAppEntityManagerFactory> factory;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::shared_ptr<InspectorWindow> window;
  KvCAccountsManager* accounts = nullptr;
  KvCTransactionsManager* tm = nullptr;
  KvCCategoryManager* categories = nullptr;
  KvCDAccount* giro = nullptr;
  KvCDAccount* cash = nullptr;
  ChangeRecorder recorder;
  std::unique_ptr<KvEntryInspectorGuiCtrl> inspector;
  QString savedLocale;
};

}  // namespace inspectortest
