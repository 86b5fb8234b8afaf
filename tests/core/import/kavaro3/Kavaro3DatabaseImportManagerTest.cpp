/*
 * Converts packages of the previous database format and checks the result through the new
 * database's own objects. A test describes the old database as JSON records, a Python script
 * writes them as a package, and the fixture runs an importer on it while a recording delegate and
 * scripted dialogs stand in for the user interface. The converted package is then opened and
 * compared record by record. Cases share one temporary folder per test, so loops reset the
 * delegate and remove the converted databases between runs. Further tests drive the database
 * manager with an importer moved by hand, and scan memory for the password.
 */
#include "Kavaro3DatabaseImportDelegateProtocol.h"
#include "Kavaro3DatabaseImportManager.h"
#include "KvCDAnalyserObject.h"
#include "KvCDatabaseGuiCtrlProtocol.h"
#include "KvCDatabaseManager.h"
#include "KvCEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "PasswordMemoryScan.h"
#include "PlantedLinks.h"
#include "TestEnvironment.h"
#include "md5wrapper.h"

#include "../../cryptstore/SqlcipherCli.h"

#include "Decimal.h"
#include "Localization.h"
#include "FetchRequest.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <QtCore/QTimeZone>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>

namespace {

// Seconds since 2001-01-01 of a UTC time.
double kv3Seconds(int y, int m, int d, int h = 12) {
  // 978307200 is the Unix time of 2001-01-01 00:00 UTC. With the default hour of 12,
  // kv3Seconds(2001, 1, 1) is therefore 43200, noon of the first day.
  return double(QDateTime(QDate(y, m, d), QTime(h, 0), QTimeZone::utc()).toSecsSinceEpoch() -
                978307200);
}

// One record of the old store. The id exists only within the scenario: other records point to it
// by a string value of "@" plus that id, as "@root" does for the folder named root.
QJsonObject kv3Obj(const char* entity, const char* id, const QJsonObject& values) {
  return QJsonObject{{"entity", entity}, {"id", id}, {"values", values}};
}
// Amounts travel as tagged text, so that a value such as -10.01 does not pass through a binary
// double on its way into the store.
QJsonObject kv3Dec(const char* text) { return QJsonObject{{"decimal", text}}; }
QJsonObject kv3Date(double seconds) { return QJsonObject{{"date", seconds}}; }

// The old database the tables below are read from: a user, a category tree, a folder tree with
// three accounts (one in a sub-folder), providers, a recurring rule, and entries with splits,
// transfers, day indexes and an attachment.
QJsonArray kv3StandardObjects() {
  QJsonArray o;
  // The user has to stay the first record, because kv3ObjectsWithPassword changes objects[0]
  // without looking at its entity.
  o << kv3Obj("User", "u",
              {{"name", "Old User"},
               {"currency", "eur"},
               {"future_in_days", 1000},
               {"sync_unique_identifier", "USER-1"},
               {"account_list", "@root"}});
  o << kv3Obj("Category", "car", {{"name", "CAR"}, {"sync_unique_identifier", "CAT-CAR"}});
  // Car, Fuel and Diesel form a chain of three levels, so a conversion that linked only direct
  // children of the top would be noticed.
  o << kv3Obj("Category", "fuel", {{"name", "Fuel"}, {"super_category", "@car"}});
  o << kv3Obj("Category", "diesel", {{"name", "Diesel"}, {"super_category", "@fuel"}});
  o << kv3Obj("Category", "misc", {{"name", "Misc"}});
  o << kv3Obj("AccountList", "root", {{"name", "All"}});
  // Both flags are off here and left out for the root folder. The conversion test expects this
  // folder closed and disabled, and the root open by default.
  o << kv3Obj("AccountList", "sub",
              {{"name", "Savings"}, {"isExpanded", false}, {"active", false}});
  QJsonObject csv{
      {"date_format", "dd.MM.yyyy"},
      {"invert_amounts", true},
      {"index_values",
       QJsonObject{{"index_of_date", 2}, {"index_of_title", 0}, {"index_of_comment1", -1}}}};
  // The lower-case currency, the country code and the amount with trailing zeros are there to be
  // normalized: the test expects EUR, 280 and a decimal equal to 10.
  o << kv3Obj("Account", "a",
              {{"name", "Giro"},
               {"country", "DE"},
               {"currency", "eur"},
               {"startValue", kv3Dec("10.00")},
               {"sync_unique_identifier", "ACC-A"},
               {"import_settings", QJsonObject{{"archive", QJsonObject{{"csv", csv}}}}},
               {"onlineProvider", "@p1"}});
  // XX is no country the importer can translate; the new account is expected to have no country
  // number at all rather than 0.
  o << kv3Obj("Account", "b", {{"name", "Cash"}, {"country", "XX"}, {"onlineProvider", "@p2"}});
  o << kv3Obj("Account", "c", {{"name", "Depot"}, {"onlineProvider", "@p3"}});
  // The members are listed with indexes 2, 0 and 1 on purpose. Only an importer that sorts by
  // index yields Giro, Cash, Savings; the order of the records would put Savings first.
  o << kv3Obj("IndexObject", "i0", {{"index", 2}, {"object", "@sub"}, {"list", "@root"}});
  o << kv3Obj("IndexObject", "i1", {{"index", 0}, {"object", "@a"}, {"list", "@root"}});
  o << kv3Obj("IndexObject", "i2", {{"index", 1}, {"object", "@b"}, {"list", "@root"}});
  o << kv3Obj("IndexObject", "i3", {{"index", 0}, {"object", "@c"}, {"list", "@sub"}});
  // p1 and p2 describe one access (version 300): one provider; p3 of version 400 becomes 300
  // but differs in its user.
  const QJsonObject access{
      {"server_url", "https://bank.example/fints"}, {"user_id", "u1"}, {"hbci_version", 300}};
  // The three providers start as copies of one access and differ only in the fields set here.
  // Expected are two providers but three relations, one for each account.
  QJsonObject p1 = access;
  p1["account"] = "@a";
  QJsonObject p2 = access;
  p2["account"] = "@b";
  QJsonObject p3 = access;
  p3["account"] = "@c";
  p3["user_id"] = "u2";
  p3["hbci_version"] = 400;
  o << kv3Obj("OnlineHBCIProvider", "p1", p1) << kv3Obj("OnlineHBCIProvider", "p2", p2)
    << kv3Obj("OnlineHBCIProvider", "p3", p3);
  // These codes have no direct counterpart: repeat_modus 6 together with special_repeat_modus 2 is
  // expected as 103, and end_modus 3 as 0.
  o << kv3Obj("RecurringEntryRule", "r",
              {{"account", "@a"},
               {"amount", kv3Dec("-50")},
               {"name", "Rent"},
               {"repeat_modus", 6},
               {"special_repeat_modus", 2},
               {"end_modus", 3},
               {"category", "@misc"}});
  // Only the first of the three entries refers to this day balance, yet all three must end up in
  // one balance for the day.
  o << kv3Obj("DayBalance", "db1", {{"start_balance", kv3Dec("10")}, {"end_balance", kv3Dec("7")}});
  // Three entries of one day with day indexes 2, 0, 1 (09:00, 12:00, 23:00).
  o << kv3Obj("Entry", "e1",
              {{"account", "@a"},
               {"amount", kv3Dec("-1")},
               {"name", "two"},
               {"date", kv3Date(kv3Seconds(2020, 3, 1, 9))},
               {"day_index", 2},
               {"day_balance", "@db1"},
               {"category", "@diesel"}});
  // A reconcileState of 7 comes with the mark, and the expected flag is 1. This entry is also the
  // only one made by the recurring rule, so the link between the two is checked on it.
  o << kv3Obj("Entry", "e2",
              {{"account", "@a"},
               {"amount", kv3Dec("-1")},
               {"name", "zero"},
               {"date", kv3Date(kv3Seconds(2020, 3, 1, 12))},
               {"day_index", 0},
               {"marked", true},
               {"reconcileState", 7},
               {"recurring_entry_rule", "@r"}});
  // The latest time of the day has the middle index, so an order by time cannot be mistaken for
  // the order by index.
  o << kv3Obj("Entry", "e3",
              {{"account", "@a"},
               {"amount", kv3Dec("-1")},
               {"name", "one"},
               {"date", kv3Date(kv3Seconds(2020, 3, 1, 23))},
               {"day_index", 1},
               {"csv_import_string", "1;2;3"}});
  // Undated and amount-less entries produce nothing.
  o << kv3Obj("Entry", "e4", {{"account", "@a"}, {"amount", kv3Dec("-9")}, {"name", "undated"}});
  o << kv3Obj(
      "Entry", "e5",
      {{"account", "@a"}, {"name", "no amount"}, {"date", kv3Date(kv3Seconds(2020, 3, 5))}});
  // A transfer from a to b with factor 2.5, and an entry with splits and attachments.
  o << kv3Obj("Entry", "t",
              {{"account", "@a"},
               {"amount", kv3Dec("-10.01")},
               {"name", "move"},
               {"date", kv3Date(kv3Seconds(2020, 4, 1))},
               {"transfer_entry", "@tb"}});
  // The far side of the transfer has no amount or name of its own. Its amount has to be derived:
  // -10.01 negated and multiplied by 2.5 is 25.025, which the test expects as 25.03, so the half
  // is rounded away from zero.
  o << kv3Obj("TransferEntry", "tb",
              {{"account", "@b"},
               {"real_entry", "@t"},
               {"transfer_factor", 2.5},
               {"sync_unique_identifier", "TB-1"}});
  // The amount equals the sum of the two parts that follow, -10 and -20.
  o << kv3Obj("Entry", "s",
              {{"account", "@b"},
               {"amount", kv3Dec("-30")},
               {"name", "split"},
               {"date", kv3Date(kv3Seconds(2020, 2, 1))}});
  o << kv3Obj(
      "SplitEntry", "s1",
      {{"entry", "@s"}, {"name", "part 1"}, {"amount", kv3Dec("-10")}, {"category", "@fuel"}});
  o << kv3Obj("SplitEntry", "s2", {{"entry", "@s"}, {"name", "part 2"}, {"amount", kv3Dec("-20")}});
  // The first attachment gets a real file where the scenario's "files" supplies one. The second
  // name climbs two folders up and never has a file.
  o << kv3Obj("MediaObject", "m1",
              {{"entry", "@s"}, {"file_name", "receipt.txt"}, {"title", "R"}, {"media_type", 20}});
  o << kv3Obj("MediaObject", "m2", {{"entry", "@s"}, {"file_name", "../../escape.txt"}});
  return o;
}

// The standard objects with the user record asking for the password whose MD5 is `md5`.
QJsonArray kv3ObjectsWithPassword(const QString& md5) {
  // The JSON classes hand out copies, so the changed values must be put back into the user and the
  // user back into the array; without these two steps the edit would be lost.
  QJsonArray objects = kv3StandardObjects();
  QJsonObject user = objects[0].toObject();
  QJsonObject values = user["values"].toObject();
  values["use_password"] = true;
  values["password_test_string"] = md5;
  user["values"] = values;
  objects[0] = user;
  return objects;
}

// The error and its sub-errors as one text, for failure messages.
std::string kv3Describe(const KvErrorPtr& error) {
  // A null error is a normal input, since callers pass whichever of error and warnings they have.
  // Sub-errors are added by recursion, so nested ones appear too.
  if (!error) return "no error";
  std::string text = (error->title() + ": " + error->description()).toStdString();
  for (const KvErrorPtr& sub : error->subErrors()) text += " / " + kv3Describe(sub);
  return text;
}

// Keeps the importer's reports in the order they arrive. Both endings set ended, and only the
// failing one fills error, so the two can be told apart. Nothing is ever cleared here; a test that
// runs several imports has to assign a fresh object before each one, or calls.last() could come
// from the run before.
class RecordingDelegate : public Kavaro3DatabaseImportDelegateProtocol {
 public:
  QStringList calls;
  QList<double> progress;
  KvErrorPtr error;
  KvErrorPtr warnings;
  bool ended = false;
  void beginImportForURLWithImportManager(const QUrl&,
                                          Kavaro3DatabaseImportManagerInterface*) override {
    calls << "begin";
  }
  void importProgressChangedToForURLWithImportManager(
      double value, const QUrl&, Kavaro3DatabaseImportManagerInterface*) override {
    progress << value;
  }
  void finishedImportForURLWithErrorWithImportManager(
      const QUrl&, const KvErrorPtr& e, Kavaro3DatabaseImportManagerInterface*) override {
    calls << "failed";
    error = e;
    ended = true;
  }
  void finidhedImportSuccessfullyForURLWithImportManagerWarnings(
      const QUrl&, Kavaro3DatabaseImportManagerInterface*, const KvErrorPtr& w) override {
    calls << "succeeded";
    warnings = w;
    ended = true;
  }
};

// Gives each test a folder of its own in which old packages, their scenario files and the folder
// "databases" lie side by side. The usual order is writePackage, runImport, checks on the
// delegate, then openConverted, which also fills converted for the static URL helpers.
class Kavaro3ImportTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  QString path(const QString& relative) const { return QDir(dir.path()).filePath(relative); }

  // Writes an old package with the committed fixture writer.
  // `patch` may change the scenario's JSON in place before it is written (and it is wiped after):
  // a secret the test must not hold in the clear goes in there.
  QUrl writePackage(const QString& name, QJsonObject scenario,
                    const std::function<void(QByteArray&)>& patch = {}) {
    // A scenario without records gets the standard ones, so a test names only what differs. An
    // empty array counts as given and stays empty.
    if (!scenario.contains("objects")) scenario["objects"] = kv3StandardObjects();
    const QString scenarioFile = path(name + ".json");
    QFile file(scenarioFile);
    // Unbuffered, so the file object holds no further copy of the JSON that the wipe below would
    // not reach.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QByteArray json = QJsonDocument(scenario).toJson();
    // The patch works on the finished bytes, after serialization, so what it inserts never enters
    // a JSON object. The same bytes are wiped as soon as they are written.
    if (patch) patch(json);
    file.write(json);
    kvp::SecureBuffer::wipe(json);
    file.close();
    const QString package = path(name + ".Kavaro3");
    QProcess process;
    // Arguments are the writer script, the description of the old data model, the package to
    // create and the scenario to put into it.
    process.start("/usr/bin/python3",
                  {kvtest::fixturePath("make_kavaro3_package.py"),
                   QDir(QStringLiteral(KV_RESOURCES_DIR))
                       .absoluteFilePath("model/kavaro3/Kavaro3_DataModel.json"),
                   package, scenarioFile});
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QUrl::fromLocalFile(package);
  }

  // Runs one import to its end; `answers` are the password dialog's answers (none: cancel).
  void runImport(const QUrl& package, std::deque<std::optional<QString>> answers = {}) {
    // The importer lives only within this function, so no importer or worker of one run is left
    // when a loop starts the next.
    Kavaro3DatabaseImportManager importer(package, QUrl::fromLocalFile(path("databases")));
    importer.setDelegate(&delegate);
    // The answers are captured by value and the lambda is mutable, so each question takes the next
    // answer from a private copy and the caller's table row stays unchanged.
    importer.setPasswordDialog([this, answers](const QString& question,
                                               std::function<void(const QString&)> entered,
                                               std::function<void()> cancelled) mutable {
      questions << question;
      // An empty queue and a stored nullopt both cancel. A question beyond the expected ones thus
      // ends the import instead of waiting, and is still counted in questions.
      if (answers.empty() || !answers.front()) {
        if (!answers.empty()) answers.pop_front();
        cancelled();
      } else {
        // Copied before pop_front, which destroys the element that the reference points to.
        const QString answer = *answers.front();
        answers.pop_front();
        entered(answer);
      }
      return true;
    });
    // Answers with a null string, meaning that the user located no file, and keeps the name so a
    // test can see what was asked for.
    importer.setLocateFileDialog([this](const QString& name) {
      located << name;
      return QString();
    });
    importer.startMigration();
    // The wait keeps events running until the importer is finished, for two minutes at most. The
    // worker is then joined, and one more round of events delivers reports that are still queued
    // before ended is read.
    kvtest::waitUntil([&] { return importer.isFinished(); }, std::chrono::milliseconds(120000));
    importer.waitForWorker();
    QCoreApplication::processEvents();
    // An ASSERT in a helper leaves only the helper. The calling test goes on, so it has to check
    // the delegate's calls itself.
    ASSERT_TRUE(delegate.ended);
  }

  // Names of the converted packages, which are folders. The list is also empty when the
  // "databases" folder was never created.
  QStringList databases() const {
    return QDir(path("databases")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  }

  // Opens the one converted package.
  std::unique_ptr<KvCOpenDatabaseManager> openConverted(const QString& password) {
    // More or fewer than one package fails the test and returns null, so callers assert on the
    // pointer before using it. Loops must therefore remove the package of the previous round
    // first.
    const QStringList found = databases();
    EXPECT_EQ(found.size(), 1);
    if (found.size() != 1) return nullptr;
    converted = QUrl::fromLocalFile(QDir(path("databases")).filePath(found.first()));
    auto db = std::make_unique<KvCOpenDatabaseManager>(converted);
    // The flag is separate from the return value, so a failure message shows whether the password
    // was refused or the store could not be opened for another reason.
    bool wrong = false;
    EXPECT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(password, &wrong));
    EXPECT_FALSE(wrong);
    return db;
  }

  // Fetches without a sort order, so callers must not rely on the sequence. A failed fetch gives
  // an empty list, the same as no records.
  static QList<kvp::ManagedObject*> all(kvp::ManagedObjectContext* context, const char* entity) {
    kvp::FetchRequest request;
    request.setEntityName(QString::fromLatin1(entity));
    return context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>());
  }
  // Returns the first match, or null when there is none. It suits unique names only; the two sides
  // of the transfer share the title "move" and are collected separately.
  static kvp::ManagedObject* named(kvp::ManagedObjectContext* context, const char* entity,
                                   const char* key, const QString& value) {
    for (kvp::ManagedObject* o : all(context, entity))
      if (o->stringValue(QString::fromLatin1(key)) == value) return o;
    return nullptr;
  }

  // The importer's temporary folder is shared by the whole process, not part of this test's
  // folder. Whatever lies there after an import counts as left behind.
  QStringList temporaryLeftovers() const {
    const QString container = KvCOpenDatabaseManager::tempContainerFolder().toLocalFile();
    return QDir(container).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  }

  QTemporaryDir dir;
  RecordingDelegate delegate;
  QStringList questions;
  QStringList located;
  QUrl converted;
};

TEST_F(Kavaro3ImportTest, AClearStoreConvertsEveryStepWithoutAPasswordQuestion) {
  // Only receipt.txt gets content, so exactly one of the two attachments can be copied.
  const QUrl package = writePackage(
      "Household", {{"version", 3}, {"files", QJsonObject{{"mediaObjects/receipt.txt", "paper"}}}});
  runImport(package);
  ASSERT_EQ(delegate.calls, (QStringList{"begin", "succeeded"})) << kv3Describe(delegate.error);
  EXPECT_TRUE(questions.isEmpty());
  ASSERT_FALSE(delegate.progress.isEmpty());
  EXPECT_EQ(delegate.progress.last(), 1.0);
  // Progress may pause but must never run backwards, even when the importer moves from one step to
  // the next.
  for (qsizetype i = 1; i < delegate.progress.size(); ++i)
    EXPECT_GE(delegate.progress[i], delegate.progress[i - 1]);
  // The traversal name became a warning, not a file.
  ASSERT_NE(delegate.warnings, nullptr);
  // From mediaObjects, two folders up is the test folder itself, next to the package; a file
  // written by following that name would appear there.
  EXPECT_FALSE(QFileInfo::exists(path("escape.txt")));
  EXPECT_TRUE(temporaryLeftovers().isEmpty()) << temporaryLeftovers().join(",").toStdString();
  EXPECT_TRUE(databases().first().endsWith(" - Household.kvdb"));

  auto db = openConverted(QString());
  ASSERT_TRUE(db);
  kvp::ManagedObjectContext* context = db->managedObjectContext();
  // Without a password there is nothing to unlock, so no key file may exist. The URL in converted
  // was set by openConverted just above.
  EXPECT_FALSE(
      QFileInfo::exists(KvCOpenDatabaseManager::keyFileURLForDatabaseURL(converted).toLocalFile()));

  // User.
  const auto users = all(context, "User");
  ASSERT_EQ(users.size(), 1);
  EXPECT_EQ(users[0]->stringValue("main_currency"), "EUR");
  EXPECT_EQ(users[0]->integerValue("future_days"), 1000);
  EXPECT_EQ(users[0]->stringValue("sync_unique_id"), "USER-1");
  EXPECT_TRUE(users[0]->dataValue("password").isEmpty());

  // Categories: tree and symbols.
  kvp::ManagedObject* car = named(context, "Category", "name", "CAR");
  kvp::ManagedObject* diesel = named(context, "Category", "name", "Diesel");
  ASSERT_TRUE(car && diesel);
  EXPECT_EQ(car->stringValue("image_name"), "#sports_car");
  EXPECT_EQ(named(context, "Category", "name", "Fuel")->stringValue("image_name"), "#fuel");
  EXPECT_TRUE(named(context, "Category", "name", "Misc")->stringValue("image_name").isEmpty());
  // Two steps up from Diesel, through Fuel, must lead to the very same object as CAR.
  EXPECT_EQ(diesel->relatedObject("super_category")->relatedObject("super_category"), car);
  // The old records carry no color, so the importer has to give each category one.
  for (kvp::ManagedObject* c : all(context, "Category"))
    EXPECT_FALSE(c->dataValue("color").isEmpty());

  // Folders in the old index order.
  kvp::ManagedObject* root = users[0]->relatedObject("mainAccountList");
  ASSERT_TRUE(root);
  QStringList order;
  for (kvp::ManagedObject* member : root->relatedObjects("listObjects"))
    order << member->stringValue("title");
  EXPECT_EQ(order, (QStringList{"Giro", "Cash", "Savings"}));
  kvp::ManagedObject* sub = named(context, "AccountList", "title", "Savings");
  EXPECT_FALSE(sub->boolValue("is_open"));
  EXPECT_FALSE(sub->boolValue("enabled"));
  EXPECT_TRUE(root->boolValue("is_open"));

  // Accounts.
  kvp::ManagedObject* giro = named(context, "Account", "title", "Giro");
  kvp::ManagedObject* cash = named(context, "Account", "title", "Cash");
  ASSERT_TRUE(giro && cash);
  EXPECT_EQ(giro->integerValue("country_id"), 280);
  // An invalid variant means the attribute is unset; integerValue alone could not tell that from a
  // stored 0.
  EXPECT_FALSE(cash->valueForKey("country_id").isValid());
  EXPECT_EQ(giro->stringValue("currency"), "EUR");
  EXPECT_TRUE(giro->boolValue("included_in_funds"));
  EXPECT_EQ(giro->decimalValue("start_amount"), kvp::Decimal::fromString(u"10"));

  // Providers: two of three accounts share one.
  const auto providers = all(context, "HBCIProvider");
  ASSERT_EQ(providers.size(), 2);
  EXPECT_EQ(all(context, "OnlineProviderRelation").size(), 3);
  QList<qint64> versions, indexes;
  for (kvp::ManagedObject* p : providers) {
    versions << p->integerValue("version");
    indexes << p->integerValue("index");
  }
  // The providers come in no fixed order, so the indexes are sorted before the comparison.
  // Together they must be 0 and 1, with no gap or duplicate left by the merge.
  std::sort(indexes.begin(), indexes.end());
  EXPECT_EQ(versions, (QList<qint64>{300, 300}));
  EXPECT_EQ(indexes, (QList<qint64>{0, 1}));

  // Recurring rule.
  const auto rules = all(context, "RecurringRule");
  ASSERT_EQ(rules.size(), 1);
  // Traces the codes of the old rule: 6 with special 2 becomes 103, and the old end code 3 becomes
  // 0.
  EXPECT_EQ(rules[0]->integerValue("repeat_modus"), 103);
  EXPECT_EQ(rules[0]->integerValue("end_modus"), 0);

  // Entries of one day share a day balance at noon, ordered by the old day index.
  kvp::ManagedObject* zero = named(context, "Entry", "title", "zero");
  ASSERT_TRUE(zero);
  kvp::ManagedObject* day = zero->relatedObject("day_balance");
  EXPECT_EQ(day->dateValue("date").toUTC().time(), QTime(12, 0));
  // The entries stand at 12:00, 23:00 and 09:00 for the old indexes 0, 1 and 2. Sorting by time
  // would give two, zero, one, so this order can only come from the index.
  QStringList titles;
  for (kvp::ManagedObject* e : day->relatedObjects("entries")) titles << e->stringValue("title");
  EXPECT_EQ(titles, (QStringList{"zero", "one", "two"}));
  // The account starts with 10 and each of the three entries takes 1, which leaves 7. The undated
  // entry of -9 would show here if it had been converted.
  EXPECT_EQ(day->decimalValue("end_balance"), kvp::Decimal::fromString(u"7"));
  EXPECT_EQ(zero->integerValue("flag"), 1);
  EXPECT_EQ(zero->relatedObject("recurring_rule"), rules[0]);
  EXPECT_FALSE(named(context, "Entry", "title", "undated"));
  EXPECT_FALSE(named(context, "Entry", "title", "no amount"));
  // The old import string "1;2;3" holds no '#', so the sign shows that the identifier was
  // rewritten into another form and not copied.
  EXPECT_TRUE(
      named(context, "Entry", "title", "one")->stringValue("import_data_identifier").contains('#'));

  // The transfer: both sides, linked, the counterpart negated times 2.5 to two places.
  const auto moves = [&] {
    // Both sides bear the same title, so they are collected first and then told apart by the sign
    // of the amount: the negative one belongs to Giro.
    QList<kvp::ManagedObject*> found;
    for (kvp::ManagedObject* e : all(context, "Entry"))
      if (e->stringValue("title") == "move") found << e;
    return found;
  }();
  ASSERT_EQ(moves.size(), 2);
  kvp::ManagedObject* inA = moves[0]->decimalValue("amount") < kvp::Decimal() ? moves[0] : moves[1];
  kvp::ManagedObject* inB = inA == moves[0] ? moves[1] : moves[0];
  // Half-to-even rounding would turn 25.025 into 25.02; the expected value fixes the direction.
  EXPECT_EQ(inB->decimalValue("amount"), kvp::Decimal::fromString(u"25.03"));
  EXPECT_EQ(inB->stringValue("sync_unique_id"), "TB-1");
  EXPECT_EQ(inA->relatedObject("transfer_entry"), inB);
  EXPECT_EQ(inB->relatedObject("day_balance")->relatedObject("account"), cash);

  // Splits and the one attachment with a plain name.
  kvp::ManagedObject* split = named(context, "Entry", "title", "split");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->relatedObjectCount("splits"), 2);
  kvp::ManagedObject* receipt = named(context, "MediaObject", "title", "R");
  ASSERT_TRUE(receipt);
  // Old media type 20 becomes 3. The file is looked up by the name stored in the new record, which
  // need not be the old one.
  EXPECT_EQ(receipt->integerValue("media_type"), 3);
  EXPECT_TRUE(QFileInfo(QDir(db->databaseMediaObjectFilesURL().toLocalFile())
                            .filePath(receipt->stringValue("file_name")))
                  .isFile());
  // The attachment with the traversal name keeps its entry but has no file.
  EXPECT_EQ(all(context, "MediaObject").size(), 2);
  // Both attachment records stay with the entry; the one without a file is not dropped, only
  // reported among the warnings.
  EXPECT_EQ(split->relatedObjectCount("media_objects"), 2);

  // Every day balance holds entries.
  for (kvp::ManagedObject* balance : all(context, "DayBalance"))
    EXPECT_GT(balance->relatedObjectCount("entries"), 0);
  // The database is closed before the command-line shell opens the same store file. The shell gets
  // no key, so it can read the file only if it was written unencrypted, and counts CAR, Fuel,
  // Diesel and Misc.
  db->closeDatabase();
  // The independent shell reads the new store.
  const auto shell = SqlcipherCli::run(
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(converted).toLocalFile(),
      "SELECT count(*) FROM TE_Category;");
  EXPECT_EQ(shell.output.trimmed(), "4") << shell.errors.toStdString();
}

TEST_F(Kavaro3ImportTest, UserCountsOtherThanOneFailAndLeaveNothingBehind) {
  for (int users : {0, 2}) {
    SCOPED_TRACE(users);
    // The fixture's delegate outlives the round, so it is replaced; otherwise ended would still be
    // true and the calls of both rounds would be joined.
    delegate = RecordingDelegate();
    const QUrl package = writePackage(QStringLiteral("Users%1").arg(users), {{"users", users}});
    runImport(package);
    EXPECT_EQ(delegate.calls, (QStringList{"begin", "failed"}));
    ASSERT_NE(delegate.error, nullptr);
    EXPECT_TRUE(databases().isEmpty());
    EXPECT_TRUE(temporaryLeftovers().isEmpty());
    EXPECT_TRUE(delegate.progress.contains(0.06) || delegate.progress.last() == 1.0);
  }
}

TEST_F(Kavaro3ImportTest, StoreVersionsAndMissingTablesChooseOrRefuseTheModel) {
  // Each row sets the store's version number, or leaves it null, and says whether the import
  // should succeed. The numbers 0, 1, 10 and 11 all convert; only the store without its entry
  // table is refused.
  const struct {
    const char* name;
    QJsonValue version;
    bool dropEntries;
    bool converts;
  } cases[] = {
      {"absent", QJsonValue(), false, true},
      {"zero", 0, false, true},
      {"one", 1, false, true},
      {"ten", 10, false, true},
      {"eleven", 11, false, true},
      {"noentrytable", 3, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate = RecordingDelegate();
    QJsonObject scenario{{"version", c.version}};
    // The table is removed by its old base entity BasisEntry, so the records kept in it must be
    // left out of the scenario too, along with those that refer to an entry.
    if (c.dropEntries) scenario["tables_missing"] = QJsonArray{"BasisEntry"};
    QJsonArray objects;
    // Without dropEntries each record passes. With it, entries, transfers, splits and attachments
    // are skipped and users, accounts and categories remain, so the missing table is the reason
    // for the failure.
    for (const QJsonValue& o : kv3StandardObjects())
      if (!c.dropEntries || (o["entity"] != "Entry" && o["entity"] != "TransferEntry" &&
                             o["entity"] != "SplitEntry" && o["entity"] != "MediaObject"))
        objects << o;
    scenario["objects"] = objects;
    runImport(writePackage(QString::fromLatin1(c.name), scenario));
    EXPECT_EQ(delegate.calls.last(), c.converts ? "succeeded" : "failed")
        << kv3Describe(delegate.error);
    // Clears the result so that the next round starts without a converted package.
    QDir(path("databases")).removeRecursively();
  }
}

TEST_F(Kavaro3ImportTest, PasswordsFollowTheStoreAndTheUserRecord) {
  const QString md5 = Kavaro3DatabaseImportManager::md5hashFrom("Alt3Pass");
  // The importer's own hash must equal Qt's MD5 in lower-case hex, because that text is what the
  // user record stores for comparison.
  EXPECT_EQ(md5, QString::fromLatin1(
                     QCryptographicHash::hash("Alt3Pass", QCryptographicHash::Md5).toHex()));
  auto protectedObjects = [&md5] { return kv3ObjectsWithPassword(md5); };
  // The rows give the answers, the number of questions they should cause and the outcome. Three
  // wrong answers end the import, one cancel ends it at once, and a wrong answer followed by the
  // right one converts after two questions.
  const struct {
    const char* name;
    const char* form;
    std::deque<std::optional<QString>> answers;
    int questions;
    bool converts;
  } cases[] = {
      {"encrypted", "encrypted", {QString("Alt3Pass")}, 1, true},
      {"cancelled", "encrypted", {std::nullopt}, 1, false},
      {"threewrong", "encrypted", {QString("a"), QString("b"), QString("c")}, 3, false},
      {"secondright", "encrypted", {QString("a"), QString("Alt3Pass")}, 2, true},
      {"both", "both", {QString("a"), QString("Alt3Pass")}, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate = RecordingDelegate();
    questions.clear();
    runImport(writePackage(QString::fromLatin1(c.name),
                           {{"form", c.form},
                            {"archive_password", "Alt3Pass"},
                            {"objects", protectedObjects()},
                            {"files", QJsonObject{{"mediaObjects/receipt.txt", "paper"}}}}),
              c.answers);
    // The count is exact in both directions: when the scripted answers run out, a further question
    // would be cancelled but still recorded.
    EXPECT_EQ(questions.size(), c.questions);
    if (questions.size() > 1) {
      // The second question must differ from the first, so the user can tell that the answer was
      // refused.
      EXPECT_NE(questions[1], questions[0]);
    }
    EXPECT_EQ(delegate.calls.last(), c.converts ? "succeeded" : "failed")
        << kv3Describe(delegate.error);
    if (!c.converts) {
      ASSERT_NE(delegate.error, nullptr);
      EXPECT_EQ(delegate.error->title(),
                kvp::tr("_KV3_DB_WRONG_PASSWORD", "Kv3ImporterLocalizable"));
      EXPECT_TRUE(databases().isEmpty());
    } else {
      // The password of the old package has to open the new one, and both the key file and the
      // password data of the user record must exist, unlike after an import without a password.
      auto db = openConverted("Alt3Pass");
      ASSERT_TRUE(db);
      EXPECT_TRUE(QFileInfo::exists(
          KvCOpenDatabaseManager::keyFileURLForDatabaseURL(converted).toLocalFile()));
      EXPECT_FALSE(
          all(db->managedObjectContext(), "User").first()->dataValue("password").isEmpty());
      // The attachment has its encrypted copy under the key file's password.
      const QDir encrypted(
          KvCOpenDatabaseManager::databaseEncryptedFilesURLForDatabaseURL(converted).toLocalFile() +
          "/MediaObjects");
      // Exactly one encrypted copy is expected, since only receipt.txt had content to copy.
      EXPECT_EQ(encrypted.entryList({"*.crypt"}, QDir::Files).size(), 1);
      // The database is closed and its manager destroyed before the package folder is deleted, so
      // nothing has the files open.
      db->closeDatabase();
      db.reset();
      QDir(path("databases")).removeRecursively();
    }
    EXPECT_TRUE(temporaryLeftovers().isEmpty());
  }
}

TEST_F(Kavaro3ImportTest, HostileStoresEndInAnErrorOrWarningsNeverOutsideThePackage) {
  // Each row runs SQL on the store to damage one aspect: value types, references to rows that do
  // not exist, loops in the category or folder tree, oversized blobs, an absolute attachment path
  // and unreadable metadata. The row numbers in the SQL depend on the order of the standard
  // records, so a change in that list can turn a case into a harmless one.
  const struct {
    const char* name;
    QJsonArray sql;
  } cases[] = {
      {"wrongtypes",
       {"UPDATE ZCATEGORY SET ZNAME=x'00ff'", "UPDATE ZBASISENTRY SET ZAMOUNT='abc'",
        "UPDATE ZBASISENTRY SET ZDATE='yesterday'"}},
      {"dangling", {"UPDATE ZBASISENTRY SET ZACCOUNT=999", "UPDATE ZINDEXOBJECT SET ZOBJECT=77"}},
      {"categorycycle", {"UPDATE ZCATEGORY SET ZSUPER_CATEGORY=3 WHERE Z_PK=1"}},
      {"foldercycle", {"UPDATE ZINDEXOBJECT SET ZOBJECT=1 WHERE Z_PK=4"}},
      {"hugeblob",
       {"UPDATE ZLISTELEMENT SET ZHAS_IMAGE=1, ZIMAGE_DATA=zeroblob(9000000) WHERE ZNAME='Giro'",
        "UPDATE ZLISTELEMENT SET ZIMPORT_SETTINGS=zeroblob(100000)"}},
      {"absolute", {"UPDATE ZMEDIAOBJECT SET ZFILE_NAME='/etc/passwd'"}},
      {"badmetadata", {"UPDATE Z_METADATA SET Z_PLIST=x'0102'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate = RecordingDelegate();
    runImport(writePackage(QString::fromLatin1(c.name), {{"version", 3}, {"sql", c.sql}}));
    // Success and failure are both accepted here. What counts is that the import ends, even with a
    // loop in a tree, and leaves nothing in the wrong place.
    EXPECT_TRUE(delegate.ended);
    EXPECT_TRUE(temporaryLeftovers().isEmpty());
    // The test itself puts only .json files and package folders directly here, so a .txt file or
    // one named passwd could only come from the import.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.txt", "passwd"}, QDir::Files).size(), 0);
    QDir(path("databases")).removeRecursively();
  }
}

// A package of the previous version arrives from elsewhere (a download, an archive, another
// machine) and may hold links. A link at each of its folders and files, the places taken from the
// package's own tree, never carries a file of the user's into the new database, and the user
// hears of it: a warning or the failure names the place, or the user is asked where the file is.
TEST_F(Kavaro3ImportTest, ALinkInTheOldPackageNeverCarriesAnOutsideFileIn) {
  const QJsonObject scenario{{"version", 3},
                             {"files", QJsonObject{{"mediaObjects/receipt.txt", "paper"}}}};
  // An intact package is written first and its tree listed, so a folder or file added to the
  // package format is covered without a change to this test.
  const QStringList places =
      plantedlinks::treeEntries(writePackage("Tree", scenario).toLocalFile());
  // Both a folder and a file inside it must be in the list; with an empty or partial list the loop
  // would prove little.
  ASSERT_TRUE(places.contains("mediaObjects")) << places.join(",").toStdString();
  ASSERT_TRUE(places.contains("mediaObjects/receipt.txt"));
  for (qsizetype i = 0; i < places.size(); ++i) {
    const QString& place = places[i];
    SCOPED_TRACE(place.toStdString());
    delegate = RecordingDelegate();
    located.clear();
    // Each round needs a package of its own, since planting the link changes it.
    const QUrl package = writePackage(QStringLiteral("Planted%1").arg(i), scenario);
    // The random id makes the marker unique, so a file found to hold it must have been copied from
    // outside the package.
    const QByteArray marker = "outside-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    ASSERT_TRUE(plantedlinks::plantLink(package.toLocalFile(), place,
                                        path(QStringLiteral("outside%1").arg(i)), marker));
    runImport(package);
    EXPECT_EQ(plantedlinks::filesHolding(path("databases"), marker), QStringList());
    // Joins warnings and failure in one text, so it does not matter which way the import ended; a
    // missing one adds only "no error".
    const QString told =
        QString::fromStdString(kv3Describe(delegate.warnings) + " " + kv3Describe(delegate.error));
    // The first file the user was asked to locate must be the planted place itself. Otherwise the
    // messages have to name it in quotes, such as "receipt.txt" for mediaObjects/receipt.txt.
    const bool asked = !located.isEmpty() && located.first().endsWith("/" + place);
    EXPECT_TRUE(asked || told.contains("\"" + QFileInfo(place).fileName() + "\""))
        << told.toStdString();
    EXPECT_TRUE(temporaryLeftovers().isEmpty());
    QDir(path("databases")).removeRecursively();
  }
}

}  // namespace

namespace {

// The database manager's hook: its factory makes the importer, the finished package is listed.
class Kavaro3Factory : public KvCEntityManagerFactory {
 public:
  // Hands the real importer to the database manager, which then owns it; made shows how often the
  // manager asked for one.
  std::unique_ptr<Kavaro3DatabaseImportManagerInterface> newKavaro3DatabaseImportManager(
      const QUrl& url, const QUrl& databasesFolder) override {
    ++made;
    return std::make_unique<Kavaro3DatabaseImportManager>(url, databasesFolder);
  }
  int made = 0;
};

TEST_F(Kavaro3ImportTest, TheDatabaseManagerListsAConvertedPackage) {
  const QUrl package = writePackage("Listed", {{"version", 3}});
  auto factory = std::make_shared<Kavaro3Factory>();
  KvCDatabaseManager manager(path("base"), factory);
  // The test compares with this count, so databases that a new manager lists by itself do not
  // matter.
  const qsizetype before = manager.availableDatabases().size();
  manager.importKavaro3DatabaseAtURL(package);
  EXPECT_EQ(factory->made, 1);
  // The conversion runs on after the call has returned, so the test waits until the list changes,
  // for two minutes at most.
  kvtest::waitUntil([&] { return manager.availableDatabases().size() != before; },
                    std::chrono::milliseconds(120000));
  ASSERT_EQ(manager.availableDatabases().size(), before + 1);
  EXPECT_TRUE(manager.availableDatabases().last().toLocalFile().endsWith(" - Listed.kvdb"));
  // The run object removes itself on the next turn; the importer's worker has ended by then.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

  // Without an importer from the factory nothing is started and nothing is listed.
  KvCDatabaseManager plain(path("plain"), std::make_shared<KvCEntityManagerFactory>());
  plain.importKavaro3DatabaseAtURL(package);
  EXPECT_TRUE(plain.availableDatabases().isEmpty());
}

// An importer the test drives by hand: its reports go to the delegate the manager set.
class HandDrivenKavaro3Importer : public Kavaro3DatabaseImportManagerInterface {
 public:
  explicit HandDrivenKavaro3Importer(QUrl url) : url_(std::move(url)) {}
  QUrl kavaro3DatabaseURL() const override { return url_; }
  double progress() const override { return progress_; }
  QString nameOfFinalDatabase() override { return QStringLiteral("Archive"); }
  // Keeps a plain pointer and no ownership; it has to be set before progressTo is called.
  void setDelegate(Kavaro3DatabaseImportDelegateProtocol* delegate) override {
    delegate_ = delegate;
  }
  // Starting does nothing, so each report comes at the moment the test chooses and not from a
  // worker.
  void startMigration() override {}
  bool isFinished() const override { return finished_; }
  // The value is stored before it is reported, so a delegate that asks the importer for its
  // progress during the call gets the new one.
  void progressTo(double value) {
    progress_ = value;
    delegate_->importProgressChangedToForURLWithImportManager(value, url_, this);
  }
  QUrl url_;
  double progress_ = 0;
  bool finished_ = false;
  Kavaro3DatabaseImportDelegateProtocol* delegate_ = nullptr;
};

// Gives the importer away to the manager but remembers its address, so the test can drive it. The
// pointer in last is valid only while the manager keeps that importer alive.
class HandDrivenFactory : public KvCEntityManagerFactory {
 public:
  std::unique_ptr<Kavaro3DatabaseImportManagerInterface> newKavaro3DatabaseImportManager(
      const QUrl& url, const QUrl&) override {
    auto importer = std::make_unique<HandDrivenKavaro3Importer>(url);
    last = importer.get();
    return importer;
  }
  HandDrivenKavaro3Importer* last = nullptr;
};

// The window's side: list reloads and progress per old file.
class RecordingManagerWindow : public KvCDatabaseGuiCtrlProtocol {
 public:
  void setActiveDatabaseManager(KvCDatabaseManager* manager) override { manager_ = manager; }
  KvCDatabaseManager* activeDatabaseManager() const override { return manager_; }
  void showDatabaseManagerGui(KvCDatabaseManager*) override {}
  void closeDatabaseManagerGui() override {}
  // Clears the plain pointer when the manager goes, so activeDatabaseManager cannot return a
  // destroyed one.
  void databaseManagerWillDeallocate(KvCDatabaseManager*) override { manager_ = nullptr; }
  void showDatabaseSelectionGuiForFile(const QUrl&) override {}
  void updateImportProgressToForImportURL(double progress, const QUrl& url) override {
    progress_ << qMakePair(progress, url);
  }
  bool respondsToAvailableDatabasesDidChange() const override { return true; }
  void availableDatabasesDidChange() override { ++reloads; }
  KvCDatabaseManager* manager_ = nullptr;
  QList<QPair<double, QUrl>> progress_;
  int reloads = 0;
};

// A running conversion is listed with its progress from its begin; its progress reaches the
// window by the old file's URL; after success the window sees 1.0 and the list is reloaded
// half a second later, when the conversion no longer counts as running.
TEST_F(Kavaro3ImportTest, TheDatabaseManagerFollowsARunningConversion) {
  auto factory = std::make_shared<HandDrivenFactory>();
  KvCDatabaseManager manager(path("followed"), factory);
  auto window = std::make_shared<RecordingManagerWindow>();
  manager.setDatabaseGuiCtrl(window);
  const QUrl old = QUrl::fromLocalFile(path("Archive.Kavaro3"));
  manager.importKavaro3DatabaseAtURL(old);
  ASSERT_NE(factory->last, nullptr);
  HandDrivenKavaro3Importer* importer = factory->last;
  // Only the difference counts, because attaching the window or starting the import may already
  // have reloaded the list.
  const int before = window->reloads;
  importer->delegate_->beginImportForURLWithImportManager(old, importer);
  EXPECT_EQ(window->reloads, before + 1);
  importer->progressTo(0.25);
  ASSERT_EQ(window->progress_.size(), 1);
  EXPECT_EQ(window->progress_.last(), qMakePair(0.25, old));
  const QList<QVariantMap> running = manager.databaseInfosOfCurrentlyImportingDatabases();
  ASSERT_EQ(running.size(), 1);
  EXPECT_EQ(running[0].value("originalURL").toUrl(), old);
  EXPECT_EQ(running[0].value("finalName").toString(), "Archive");
  EXPECT_DOUBLE_EQ(running[0].value("progress").toDouble(), 0.25);

  // The state is changed before success is reported, so whoever asks isFinished during that call
  // sees the importer at its end.
  importer->finished_ = true;
  importer->delegate_->finidhedImportSuccessfullyForURLWithImportManagerWarnings(old, importer,
                                                                                 nullptr);
  EXPECT_EQ(window->progress_.last(), qMakePair(1.0, old));
  EXPECT_TRUE(manager.databaseInfosOfCurrentlyImportingDatabases().isEmpty());
  // Taken after the success report, so the reload awaited below must be a later one and not one
  // made during the report.
  const int atEnd = window->reloads;
  EXPECT_TRUE(kvtest::waitUntil([&] { return window->reloads > atEnd; }));
  // Locals are destroyed in reverse order, so the test's handle on the window goes before the
  // manager. The window is detached while both are still alive.
  manager.setDatabaseGuiCtrl(nullptr);
}

// With an empty URL the importer has to count as finished at once and tell the delegate nothing,
// neither a begin nor a failure. Its database name is then null, not merely empty.
TEST_F(Kavaro3ImportTest, AnImporterWithoutAPackageReportsNothing) {
  Kavaro3DatabaseImportManager importer(QUrl(), QUrl::fromLocalFile(path("databases")));
  importer.setDelegate(&delegate);
  importer.startMigration();
  QCoreApplication::processEvents();
  EXPECT_TRUE(importer.isFinished());
  EXPECT_TRUE(delegate.calls.isEmpty());
  EXPECT_TRUE(importer.nameOfFinalDatabase().isNull());
  // The extension is cut off and the colon becomes an underscore, so "My: Bank.Kavaro3" is offered
  // as "My_ Bank".
  Kavaro3DatabaseImportManager named(QUrl::fromLocalFile(path("My: Bank.Kavaro3")), QUrl());
  EXPECT_EQ(named.nameOfFinalDatabase(), "My_ Bank");
}

}  // namespace

namespace {

// A decimal from its text.
kvp::Decimal kv3DecimalOf(const char* text) {
  return kvp::Decimal::fromString(QString::fromLatin1(text));
}

// Places an object in a folder at a position. The ids are given without "@", which is added here:
// list "bl" and object "b3" become "@bl" and "@b3".
QJsonObject kv3Index(const char* id, int index, const char* list, const char* object) {
  return kv3Obj(
      "IndexObject", id,
      {{"index", index}, {"list", QString("@") + list}, {"object", QString("@") + object}});
}

// The standard database plus reconcile periods, budgets, reports, diagrams and stocks, with the
// old user's four root folders. An extra dollar account shows where a budget's currency comes
// from; an account outside every folder is never converted, nor is its reconcile period.
QJsonArray kv3AnalysesObjects() {
  QJsonArray o;
  // Copies the records in their order, so the user stays first, and adds the four root references
  // to it on the way.
  for (QJsonValue v : kv3StandardObjects()) {
    QJsonObject object = v.toObject();
    if (object["entity"] == "User") {
      QJsonObject values = object["values"].toObject();
      values["budget_list"] = "@bl";
      values["report_list"] = "@rl";
      values["diagram_list"] = "@dl";
      values["stock_list"] = "@sl";
      object["values"] = values;
    }
    o << object;
  }
  // The dollar account sits in the root folder at index 5. The gap after index 2 is allowed, as
  // only the order of the indexes matters.
  o << kv3Obj("Account", "usd", {{"name", "Dollars"}, {"currency", "usd"}});
  o << kv3Index("iusd", 5, "root", "usd");
  o << kv3Obj("Account", "orphan", {{"name", "Nowhere"}});
  // Old interval 4 is expected as mode 5, and 9, which has no counterpart, as the custom mode -1.
  o << kv3Obj("Reconcile", "rc1",
              {{"account", "@a"},
               {"interval", 4},
               {"startBalance", kv3Dec("1.50")},
               {"endDate", kv3Date(kv3Seconds(2020, 5, 1))}});
  o << kv3Obj("Reconcile", "rc2", {{"account", "@a"}, {"interval", 9}});
  o << kv3Obj("Reconcile", "rc3", {{"account", "@orphan"}, {"interval", 1}});

  // Budgets: members with indexes 3, 1, 2 and a sub-folder.
  o << kv3Obj("BudgetList", "bl", {{"name", "Budgets"}, {"sync_unique_identifier", "BL-1"}});
  o << kv3Obj("BudgetList", "bsub", {{"name", "Sub"}, {"isExpanded", false}});
  // A selection is a record of its own with one item per chosen object, so the budget reaches its
  // account and its two categories in two steps.
  o << kv3Obj("AccountSelection", "b1acc", {});
  o << kv3Obj("AccountSelectionItem", "b1acc1", {{"selection", "@b1acc"}, {"object", "@usd"}});
  o << kv3Obj("CategorySelection", "b1cat", {});
  o << kv3Obj("CategorySelectionItem", "b1cat1", {{"selection", "@b1cat"}, {"object", "@fuel"}});
  o << kv3Obj("CategorySelectionItem", "b1cat2", {{"selection", "@b1cat"}, {"object", "@car"}});
  // This budget tests corrections: the amount -250 should become 250, the unknown status 9 should
  // become 0 and interval 0 should become -1. Its currency should be USD, taken from the selected
  // account and not from the user.
  o << kv3Obj("Budget", "b1",
              {{"name", "Food"},
               {"sync_unique_identifier", "B-1"},
               {"budget_amount", kv3Dec("-250")},
               {"rule_id", 2},
               {"status", 9},
               {"interval_id", 0},
               {"use_categories", true},
               {"is_add_all_categories_automatic", false},
               {"accounts", "@b1acc"},
               {"categories", "@b1cat"}});
  // The counterpart to the budget above: status 2 is kept, the unknown rule 7 falls back to 0,
  // interval 4 moves to 5 and transfer option 5 becomes 2. It selects no account, so its currency
  // is expected to be the user's EUR.
  o << kv3Obj("Budget", "b3",
              {{"name", "Car"},
               {"budget_amount", kv3Dec("250")},
               {"rule_id", 7},
               {"status", 2},
               {"interval_id", 4},
               {"transfer_entry_option", 5},
               {"tags", "fuel"}});
  o << kv3Obj("Budget", "b4", {{"name", "Deep"}});
  // The members have the indexes 3, 1 and 2 in the order written, so sorted by index they are
  // Food, Sub, Car. Deep lies in the sub-folder and must not show up in the root.
  o << kv3Index("ib3", 3, "bl", "b3") << kv3Index("ib1", 1, "bl", "b1")
    << kv3Index("ibsub", 2, "bl", "bsub") << kv3Index("ib4", 0, "bsub", "b4");

  // Reports, then diagrams, into one analyses root.
  o << kv3Obj("ReportList", "rl", {{"name", "ignored root"}});
  // Two of the stored view settings have a new name and one is unknown; the converted report
  // should carry the first two over and drop the third.
  o << kv3Obj("Report", "r1",
              {{"name", "Profit"},
               {"report_type", 4},
               {"search_tags", "holiday"},
               {"view_settings", QJsonObject{{"archive", QJsonObject{{"cats_number", 5},
                                                                     {"show_remittees", true},
                                                                     {"unknown_key", 1}}}}}});
  o << kv3Obj("Report", "r2", {{"name", "Other"}, {"report_type", 9}});
  o << kv3Index("ir2", 1, "rl", "r2") << kv3Index("ir1", 0, "rl", "r1");
  o << kv3Obj("DiagramList", "dl", {});
  // Here the type of the data source decides what a chart shows, so each row uses another one.
  // Types and pack values are partly ones that do not suit their source, to show how they are
  // corrected.
  const struct {
    const char* id;
    const char* source;
    int type;
    int pack;
  } diagrams[] = {{"d1", "DiagramOutgoCatDataSource", 3, 9},
                  {"d2", "DiagramAccountDataSource", 3, 9},
                  {"d3", "DiagramIncomeOutgoDataSource", 3, 2},
                  {"d4", "DiagramProfitDataSource", 2, 9}};
  // Serves as the position in the folder and also picks the last diagram, which alone gets a time
  // and an amount scale. It is raised only after that test, in the call that writes the index
  // record.
  int index = 0;
  for (const auto& d : diagrams) {
    const QString ds = QString(d.id) + "ds";
    o << kv3Obj("Diagram", d.id, {{"name", d.id}, {"data_source", "@" + ds}});
    QJsonObject source{{"diagram_type", d.type}, {"pack_data_intervall", d.pack}};
    if (index == 3) {
      source["time_scale"] = "@d4ts";
      source["amount_scale"] = "@d4as";
    }
    o << kv3Obj(d.source, ds.toLatin1().constData(), source);
    o << kv3Index((QString("id") + d.id).toLatin1().constData(), index++, "dl", d.id);
  }
  o << kv3Obj("DiagramTimeScale", "d4ts", {{"interval_id", 2}, {"auto_timescale", true}});
  o << kv3Obj("DiagramAmountScale", "d4as", {{"auto_scale", false}, {"max_amount", kv3Dec("100")}});

  // Stocks.
  o << kv3Obj("StockList", "sl",
              {{"name", "Depot"},
               {"currency", "eur"},
               {"active", false},
               {"actual_amount", kv3Dec("12.5")}});
  // The stock's currency differs from that of its list, so a value wrongly taken from the folder
  // would be noticed.
  o << kv3Obj("Stock", "st",
              {{"name", "ACME"},
               {"currency", "usd"},
               {"active", false},
               {"datasource_mode", 1},
               {"symbol", "ACM"},
               {"total_stock_amount", kv3Dec("31.5")}});
  o << kv3Obj("StockBuy", "buy",
              {{"stock", "@st"},
               {"date", kv3Date(kv3Seconds(2020, 1, 2))},
               {"is_sale", true},
               {"price", kv3Dec("10.5")},
               {"quantity", 3.0}});
  o << kv3Obj("StockEntry", "se",
              {{"stock", "@st"}, {"close_amount", kv3Dec("11")}, {"volume", 1000}});
  o << kv3Index("ist", 0, "sl", "st");
  return o;
}

}  // namespace

TEST_F(Kavaro3ImportTest, ReconcilePeriodsBudgetsReportsChartsAndStocksAreConverted) {
  runImport(writePackage("Analyses", {{"version", 3}, {"objects", kv3AnalysesObjects()}}));
  ASSERT_EQ(delegate.calls, (QStringList{"begin", "succeeded"})) << kv3Describe(delegate.error);
  auto db = openConverted(QString());
  ASSERT_TRUE(db);
  kvp::ManagedObjectContext* context = db->managedObjectContext();
  const auto user = all(context, "User").value(0);
  ASSERT_TRUE(user);

  // Reconcile periods of converted accounts only; old period codes shifted, others custom.
  QList<qint64> modes;
  // The periods come in no fixed order, so the detailed checks apply only to the one with mode 5,
  // and the modes are sorted before they are compared.
  for (kvp::ManagedObject* period : all(context, "Reconcile")) {
    EXPECT_EQ(period->relatedObject("account")->stringValue("title"), "Giro");
    modes << period->integerValue("period_modus");
    if (period->integerValue("period_modus") == 5) {
      EXPECT_EQ(period->decimalValue("start_balance"), kv3DecimalOf("1.5"));
      EXPECT_TRUE(period->dateValue("end_date").isValid());
    }
  }
  std::sort(modes.begin(), modes.end());
  // Two modes also mean two periods: the third one belongs to the account outside every folder and
  // is gone with it.
  EXPECT_EQ(modes, (QList<qint64>{-1, 5}));

  // Budgets: the folder keeps the index order; amounts are never negative.
  kvp::ManagedObject* budgets = user->relatedObject("mainBudgetList");
  ASSERT_TRUE(budgets);
  EXPECT_EQ(budgets->stringValue("sync_unique_id"), "BL-1");
  QStringList order;
  for (kvp::ManagedObject* member : budgets->relatedObjects("list_objects"))
    order << member->stringValue("name");
  EXPECT_EQ(order, (QStringList{"Food", "Sub", "Car"}));
  // In this table -99 means that the field is not checked, and a null amount likewise skips its
  // comparison. A missing period is different: there the attribute has to be null in the new
  // budget.
  const struct {
    const char* name;
    const char* amount;
    qint64 type;
    qint64 status;
    std::optional<qint64> period;
    const char* currency;
    qint64 transferOption;
  } budgetCases[] = {{"Food", "250", 2, 0, -1, "USD", -99},
                     {"Car", "250", 0, 2, 5, "EUR", 2},
                     {"Deep", nullptr, 0, -99, std::nullopt, "EUR", -99}};
  for (const auto& c : budgetCases) {
    SCOPED_TRACE(c.name);
    kvp::ManagedObject* budget = named(context, "Budget", "name", c.name);
    ASSERT_TRUE(budget);
    if (c.amount) {
      EXPECT_EQ(budget->decimalValue("budget_amount"), kv3DecimalOf(c.amount));
    }
    EXPECT_EQ(budget->integerValue("budget_type"), c.type);
    if (c.status != -99) {
      EXPECT_EQ(budget->integerValue("budget_status"), c.status);
    }
    if (c.period) {
      EXPECT_EQ(budget->integerValue("time_period_modus"), *c.period);
    } else {
      EXPECT_TRUE(budget->valueForKey("time_period_modus").isNull());
    }
    EXPECT_EQ(budget->stringValue("currency"), c.currency);
    if (c.transferOption != -99) {
      EXPECT_EQ(budget->integerValue("transfer_entry_option"), c.transferOption);
    }
    // Color and contact choice do not exist in the old records, so these are values the importer
    // fills in for each budget.
    EXPECT_FALSE(budget->dataValue("color").isEmpty());
    EXPECT_TRUE(budget->boolValue("is_all_contacts"));
    EXPECT_FALSE(budget->boolValue("use_contacts"));
  }
  kvp::ManagedObject* food = named(context, "Budget", "name", "Food");
  EXPECT_EQ(food->stringValue("sync_unique_id"), "B-1");
  EXPECT_TRUE(food->boolValue("use_categories"));
  EXPECT_EQ(food->relatedObjectCount("categories"), 2);
  ASSERT_EQ(food->relatedObjectCount("accounts"), 1);
  EXPECT_EQ(food->relatedObjects("accounts").first()->stringValue("title"), "Dollars");
  EXPECT_EQ(named(context, "Budget", "name", "Car")->stringValue("tags"), "fuel");
  EXPECT_FALSE(named(context, "BudgetList", "name", "Sub")->boolValue("is_open"));

  // One analyses root: the reports in index order, then the charts.
  kvp::ManagedObject* analyses = user->relatedObject("mainAnalysesList");
  ASSERT_TRUE(analyses);
  order.clear();
  for (kvp::ManagedObject* member : analyses->relatedObjects("list_objects"))
    order << member->stringValue("name");
  // Reports and diagrams each had a root folder of their own. Their members are now in one list,
  // reports first, and within each group the old index decides: Profit has 0 and Other 1 although
  // Other was written first.
  EXPECT_EQ(order, (QStringList{"Profit", "Other", "d1", "d2", "d3", "d4"}));
  kvp::ManagedObject* profit = named(context, "Report", "name", "Profit");
  EXPECT_EQ(profit->integerValue("report_type"), 4);
  EXPECT_EQ(profit->stringValue("tags"), "holiday");
  EXPECT_EQ(named(context, "Report", "name", "Other")->integerValue("report_type"), 0);
  // The settings are decoded by the analyser class, so the generic object has to be cast to it
  // first.
  const auto settings = dynamic_cast<KvCDAnalyserObject*>(profit)->gui_settings_dict();
  ASSERT_TRUE(settings);
  // The old cats_number of 5 is now top_cats_count and show_remittees is show_contacts. Old names
  // and unknown keys must not remain in the new settings.
  EXPECT_EQ(settings->value("top_cats_count").toInt(), 5);
  EXPECT_TRUE(settings->value("show_contacts").toBool());
  EXPECT_FALSE(settings->contains("unknown_key"));
  EXPECT_FALSE(settings->contains("cats_number"));

  // Charts: kind and mode by the data source; converted charts obey the charts manager's rules.
  const struct {
    const char* name;
    qint64 kind, mode, type, pack;
  } chartCases[] = {{"d1", 2, 1, 3, 5}, {"d2", 0, 0, 0, 0}, {"d3", 3, 0, 2, 2}, {"d4", 4, 0, 2, 0}};
  // From the old type 3 and pack 9, d1 keeps the type and gets pack 5, while d2 is set to 0 for
  // both. In d3 the type drops from 3 to 2 and the valid pack 2 stays; d4 keeps type 2 and its
  // pack 9 becomes 0. Categories are in use exactly where the mode is 1.
  for (const auto& c : chartCases) {
    SCOPED_TRACE(c.name);
    kvp::ManagedObject* chart = named(context, "Chart", "name", c.name);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->integerValue("chart_data_source_type"), c.kind);
    EXPECT_EQ(chart->integerValue("chart_result_mode"), c.mode);
    EXPECT_EQ(chart->boolValue("use_categories"), c.mode == 1);
    EXPECT_EQ(chart->integerValue("chart_type"), c.type);
    EXPECT_EQ(chart->integerValue("chart_pack_data_modus"), c.pack);
  }
  kvp::ManagedObject* d4 = named(context, "Chart", "name", "d4");
  EXPECT_FALSE(d4->boolValue("chart_auto_scale"));
  EXPECT_EQ(d4->decimalValue("chart_max_amount"), kv3DecimalOf("100"));
  // The old interval 2 becomes 3, the same shift by one as 4 to 5 for budgets and reconcile
  // periods.
  EXPECT_EQ(d4->integerValue("time_period_modus"), 3);
  EXPECT_TRUE(d4->boolValue("auto_time_period"));
  EXPECT_TRUE(named(context, "Chart", "name", "d1")->boolValue("chart_auto_scale"));

  // Stocks.
  kvp::ManagedObject* depot = user->relatedObject("mainStockList");
  ASSERT_TRUE(depot);
  EXPECT_EQ(depot->stringValue("name"), "Depot");
  EXPECT_EQ(depot->stringValue("currency"), "EUR");
  // The old "active" flag decides whether something counts towards the funds; it is off for both
  // the list and the stock.
  EXPECT_FALSE(depot->boolValue("included_in_funds"));
  EXPECT_EQ(depot->decimalValue("amount"), kv3DecimalOf("12.5"));
  ASSERT_EQ(depot->relatedObjectCount("list_objects"), 1);
  kvp::ManagedObject* stock = depot->relatedObjects("list_objects").first();
  EXPECT_EQ(stock->stringValue("currency"), "USD");
  EXPECT_EQ(stock->stringValue("symbol"), "ACM");
  EXPECT_EQ(stock->integerValue("datasource"), 1);
  EXPECT_FALSE(stock->boolValue("included_in_funds"));
  EXPECT_EQ(stock->decimalValue("value_of_shares"), kv3DecimalOf("31.5"));
  ASSERT_EQ(stock->relatedObjectCount("buys"), 1);
  kvp::ManagedObject* buy = stock->relatedObjects("buys").first();
  EXPECT_TRUE(buy->boolValue("is_sale"));
  EXPECT_EQ(buy->decimalValue("price"), kv3DecimalOf("10.5"));
  EXPECT_DOUBLE_EQ(buy->doubleValue("quantity"), 3.0);
  ASSERT_EQ(stock->relatedObjectCount("stock_entries"), 1);
  kvp::ManagedObject* entry = stock->relatedObjects("stock_entries").first();
  EXPECT_EQ(entry->decimalValue("volume"), kv3DecimalOf("1000"));
  EXPECT_EQ(entry->decimalValue("close_amount"), kv3DecimalOf("11"));
}

// A missing root must lead to a null relation rather than to an empty folder or an error.
TEST_F(Kavaro3ImportTest, MissingAnalysisAndStockRootsAreNoFailure) {
  // The standard database has no budget, report, diagram or stock root at all.
  runImport(writePackage("NoRoots", {{"version", 3}}));
  ASSERT_EQ(delegate.calls, (QStringList{"begin", "succeeded"})) << kv3Describe(delegate.error);
  auto db = openConverted(QString());
  ASSERT_TRUE(db);
  const auto user = all(db->managedObjectContext(), "User").value(0);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->relatedObject("mainBudgetList"), nullptr);
  EXPECT_EQ(user->relatedObject("mainStockList"), nullptr);
  EXPECT_TRUE(all(db->managedObjectContext(), "Reconcile").isEmpty());
}

TEST_F(Kavaro3ImportTest, DamagedAnalysisTreesConvertWithoutLoopsOrWrongValues) {
  QJsonArray objects = kv3AnalysesObjects();
  // A budget folder that holds itself and its parent, values of the wrong kind, a record
  // without an object and a reconcile period without an account.
  objects << kv3Index("cycle1", 9, "bl", "bl") << kv3Index("cycle2", 8, "bsub", "bl");
  // An index record without an object has to be passed over; it must not leave a gap or a null
  // member in the folder.
  objects << kv3Obj("IndexObject", "empty", {{"index", 7}, {"list", "@bl"}});
  objects << kv3Obj("Diagram", "bad", {{"name", "bad"}, {"data_source", "@badds"}});
  // Both numbers are given as text. The chart is still expected, with 0 for each, so one bad value
  // does not cost the whole record.
  objects << kv3Obj("DiagramDataSource", "badds",
                    {{"diagram_type", "pie"}, {"pack_data_intervall", "x"}});
  objects << kv3Index("ibad", 9, "dl", "bad");
  objects << kv3Obj("Reconcile", "rc4", {{"interval", "weekly"}});
  runImport(writePackage("Damaged", {{"version", 3}, {"objects", objects}}));
  ASSERT_EQ(delegate.calls, (QStringList{"begin", "succeeded"})) << kv3Describe(delegate.error);
  auto db = openConverted(QString());
  ASSERT_TRUE(db);
  kvp::ManagedObjectContext* context = db->managedObjectContext();
  const auto user = all(context, "User").value(0);
  ASSERT_TRUE(user);
  QStringList order;
  for (kvp::ManagedObject* member :
       user->relatedObject("mainBudgetList")->relatedObjects("list_objects"))
    order << member->stringValue("name");
  EXPECT_EQ(order, (QStringList{"Food", "Sub", "Car"}));
  // Exactly the root and its sub-folder exist. If the importer followed one of the loops and
  // converted a folder again, the count would be higher.
  EXPECT_EQ(all(context, "BudgetList").size(), 2);
  kvp::ManagedObject* bad = named(context, "Chart", "name", "bad");
  ASSERT_TRUE(bad);
  // Neither "pie" nor "x" is a number, so both settings fall back to 0.
  EXPECT_EQ(bad->integerValue("chart_type"), 0);
  EXPECT_EQ(bad->integerValue("chart_pack_data_modus"), 0);
  // Of the four periods two remain: one belonged to the account outside every folder and the new
  // one has no account at all.
  EXPECT_EQ(all(context, "Reconcile").size(), 2);
}

// After the import of an encrypted old package with a password, no copy of the password stands
// anywhere in the process's memory, alive or freed (the sanitizer's quarantine keeps freed blocks
// unchanged, so a copy freed unwiped is found too).
TEST_F(Kavaro3ImportTest, NoCopyOfThePasswordStaysAfterAnImport) {
  using passwordscan::MaskedPassword;
  // The password is held in masked form and unmasked byte by byte only where it is needed, so the
  // test itself leaves no clear copy that the scan would find.
  const MaskedPassword password(MaskedPassword::kAlphanumeric);
  std::array<char, passwordscan::kPasswordLength> bytes{};
  for (int i = 0; i < passwordscan::kPasswordLength; ++i) bytes[i] = password.byteAt(i, false);
  const QString md5 = md5wrapper::getHashFromBytes(
      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The clear bytes were needed for the hash alone and are wiped right after it, before anything
  // else runs.
  kvp::SecureBuffer::wipe(bytes.data(), bytes.size());
  const QJsonArray objects = kv3ObjectsWithPassword(md5);
  // A run of 'P' exactly as long as the password goes through the JSON objects, which cannot be
  // wiped. The patch then exchanges it for the password in the raw bytes, where equal length
  // allows the change in place.
  const QString holder(passwordscan::kPasswordLength, QLatin1Char('P'));
  // The patch asserts that the exchange took place; without it the package would be locked with
  // the run of 'P' and the scan would look for a password that was never used.
  const QUrl package = writePackage(
      "scan", {{"form", "encrypted"}, {"archive_password", holder}, {"objects", objects}},
      [&](QByteArray& json) { ASSERT_TRUE(password.replaceIn(json, holder.toLatin1())); });
  {
    // The importer gets a block of its own and is destroyed at its end, so the scan covers what it
    // leaves behind and not what it still holds in use.
    Kavaro3DatabaseImportManager importer(package, QUrl::fromLocalFile(path("databases")));
    importer.setDelegate(&delegate);
    importer.setPasswordDialog(
        [&](const QString&, std::function<void(const QString&)> entered, std::function<void()>) {
          // The clear text exists only during this callback. It is wiped after entered returns, so
          // any copy found later was made by the import.
          QString text = password.text();
          entered(text);
          kvp::SecureBuffer::wipe(text);
          return true;
        });
    importer.startMigration();
    kvtest::waitUntil([&] { return importer.isFinished(); }, std::chrono::milliseconds(120000));
    importer.waitForWorker();
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(delegate.ended);
  ASSERT_EQ(delegate.calls.last(), "succeeded") << kv3Describe(delegate.error);
  // Objects released with deleteLater are not destroyed by processEvents here, so their pending
  // deletion is carried out explicitly; their destructors have to run before memory is searched.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The scan comes last and only after a successful import, because a run that failed early might
  // never have used the password and would pass for the wrong reason.
  const QStringList places = passwordscan::placesOf(password);
  EXPECT_TRUE(places.isEmpty()) << places.join(QLatin1Char('\n')).toStdString();
}
