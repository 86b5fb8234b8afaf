// The account tree end to end: packages made by the database manager, a byte copy edited on
// both sides, merged by the real engine with a scripted merge window.

#include "MergeTestSupport.h"

using namespace mergetest;

namespace {

// Checks what becomes of folders, accounts and reconcile periods when two edited copies of one
// database are merged. The tests give objects fixed change dates, because the later date decides
// whose move counts, and change one thing per object so that each rule shows in its own title. A
// policy function answers the questions and records them, as several rules demand that nothing is
// asked. The outcome is read from the merged package, mostly as a map from title to parent title.
QString accountQuestion(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

// Returns the objects in no particular order, and an empty list if the fetch fails. Callers that
// take first() rely on at least one object being there.
QList<kvp::ManagedObject*> accountTestObjects(kvp::ManagedObjectContext* context,
                                              const QString& entity) {
  kvp::FetchRequest request;
  request.setEntityName(entity);
  return context->executeFetchRequest(request, nullptr).value_or(QList<kvp::ManagedObject*>());
}

// Fixture with the editing session, the copy and small builders for the tree. Titles serve as the
// objects' names throughout, so within one test they have to be unique across folders and accounts
// together.
class AccountMergeTest : public LocalMergeTest {
 protected:
  void edit(
      const QUrl& url,
      const std::function<void(kvp::ManagedObjectContext*, kvp::ManagedObject* root)>& change) {
    ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
    KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(url);
    change(handle->managedObjectContext(),
           handle->currentUser()->relatedObject(QStringLiteral("mainAccountList")));
    // Saved, waited for and closed in this order, so that the package on disk is complete when a
    // test copies it or takes its digest.
    ASSERT_TRUE(handle->saveChanges(nullptr));
    handle->waitForCryptAndSyncThread();
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
  }
  // The copy gets a new database ID in its file name but keeps the objects' identity, which lets
  // the merge pair them. The source must be closed when it is copied.
  QUrl copyOf(const QUrl& url, const QString& name) {
    const QString copy =
        QDir(manager->databasesFolderURL().toLocalFile())
            .filePath(KvCDatabaseManager::newDatabaseID() + " - " + name + ".kvdb");
    copyPackage(url.toLocalFile(), copy);
    manager->reloadAvailableDatabases();
    return QUrl::fromLocalFile(copy);
  }
  // Title → parent's title ("<root>" for the root folder), and the root's currency.
  QMap<QString, QString> treeOf(const QUrl& url, QString* rootCurrency = nullptr) {
    // Keyed by title, so two objects with one title would hide each other. An object without a
    // parent maps to an empty string, which value() also gives for a missing title; tests
    // therefore use contains() to check that something is gone.
    QMap<QString, QString> tree;
    // EXPECT instead of ASSERT, because ASSERT_* cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
    KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(url);
    kvp::ManagedObject* root =
        handle->currentUser()->relatedObject(QStringLiteral("mainAccountList"));
    if (rootCurrency) *rootCurrency = root->stringValue("currency");
    for (const char* entity : {"AccountList", "Account"})
      for (kvp::ManagedObject* object :
           accountTestObjects(handle->managedObjectContext(), entity)) {
        // The root folder is itself an AccountList and would otherwise turn up in its own tree.
        if (object == root) continue;
        kvp::ManagedObject* parent = object->relatedObject("list");
        tree.insert(object->stringValue("title"),
                    parent == root ? QStringLiteral("<root>")
                                   : (parent ? parent->stringValue("title") : QString()));
      }
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
    return tree;
  }
  // Searches folders before accounts and returns null if neither has the title.
  static kvp::ManagedObject* titled(kvp::ManagedObjectContext* context, const QString& title) {
    for (const char* entity : {"AccountList", "Account"})
      for (kvp::ManagedObject* object : accountTestObjects(context, entity))
        if (object->stringValue("title") == title) return object;
    return nullptr;
  }
  static kvp::ManagedObject* add(kvp::ManagedObjectContext* context, const char* entity,
                                 const QString& title, kvp::ManagedObject* parent) {
    kvp::ManagedObject* object = context->insertNewObjectForEntityForName(entity);
    object->setValueForKey(title, "title");
    object->setRelatedObject("list", parent);
    return object;
  }
  // Marks a change of `object` at `when` (the store keeps what it is given).
  static void changedAt(kvp::ManagedObject* object, const QDateTime& when) {
    object->setValueForKey(when, "sync_last_change_date");
  }
};

// Sets up one object per rule in a single merge: renamed and moved, changed quietly, moved into a
// loop, moved in the future, deleted on either side, and added below a deleted folder.
TEST_F(AccountMergeTest, FoldersAndAccountsFollowTheRulesOfTheTree) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QUrl a = makeDatabase("Tree");
  edit(a, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject* root) {
    kvp::ManagedObject* home = add(context, "AccountList", "Home", root);
    add(context, "AccountList", "Work", root);
    add(context, "AccountList", "GoneInA", root);
    kvp::ManagedObject* x = add(context, "AccountList", "X", root);
    add(context, "AccountList", "Y", x);
    add(context, "AccountList", "Quiet", root);
    add(context, "AccountList", "Future", root);
    add(context, "Account", "Giro", home);
    add(context, "Account", "Savings", home);
    add(context, "Account", "GoneInB", home);
    // All objects but the root start ten days old, so a move dated yesterday in B is clearly the
    // later one.
    for (kvp::ManagedObject* object : accountTestObjects(context, "AccountList"))
      if (object != root) changedAt(object, now.addDays(-10));
    for (kvp::ManagedObject* object : accountTestObjects(context, "Account"))
      changedAt(object, now.addDays(-10));
  });
  const QUrl b = copyOf(a, "Tree copy");
  edit(a, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject* root) {
    // The folder is empty in A, so its deletion takes nothing else along. In B it later receives a
    // new folder, which is how the two edits collide.
    context->deleteObject(titled(context, "GoneInA"));
    // A's main currency without its root folder: the merge brings them together again.
    Q_UNUSED(root);
    accountTestObjects(context, "User")
        .first()
        ->setValueForKey(QStringLiteral("CHF"), "main_currency");
  });
  edit(b, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject* root) {
    // Home renamed and moved under Work: the user keeps A's title, the later move still counts.
    kvp::ManagedObject* home = titled(context, "Home");
    home->setValueForKey(QStringLiteral("Home B"), "title");
    // Title and place are decided separately: answer 1 keeps "Home", while the move of yesterday
    // beats A's date of ten days ago. The expected result is A's title under B's parent.
    home->setRelatedObject("list", titled(context, "Work"));
    changedAt(home, now.addDays(-1));
    // Differences that raise no question.
    kvp::ManagedObject* quiet = titled(context, "Quiet");
    // Flipped instead of set to a fixed value, so it differs from A whatever the default is.
    quiet->setValueForKey(!quiet->boolValue("is_open"), "is_open");
    changedAt(quiet, now.addDays(-2));
    kvp::ManagedObject* giro = titled(context, "Giro");
    giro->setValueForKey(QStringLiteral("Someone else"), "holder_name");
    giro->setValueForKey(7, "account_kind");
    changedAt(giro, now.addDays(-2));
    // X under its own child Y: the guard puts X under the root.
    titled(context, "X")->setRelatedObject("list", titled(context, "Y"));
    // In B the tree is valid: Y under the root, X under Y. Only X gets a new date, so following
    // X's move while Y stays under X, as in A, would close a loop.
    titled(context, "Y")->setRelatedObject("list", root);
    changedAt(titled(context, "X"), now.addDays(-1));
    // A move dated after the merge's start moves nothing.
    titled(context, "Future")->setRelatedObject("list", titled(context, "Work"));
    // Two days ahead of now, thus later than any start of the merge. Going by the later date alone
    // would put the folder under Work; it must stay under the root.
    changedAt(titled(context, "Future"), now.addDays(2));
    // New folder under a folder deleted in A, new account under it; as another device may
    // send them, without a currency.
    kvp::ManagedObject* fresh = add(context, "AccountList", "Fresh", titled(context, "GoneInA"));
    add(context, "Account", "Depot", fresh);
    // Unchanged in A, yet it has to be missing from the result: a deletion on one side counts.
    context->deleteObject(titled(context, "GoneInB"));
  });
  // Taken after all edits; the merge must write to neither source.
  const QByteArray digestA = packageDigest(a.toLocalFile());
  const QByteArray digestB = packageDigest(b.toLocalFile());
  gui.mergeGui->questions.clear();
  QStringList asked;
  gui.mergeGui->policy = [&](const KvCMergeConflictQuest& quest) -> quint64 {
    // 6 confirms that two objects are the same. These questions are not recorded, as the test is
    // about conflicts of content.
    if (quest.isSameObjectQuestion()) return 6;
    // Here the question carries the record as a map, unlike questions that hold plain text. An
    // object without a title adds an empty string, which the checks below ignore.
    asked << quest.objectA().toMap().value("title").toString();
    return 1;
  };
  const QUrl merged = merge(a, b);
  gui.mergeGui->policy = nullptr;
  ASSERT_FALSE(merged.isEmpty());
  EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
  EXPECT_EQ(packageDigest(b.toLocalFile()), digestB);
  // Only Home's title is asked about (user-record questions aside).
  EXPECT_TRUE(asked.contains("Home"));
  EXPECT_FALSE(asked.contains("Quiet"));
  EXPECT_FALSE(asked.contains("Giro"));
  QString rootCurrency;
  const QMap<QString, QString> tree = treeOf(merged, &rootCurrency);
  // A changed the main currency only on the user; the root folder of the result has to show it as
  // well.
  EXPECT_EQ(rootCurrency, "CHF");
  EXPECT_EQ(tree.value("Home"), "Work");  // A's title, B's later parent
  EXPECT_FALSE(tree.contains("Home B"));
  EXPECT_EQ(tree.value("X"), "<root>");
  EXPECT_EQ(tree.value("Y"), "X");
  EXPECT_EQ(tree.value("Future"), "<root>");
  // Its parent was deleted in A, so Fresh moves up to the root, and Depot stays below it instead
  // of being lost.
  EXPECT_EQ(tree.value("Fresh"), "<root>");
  EXPECT_EQ(tree.value("Depot"), "Fresh");
  EXPECT_FALSE(tree.contains("GoneInA"));
  EXPECT_FALSE(tree.contains("GoneInB"));
  EXPECT_EQ(tree.value("Giro"), "Home");
  EXPECT_EQ(tree.value("Savings"), "Home");
  // The folder and the account that came without a currency take A's main currency, so their
  // balances show it and the folders add them up.
  ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(merged, QString()));
  kvp::ManagedObjectContext* context =
      manager->openDatabaseManagerForURL(merged)->managedObjectContext();
  for (const char* title : {"Fresh", "Depot"}) {
    kvp::ManagedObject* object = titled(context, QString::fromLatin1(title));
    // Stops the test before a null object is used.
    ASSERT_TRUE(object) << title;
    EXPECT_EQ(object->stringValue("currency"), "CHF") << title;
  }
  manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(merged, false, false);
}

// An object A never changed since it was made has no change date: B's dated move of it is the
// later change, in whichever direction the two are merged.
TEST_F(AccountMergeTest, UndatedObjectsOfAFollowTheirDatedMoveInB) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QUrl a = makeDatabase("Undated");
  edit(a, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject* root) {
    // Three folders and an account, all directly under the root, so any other parent in the result
    // comes from B's move.
    for (const char* title : {"Home", "Work", "Sub"}) add(context, "AccountList", title, root);
    add(context, "Account", "Wallet", root);
    for (const char* title : {"Home", "Work", "Sub", "Wallet"})
      titled(context, title)->setValueForKey(QVariant(), "sync_last_change_date");
  });
  const QUrl b = copyOf(a, "Undated copy");
  edit(b, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject*) {
    // Moves one account and one folder, to show that both kinds follow the same rule.
    for (const auto& [title, folder] : {std::pair{"Wallet", "Home"}, std::pair{"Sub", "Work"}}) {
      titled(context, title)->setRelatedObject("list", titled(context, folder));
      changedAt(titled(context, title), now.addDays(-1));
    }
  });
  gui.mergeGui->questions.clear();
  int asked = 0;
  gui.mergeGui->policy = [&](const KvCMergeConflictQuest& quest) -> quint64 {
    // Counts conflicts of content over both merges; the count must stay 0, because a dated move
    // against no date is decided without the user.
    if (!quest.isSameObjectQuestion()) ++asked;
    return quest.isSameObjectQuestion() ? 6 : 1;
  };
  // The second round has the undated objects on the other side. Merging leaves the sources as they
  // are, so the same two packages serve both directions.
  for (const auto& [target, source] : {std::pair{a, b}, std::pair{b, a}}) {
    const QUrl merged = merge(target, source);
    ASSERT_FALSE(merged.isEmpty());
    const QMap<QString, QString> tree = treeOf(merged);
    EXPECT_EQ(tree.value("Wallet"), "Home");
    EXPECT_EQ(tree.value("Sub"), "Work");
    EXPECT_EQ(tree.value("Home"), "<root>");
  }
  gui.mergeGui->policy = nullptr;
  EXPECT_EQ(asked, 0);
}

// Periods are compared by calendar day, not by time, and a period is kept only if its account is
// still in the result. P1, P2 and P3 each test one kind of change to an existing period; two new
// ones test the account.
TEST_F(AccountMergeTest, ReconcilePeriodsCountDaysAndNeedASurvivingAccount) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const auto day = [](int d, int hour) {
    return QDateTime(QDate(2026, 1, d), QTime(hour, 0), QTimeZone::utc());
  };
  const QUrl a = makeDatabase("Periods");
  edit(a, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject* root) {
    kvp::ManagedObject* giro = add(context, "Account", "Giro", root);
    add(context, "Account", "Gone", root);
    // P1 runs from January 1st to 11th, P2 from 2nd to 12th, P3 from 3rd to 13th, all at 10:00.
    for (int i = 1; i <= 3; ++i) {
      kvp::ManagedObject* period = context->insertNewObjectForEntityForName("Reconcile");
      period->setValueForKey(day(i, 10), "start_date");
      period->setValueForKey(day(i + 10, 10), "end_date");
      // A readable ID in place of a generated one, since periods are given no title here and have
      // to be found again in the copy and in the result.
      period->setValueForKey(QStringLiteral("P%1").arg(i), "sync_unique_id");
      period->setRelatedObject("account", giro);
      changedAt(period, now.addDays(-10));
    }
  });
  const QUrl b = copyOf(a, "Periods copy");
  edit(a, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject*) {
    context->deleteObject(titled(context, "Gone"));
  });
  edit(b, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject*) {
    QMap<QString, kvp::ManagedObject*> periods;
    for (kvp::ManagedObject* period : accountTestObjects(context, "Reconcile"))
      periods.insert(period->stringValue("sync_unique_id"), period);
    periods["P1"]->setValueForKey(day(1, 18), "start_date");  // same day, other time
    changedAt(periods["P1"], now.addDays(-1));
    periods["P2"]->setValueForKey(QVariant(), "end_date");  // one side without an end
    changedAt(periods["P2"], now.addDays(-1));
    context->deleteObject(periods["P3"]);
    // "Gone" still exists in B but was deleted in A, so its new period has no account to belong to
    // after the merge, while the one for Giro survives.
    for (const char* title : {"Giro", "Gone"}) {
      kvp::ManagedObject* period = context->insertNewObjectForEntityForName("Reconcile");
      period->setValueForKey(day(20, 10), "start_date");
      period->setValueForKey(QStringLiteral("New %1").arg(title), "sync_unique_id");
      period->setRelatedObject("account", titled(context, title));
    }
  });
  gui.mergeGui->questions.clear();
  int periodQuestions = 0;
  // The question names the account, so the text has to be completed with Giro before it can be
  // compared.
  const QString periodText = accountQuestion("_RECONCILE_OBJECT_CONFLICT_QUEST").arg("Giro");
  gui.mergeGui->policy = [&](const KvCMergeConflictQuest& quest) -> quint64 {
    if (quest.isSameObjectQuestion()) return 6;
    if (quest.question() == periodText) ++periodQuestions;
    // Every other question takes B as well. A's 10:00 start of P1 in the result therefore cannot
    // come from an answer in A's favour.
    return 2;
  };
  const QUrl merged = merge(a, b);
  gui.mergeGui->policy = nullptr;
  ASSERT_FALSE(merged.isEmpty());
  EXPECT_EQ(periodQuestions, 1);  // P2 only: a time of day alone is no difference
  ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(merged, QString()));
  QMap<QString, kvp::ManagedObject*> periods;
  for (kvp::ManagedObject* period : accountTestObjects(
           manager->openDatabaseManagerForURL(merged)->managedObjectContext(), "Reconcile"))
    periods.insert(period->stringValue("sync_unique_id"), period);
  // QMap returns its keys sorted, which fixes the order here. P3 is gone because B deleted it,
  // "New Gone" because its account did not survive.
  EXPECT_EQ(periods.keys(), (QStringList{"New Giro", "P1", "P2"}));
  // EXPECT_EQ does not stop the test, and operator[] would insert a null pointer for a missing
  // period, so its presence is checked first.
  if (periods.contains("P2")) {
    // Taking B's version keeps A's end date: B has none to give.
    EXPECT_EQ(periods["P2"]->dateValue("end_date"), day(12, 10));
    EXPECT_EQ(periods["P2"]->relatedObject("account")->stringValue("title"), "Giro");
  }
  if (periods.contains("P1")) {
    // Stays at 10:00 although B's 18:00 is the later change: on the same day there is no
    // difference to carry over.
    EXPECT_EQ(periods["P1"]->dateValue("start_date"), day(1, 10));
  }
  manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(merged, false, false);
}

}  // namespace
