// The widget controller over account files written as the application writes them: the folder
// watch, the stored order, the choice of balance and date, the hand-off and hostile files.
#include "WidgetTestSupport.h"

#include "KvWAccountRowView.h"
#include "KvWAccountChangesView.h"
#include "KvWAccountView.h"
#include "KvWNoAccountsView.h"
#include "KvWidgetOnlineManager.h"

#include "KvLabel.h"

#include <QtCore/QProcess>
#include <QtCore/QSaveFile>

namespace {

using namespace widgettest;
using Files = KvCWidgetAccountFiles;

// Each test first writes its account files, then builds a controller with makeController() and
// looks at its rows, its stored order or the recorded starts of the application. A second
// makeController() in the same test stands for a restart, because only files and stored defaults
// pass from one controller to the next.
class WidgetController : public WidgetFixture {
 protected:
  std::unique_ptr<TodayViewController> makeController() {
    // The launcher gets the shared list, so each start of the application becomes an entry that
    // the test can read without touching the launcher.
    auto controller =
        std::make_unique<TodayViewController>(std::make_unique<RecordingLauncher>(calls));
    KvWidgetOnlineManager::Environment environment;
    environment.documentsFolder = documents();
    // The lambda reads the fixture's member at each call, so the controller must not outlive the
    // fixture.
    environment.now = [this] { return now; };
    // The manager with the test's folder and clock goes in before the controller wakes and
    // updates, so that both steps already find it.
    controller->setWidgetOnlineManager(std::make_unique<KvWidgetOnlineManager>(environment));
    controller->awakeFromNib();
    controller->widgetPerformUpdate();
    return controller;
  }
  // This is the order of the controller's own row list and says nothing about where the rows stand
  // on screen; idsOnScreen() covers that.
  static QStringList ids(const TodayViewController& controller) {
    QStringList out;
    for (KvWAccountRowView* row : controller.accountRows()) out << row->accountIdentifier();
    return out;
  }
  // The rows' places on screen, top first, as the user sees them.
  static QStringList idsOnScreen(const TodayViewController& controller) {
    // The sort works on a copy, so the controller's list keeps its order. Frames count only after
    // a layout, which is why the tests call updateHeight() or wait for the new height first.
    QList<KvWAccountRowView*> rows = controller.accountRows();
    std::sort(rows.begin(), rows.end(), [](KvWAccountRowView* a, KvWAccountRowView* b) {
      return a->frame().y() < b->frame().y();
    });
    QStringList out;
    for (KvWAccountRowView* row : rows) out << row->accountIdentifier();
    return out;
  }
  std::shared_ptr<QList<QStringList>> calls = std::make_shared<QList<QStringList>>();
  QDateTime now = at(2026, 6, 10);
};

// With no account file the controller puts up the view for no accounts, 30 high, in place of rows.
TEST_F(WidgetController, NoFileShowsTheNoAccountsViewAndStoresAnEmptyOrder) {
  auto controller = makeController();
  ASSERT_TRUE(controller->noAccountsView());
  EXPECT_TRUE(controller->accountRows().isEmpty());
  EXPECT_EQ(controller->heightForView(), 30);
  EXPECT_TRUE(controller->storedAccountOrder().isEmpty());
  // The preferred size may follow the view's own height later, so it is polled and not read once.
  EXPECT_TRUE(waitFor([&] { return controller->preferredContentSize().height() == 30; }));
  // The button starts the application without an account.
  controller->noAccountsView()->informDelegateForOpeningKavaro();
  // The size is asserted first because first() must not be called on an empty list.
  ASSERT_EQ(calls->size(), 1);
  EXPECT_TRUE(calls->first().isEmpty());
}

// Without a keychain store nothing can be read or refreshed, and the panel says why.
TEST_F(WidgetController, WithoutAKeychainTheLineSaysSo) {
  // The account is written while the variable is still set, so the panel's text cannot come from a
  // missing file.
  ASSERT_TRUE(write(account("A", "A")));
  unsetenv("KAVARO_KEYCHAIN");
  auto controller = makeController();
  // The text is only kept here and compared after the variable is back. If the view is missing,
  // the comparison fails without a null pointer being used.
  const QString text = controller->noAccountsView() ? controller->noAccountsView()->text() : "";
  KvWidgetOnlineManager manager({documents(), nullptr, {}});
  QVariantMap online = account("A", "A");
  online.insert(Files::kOnlineRelation,
                QVariantMap{{Files::kOnlineProvider, QVariantMap{{"hbci_medium", 0}}}});
  // The start is forced, so the hourly limit cannot be what refuses it.
  const bool started = manager.startJobForAccountDictionaryForceStart(online, true);
  // The variable is set again before any check and nothing returns early in between, so later
  // tests in this process find the keychain.
  setenv("KAVARO_KEYCHAIN", "file", 1);
  EXPECT_EQ(text, "No keychain: nothing shown");
  EXPECT_FALSE(started);
  // A refused start must not even create the folder for update files.
  EXPECT_FALSE(QDir(manager.updateFilesFolderPath()).exists());
}

TEST_F(WidgetController, TheOrderSurvivesARestartAndNewAccountsComeAtTheBottom) {
  for (const char* id : {"A", "B", "C"}) ASSERT_TRUE(write(account(id, id)));
  {
    // The inner block destroys the first controller, so the second one can know the order only
    // from what was stored.
    auto controller = makeController();
    ASSERT_EQ(ids(*controller), (QStringList{"A", "B", "C"}));
    // The user drags B to the top: B, A, C; stored bottom first.
    controller->moveElementToIndex(controller->accountRows().at(1), 0);
    EXPECT_EQ(ids(*controller), (QStringList{"B", "A", "C"}));
    // The stored list runs from bottom to top: the rows B, A, C are kept as C, A, B.
    EXPECT_EQ(controller->storedAccountOrder(), (QStringList{"C", "A", "B"}));
  }
  // D is written while no controller exists, so it is met at the next start and not through the
  // folder watch.
  ASSERT_TRUE(write(account("D", "D")));
  auto controller = makeController();
  EXPECT_EQ(ids(*controller), (QStringList{"B", "A", "C", "D"}));
  // The rows need a layout before their frames can be compared.
  controller->updateHeight();
  EXPECT_EQ(idsOnScreen(*controller), (QStringList{"B", "A", "C", "D"}));
  // D is the lowest row and so becomes the first entry of the stored list, with the user's order
  // behind it unchanged.
  EXPECT_EQ(controller->storedAccountOrder(), (QStringList{"D", "C", "A", "B"}));
}

TEST_F(WidgetController, TheWatchFollowsNewChangedAndDeletedFiles) {
  for (const char* id : {"A", "B"}) ASSERT_TRUE(write(account(id, id)));
  auto controller = makeController();
  controller->updateHeight();
  ASSERT_EQ(ids(*controller), (QStringList{"A", "B"}));
  // The pointer is kept to show after the steps that the row was reloaded and not replaced by a
  // new one.
  KvWAccountRowView* b = controller->accountRowViewForAccountIdentifier("B");

  // One change to the folder with the rows and the height it must lead to. Each row adds 50, so
  // three rows give 150 and two give 100.
  struct Step {
    const char* name;
    std::function<void()> change;
    QStringList rows;
    double height;
  };
  // The steps build on each other and must run in this order. The second rewrite of B shows that
  // the watch still holds after the file it first watched was replaced.
  const std::vector<Step> steps = {
      {"a new account comes at the bottom", [] { write(account("C", "C")); }, {"A", "B", "C"}, 150},
      // The application replaces a file atomically: the watch of the old file is gone.
      {"an atomic rewrite reloads the row in place",
       [] { write(account("B", "B renamed")); },
       {"A", "B", "C"},
       150},
      {"a second rewrite is seen too",
       [] { write(account("B", "B again")); },
       {"A", "B", "C"},
       150},
      {"a deleted file removes its row", [] { remove("A"); }, {"B", "C"}, 100},
  };
  for (const Step& step : steps) {
    step.change();
    // File events arrive through the event loop, so both rows and height are waited for. The
    // rewrites expect the same rows and height as the step before; their effect is the title
    // checked after the loop.
    EXPECT_TRUE(waitFor([&] { return ids(*controller) == step.rows; })) << step.name;
    EXPECT_TRUE(waitFor([&] { return controller->preferredContentSize().height() == step.height; }))
        << step.name;
    EXPECT_EQ(idsOnScreen(*controller), step.rows) << step.name;
  }
  EXPECT_EQ(controller->accountRowViewForAccountIdentifier("B"), b);  // the same row
  // The title is that of the second rewrite, so the row did not stop at the first one.
  EXPECT_EQ(b->accountTitle(), "B again");
}

TEST_F(WidgetController, ABatchOfNewAccountsComesInTheStoredOrder) {
  for (const char* id : {"A", "B"}) ASSERT_TRUE(write(account(id, id)));
  auto controller = makeController();
  ASSERT_EQ(ids(*controller), (QStringList{"A", "B"}));
  // The order the user chose for these accounts before (bottom first): Z, X, Y.
  controller->sharedUserDefaults().setObjectForKey(QStringList{"Y", "X", "Z"},
                                                   TodayViewController::kElementsOrderKey);
  // The watch is off while the files are exchanged; otherwise the rows could come and go one by
  // one and the order would depend on the timing.
  controller->stopWatchingGroupFolder();
  remove("A");
  remove("B");
  for (const char* id : {"X", "Y", "Z"}) ASSERT_TRUE(write(account(id, id)));
  controller->startWatchingGroupFolder();
  // One batch of events: the watch sees the whole folder at once.
  QFile touch(QDir(Files::accountsFolderPath()).filePath("trigger"));
  ASSERT_TRUE(touch.open(QIODevice::WriteOnly));
  touch.close();
  EXPECT_TRUE(waitFor([&] {
    return ids(*controller) == QStringList({"Z", "X", "Y"});
  })) << ids(*controller).join(',').toStdString();
}

TEST_F(WidgetController, BalanceAndDateComeFromTheNewerFetch) {
  const QDateTime appImport = at(2026, 6, 9, 8);
  // The record's own balance is 100, the online relation's is 150 and the update files carry
  // others, so the balance shown tells which source was chosen.
  QVariantMap record = account("ACC", "Giro", "100");
  const QVariantMap relation{{Files::kLastImportDate, appImport},
                             {Files::kOnlineAmount, QVariant::fromValue(dec("150"))},
                             {Files::kOnlineProvider, QVariantMap{{"hbci_medium", 1}}}};
  record.insert(Files::kOnlineRelation, relation);
  // The application's day counts: d1 → 2, d2 → 1.
  record.insert(Files::kDayBalanceValues, QVariantMap{{"260607", 2}, {"260608", 1}});
  ASSERT_TRUE(write(record));
  auto controller = makeController();
  KvWidgetOnlineManager* manager = controller->widgetOnlineManager();

  // The update file to put beside the account, or none, and the balance, date and count of new
  // transactions the row must then get.
  struct Case {
    const char* name;
    std::optional<QVariantMap> update;
    const char* balance;
    QDateTime date;
    qint64 changes;
  };
  // Keys are year, month and day in two digits each. Against the application's 2 and 1, the 5 of
  // 260607 is left out as older than 260608; 260608 gives 3 − 1 = 2 and 260609, which the
  // application lacks, gives 4: together 6.
  const QVariantMap widgetDays{{"260607", 5}, {"260608", 3}, {"260609", 4}};
  const std::vector<Case> cases = {
      {"no update file: the application's import", std::nullopt, "150", appImport, 0},
      // The file's own balance and date then: the application wrote both at its import.
      {"the application imported later",
       QVariantMap{{Files::kLastImportDate, appImport.addSecs(-60)},
                   {Files::kOnlineAmount, QVariant::fromValue(dec("999"))},
                   {Files::kDayBalanceValues, widgetDays}},
       "100", at(2026, 6, 1), 0},
      {"the same moment counts as the application's",
       QVariantMap{{Files::kLastImportDate, appImport},
                   {Files::kOnlineAmount, QVariant::fromValue(dec("999"))}},
       "100", at(2026, 6, 1), 0},
      // d1 lies before the application's latest day d2: (3 − 1) + 4.
      {"the widget fetched later",
       QVariantMap{{Files::kLastImportDate, appImport.addSecs(60)},
                   {Files::kOnlineAmount, QVariant::fromValue(dec("-12.5"))},
                   {Files::kDayBalanceValues, widgetDays}},
       "-12.5", appImport.addSecs(60), 6},
      {"a day key that is no date is ignored",
       QVariantMap{{Files::kLastImportDate, appImport.addSecs(60)},
                   {Files::kOnlineAmount, QVariant::fromValue(dec("7"))},
                   {Files::kDayBalanceValues, QVariantMap{{"", 9}, {"xx", 9}, {"260609", 4}}}},
       "7", appImport.addSecs(60), 4},
  };
  for (const Case& c : cases) {
    // The file of the previous case is deleted first, so that no case sees another's values.
    manager->deleteWidgetOnlineFileForAccountSyncID("ACC");
    if (c.update) {
      QVariantMap update = *c.update;
      update.insert(Files::kSyncIdentifier, "ACC");
      manager->saveWidgetOnlineFileForAccountSyncIDAndContentDict("ACC", update);
    }
    // The row's information is asked for directly, so the check need not wait for the view.
    const QVariantMap shown = controller->rowInformationForIdentifier("ACC");
    EXPECT_EQ(shown.value(Files::kBalance).value<kvp::Decimal>(), dec(c.balance)) << c.name;
    EXPECT_EQ(shown.value(Files::kLastUpdate).toDateTime(), c.date) << c.name;
    EXPECT_EQ(shown.value(Files::kNumberOfChanges).toLongLong(), c.changes) << c.name;
  }
  // The row shows the last case.
  KvWAccountRowView* row = controller->accountRowViewForAccountIdentifier("ACC");
  ASSERT_TRUE(row);
  // Of the last case's keys only 260609 is a date, so the label shows its 4 and none of the 9s.
  EXPECT_EQ(row->accountView()->accountUpdatesLabel()->text(), "4 new");

  // Without an online connection the file's own balance and date count.
  const QVariantMap offline = account("OFF", "Cash", "3");
  ASSERT_TRUE(write(offline));
  const QVariantMap shown = controller->rowInformationForIdentifier("OFF");
  EXPECT_EQ(shown.value(Files::kBalance).value<kvp::Decimal>(), dec("3"));
  EXPECT_EQ(shown.value(Files::kLastUpdate).toDateTime(), at(2026, 6, 1));
}

// All accounts carry the same 100 and 150 from the application, while each update file has its own
// amount. A mixed-up or skipped file therefore shows as a wrong balance.
TEST_F(WidgetController, EveryAccountsUpdateFileCountsAfterARestart) {
  const QDateTime appImport = at(2026, 6, 9, 8);
  // The amount as it is saved and as the row must print it: two decimals and the euro sign, so
  // 22.5 becomes "22.50 €".
  const struct {
    QString id;
    const char* fetched;
    const char* shown;
  } accounts[] = {{"ACC", "21", "21.00 \u20AC"},
                  {"SAV", "22.5", "22.50 \u20AC"},
                  {"CARD", "-3", "-3.00 \u20AC"}};
  for (const auto& a : accounts) {
    QVariantMap record = account(a.id, a.id, "100");
    record.insert(Files::kOnlineRelation,
                  QVariantMap{{Files::kLastImportDate, appImport},
                              {Files::kOnlineAmount, QVariant::fromValue(dec("150"))},
                              {Files::kOnlineProvider, QVariantMap{{"hbci_medium", 0}}}});
    ASSERT_TRUE(write(record));
  }
  {
    // The first controller serves only to save the update files and is gone before the second one
    // reads them.
    auto first = makeController();
    for (const auto& a : accounts)
      ASSERT_TRUE(first->widgetOnlineManager()->saveWidgetOnlineFileForAccountSyncIDAndContentDict(
          a.id, QVariantMap{{Files::kSyncIdentifier, a.id},
                            {Files::kLastImportDate, appImport.addSecs(60)},
                            {Files::kOnlineAmount, QVariant::fromValue(dec(a.fetched))}}));
  }
  // After the restart each row shows the widget's newer fetch of its own account.
  auto controller = makeController();
  // Both the view's text and the information behind it are checked, so an error in only one of
  // them is seen.
  for (const auto& a : accounts) {
    SCOPED_TRACE(a.id.toStdString());
    KvWAccountRowView* row = controller->accountRowViewForAccountIdentifier(a.id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->accountView()->balanceText(), QString::fromUtf8(a.shown));
    const QVariantMap shown = controller->rowInformationForIdentifier(a.id);
    EXPECT_EQ(shown.value(Files::kLastUpdate).toDateTime(), appImport.addSecs(60));
  }
}

TEST_F(WidgetController, CountOfNewTransactionsFollowsTheDayTables) {
  // The first argument is the application's table, the second the widget's. The result is
  // optional: no value means that nothing can be compared, which differs from a count of 0.
  const auto count = [](const std::optional<QVariantMap>& c, const std::optional<QVariantMap>& o) {
    return TodayViewController::
        countOfNewTransactionsFromCurrentInformationAndOnlineManagerInformation(c, o);
  };
  const auto days = [](const QVariantMap& table) {
    return QVariantMap{{Files::kDayBalanceValues, table}};
  };
  EXPECT_FALSE(count(std::nullopt, std::nullopt));
  // Without the application's table the positive days are added up: 2 counts and −1 is left out,
  // where a plain sum would give 1.
  EXPECT_EQ(count(std::nullopt, days({{"260101", 2}, {"260102", -1}})), 2);
  EXPECT_FALSE(count(std::nullopt, days({})));
  // An application table that is empty, or holds no valid date as in the next check, has no latest
  // day to compare from, so there is no count.
  EXPECT_FALSE(count(days({}), days({{"260101", 2}})));
  EXPECT_FALSE(count(days({{"bad", 1}}), days({{"260101", 2}})));
  EXPECT_FALSE(count(days({{"260101", 1}}), std::nullopt));
  // 1 − 3 would be −2; the count stops at 0 and still has a value.
  EXPECT_EQ(count(days({{"260101", 3}}), days({{"260101", 1}})), 0);
}

TEST_F(WidgetController, ADoubleClickHandsTheAccountToTheApplication) {
  ASSERT_TRUE(write(account("ACC-1", "Giro", "1", "My DB")));
  ASSERT_TRUE(write(account("ACC-2", "Plain", "1", "DB2")));
  // Without a database name there is no address to build, so this account must not start the
  // application.
  QVariantMap noDatabase = account("ACC-3", "None");
  noDatabase.remove(Files::kDatabase);
  ASSERT_TRUE(write(noDatabase));
  auto controller = makeController();
  for (const char* id : {"ACC-1", "ACC-2", "ACC-3"})
    controller->openKavaroAndShowAccountWithIdentifier(id);
  ASSERT_EQ(calls->size(), 2);
  // The address holds the database and then the account identifier, with the space in the name
  // percent-encoded as %20.
  EXPECT_EQ(calls->at(0), QStringList{"kavaroWidgetCall:/My%20DB/ACC-1"});
  EXPECT_EQ(calls->at(1), QStringList{"kavaroWidgetCall:/DB2/ACC-2"});
  controller->openKavaroAndShowAccountWithIdentifier("unknown");
  EXPECT_EQ(calls->size(), 2);
}

// One good account stands among files that are wrong in type, database name, size or file name, so
// the test also shows that a bad file does not keep the good one out.
TEST_F(WidgetController, HostileFilesShowNothing) {
  ASSERT_TRUE(write(account("GOOD", "Good")));
  QVariantMap wrongType = account("TYPES", "Types");
  // A number stands where the title's text belongs.
  wrongType.insert(Files::kTitle, 12);
  ASSERT_TRUE(write(wrongType));
  ASSERT_TRUE(write(account("ESCAPE", "Escape", "1", "../x")));
  // A file far beyond any account record, and files of other names.
  const QDir folder(Files::accountsFolderPath());
  {
    QFile big(folder.filePath("BIG.data"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // resize() gives the file its 20 MiB without the test having to write any content.
    ASSERT_TRUE(big.resize(20 * 1024 * 1024));
  }
  // Both copies have valid content, so only their names, a wrong ending and a leading dot, can
  // keep them out.
  QFile::copy(Files::widgetFilePathForSyncID("GOOD"), folder.filePath("GOOD.dat"));
  QFile::copy(Files::widgetFilePathForSyncID("GOOD"), folder.filePath(".hidden.data"));
  auto controller = makeController();
  EXPECT_EQ(ids(*controller), QStringList{"GOOD"});
  // The rejected files must not remain in the cache either.
  EXPECT_EQ(controller->cachedAccountIdentifiers(), QStringList{"GOOD"});
}

}  // namespace

namespace {

// The built program, offscreen in the same home: it lists the shared account (and so stores it
// as the order of its rows).
TEST_F(WidgetController, TheBuiltProgramListsTheAccounts) {
  ASSERT_TRUE(write(account("PROGRAM-1", "Giro")));
  // The program runs in its own process, so the test follows it through the preferences file in
  // which the order of the rows is stored.
  const QString defaults =
      QDir(kvp::StandardPaths::appGroupContainer(Files::kAppGroupIdentifier))
          .filePath(QStringLiteral("Library/Preferences/%1.conf").arg(Files::kAppGroupIdentifier));
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(KV_WIDGET_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted(10000));
  // The file is opened anew at each poll, and a file that does not exist yet counts as not listed.
  const auto listed = [&] {
    QFile file(defaults);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("PROGRAM-1");
  };
  EXPECT_TRUE(waitFor(listed, 30000)) << program.readAllStandardError().toStdString();
  // The program is asked to end, is killed if it has not done so after 10 seconds, and is waited
  // for again so that the QProcess is not destroyed while it runs.
  program.terminate();
  if (!program.waitForFinished(10000)) program.kill();
  program.waitForFinished(5000);
}

}  // namespace
