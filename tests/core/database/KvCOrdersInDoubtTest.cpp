// The orders in doubt of a database: written through to its store file before an order goes out
// (nothing else of the database saved with them), settled by id, and carried across every way
// the store file is re-keyed or replaced.
#include "DatabaseTestSupport.h"

#include "CryptStore.h"
#include "KvCOrdersInDoubt.h"
#include "Localization.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kPassword = QStringLiteral("Zweifel 42!");

class OrdersInDoubtTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QUrl package(const QString& name) const {
    return QUrl::fromLocalFile(QDir(dir.path()).filePath(name + QStringLiteral(".kvdb")));
  }
  // A new database at `url` with `password`, open.
  std::unique_ptr<KvCOpenDatabaseManager> created(const QUrl& url,
                                                  const QString& password = kPassword) {
    auto db = std::make_unique<KvCOpenDatabaseManager>(url);
    EXPECT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
    EXPECT_TRUE(db->saveChanges(nullptr));
    EXPECT_TRUE(db->setNewPasswordWithOldPasswordError(password, QString(), nullptr));
    db->waitForCryptAndSyncThread();
    return db;
  }
  std::unique_ptr<KvCOpenDatabaseManager> opened(const QUrl& url,
                                                 const QString& password = kPassword) {
    auto db = std::make_unique<KvCOpenDatabaseManager>(url);
    if (!db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(password, nullptr)) return {};
    return db;
  }
  static void close(std::unique_ptr<KvCOpenDatabaseManager>& db) {
    db->waitForCryptAndSyncThread();
    db->closeDatabase();
    db.reset();
  }
  // The "what" of each order the store file on the disk holds, read past the open database.
  static QStringList onDisk(const QUrl& url, const QString& password = kPassword) {
    bool correct = false;
    const std::optional<QVariantMap> metadata = CryptStore::metadataForCryptStoreAtURL(
        KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url), password, &correct,
        nullptr);
    QStringList what;
    if (!metadata || !correct) return {QStringLiteral("(unreadable)")};
    for (const QVariant& entry : metadata->value(KvCOrdersInDoubt::metadataKey()).toList())
      what << entry.toMap().value(QStringLiteral("what")).toString();
    return what;
  }
  static QStringList whatOf(const KvCOpenDatabaseManager& db) {
    QStringList what;
    for (const KvCOrdersInDoubt::Order& order : KvCOrdersInDoubt::kept(db)) what << order.what;
    return what;
  }
  static KvCOrdersInDoubt::Order order(const QString& what) {
    return KvCOrdersInDoubt::Order{QString(),
                                   what,
                                   QStringLiteral("Giro"),
                                   QStringLiteral("Erika Mustermann, DE88100900001234567892"),
                                   QStringLiteral("12.34 EUR"),
                                   QDateTime::currentDateTime()};
  }
  QTemporaryDir dir;
};

// Each order is on the disk as soon as it is recorded, while the user's unsaved change stays
// unsaved; writing it again (its TAN after the order) keeps one record; settling one takes only
// that one off; the user's confirmation of the shown ones leaves one recorded meanwhile.
TEST_F(OrdersInDoubtTest, EachOrderIsOnTheDiskAtOnceAndGoesOnlyByItsOwnSettlement) {
  const QUrl url = package(QStringLiteral("Ahead"));
  auto db = created(url);
  db->setMainCurrency(QStringLiteral("CHF"));
  db->managedObjectContext()->processPendingChanges();
  ASSERT_TRUE(db->hasChangesToSave());

  const QString transfer = KvCOrdersInDoubt::record(*db, order(QStringLiteral("Transfer")));
  ASSERT_FALSE(transfer.isEmpty());
  EXPECT_EQ(onDisk(url), QStringList{QStringLiteral("Transfer")});
  EXPECT_TRUE(db->hasChangesToSave()) << "the order's write saved the user's change";
  KvCOrdersInDoubt::Order again = order(QStringLiteral("Transfer"));
  again.id = transfer;
  EXPECT_EQ(KvCOrdersInDoubt::record(*db, again), transfer);
  const QString standing = KvCOrdersInDoubt::record(*db, order(QStringLiteral("Standing order")));
  EXPECT_EQ(onDisk(url),
            QStringList({QStringLiteral("Transfer"), QStringLiteral("Standing order")}));

  EXPECT_TRUE(KvCOrdersInDoubt::settle(*db, transfer));
  EXPECT_EQ(onDisk(url), QStringList{QStringLiteral("Standing order")});
  EXPECT_TRUE(KvCOrdersInDoubt::settle(*db, transfer));  // settled twice: nothing more goes

  // The reminder shows the standing order; a deletion recorded while it is up outlives its
  // confirmation.
  const KvErrorPtr reminder = KvCOrdersInDoubt::reminder(*db);
  ASSERT_TRUE(reminder);
  KvCOrdersInDoubt::record(*db, order(QStringLiteral("Deletion")));
  bool confirmed = false;
  for (const auto& button : reminder->buttonDefinitions())
    if (button->name() == kvp::tr("_ORDERS_IN_DOUBT_CONFIRM")) confirmed = button->perform();
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(onDisk(url), QStringList{QStringLiteral("Deletion")});
  EXPECT_EQ(whatOf(*db), QStringList{QStringLiteral("Deletion")});
  EXPECT_FALSE(standing.isEmpty());
  close(db);
}

// An order that cannot be written down (the store's journal cannot be made) is refused and not
// kept: neither listed nor written by a later write of the list.
TEST_F(OrdersInDoubtTest, AnOrderThatCannotBeWrittenDownIsNotKept) {
  const QUrl url = package(QStringLiteral("Refused"));
  auto db = created(url);
  const QString journal = db->databaseStoreFileURL().toLocalFile() + QStringLiteral("-journal");
  ASSERT_TRUE(QFile::link(QDir(dir.path()).filePath(QStringLiteral("elsewhere")), journal));
  EXPECT_TRUE(KvCOrdersInDoubt::record(*db, order(QStringLiteral("Transfer"))).isEmpty());
  EXPECT_TRUE(whatOf(*db).isEmpty());
  ASSERT_TRUE(QFile::remove(journal));
  EXPECT_FALSE(KvCOrdersInDoubt::record(*db, order(QStringLiteral("Deletion"))).isEmpty());
  EXPECT_EQ(whatOf(*db), QStringList{QStringLiteral("Deletion")});
  EXPECT_EQ(onDisk(url), QStringList{QStringLiteral("Deletion")});
  close(db);
}

// A password change re-keys the store file: its orders stay, readable with the new password.
TEST_F(OrdersInDoubtTest, APasswordChangeCarriesTheOrders) {
  const QUrl url = package(QStringLiteral("Rekeyed"));
  auto db = created(url);
  KvCOrdersInDoubt::record(*db, order(QStringLiteral("Transfer")));
  ASSERT_TRUE(
      db->setNewPasswordWithOldPasswordError(QStringLiteral("Neu 43?"), kPassword, nullptr));
  close(db);
  db = opened(url, QStringLiteral("Neu 43?"));
  ASSERT_TRUE(db);
  EXPECT_EQ(whatOf(*db), QStringList{QStringLiteral("Transfer")});
  close(db);
}

// Another store file takes the place of this device's (a WLAN take-over, a cloud copy): the one
// replaced was kept beside it, and the next opening with the password takes its orders over,
// not the other file's, and removes it. A second replacement before that opening keeps the
// first kept file, which holds this device's list.
TEST_F(OrdersInDoubtTest, AReplacedStoreHandsItsOrdersToTheNextOpening) {
  const QUrl here = package(QStringLiteral("Here"));
  const QUrl there = package(QStringLiteral("There"));
  auto db = created(here);
  KvCOrdersInDoubt::record(*db, order(QStringLiteral("Sent here")));
  close(db);
  const QString store =
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(here).toLocalFile();
  const QString incoming =
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(there).toLocalFile();
  db = created(there);
  close(db);
  // A store without orders in doubt is not kept.
  bool none = true;
  ASSERT_TRUE(KvCOrdersInDoubt::keepReplacedStore(incoming, incoming, &none));
  EXPECT_FALSE(none);
  EXPECT_FALSE(QFileInfo::exists(KvCOrdersInDoubt::replacedStorePathFor(incoming)));
  db = opened(there);
  KvCOrdersInDoubt::record(*db, order(QStringLiteral("Sent there")));
  close(db);
  const QString kept = KvCOrdersInDoubt::replacedStorePathFor(store);
  for (int replacement = 0; replacement < 2; ++replacement) {
    bool made = false;
    ASSERT_TRUE(KvCOrdersInDoubt::keepReplacedStore(store, store, &made));
    EXPECT_EQ(made, replacement == 0);
    ASSERT_TRUE(QFile::remove(store));
    ASSERT_TRUE(QFile::copy(incoming, store));
  }
  EXPECT_EQ(onDisk(here), QStringList{QStringLiteral("Sent there")});

  db = opened(here);
  ASSERT_TRUE(db);
  EXPECT_EQ(whatOf(*db), QStringList{QStringLiteral("Sent here")});
  EXPECT_FALSE(QFileInfo::exists(kept));
  close(db);
  EXPECT_EQ(onDisk(here), QStringList{QStringLiteral("Sent here")});

  // A replacement that did not happen after all takes its copy back.
  bool made = false;
  ASSERT_TRUE(KvCOrdersInDoubt::keepReplacedStore(store, store, &made));
  ASSERT_TRUE(made);
  KvCOrdersInDoubt::dropKeptStore(store);
  EXPECT_FALSE(QFileInfo::exists(kept));
}

}  // namespace
