// Online access, budgets, charts, reports and the depot end to end: packages made by the
// database manager, a byte copy edited on both sides, merged by the real engine with a scripted
// merge window that records every question.

#include "MergeTestSupport.h"

#include "Decimal.h"

using namespace mergetest;

namespace {

// Policies and count checks compare whole question texts, so a key with a placeholder needs its
// argument filled in, as with "Giro" below, before it can match.
QString kindsQuestion(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

// A failed fetch comes back as an empty list, not as an error. No sort order is requested, so
// callers sort or search the result instead of relying on positions.
QList<kvp::ManagedObject*> objectsNamed(kvp::ManagedObjectContext* context, const QString& entity) {
  kvp::FetchRequest request;
  request.setEntityName(entity);
  return context->executeFetchRequest(request, nullptr).value_or(QList<kvp::ManagedObject*>());
}

// A test builds a shared base with edit, duplicates it with copyOf, edits each side on its own and
// passes both to mergeAndCheck. What is edited before copyOf is common to both sides; what is
// edited after it is a difference the merge has to settle.
class KindsEndToEndTest : public LocalMergeTest {
 protected:
  // Runs the change in a freshly opened database and leaves the package closed again, ready to be
  // copied or merged. A failed ASSERT leaves this helper but not the calling test, which goes on
  // with its next statement.
  void edit(const QUrl& url,
            const std::function<void(kvp::ManagedObjectContext*, KvCDUser*)>& change) {
    ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
    KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(url);
    change(handle->managedObjectContext(), dynamic_cast<KvCDUser*>(handle->currentUser()));
    ASSERT_TRUE(handle->saveChanges(nullptr));
    // Background work has to finish before the close, because copyOf and the merge read the
    // package from disk afterwards.
    handle->waitForCryptAndSyncThread();
    // Nothing more needs saving here, since saveChanges has already succeeded.
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
  }
  // Copying the files, instead of building a second database, gives both packages the same
  // objects, so later differences come from the edits alone. The new ID in the file name keeps the
  // copy apart from its source.
  QUrl copyOf(const QUrl& url, const QString& name) {
    const QString copy =
        QDir(manager->databasesFolderURL().toLocalFile())
            .filePath(KvCDatabaseManager::newDatabaseID() + " - " + name + ".kvdb");
    copyPackage(url.toLocalFile(), copy);
    // The package was put in the folder without the manager's help, so the manager has to look
    // again before edit opens the copy by URL.
    manager->reloadAvailableDatabases();
    return QUrl::fromLocalFile(copy);
  }
  // Returns the first object whose string value matches exactly, or null. The tests use names that
  // are unique within an entity, and they also use the null result to prove that an object is
  // gone.
  static kvp::ManagedObject* find(kvp::ManagedObjectContext* context, const char* entity,
                                  const char* key, const QString& value) {
    for (kvp::ManagedObject* object : objectsNamed(context, entity))
      if (object->stringValue(key) == value) return object;
    return nullptr;
  }
  // QVariantMap iterates in key order, so values are set alphabetically and not in the order the
  // test lists them. Relations are left to the caller.
  static kvp::ManagedObject* add(kvp::ManagedObjectContext* context, const char* entity,
                                 const QVariantMap& values) {
    kvp::ManagedObject* object = context->insertNewObjectForEntityForName(entity);
    for (auto it = values.begin(); it != values.end(); ++it)
      object->setValueForKey(it.value(), it.key());
    return object;
  }
  // Writes the change date directly, so a test can place edits days apart although they really
  // happen moments apart.
  static void changedAt(kvp::ManagedObject* object, const QDateTime& when) {
    object->setValueForKey(when, "sync_last_change_date");
  }
  // Merges with `answer` for every question, recording each; the result opened for `check`.
  void mergeAndCheck(const QUrl& a, const QUrl& b,
                     const std::function<quint64(const KvCMergeConflictQuest&)>& answer,
                     const std::function<void(kvp::ManagedObjectContext*)>& check) {
    gui.mergeGui->questions.clear();
    // The lambda refers to the caller's answer function and to this fixture, so the policy is
    // reset as soon as the merge returns.
    gui.mergeGui->policy = [&](const KvCMergeConflictQuest& quest) -> quint64 {
      asked << quest.question();
      return answer(quest);
    };
    const QUrl merged = merge(a, b);
    gui.mergeGui->policy = nullptr;
    // An empty URL means there is no result to open. The ASSERT then returns before check runs, so
    // the expectations inside check are skipped while the test itself is already marked as failed.
    ASSERT_FALSE(merged.isEmpty());
    ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(merged, QString()));
    check(manager->openDatabaseManagerForURL(merged)->managedObjectContext());
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(merged, false, false);
  }
  // Question texts in the order they were asked. mergeAndCheck appends without clearing, so counts
  // cover all merges of one test.
  QStringList asked;
};

// Four logins go in and three come out. The u1 logins match without a question, while the u2
// logins differ in their server, raise the question and are both kept. The Giro relation exists on
// both sides with different settings, and the Cash relation exists in B alone.
TEST_F(KindsEndToEndTest, ProvidersMatchByLoginAndRelationsFollowTheLaterImport) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QUrl a = makeDatabase("Online");
  edit(a, [&](kvp::ManagedObjectContext* context, KvCDUser* user) {
    kvp::ManagedObject* root = user->relatedObject("mainAccountList");
    // Cash has to be in the shared base so that A can delete it while B attaches a relation to it.
    for (const char* title : {"Giro", "Cash"})
      add(context, "Account", {{"title", title}})->setRelatedObject("list", root);
  });
  const QUrl b = copyOf(a, "Online copy");
  const QVariantMap login{{"user_id", "u1"},   {"bank_id", "10020030"},
                          {"country_id", 280}, {"version", 300},
                          {"hbci_medium", 0},  {"server_url", "https://bank.example/fints"}};
  QVariantMap otherLogin = login;
  otherLogin.insert("user_id", "u2");
  edit(a, [&](kvp::ManagedObjectContext* context, KvCDUser*) {
    kvp::ManagedObject* provider = add(context, "HBCIProvider", login);  // no customer ID
    kvp::ManagedObject* relation = add(context, "OnlineProviderRelation",
                                       {{"auto_load_time_interval", 60},
                                        {"show_online_amount", true},
                                        {"last_import_date", now.addDays(-2)},
                                        {"online_amount", QVariant::fromValue(kvp::Decimal(10))}});
    relation->setRelatedObject("account", find(context, "Account", "title", "Giro"));
    relation->setRelatedObject("online_provider", provider);
    add(context, "HBCIProvider", otherLogin);
    context->deleteObject(find(context, "Account", "title", "Cash"));
  });
  edit(b, [&](kvp::ManagedObjectContext* context, KvCDUser*) {
    QVariantMap same = login;
    same.insert("customer_id", "");  // empty on this side, absent on the other: the same
    kvp::ManagedObject* provider = add(context, "HBCIProvider", same);
    // B's import lies five days ahead and A's two days back, so B's counts as the later one and
    // brings its amount of 20, but its dates must not be taken over as they are.
    kvp::ManagedObject* relation = add(context, "OnlineProviderRelation",
                                       {{"auto_load_time_interval", 120},
                                        {"show_online_amount", false},
                                        {"last_import_date", now.addDays(5)},
                                        {"last_import_try_date", now.addDays(5)},
                                        {"online_amount", QVariant::fromValue(kvp::Decimal(20))}});
    relation->setRelatedObject("account", find(context, "Account", "title", "Giro"));
    relation->setRelatedObject("online_provider", provider);
    kvp::ManagedObject* cash = add(context, "OnlineProviderRelation", {});
    cash->setRelatedObject("account", find(context, "Account", "title", "Cash"));
    cash->setRelatedObject("online_provider", provider);
    // Same user and bank as A's u2 login but another server: close enough to ask about, not close
    // enough to match silently.
    QVariantMap otherServer = otherLogin;
    otherServer.insert("server_url", "https://other.example/fints");
    add(context, "HBCIProvider", otherServer);
  });
  QList<std::shared_ptr<const KvCMergeConflictQuest>> relationQuestions;
  const QString sameQuestion = kindsQuestion("_SAME_HBCI_PROVIDER_QUEST");
  const QString intervalQuestion =
      kindsQuestion("_ONLINE_RELATION_AUTOLOADTIME_CONFLICT").arg("Giro");
  const QString showQuestion =
      kindsQuestion("_ONLINE_RELATION_SHOWONLINEAMOUNT_CONFLICT").arg("Giro");
  mergeAndCheck(
      a, b,
      [&](const KvCMergeConflictQuest& quest) -> quint64 {
        // Tested before the general same-object branch, which would otherwise answer 6 if this
        // question counts as one of that kind.
        if (quest.question() == sameQuestion) return 7;  // another access: B's becomes a second
        if (quest.isSameObjectQuestion()) return 6;
        if (quest.question() == intervalQuestion) {
          // Expectations inside the policy run only when the question comes up; the counts after
          // the merge prove that it did.
          EXPECT_EQ(quest.objectA().toString(),
                    KvCDatabaseMergeManager::loadTimeIntervalDescriptionStringForSecounds(60));
          EXPECT_EQ(quest.objectB().toString(),
                    KvCDatabaseMergeManager::loadTimeIntervalDescriptionStringForSecounds(120));
          // Takes B's interval, so the merged relation must hold 120. The next question is
          // answered with 1 for A's true, which shows that the two settings are decided
          // separately.
          return 2;
        }
        if (quest.question() == showQuestion) {
          EXPECT_EQ(quest.objectA().toString(), kvp::tr("_YES", "KvCoreLocalizable"));
          return 1;
        }
        return 1;
      },
      [&](kvp::ManagedObjectContext* context) {
        QStringList urls;
        for (kvp::ManagedObject* provider : objectsNamed(context, "HBCIProvider"))
          urls << provider->stringValue("user_id") + " " + provider->stringValue("server_url");
        // Fetch order is not fixed, so the list is sorted before it is compared.
        urls.sort();
        EXPECT_EQ(urls,
                  (QStringList{"u1 https://bank.example/fints", "u2 https://bank.example/fints",
                               "u2 https://other.example/fints"}));
        const QList<kvp::ManagedObject*> relations =
            objectsNamed(context, "OnlineProviderRelation");
        // Must be an ASSERT, because first() below needs a non-empty list.
        ASSERT_EQ(relations.size(), 1);  // none for the account deleted in A
        kvp::ManagedObject* relation = relations.first();
        EXPECT_EQ(relation->integerValue("auto_load_time_interval"), 120);
        EXPECT_TRUE(relation->boolValue("show_online_amount"));
        // B's import is the later one, but no import lies in the future.
        EXPECT_GT(relation->dateValue("last_import_date"), now.addDays(-1));
        // The clock is read again because the merge ran after now was taken, so a date capped at
        // merge time may be later than now. With the lower bound above, both A's date of two days
        // ago and B's of five days ahead would fail.
        EXPECT_LE(relation->dateValue("last_import_date"), QDateTime::currentDateTimeUtc());
        EXPECT_LE(relation->dateValue("last_import_try_date"), QDateTime::currentDateTimeUtc());
        // B's amount arrives without the user choosing it: an unexpected question would have been
        // answered with 1, for A's 10.
        EXPECT_EQ(relation->decimalValue("online_amount"), kvp::Decimal(20));
        EXPECT_EQ(relation->relatedObject("account")->stringValue("title"), "Giro");
      });
  // Asked for the u2 pair alone. A second count would mean that an absent and an empty customer ID
  // were taken as different for u1.
  EXPECT_EQ(asked.count(sameQuestion), 1);
  EXPECT_EQ(asked.count(intervalQuestion), 1);
  EXPECT_EQ(asked.count(showQuestion), 1);
  EXPECT_EQ(asked.count(kindsQuestion("_HBCI_PROVIDER_CONFLICT_QUEST")), 0);
}

// Each kind gets one change in B, dated later than A's state. Some must raise a question and
// others must be settled silently; since conflicts are answered with 1, A's values are expected to
// survive.
TEST_F(KindsEndToEndTest, AnalysesAndDepotsAskOnlyAboutWhatTheUserSet) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QUrl a = makeDatabase("Analyses");
  edit(a, [&](kvp::ManagedObjectContext* context, KvCDUser* user) {
    kvp::ManagedObject* giro = add(context, "Account", {{"title", "Giro"}});
    giro->setRelatedObject("list", user->relatedObject("mainAccountList"));
    kvp::ManagedObject* folder = add(context, "BudgetList", {{"name", "Folder"}});
    folder->setRelatedObject("list", user->relatedObject("mainBudgetList"));
    // Status later gets a real change and Warn one of rounding size, so a single budget question
    // proves that the two are told apart.
    for (const char* name : {"Status", "Warn"}) {
      kvp::ManagedObject* budget = add(context, "Budget",
                                       {{"name", name},
                                        {"budget_status", 1},
                                        {"budget_warning_factor", 0.5},
                                        {"budget_amount", QVariant::fromValue(kvp::Decimal(100))}});
      budget->setRelatedObject("list", folder);
    }
    kvp::ManagedObject* analyses = user->relatedObject("mainAnalysesList");
    kvp::ManagedObject* report =
        add(context, "Report",
            {{"name", "Rep"}, {"report_type", 1}, {"is_auto_active_accounts", false}});
    report->setRelatedObject("list", analyses);
    report->setRelatedObjects("accounts", {giro});
    // With automatic scaling on, the bounds are not the user's own setting, so changing them later
    // must not raise a question.
    kvp::ManagedObject* chart = add(context, "Chart",
                                    {{"name", "Scale"},
                                     {"chart_auto_scale", true},
                                     {"chart_min_amount", QVariant::fromValue(kvp::Decimal(0))},
                                     {"chart_max_amount", QVariant::fromValue(kvp::Decimal(100))}});
    chart->setRelatedObject("list", analyses);
    kvp::ManagedObject* depot = user->relatedObject("mainStockList");
    // The two stocks differ only in name and datasource, so any difference in how their prices are
    // treated comes from the source.
    for (const auto& [name, source] : {std::pair{"Quoted", 1}, std::pair{"Manual", 0}}) {
      kvp::ManagedObject* stock = add(context, "Stock", {{"name", name}, {"datasource", source}});
      stock->setRelatedObject("list", depot);
      kvp::ManagedObject* price =
          add(context, "StockEntry",
              {{"date", now.addDays(-3)}, {"close_amount", QVariant::fromValue(kvp::Decimal(10))}});
      price->setRelatedObject("stock", stock);
      kvp::ManagedObject* buy = add(context, "StockBuy",
                                    {{"date", now.addDays(-3)},
                                     {"price", QVariant::fromValue(kvp::Decimal(9))},
                                     {"quantity", 1.0}});
      buy->setRelatedObject("stock", stock);
    }
    // Stamped last, once all objects exist, and before the copy, so both sides start with the same
    // date ten days back. B's edits are then dated one day back, which makes them clearly newer.
    for (const char* entity : {"Budget", "Report", "Chart", "StockEntry", "StockBuy"})
      for (kvp::ManagedObject* object : objectsNamed(context, entity))
        changedAt(object, now.addDays(-10));
  });
  const QUrl b = copyOf(a, "Analyses copy");
  edit(b, [&](kvp::ManagedObjectContext* context, KvCDUser*) {
    const auto changed = [&](kvp::ManagedObject* object, const char* key, const QVariant& value) {
      object->setValueForKey(value, key);
      changedAt(object, now.addDays(-1));
    };
    changed(find(context, "Budget", "name", "Status"), "budget_status", 2);
    // Differs from 0.5 by 0.0000001, which must count as equal.
    changed(find(context, "Budget", "name", "Warn"), "budget_warning_factor", 0.5000001);
    changed(find(context, "Report", "name", "Rep"), "report_type", 2);
    kvp::ManagedObject* chart = find(context, "Chart", "name", "Scale");
    changed(chart, "chart_max_amount", QVariant::fromValue(kvp::Decimal(200)));
    changed(chart, "chart_min_amount", QVariant::fromValue(kvp::Decimal(-5)));
    for (kvp::ManagedObject* price : objectsNamed(context, "StockEntry"))
      changed(price, "close_amount", QVariant::fromValue(kvp::Decimal(11)));
    // The same purchase entered again on this side: another purchase.
    for (kvp::ManagedObject* buy : objectsNamed(context, "StockBuy")) {
      // The list was fetched once before the loop, so purchases added here are not visited again:
      // two become four.
      kvp::ManagedObject* again = add(context, "StockBuy",
                                      {{"date", buy->dateValue("date")},
                                       {"price", QVariant::fromValue(kvp::Decimal(9))},
                                       {"quantity", 1.0}});
      again->setRelatedObject("stock", buy->relatedObject("stock"));
    }
    // Exists in B alone, inside a folder both sides have, so the merged budget must hang in the
    // merged folder.
    kvp::ManagedObject* fresh = add(context, "Budget", {{"name", "New"}});
    fresh->setRelatedObject("list", find(context, "BudgetList", "name", "Folder"));
  });
  // Stays empty if the report question never comes, which differs from a question that carries an
  // empty map.
  std::optional<QVariantMap> reportInfo;
  const QString reportQuestion = kindsQuestion("_REPORT_CONFLICT_QUEST");
  mergeAndCheck(
      a, b,
      [&](const KvCMergeConflictQuest& quest) -> quint64 {
        if (quest.isSameObjectQuestion()) return 6;
        if (quest.question() == reportQuestion) reportInfo = quest.userInfoDict();
        return 1;
      },
      [&](kvp::ManagedObjectContext* context) {
        kvp::ManagedObject* fresh = find(context, "Budget", "name", "New");
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->relatedObject("list")->stringValue("name"), "Folder");
        // Still 1 although B's 2 is newer: the answer decides, not the date.
        EXPECT_EQ(find(context, "Budget", "name", "Status")->integerValue("budget_status"), 1);
        EXPECT_EQ(find(context, "Report", "name", "Rep")->integerValue("report_type"), 1);
        EXPECT_EQ(objectsNamed(context, "StockBuy").size(), 4);
        // Both prices stay at A's 10, but for different reasons: Manual because of the answer,
        // Quoted without being asked.
        for (kvp::ManagedObject* price : objectsNamed(context, "StockEntry"))
          EXPECT_EQ(price->decimalValue("close_amount"), kvp::Decimal(10));
      });
  // The Status budget alone accounts for this one question. On failure the message lists
  // everything that was asked.
  EXPECT_EQ(asked.count(kindsQuestion("_BUDGET_CONFLICT_QUEST")), 1)
      << asked.join("\n").toStdString();
  EXPECT_EQ(asked.count(reportQuestion), 1);
  EXPECT_EQ(asked.count(kindsQuestion("_CHART_CONFLICT_QUEST")), 0);
  EXPECT_EQ(asked.count(kindsQuestion("_STOCK_ENTRY_CONFLICT_QUEST").arg("Manual")), 1);
  EXPECT_EQ(asked.count(kindsQuestion("_STOCK_ENTRY_CONFLICT_QUEST").arg("Quoted")), 0);
  EXPECT_EQ(asked.count(kindsQuestion("_STOCK_BUY_CONFLICT_QUEST").arg("Manual")), 0);
  // Has to stop the test here, since the lines below dereference the optional.
  ASSERT_TRUE(reportInfo);
  EXPECT_EQ(reportInfo->value("accountNamesOfA").toStringList(), QStringList{"Giro"});
  EXPECT_EQ(reportInfo->value("accountNamesOfB").toStringList(), QStringList{"Giro"});
  // The report has no categories set, so the key must be missing altogether, not present with an
  // empty list.
  EXPECT_FALSE(reportInfo->contains("categoryNamesOfA"));
}

}  // namespace

namespace {

// A budget or chart made in A inside a folder that B deleted (empty there) stays in its tree:
// it lands under the root rather than in no folder at all.
TEST_F(KindsEndToEndTest, ObjectsInAFolderTheOtherSideDeletedLandUnderTheRoot) {
  const QUrl a = makeDatabase("Orphans");
  edit(a, [&](kvp::ManagedObjectContext* context, KvCDUser* user) {
    // Budgets and analyses live in separate trees with their own roots, so each gets a folder of
    // the same name to lose.
    for (const auto& [entity, root] : {std::pair{"BudgetList", "mainBudgetList"},
                                       std::pair{"AnalysesList", "mainAnalysesList"}}) {
      kvp::ManagedObject* folder = add(context, entity, {{"name", "Gone"}});
      folder->setRelatedObject("list", user->relatedObject(root));
    }
  });
  const QUrl b = copyOf(a, "Orphans B");
  // Done after the copy, so B never sees the new objects and its folder is still empty when it is
  // deleted.
  edit(a, [&](kvp::ManagedObjectContext* context, KvCDUser*) {
    for (const auto& [folderEntity, entity] :
         {std::pair{"BudgetList", "Budget"}, std::pair{"AnalysesList", "Chart"}}) {
      kvp::ManagedObject* object = add(context, entity, {{"name", "New"}});
      object->setRelatedObject("list", find(context, folderEntity, "name", "Gone"));
    }
  });
  edit(b, [&](kvp::ManagedObjectContext* context, KvCDUser*) {
    for (const char* entity : {"BudgetList", "AnalysesList"})
      context->deleteObject(find(context, entity, "name", "Gone"));
  });
  // Merged in both directions, so the deletion comes once from the source and once from the
  // target. The result must be the same either way.
  for (const auto& [target, source] : {std::pair{a, b}, std::pair{b, a}}) {
    mergeAndCheck(
        target, source, [](const KvCMergeConflictQuest&) -> quint64 { return 1; },
        [&](kvp::ManagedObjectContext* context) {
          // value(0) yields null for an empty list, which the ASSERT below catches.
          kvp::ManagedObject* user = objectsNamed(context, "User").value(0);
          ASSERT_TRUE(user);
          for (const auto& [entity, root] :
               {std::pair{"Budget", "mainBudgetList"}, std::pair{"Chart", "mainAnalysesList"}}) {
            // Names the entity in any failure message, since both passes of the loop run the same
            // checks.
            SCOPED_TRACE(entity);
            kvp::ManagedObject* object = find(context, entity, "name", "New");
            ASSERT_TRUE(object);
            // Compares object pointers, which works because both sides are reached through the
            // same context.
            EXPECT_EQ(object->relatedObject("list"), user->relatedObject(root));
            // The deletion must hold as well: rescuing the object must not bring its old folder
            // back.
            EXPECT_FALSE(find(context,
                              entity == QLatin1String("Budget") ? "BudgetList" : "AnalysesList",
                              "name", "Gone"));
          }
        });
  }
}

}  // namespace
