// The search through the database's contact and category managers, with the application's
// managers behind an open database.
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "KvAppEntityManagerFactory.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDEntry.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"
#include "KvStdHeaderObject.h"
#include "KvTransactionListCtrl.h"
#include "ManagedObjectContext.h"

// Builds a small database in a temporary folder, fills one account with four entries that differ
// only in how they are tied to a category, a contact or a partner account, and then reads a
// transaction list back under different search texts. The list is attached to the same
// transactions manager that created the entries, so each new search text shows directly in its
// header objects.
TEST(ContactCategorySearch, MatchesEntriesByTheirContactAndCategory) {
  // Declared before the database, so it is destroyed after it and the folder outlasts the open
  // file.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto db = std::make_unique<KvCOpenDatabaseManager>(
      QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Search.kvdb"))),
      std::make_shared<KvAppEntityManagerFactory>());
  bool wrong = true;
  ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  auto* tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
  ASSERT_NE(tm, nullptr);
  KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
  KvCDAccount* other = accounts->addNewAccountToAccountList(nullptr);
  kvp::ManagedObjectContext* context = db->managedObjectContext();
  auto* rent = context->insertNewObject<KvCDCategory>(QStringLiteral("Category"));
  rent->setName(QStringLiteral("Miete"));
  auto* builder = context->insertNewObject<KvCDContact>(QStringLiteral("Contact"));
  builder->setIs_person(false);
  builder->setCompany_name(QStringLiteral("Müller Bau"));
  const QDateTime day(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);
  // The default of -7 suits every entry but the transfer's partner, which takes 7 so that the two
  // sides cancel out.
  const auto add = [&](KvCDAccount* in, const char* title, int amount = -7) {
    KvCDEntry* e = tm->addNewTransactionWithDateAmountToAccount(day, kvp::Decimal(amount), in);
    e->setTitle(QString::fromLatin1(title));
    return e;
  };
  add(account, "by category")->setCategory(rent);
  add(account, "by contact")->setTransfer_contact(builder);
  KvCDEntry* transfer = add(account, "transfer with contact");
  ASSERT_TRUE(tm->transferEntryToExistingEntryB(transfer, add(other, "partner", 7)));
  // Set after the linking, so this entry has both a partner and the contact that the second search
  // looks for.
  transfer->setTransfer_contact(builder);
  add(account, "plain");

  KvTransactionListCtrl list(tm);
  list.setAccounts(QList<KvCDAccount*>{account});
  // Reads the headers afresh on each call and sorts the titles, so the checks don't depend on the
  // list's order.
  const auto titles = [&list] {
    QStringList out;
    for (const auto& header : list.headerObjects())
      for (const KvCDEntry* e : std::get<std::shared_ptr<KvStdHeaderObject>>(header)->entries())
        out << e->title();
    out.sort();
    return out;
  };
  // Lower case against the stored "Miete": the match ignores case.
  list.setSearchString(QStringLiteral("miete"));
  EXPECT_EQ(titles(), QStringList{"by category"});
  // A transfer's contact is not searched: the partner account stands for it.
  list.setSearchString(QStringLiteral("müller"));
  EXPECT_EQ(titles(), QStringList{"by contact"});
  list.setSearchString(QStringLiteral("nobody"));
  EXPECT_EQ(titles(), QStringList());
  // The list keeps its search text for the next list; leave none behind for other cases.
  list.setSearchString(QString());
  // The list is still alive when the database closes, so it lets go of the manager first.
  list.setTransaction_manager(nullptr);
  db->closeDatabase();
}
