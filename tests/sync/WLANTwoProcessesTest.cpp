// Two devices in two processes (kv_sync_peer), each with its own folders, keychain, identity and
// databases made by the program's own managers, synchronising over real sessions.
#include "KvCDatabaseManagerWLAN.h"
#include "Localization.h"
#include "PeerProcess.h"
#include "SyncTestSupport.h"
#include "TestEnvironment.h"

#include "../core/cryptstore/SqlcipherCli.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <cctype>

#include <deque>

namespace {

using synctest::PeerProcess;

const QString kPassword = QStringLiteral("correct horse");

// How the users answer: alerts by title, merge questions from a list, merge passwords at once.
struct Users {
  QList<QPair<const char*, const char*>> alertButtons = {
      {"_WLAN_PAIR_TITLE", "_WLAN_PAIR_BUTTON"},
      {"_WLAN_DATABASE_SYNC_ALLOW_TITLE", "_WLAN_ALLOW_SYNC_TITLE"}};
  std::deque<quint64> answers;
  quint64 defaultAnswer = 1;
  QStringList questions;
  // Called for each new event; true when it was dealt with.
  std::function<bool(PeerProcess&, const QJsonObject&)> extra;

  void respond(PeerProcess& peer) {
    while (peer.answered < peer.events.size()) {
      const QJsonObject event = peer.events[peer.answered++];
      const QString kind = event.value("event").toString();
      if (extra && extra(peer, event)) continue;
      if (kind == "alert" && event.contains("title")) {
        for (const auto& [title, button] : alertButtons)
          if (event.value("title").toString() == kvp::tr(title))
            peer.send({{"cmd", "press"}, {"alert", event.value("id")}, {"button", button}});
      } else if (kind == "question") {
        questions << event.value("text").toString();
        quint64 code = defaultAnswer;
        if (event.value("sameObject").toBool()) {
          code = 6;
        } else if (!answers.empty()) {
          code = answers.front();
          answers.pop_front();
        }
        peer.send({{"cmd", "answer"}, {"code", qint64(code)}});
      } else if (kind == "passwordQuestion" && event.value("merge").toBool()) {
        peer.send({{"cmd", "password"}, {"text", kPassword}});
      }
    }
  }
};

// SHA-256 of every file under `folder` by relative path.
QMap<QString, QByteArray> digestsOf(const QString& folder) {
  QMap<QString, QByteArray> digests;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
      digests.insert(QDir(folder).relativeFilePath(path),
                     QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
  }
  return digests;
}

// What the independent python3 comparison lists between two packages (sync metadata left out).
QJsonArray packageDifferences(const QString& a, const QString& b) {
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {kvtest::fixturePath(QStringLiteral("oracle/compare_packages.py")), a, b});
  if (!python.waitForFinished(60000) || python.exitCode() != 0)
    return {QStringLiteral("comparison failed: ") +
            QString::fromUtf8(python.readAllStandardError())};
  return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// The rows of a store as the sqlcipher shell dumps them, sorted.
QStringList dumpedRows(const QString& package) {
  const SqlcipherCli::Result dump =
      SqlcipherCli::run(QDir(package).filePath(QStringLiteral("store.kvcryptdata")),
                        QStringLiteral(".dump"), kPassword);
  EXPECT_EQ(dump.exitCode, 0) << dump.errors.toStdString();
  QStringList rows;
  for (const QString& line : dump.output.split('\n'))
    if (line.startsWith(QStringLiteral("INSERT INTO "))) rows << line;
  rows.sort();
  return rows;
}

// A byte copy of a package folder.
bool copyFolder(const QString& from, const QString& to) {
  if (!QDir().mkpath(to)) return false;
  for (const QFileInfo& entry :
       QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    const QString target = QDir(to).filePath(entry.fileName());
    if (entry.isDir() ? !copyFolder(entry.absoluteFilePath(), target)
                      : !QFile::copy(entry.absoluteFilePath(), target))
      return false;
  }
  return true;
}

QStringList packagesIn(const QString& folder) {
  QStringList packages;
  for (const QString& name : QDir(folder).entryList({QStringLiteral("*.kvdb")}, QDir::Dirs))
    packages << QDir(folder).filePath(name);
  return packages;
}

// The messages that tell the user how a run ended (shown as errors and informations).
QList<QJsonObject> outcomeAlerts(const PeerProcess& peer) {
  QList<QJsonObject> alerts;
  for (const QJsonObject& event : peer.events)
    for (const char* title : {"_WLAN_SYNC_DATABASE_SYNC_SUCCESSFUL_TITLE",
                              "_WLAN_SYNC_DATABASE_SYNC_NOT_SUCCESSFUL_TITLE",
                              "_WLAN_SYNC_DATABASE_SYNC_CANCELED_TITLE"})
      if (event.value("event").toString() == "error" &&
          event.value("title").toString() == kvp::tr(title))
        alerts << event;
  return alerts;
}

// Nothing left in the temporary sync folder but empty folders.
bool tempSyncHoldsNoFile(const PeerProcess& peer) {
  QDirIterator it(peer.tempSyncFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  return !it.hasNext();
}

class WLANTwoProcessesTest : public testing::Test {
 protected:
  QTemporaryDir folder;
  PeerProcess a{folder.filePath(QStringLiteral("anna")), QStringLiteral("Anna")};
  PeerProcess b{folder.filePath(QStringLiteral("ben")), QStringLiteral("Ben")};
  Users users;
  QString directory() const { return folder.filePath(QStringLiteral("directory.json")); }

  // A database made by A's program; its package path.
  // The tables of runs start each row from the same fixture: the first row's peer makes it, and
  // its whole home (package, settings, device identity) is kept and copied into the homes of the
  // later rows, so that each row starts as if its own peer had just made it.
  QString makeFixture(PeerProcess& peer, const QString& name, int seed,
                      const QStringList& extra = {}) {
    const QString key = QStringList{name, QString::number(seed), extra.join(' ')}.join('/');
    const QString kept =
        kvtest::temporaryHome() + QStringLiteral("/sync-fixtures/") +
        QString::fromLatin1(
            QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
    const QString keptDatabase = kept + QStringLiteral(".database");
    if (QFile::exists(keptDatabase)) {
      QFile relative(keptDatabase);
      if (!relative.open(QIODevice::ReadOnly) || !copyFolder(kept, peer.home)) return {};
      return QDir(peer.home).filePath(QString::fromUtf8(relative.readAll()));
    }
    if (!peer.start(QStringList{"--make-fixture", name, "--password", kPassword, "--seed",
                                QString::number(seed)} +
                    extra))
      return {};
    peer.process->closeWriteChannel();
    EXPECT_TRUE(peer.process->waitForFinished(120000));
    peer.read();
    EXPECT_EQ(peer.process->exitCode(), 0);
    const QJsonObject* made = peer.lastEvent("fixture");
    if (!made) return {};
    EXPECT_TRUE(made->value("keyFile").toBool());
    const QString database = made->value("database").toString();
    QFile relative(keptDatabase);
    if (copyFolder(peer.home, kept) && relative.open(QIODevice::WriteOnly))
      relative.write(QDir(peer.home).relativeFilePath(database).toUtf8());
    return database;
  }
  bool startBoth(double memoryA = 16, double memoryB = 8, const QStringList& extraA = {},
                 const QStringList& extraB = {}, bool dnsSD = false) {
    const QString file = dnsSD ? QString() : directory();
    if (!a.startDevice(file, memoryA, extraA) || !b.startDevice(file, memoryB, extraB))
      return false;
    return kvtest::waitUntil(
        [&] {
          const QJsonObject* seenByA = a.lastEvent("devices");
          const QJsonObject* seenByB = b.lastEvent("devices");
          return seenByA && seenByB && seenByA->value("names").toArray().contains("Ben") &&
                 seenByB->value("names").toArray().contains("Anna");
        },
        std::chrono::seconds(60));
  }
  // Keeps both users answering until `done`.
  bool runUntil(const std::function<bool()>& done, int seconds = 180) {
    return kvtest::waitUntil(
        [&] {
          users.respond(a);
          users.respond(b);
          return done();
        },
        std::chrono::seconds(seconds));
  }
  // One run started on A, to its outcome on A and both devices idle.
  // A reopens the database it synchronised; it is closed again here without saving, so the
  // package stays as the run left it (opening and saving stamps the root folders).
  bool syncAndWait(const QString& database) {
    const int outcomes = a.countOf("outcome");
    const int opened = a.countOf("opened");
    a.send({{"cmd", "sync"}, {"database", database}, {"device", "Ben"}});
    if (!runUntil([&] { return a.countOf("outcome") > outcomes; })) return false;
    if (!runUntil([&] { return a.idle() && b.idle() && a.countOf("opened") > opened; }, 60))
      return false;
    return closeWithoutSaving(a, database);
  }
  bool closeWithoutSaving(PeerProcess& peer, const QString& database) {
    const int closed = peer.countOf("closed");
    peer.send({{"cmd", "close"}, {"database", database}});
    return peer.waitFor("closed", closed + 1);
  }
  std::string seen() const { return a.seen() + "\n" + b.seen(); }
};

// The whole life of a synchronised database: the initial sync gives B a copy, merges with
// unchanged copies change nothing, merges with changes on both sides end with the same rows on
// both devices whichever device merges, and the users' answers decide the conflicts.
TEST_F(WLANTwoProcessesTest, InitialSyncThenMergesInBothDirections) {
  const QString mine = makeFixture(a, QStringLiteral("Household"), 7);
  ASSERT_FALSE(mine.isEmpty());
  ASSERT_TRUE(startBoth());

  // ---- Initial sync. A's package as it was sent (A opens and so rewrites it afterwards).
  const QString sent = folder.filePath(QStringLiteral("sent.kvdb"));
  ASSERT_TRUE(copyFolder(mine, sent));
  ASSERT_TRUE(syncAndWait(mine)) << seen();
  EXPECT_EQ(a.lastEvent("outcome")->value("outcome").toString(), "succeeded") << seen();
  const QStringList received = packagesIn(b.databasesFolder());
  ASSERT_EQ(received.size(), 1) << seen();
  const QString copy = received.first();
  // The same name under an ID of B's own, the same sync identifier, the same files.
  EXPECT_TRUE(copy.endsWith(QStringLiteral(" - Household.kvdb")));
  EXPECT_NE(QFileInfo(copy).fileName(), QFileInfo(mine).fileName());
  EXPECT_FALSE(
      KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(QUrl::fromLocalFile(mine)).isEmpty());
  EXPECT_EQ(KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(QUrl::fromLocalFile(copy)),
            KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(QUrl::fromLocalFile(mine)));
  // Every file but the external metadata, which goes with a store only through a cloud.
  EXPECT_EQ(
      QJsonDocument(packageDifferences(sent, copy)).toJson(QJsonDocument::Compact).toStdString(),
      R"([{"only":"a","path":"externalMetadata.kvmetadata"}])")
      << seen();
  // Store, key file, sync metadata and the four encrypted resources.
  EXPECT_EQ(digestsOf(copy).size(), 7);
  b.send({{"cmd", "check"}, {"database", copy}, {"password", kPassword}});
  ASSERT_TRUE(b.waitFor("checked"));
  EXPECT_TRUE(b.lastEvent("checked")->value("ok").toBool()) << seen();
  EXPECT_TRUE(tempSyncHoldsNoFile(a));
  EXPECT_TRUE(tempSyncHoldsNoFile(b));
  EXPECT_EQ(a.countOf("question") + b.countOf("question"), 0);

  // ---- A merge of two unchanged copies (A merges): no row and no resource file changes.
  const QStringList rowsBefore = dumpedRows(mine);
  ASSERT_GT(rowsBefore.size(), 50);
  // Rows name the resource files (account and contact pictures, an attachment), and an account
  // holds banking data: the merges below carry them.
  for (const char* held : {"fixture-5-7.bin", "fixture-3-7.bin", "fixture-7-7.bin", "Fixture bank",
                           "12030000", "New conditions"})
    EXPECT_TRUE(rowsBefore.join('\n').contains(QString::fromUtf8(held))) << held;
  const auto resources = [](const QString& package) {
    QMap<QString, QByteArray> files = digestsOf(package);
    for (const char* name : {"store.kvcryptdata", "syncMetadata.kvmetadata", "Encrypted/temp.kvk",
                             "externalMetadata.kvmetadata"})
      files.remove(QString::fromLatin1(name));
    return files;
  };
  const auto resourcesBefore = resources(mine);
  ASSERT_TRUE(syncAndWait(mine)) << seen();
  EXPECT_EQ(a.lastEvent("outcome")->value("outcome").toString(), "succeeded") << seen();
  EXPECT_GE(a.countOf("mergeWindow"), 1) << "the merge ran on A";
  EXPECT_EQ(resources(mine).keys(), resourcesBefore.keys());
  EXPECT_EQ(resources(mine), resourcesBefore);
  EXPECT_EQ(resources(copy).keys(), resourcesBefore.keys());
  EXPECT_EQ(resources(copy), resourcesBefore);
  const QStringList rowsUnchanged = dumpedRows(mine);
  // The merge gives the user record a fresh context key and stamps its delete-log check.
  const auto withoutUserRecord = [](QStringList rows) {
    rows.removeIf([](const QString& row) {
      return row.startsWith(QStringLiteral("INSERT INTO \"TE_USER\"")) ||
             row.startsWith(QStringLiteral("INSERT INTO \"T_METADATA\"")) ||
             row.startsWith(QStringLiteral("INSERT INTO TE_USER")) ||
             row.startsWith(QStringLiteral("INSERT INTO T_METADATA"));
    });
    return rows;
  };
  EXPECT_EQ(withoutUserRecord(rowsUnchanged).join('\n').toStdString(),
            withoutUserRecord(rowsBefore).join('\n').toStdString());
  EXPECT_TRUE(dumpedRows(copy) == rowsUnchanged);
  EXPECT_TRUE(tempSyncHoldsNoFile(a));
  EXPECT_TRUE(tempSyncHoldsNoFile(b));

  // ---- Changes on both sides, each device merging once; the conflict is answered on A.
  struct Round {
    double memoryA;
    double memoryB;
    quint64 answer;
    const char* expectedName;
  } const rounds[] = {
      // The answers are the merging device's: its own database is A.
      {16, 8, 2, "Renamed by Ben 0"},
      {8, 16, 2, "Renamed by Anna 1"},
      {8, 16, 1, "Renamed by Ben 2"},
  };
  int round = 0;
  for (const Round& r : rounds) {
    SCOPED_TRACE(round);
    a.send({{"cmd", "memory"}, {"gb", r.memoryA}});
    b.send({{"cmd", "memory"}, {"gb", r.memoryB}});
    const QString suffix = QString::number(round);
    a.send({{"cmd", "edit"},
            {"database", mine},
            {"password", kPassword},
            {"newAccount", "Account of Anna " + suffix},
            {"renameFirstAccount", "Renamed by Anna " + suffix}});
    b.send({{"cmd", "edit"},
            {"database", copy},
            {"password", kPassword},
            {"newAccount", "Account of Ben " + suffix},
            {"renameFirstAccount", "Renamed by Ben " + suffix}});
    ASSERT_TRUE(a.waitFor("edited", round + 1) && b.waitFor("edited", round + 1));
    ASSERT_TRUE(a.lastEvent("edited")->value("ok").toBool() &&
                b.lastEvent("edited")->value("ok").toBool())
        << seen();
    users.defaultAnswer = r.answer;
    users.questions.clear();
    const int progress = a.countOf("progress");
    ASSERT_TRUE(syncAndWait(mine)) << seen();
    // A's window shows the merge's progress, whichever device merges.
    EXPECT_GT(a.countOf("progress"), progress);
    EXPECT_FALSE(users.questions.isEmpty());
    EXPECT_EQ(a.lastEvent("outcome")->value("outcome").toString().toStdString(), "succeeded")
        << seen();
    const QStringList rowsA = dumpedRows(mine);
    EXPECT_TRUE(rowsA == dumpedRows(copy));
    const QString all = rowsA.join('\n');
    EXPECT_TRUE(all.contains("Account of Anna " + suffix));
    EXPECT_TRUE(all.contains("Account of Ben " + suffix));
    EXPECT_TRUE(all.contains(QString::fromLatin1(r.expectedName)))
        << users.questions.join('|').toStdString();
    EXPECT_TRUE(tempSyncHoldsNoFile(a));
    EXPECT_TRUE(tempSyncHoldsNoFile(b));
    ++round;
  }
  // Both still open with the password.
  for (PeerProcess* peer : {&a, &b}) {
    const int checks = peer->countOf("checked");
    peer->send({{"cmd", "check"}, {"database", peer == &a ? mine : copy}, {"password", kPassword}});
    ASSERT_TRUE(peer->waitFor("checked", checks + 1));
    EXPECT_TRUE(peer->lastEvent("checked")->value("ok").toBool());
  }
  EXPECT_TRUE(a.quit()) << a.errors();
  EXPECT_TRUE(b.quit()) << b.errors();
}

// A protected database with a bank access whose statements were fetched holds the FinTS caches
// and logs, owner-only: its initial sync and a merge go through like any other's.
TEST_F(WLANTwoProcessesTest, ABankingDatabaseIsSynchronisedInitiallyAndMerged) {
  const QString mine = makeFixture(a, QStringLiteral("Haushalt"), 17, {"--banking"});
  ASSERT_FALSE(mine.isEmpty());
  ASSERT_TRUE(QFileInfo(QDir(mine).filePath(QStringLiteral("HBCI/BPDs/allBPDs.bpds"))).isFile());
  ASSERT_TRUE(startBoth());
  // Open in A's window, as the user works in it; the run closes it.
  a.send({{"cmd", "edit"},
          {"database", mine},
          {"password", kPassword},
          {"newAccount", "Savings"},
          {"keepOpen", true}});
  ASSERT_TRUE(a.waitFor("edited"));
  ASSERT_TRUE(a.lastEvent("edited")->value("ok").toBool()) << seen();
  ASSERT_TRUE(syncAndWait(mine)) << seen();
  ASSERT_EQ(a.lastEvent("outcome")->value("outcome").toString(), "succeeded") << seen();
  const QStringList received = packagesIn(b.databasesFolder());
  ASSERT_EQ(received.size(), 1) << seen();
  const QString copy = received.first();
  EXPECT_TRUE(copy.endsWith(QStringLiteral(" - Haushalt.kvdb")));
  EXPECT_FALSE(
      KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(QUrl::fromLocalFile(mine)).isEmpty());
  b.send({{"cmd", "check"}, {"database", copy}, {"password", kPassword}});
  ASSERT_TRUE(b.waitFor("checked"));
  EXPECT_TRUE(b.lastEvent("checked")->value("ok").toBool()) << seen();

  ASSERT_TRUE(syncAndWait(mine)) << seen();
  EXPECT_EQ(a.lastEvent("outcome")->value("outcome").toString(), "succeeded") << seen();
  EXPECT_TRUE(dumpedRows(copy) == dumpedRows(mine));
  EXPECT_TRUE(tempSyncHoldsNoFile(a));
  EXPECT_TRUE(tempSyncHoldsNoFile(b));
  EXPECT_TRUE(a.quit()) << a.errors();
  EXPECT_TRUE(b.quit()) << b.errors();
}

// The files a failed or cancelled run must leave as they were.
QMap<QString, QByteArray> databaseFiles(const QString& package) {
  QMap<QString, QByteArray> files = digestsOf(package);
  files.remove(QStringLiteral("externalMetadata.kvmetadata"));
  return files;
}

// Runs that end before their end: whatever happens, each database is as before or synchronised
// on both devices, opens with its password, nothing stays in the temporary sync folders, and A
// hears one outcome.
enum class EndingFault {
  CancelAtQuestion,    // the user cancels the merge at its question
  CancelPassword,      // the merge cannot start: the password question is cancelled
  TakeOverFailsOnA,    // replacing the store fails on A
  TakeOverFailsOnB,    // replacing the store fails on B
  KillPeerAtQuestion,  // B's process ends while A's user is asked
  KillPeerAtTakeOver,  // B's process ends in the middle of taking over the store
  KillPeerAtMerge,     // B's process ends once the stores were asked for and the merge began
  KillPeerInResource,  // B's process ends while a store file of the merge is on its way in
  WrongPassword,       // the merge fails: the user gives a wrong password
};
struct EndingRow {
  const char* name;
  EndingFault fault;
  double memoryA;
  double memoryB;
  const char* outcome;  // on A; empty: either not successful outcome
};

const EndingRow kEndingRows[] = {
    {"cancel at the question, A merges", EndingFault::CancelAtQuestion, 16, 8, "cancelled"},
    {"cancel at the question, B merges", EndingFault::CancelAtQuestion, 8, 16, "cancelled"},
    {"merge cannot start", EndingFault::CancelPassword, 8, 16, ""},
    {"merge fails, A merges", EndingFault::WrongPassword, 16, 8, "failed"},
    {"merge fails, B merges", EndingFault::WrongPassword, 8, 16, "failed"},
    {"take-over fails on A, A merges", EndingFault::TakeOverFailsOnA, 16, 8, "failed"},
    {"take-over fails on B, A merges", EndingFault::TakeOverFailsOnB, 16, 8, "failed"},
    {"take-over fails on A, B merges", EndingFault::TakeOverFailsOnA, 8, 16, "failed"},
    {"take-over fails on B, B merges", EndingFault::TakeOverFailsOnB, 8, 16, "failed"},
    {"peer killed at the question, A merges", EndingFault::KillPeerAtQuestion, 16, 8, ""},
    {"peer killed at the question, B merges", EndingFault::KillPeerAtQuestion, 8, 16, ""},
    {"peer killed at its take-over, A merges", EndingFault::KillPeerAtTakeOver, 16, 8, ""},
    {"peer killed at its take-over, B merges", EndingFault::KillPeerAtTakeOver, 8, 16, ""},
    {"peer killed as the merge begins, A merges", EndingFault::KillPeerAtMerge, 16, 8, ""},
    {"peer killed as the merge begins, B merges", EndingFault::KillPeerAtMerge, 8, 16, ""},
    // The merged store coming to B; A's store coming to B for the merge there.
    {"peer killed within a file, A merges", EndingFault::KillPeerInResource, 16, 8, ""},
    {"peer killed within a file, B merges", EndingFault::KillPeerInResource, 8, 16, ""},
};

void PrintTo(const EndingRow& row, std::ostream* os) { *os << row.name; }

// Each row is a case of its own: the processes that share the program's cases out split them.
class WLANTwoProcessesEndingTest : public WLANTwoProcessesTest,
                                   public testing::WithParamInterface<EndingRow> {};

TEST_P(WLANTwoProcessesEndingTest, RunsThatEndEarlyLeaveBothDatabasesWhole) {
  const EndingRow& row = GetParam();
  SCOPED_TRACE(row.name);
  QTemporaryDir run;
  PeerProcess a(run.filePath("anna"), "Anna");
  PeerProcess b(run.filePath("ben"), "Ben");
  Users users;
  const QString directory = run.filePath("directory.json");
  const QStringList failing{"--fail-takeover", "store.kvcryptdata"};
  const QString mine = makeFixture(a, "Club", 11);
  ASSERT_FALSE(mine.isEmpty());
  ASSERT_TRUE(a.startDevice(directory, row.memoryA,
                            row.fault == EndingFault::TakeOverFailsOnA ? failing : QStringList()));
  const QStringList ending{"--exit-at-takeover", "store.kvcryptdata"};
  const QStringList endingInFile{"--exit-in-resource", "store.kvcryptdata"};
  ASSERT_TRUE(b.startDevice(directory, row.memoryB,
                            row.fault == EndingFault::TakeOverFailsOnB     ? failing
                            : row.fault == EndingFault::KillPeerAtTakeOver ? ending
                            : row.fault == EndingFault::KillPeerInResource ? endingInFile
                                                                           : QStringList()));
  const auto respond = [&] {
    users.respond(a);
    users.respond(b);
  };
  const auto runSync = [&] {
    const int outcomes = a.countOf("outcome");
    EXPECT_TRUE(kvtest::waitUntil(
        [&] {
          const QJsonObject* devices = a.lastEvent("devices");
          return devices && devices->value("names").toArray().contains("Ben");
        },
        std::chrono::seconds(60)));
    a.send({{"cmd", "sync"}, {"database", mine}, {"device", "Ben"}});
    return kvtest::waitUntil(
        [&] {
          respond();
          return a.countOf("outcome") > outcomes;
        },
        std::chrono::seconds(180));
  };
  ASSERT_TRUE(runSync()) << a.seen() << "\n" << b.seen();
  // A reopens its database after the run (the password answers on its next turn).
  ASSERT_TRUE(kvtest::waitUntil([&] { return a.countOf("opened") > 0; }));
  const QStringList copies = packagesIn(b.databasesFolder());
  ASSERT_EQ(copies.size(), 1) << a.seen() << "\n" << b.seen();
  const QString copy = copies.first();
  ASSERT_TRUE(kvtest::waitUntil([&] { return a.idle() && b.idle(); }, std::chrono::seconds(60)));
  // Both change the same account: the merge asks.
  a.send({{"cmd", "edit"},
          {"database", mine},
          {"password", kPassword},
          {"renameFirstAccount", "Anna's choice"}});
  b.send({{"cmd", "edit"},
          {"database", copy},
          {"password", kPassword},
          {"renameFirstAccount", "Ben's choice"}});
  ASSERT_TRUE(a.waitFor("edited") && b.waitFor("edited"));
  // A's database may still be open from the first run: closed unsaved, as it is on disk.
  a.send({{"cmd", "close"}, {"database", mine}});
  ASSERT_TRUE(kvtest::waitUntil([&] { return a.status().value("canSynchronize").toBool(); }));
  const auto beforeA = databaseFiles(mine);
  const auto beforeB = databaseFiles(copy);

  bool killed = false;
  users.extra = [&](PeerProcess& peer, const QJsonObject& event) {
    const QString kind = event.value("event").toString();
    if (kind == "question" && !event.value("sameObject").toBool()) {
      if (row.fault == EndingFault::CancelAtQuestion) {
        peer.send({{"cmd", "answer"}, {"code", 0}});
        return true;
      }
      if (row.fault == EndingFault::KillPeerAtQuestion && !killed) {
        killed = true;
        b.kill();
        return true;
      }
    }
    if (kind == "mergeWindow" && event.value("shown").toBool() &&
        row.fault == EndingFault::KillPeerAtMerge && !killed) {
      killed = true;
      b.kill();
      return true;
    }
    if (kind == "passwordQuestion" && event.value("merge").toBool() &&
        row.fault == EndingFault::WrongPassword) {
      peer.send({{"cmd", "password"}, {"text", "not the password"}});
      return true;
    }
    if (kind == "passwordQuestion" && event.value("merge").toBool() &&
        row.fault == EndingFault::CancelPassword) {
      peer.send({{"cmd", "password"}, {"cancel", true}});
      return true;
    }
    return false;
  };
  const int outcomes = a.countOf("outcome");
  const qsizetype alerts = outcomeAlerts(a).size();
  const int opened = a.countOf("opened");
  ASSERT_TRUE(runSync()) << a.seen() << "\n" << b.seen();
  const QString outcome = a.lastEvent("outcome")->value("outcome").toString();
  if (*row.outcome)
    EXPECT_EQ(outcome.toStdString(), row.outcome) << a.seen() << "\n" << b.seen();
  else
    EXPECT_NE(outcome.toStdString(), "succeeded") << a.seen() << "\n" << b.seen();
  EXPECT_EQ(killed, row.fault == EndingFault::KillPeerAtQuestion ||
                        row.fault == EndingFault::KillPeerAtMerge);
  if (row.fault == EndingFault::KillPeerAtTakeOver ||
      row.fault == EndingFault::KillPeerInResource) {
    ASSERT_TRUE(b.process->state() == QProcess::NotRunning || b.process->waitForFinished(60000));
    EXPECT_EQ(b.process->exitCode(), row.fault == EndingFault::KillPeerAtTakeOver ? 86 : 87);
  }
  // B comes back after its end (its start clears what a killed run left).
  if (b.process->state() == QProcess::NotRunning)
    ASSERT_TRUE(b.startDevice(directory, row.memoryB));
  ASSERT_TRUE(kvtest::waitUntil([&] { return a.idle() && b.idle(); }, std::chrono::seconds(60)))
      << a.seen() << "\n"
      << b.seen();
  a.send({{"cmd", "close"}, {"database", mine}});
  ASSERT_TRUE(kvtest::waitUntil([&] { return a.status().value("canSynchronize").toBool(); }));
  // A reopens its database, and the program's automatic work may save it: A's files are
  // taken as the run left them, just before that.
  ASSERT_TRUE(kvtest::waitUntil([&] { return a.countOf("opened") > opened; }));
  QMap<QString, QByteArray> afterA;
  const QJsonObject left = a.lastEvent("opened")->value("files").toObject();
  for (auto it = left.begin(); it != left.end(); ++it)
    afterA.insert(it.key(), QByteArray::fromHex(it.value().toString().toLatin1()));
  afterA.remove(QStringLiteral("externalMetadata.kvmetadata"));
  const auto afterB = databaseFiles(copy);
  // A merging device replaces its own files before the peer takes the merged ones over; when
  // the peer's take-over fails, the merging device keeps the merge (it holds both sides'
  // changes), the peer keeps its database as it was.
  const bool peerRefused = row.fault == EndingFault::TakeOverFailsOnA ? row.memoryB > row.memoryA
                           : row.fault == EndingFault::TakeOverFailsOnB ||
                                   row.fault == EndingFault::KillPeerAtTakeOver ||
                                   row.fault == EndingFault::KillPeerInResource ||
                                   row.fault == EndingFault::KillPeerAtMerge
                               ? row.memoryA > row.memoryB
                               : false;
  const bool bothAsBefore =
      (afterA == beforeA || (peerRefused && row.fault != EndingFault::TakeOverFailsOnA)) &&
      (afterB == beforeB || (peerRefused && row.fault == EndingFault::TakeOverFailsOnA));
  const bool synchronised = afterA.value("store.kvcryptdata") == afterB.value("store.kvcryptdata");
  const auto changed = [](const QMap<QString, QByteArray>& before,
                          const QMap<QString, QByteArray>& after) {
    QStringList names;
    for (const QString& name : before.keys() + after.keys())
      if (before.value(name) != after.value(name) && !names.contains(name)) names << name;
    return names.join(',').toStdString();
  };
  EXPECT_TRUE(bothAsBefore) << "A: " << changed(beforeA, afterA)
                            << " B: " << changed(beforeB, afterB) << "\n"
                            << a.seen() << "\n"
                            << b.seen() << "\nA unchanged: " << (afterA == beforeA)
                            << ", B unchanged: " << (afterB == beforeB)
                            << ", synchronised: " << synchronised;
  for (PeerProcess* peer : {&a, &b}) {
    const int checks = peer->countOf("checked");
    peer->send({{"cmd", "check"}, {"database", peer == &a ? mine : copy}, {"password", kPassword}});
    ASSERT_TRUE(peer->waitFor("checked", checks + 1));
    EXPECT_TRUE(peer->lastEvent("checked")->value("ok").toBool()) << peer->name.toStdString();
    EXPECT_TRUE(tempSyncHoldsNoFile(*peer)) << peer->name.toStdString();
  }
  EXPECT_EQ(a.countOf("outcome"), outcomes + 1) << a.seen();
  // A failed merge says why on A, whichever device merged.
  if (row.fault == EndingFault::WrongPassword) {
    const QList<QJsonObject> shown = outcomeAlerts(a);
    ASSERT_FALSE(shown.isEmpty()) << a.seen();
    const QString wrong =
        kvp::tr("_DB_MERGE_WRONG_PASSWORD_DESC", "KvCDatabaseMerge").section("%1", 0, 0);
    EXPECT_FALSE(wrong.isEmpty());
    EXPECT_TRUE(shown.last().value("description").toString().contains(wrong)) << a.seen() << "\n"
                                                                              << b.seen();
  }
  EXPECT_EQ(outcomeAlerts(a).size(), alerts + 1) << a.seen();
  EXPECT_TRUE(a.quit()) << a.errors();
  EXPECT_TRUE(b.quit()) << b.errors();
}

INSTANTIATE_TEST_SUITE_P(Rows, WLANTwoProcessesEndingTest, testing::ValuesIn(kEndingRows),
                         [](const testing::TestParamInfo<EndingRow>& info) {
                           std::string name;
                           bool upper = true;
                           for (const char* c = info.param.name; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) {
                               name +=
                                   upper ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
                               upper = false;
                             } else {
                               upper = true;
                             }
                           }
                           return name;
                         });

// An initial sync that ends before B has the package: B keeps no part of it (after a restart
// when its process ended), A's database stays as it was, A hears one outcome.
TEST_F(WLANTwoProcessesTest, AnInitialSyncEndedEarlyLeavesNoPartialPackage) {
  enum class Fault { CancelAtTheEnd, KillPeerAtTheStart, KillPeerAtTheEnd, TakeInFailsOnB };
  struct Row {
    const char* name;
    Fault fault;
  } const rows[] = {
      // A's window shows the finished transfer for a moment before B is told to take it.
      {"cancel on A once all files went", Fault::CancelAtTheEnd},
      {"B killed as the transfer starts", Fault::KillPeerAtTheStart},
      {"B killed once all files went", Fault::KillPeerAtTheEnd},
      // Every file arrived, but B cannot move the package into its databases folder.
      {"B fails to take the package in", Fault::TakeInFailsOnB},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir run;
    PeerProcess a(run.filePath("anna"), "Anna");
    PeerProcess b(run.filePath("ben"), "Ben");
    Users users;
    const QString directory = run.filePath("directory.json");
    const QString mine = makeFixture(a, "Club", 13);
    ASSERT_FALSE(mine.isEmpty());
    const auto before = databaseFiles(mine);
    ASSERT_TRUE(a.startDevice(directory, 16));
    const bool takeInFails = row.fault == Fault::TakeInFailsOnB;
    ASSERT_TRUE(b.startDevice(
        directory, 8, takeInFails ? QStringList{"--fail-takeover", "Club.kvdb"} : QStringList()));
    bool acted = takeInFails;
    users.extra = [&](PeerProcess& peer, const QJsonObject& event) {
      if (&peer != &a || acted || event.value("event").toString() != "progress") return false;
      const bool atTheEnd = event.value("value").toDouble() >= 1.0;
      const bool atTheStart = event.contains("text");
      if (row.fault == Fault::CancelAtTheEnd && atTheEnd) {
        a.send({{"cmd", "cancelMerge"}});
        acted = true;
      } else if (row.fault == Fault::KillPeerAtTheEnd && atTheEnd) {
        b.kill();
        acted = true;
      } else if (row.fault == Fault::KillPeerAtTheStart && atTheStart) {
        b.kill();
        acted = true;
      }
      return false;
    };
    ASSERT_TRUE(kvtest::waitUntil(
        [&] {
          const QJsonObject* devices = a.lastEvent("devices");
          return devices && devices->value("names").toArray().contains("Ben");
        },
        std::chrono::seconds(60)));
    a.send({{"cmd", "sync"}, {"database", mine}, {"device", "Ben"}});
    ASSERT_TRUE(kvtest::waitUntil(
        [&] {
          users.respond(a);
          if (b.process->state() == QProcess::Running) users.respond(b);
          return a.countOf("outcome") > 0;
        },
        std::chrono::seconds(180)))
        << a.seen() << "\n"
        << b.seen();
    EXPECT_TRUE(acted);
    EXPECT_NE(a.lastEvent("outcome")->value("outcome").toString().toStdString(), "succeeded")
        << a.seen() << "\n"
        << b.seen();
    if (takeInFails)
      EXPECT_EQ(a.lastEvent("outcome")->value("outcome").toString().toStdString(), "failed");
    if (row.fault == Fault::KillPeerAtTheStart || row.fault == Fault::KillPeerAtTheEnd)
      ASSERT_TRUE(b.startDevice(directory, 8));
    ASSERT_TRUE(kvtest::waitUntil([&] { return a.idle() && b.idle(); }, std::chrono::seconds(60)))
        << a.seen() << "\n"
        << b.seen();
    EXPECT_TRUE(packagesIn(b.databasesFolder()).isEmpty()) << b.seen();
    ASSERT_TRUE(kvtest::waitUntil([&] { return a.countOf("opened") > 0; }));
    a.send({{"cmd", "close"}, {"database", mine}});
    ASSERT_TRUE(kvtest::waitUntil([&] { return a.status().value("canSynchronize").toBool(); }));
    // The sync metadata made for the run is all A keeps of it.
    auto after = databaseFiles(mine);
    after.remove(QStringLiteral("syncMetadata.kvmetadata"));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(tempSyncHoldsNoFile(a));
    EXPECT_TRUE(tempSyncHoldsNoFile(b));
    EXPECT_EQ(a.countOf("outcome"), 1) << a.seen();
    EXPECT_EQ(outcomeAlerts(a).size(), 1) << a.seen();
    EXPECT_TRUE(a.quit()) << a.errors();
    EXPECT_TRUE(b.quit()) << b.errors();
  }
}

// A device speaking raw protocol into the data session names folders and files outside the
// package, and asks for files outside it and for one it lacks: the other device makes, reads and
// sends nothing outside its package, and the runs go on.
TEST_F(WLANTwoProcessesTest, NamesFromARawPeerThatLeaveThePackageAreRefused) {
  const QString mine = makeFixture(a, QStringLiteral("Household"), 9);
  ASSERT_FALSE(mine.isEmpty());
  ASSERT_TRUE(startBoth(16, 8, {"--raw"}));
  bool sent = false;
  users.extra = [&](PeerProcess& peer, const QJsonObject& event) {
    if (&peer != &a || sent || event.value("initialSync").toBool() == false) return false;
    sent = true;
    using Message = QJsonObject;
    a.send(Message{{"cmd", "raw"},
                   {"device", "Ben"},
                   {"type", 0},
                   {"subtype", 11},
                   {"subDirectories", QJsonArray{"/../../escaped-x", "Encrypted/../../../escaped-y",
                                                 "Encrypted/Ok"}}});
    a.send(Message{{"cmd", "raw"},
                   {"device", "Ben"},
                   {"type", 10},
                   {"subtype", 80},
                   {"fileType", 6},
                   {"cryptType", 1},
                   {"resourceNames", QJsonArray{"../../escaped-z"}}});
    return false;
  };
  ASSERT_TRUE(syncAndWait(mine)) << seen();
  EXPECT_TRUE(sent);
  EXPECT_EQ(a.countOf("sent"), 2) << seen();

  // The doubled answers confuse A's own run, so B may have dropped the package: a plain initial
  // sync gives B its copy, and in the run after it A asks B for files outside that copy and for
  // one it lacks.
  users.extra = nullptr;
  if (packagesIn(b.databasesFolder()).isEmpty()) ASSERT_TRUE(syncAndWait(mine)) << seen();
  const QStringList copies = packagesIn(b.databasesFolder());
  ASSERT_EQ(copies.size(), 1) << seen();
  const QByteArray secret("canary: never sent, never changed");
  const QStringList canaries{QDir(copies[0]).filePath("../canary"),
                             QDir(copies[0]).filePath("../../canary"), b.home + "/canary"};
  for (const QString& canary : canaries) ASSERT_TRUE(synctest::writeFile(canary, secret));
  bool asked = false;
  users.extra = [&](PeerProcess& peer, const QJsonObject& event) {
    if (&peer != &a || asked || !event.value("shown").toBool()) return false;
    asked = true;
    for (const char* name : {"../../canary", "../../../canary", "missing.bin"})
      a.send(QJsonObject{{"cmd", "raw"},
                         {"device", "Ben"},
                         {"type", 0},
                         {"subtype", 81},
                         {"fileType", 6},
                         {"cryptType", 1},
                         {"resourceName", name}});
    return false;
  };
  ASSERT_TRUE(syncAndWait(mine)) << seen();
  EXPECT_TRUE(asked);
  EXPECT_EQ(a.lastEvent("outcome")->value("outcome").toString().toStdString(), "succeeded");
  for (const QString& canary : canaries) {
    QFile file(canary);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), secret);
  }
  // Nothing of B's reached A but the package's own files.
  QDirIterator received(a.home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (received.hasNext()) {
    QFile file(received.next());
    if (file.size() == secret.size() && file.open(QIODevice::ReadOnly))
      EXPECT_NE(file.readAll(), secret) << file.fileName().toStdString();
  }
  QDirIterator it(folder.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    EXPECT_FALSE(it.next().contains(QStringLiteral("escaped"))) << it.filePath().toStdString();
  EXPECT_TRUE(tempSyncHoldsNoFile(b));
  EXPECT_TRUE(a.quit()) << a.errors();
  EXPECT_TRUE(b.quit()) << b.errors();
  // B says what it refused.
  QFile log(b.home + QStringLiteral(".stderr.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray said = log.readAll();
  EXPECT_EQ(said.count("refused folder name from peer"), 2) << said.toStdString();
  EXPECT_EQ(said.count("refused resource request from peer"), 2) << said.toStdString();
  EXPECT_TRUE(said.contains("refused announced resource names from peer")) << said.toStdString();
}

// The same devices found through DNS-SD, inside the private avahi daemon's network.
TEST_F(WLANTwoProcessesTest, AnInitialSyncBetweenDevicesFoundByAvahi) {
  if (qEnvironmentVariableIsEmpty("KV_PRIVATE_AVAHI"))
    GTEST_SKIP() << "runs inside tests/support/with_private_avahi.sh";
  const QString mine = makeFixture(a, QStringLiteral("Household"), 5);
  ASSERT_FALSE(mine.isEmpty());
  ASSERT_TRUE(startBoth(16, 8, {}, {}, /*dnsSD=*/true)) << seen();
  ASSERT_TRUE(syncAndWait(mine)) << seen();
  EXPECT_EQ(a.lastEvent("outcome")->value("outcome").toString().toStdString(), "succeeded");
  const QStringList received = packagesIn(b.databasesFolder());
  ASSERT_EQ(received.size(), 1) << seen();
  EXPECT_EQ(KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(QUrl::fromLocalFile(received[0])),
            KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(QUrl::fromLocalFile(mine)));
  EXPECT_TRUE(a.quit()) << a.errors();
  EXPECT_TRUE(b.quit()) << b.errors();
}

}  // namespace
