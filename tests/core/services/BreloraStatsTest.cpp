/*
 * Drives the statistics collector through a StatsSandbox and judges the result from what lands on
 * disk: consent, the session file's rows and hash, file permissions, deletion on denial, the
 * limits that start a sending pass, and the CSV text of values. A test creates the collector with
 * box.create(), feeds it, and reads its CSV back through python3, so format and digest are checked
 * by a second implementation. The collector exists once per process, so it must be released, by
 * box.stats.reset() or the sandbox's destructor, before another can be created. Time comes from
 * box.clock, which makes dates and durations exact.
 */
#include "BreloraStats.h"
#include "BreloraStatsSendingManager.h"
#include "KvMakerRequest.h"
#include "ServicesTestSupport.h"
#include "TestEnvironment.h"

#include "NotificationCenter.h"
#include "PropertyList.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

using kvtest::StatsSandbox;

namespace {

// python3's csv module reads the file back; hashlib recomputes the "hash" line over the text
// before it. Answers {"rows": [[name, value], ...], "widths": [...], "hash_ok": bool}.
QJsonObject readBackWithPython(const QString& path) {
  // The script opens the file with newline='' so that line ends reach the digest untranslated, and
  // cuts at the last "hash," so that the same text in an earlier row does no harm. The expected
  // value is the first 8 bytes of the SHA-256 as a big-endian unsigned number in decimal.
  const QByteArray out = kvtest::runPython(QStringLiteral(R"(
import csv, hashlib, json, sys
text = open(sys.argv[1], encoding='utf-8', newline='').read()
rows = list(csv.reader(text.splitlines(True)))
head = text[:text.rindex('hash,')]
digest = int.from_bytes(hashlib.sha256(head.encode('utf-8')).digest()[:8], 'big')
print(json.dumps({'rows': rows, 'widths': sorted({len(r) for r in rows}),
                  'hash_ok': rows[-1] == ['hash', str(digest)]}))
)"),
                                           {path});
  // A failed script yields "FAILED: ..." instead of JSON, which parses to an empty object; callers
  // can test isEmpty() for that.
  return QJsonDocument::fromJson(out).object();
}

// File order and duplicate names are kept, which a map would lose; a row with fewer than two
// fields gives empty strings.
QList<QPair<QString, QString>> rowsOf(const QJsonObject& readBack) {
  QList<QPair<QString, QString>> rows;
  for (const QJsonValue& row : readBack.value("rows").toArray())
    rows.append({row.toArray().at(0).toString(), row.toArray().at(1).toString()});
  return rows;
}

QString valueOf(const QList<QPair<QString, QString>>& rows, const QString& name) {
  // The first match wins. A missing name answers "<absent>", so it can't be confused with a row
  // whose value is empty.
  for (const auto& [key, value] : rows)
    if (key == name) return value;
  return QStringLiteral("<absent>");
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Call this before box.create(), which reads the stored consent. A failed ASSERT here leaves only
// this helper, not the calling test.
void writeConfig(const StatsSandbox& box, const QVariantMap& config) {
  QDir().mkpath(QFileInfo(box.configPath()).absolutePath());
  QFile file(box.configPath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(kvp::PropertyList::dataFromPropertyList(config, kvp::PropertyList::Format::Xml));
}

}  // namespace

TEST(BreloraStats, OneInstanceWithADelegateAndAnInertStandInOtherwise) {
  StatsSandbox box;
  // The sandbox's constructor only installs the services configuration; the collector appears with
  // create().
  EXPECT_FALSE(BreloraStats::hasSharedStats());
  // Before creation every operation is a no-op on the stand-in.
  BreloraStats::sharedStats().setCollectingStatsAllowed(true);
  BreloraStats::sharedStats().incrementCounterForStatsKey(QStringLiteral("add_entry_manual"));
  EXPECT_FALSE(BreloraStats::sharedStats().collectingStatsAllowed());
  EXPECT_EQ(BreloraStats::sharedStats().counterForStatsKey(QStringLiteral("add_entry_manual")), 0);

  // A null delegate is refused, and the refusal must not block the proper creation that follows.
  EXPECT_EQ(BreloraStats::initWithDelegateUseAutomaticUserQuests(nullptr, false), nullptr);
  ASSERT_NE(box.create(), nullptr);
  BreloraStats* first = box.stats.get();
  kvtest::RecordingStatsDelegate other;
  // While one collector lives, a second creation answers null and leaves the first one in place as
  // the shared instance.
  EXPECT_EQ(BreloraStats::initWithDelegateUseAutomaticUserQuests(&other, false), nullptr);
  EXPECT_EQ(&BreloraStats::sharedStats(), first);
  // Destroying the object also unregisters it; the next creation relies on that.
  box.stats.reset();
  EXPECT_FALSE(BreloraStats::hasSharedStats());
}

TEST(BreloraStats, NothingIsCollectedWithoutAnAddressOrConsent) {
  StatsSandbox box(QUrl(QStringLiteral("http://127.0.0.1:9")));  // not https: no address
  ASSERT_NE(box.create(), nullptr);
  EXPECT_FALSE(box.stats->isAvailable());
  box.stats->setCollectingStatsAllowed(true);
  box.stats->incrementCounterForStatsKey(QStringLiteral("x"));
  // Without an address even an explicit yes is not taken, so no run starts and no file appears.
  EXPECT_FALSE(box.stats->collectingStatsAllowed());
  EXPECT_TRUE(box.files(QStringLiteral("*")).isEmpty());
  // A new configuration is written at once, saying no.
  const QVariantMap config =
      kvp::PropertyList::propertyListFromData(fileBytes(box.configPath())).toMap();
  EXPECT_FALSE(config.value("collect_stats").toBool());
  EXPECT_FALSE(config.value("id").toString().isEmpty());
  EXPECT_TRUE(config.value("created").toDateTime().isValid());

  // The first collector has to go before the second sandbox can create its own.
  box.stats.reset();
  StatsSandbox available;
  ASSERT_NE(available.create(), nullptr);
  EXPECT_TRUE(available.stats->isAvailable());
  available.stats->incrementCounterForStatsKey(QStringLiteral("x"));  // no consent yet
  EXPECT_TRUE(available.files(QStringLiteral("*")).isEmpty());
}

TEST(BreloraStats, ARunIsWrittenAsAFileThatCsvAndHashlibReadBack) {
  StatsSandbox box;
  ASSERT_NE(box.create(), nullptr);
  int changes = 0;
  const auto token = kvp::NotificationCenter::defaultCenter().addObserver(
      BreloraStats::collectingStatsAllowedChangedNotification(), nullptr,
      [&changes](const kvp::Notification&) { ++changes; });
  box.stats->setCollectingStatsAllowed(true);
  // The observer holds a reference to the local counter, so it is removed as soon as the one
  // change has been made.
  kvp::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(changes, 1);
  // Consent alone starts a run and writes its file; no value has been recorded yet.
  ASSERT_EQ(box.files(QStringLiteral("*.stat.csv")).size(), 1);
  const QString path = box.stats->sessionStatsFilePath();
  EXPECT_TRUE(path.endsWith(QLatin1String(".stat.csv")));

  // The file exists from the start of the run, as a crashed one until it ends.
  auto rows = rowsOf(readBackWithPython(path));
  EXPECT_EQ(valueOf(rows, "crashed"), "Y");
  EXPECT_EQ(valueOf(rows, "first_session"), "Y");
  EXPECT_EQ(valueOf(rows, "end"), "<absent>");

  BreloraStats& stats = BreloraStats::sharedStats();
  for (int i = 0; i < 3; ++i) stats.incrementCounterForStatsKey(QStringLiteral("add_entry_manual"));
  // The samples sum to 9 over 3 values, so the file must show average 3, minimum 1, maximum 6 and
  // count 3.
  for (const double sample : {1.0, 2.0, 6.0})
    stats.addAverageStatisticValueForStatsKey(sample, QStringLiteral("acc"));
  stats.setStringForStatsKey(QStringLiteral("Model 7,2 \"pro\""), QStringLiteral("model"));
  // The -5 is stored as a signed value. Incrementing reads the unsigned field, which is 0 for that
  // kind, and stores 1, so the file shows 1 and not -4.
  stats.setIntegerValueForStatsKey(-5, QStringLiteral("restart"));
  stats.incrementCounterForStatsKey(QStringLiteral("restart"));  // reads the unsigned field
  stats.setDoubleValueForStatsKey(0.25, QStringLiteral("ratio"));
  // The accented key tests the sort order: it must come between "add_entry_manual" and
  // "feature_used_stocks", as a plain e would.
  stats.setDateForStatsKey(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::LocalTime),
                           QStringLiteral("Écoute"));
  stats.incrementCounterForStatsKey(QString());  // no key, nothing
  EXPECT_EQ(stats.counterForStatsKey(QStringLiteral("add_entry_manual")), 3);

  // 09:26:53 plus 90 seconds gives the end 09:28:23 and the duration 90.00 expected below.
  box.clock = box.clock.addSecs(90);
  // Ending the run calls the delegate once, before the last write, so the value it adds shows up
  // as "#feature_used_stocks".
  box.stats->appWillTerminate();
  EXPECT_EQ(box.delegate.finishedCalls, 1);

  const QJsonObject readBack = readBackWithPython(path);
  ASSERT_FALSE(readBack.isEmpty()) << "python3 could not read the file";
  EXPECT_TRUE(readBack.value("hash_ok").toBool());
  // The widths are the set of distinct row lengths, so [2] alone means that no row has a stray or
  // missing field.
  EXPECT_EQ(readBack.value("widths").toArray(), QJsonArray({2})) << "every line: name, value";
  rows = rowsOf(readBack);
  QStringList names;
  for (const auto& row : rows) names.append(row.first);
  EXPECT_EQ(names.mid(0, 10),
            QStringList({"app_name", "app_version", "sys_name", "sys_version", "sys_language",
                         "date_secs_from_gmt", "start", "end", "duration", "crashed"}));
  EXPECT_EQ(valueOf(rows, "sys_name"), "Linux");
  EXPECT_EQ(valueOf(rows, "start"), "14.03.2026 09:26:53");
  EXPECT_EQ(valueOf(rows, "end"), "14.03.2026 09:28:23");
  EXPECT_EQ(valueOf(rows, "duration"), "90.00");
  EXPECT_EQ(valueOf(rows, "crashed"), "N");
  EXPECT_EQ(valueOf(rows, "first_session"), "Y");
  EXPECT_EQ(valueOf(rows, "id"), box.stats->configDict().value("id").toString());
  EXPECT_EQ(valueOf(rows, "mem").toULongLong() > 0, true);
  // The named values in key order ignoring case and diacritics, then the hash.
  const QList<QPair<QString, QString>> named = rows.mid(names.indexOf("cpus") + 1);
  // The four rows of the average stay together in a fixed order of their own, AVG, MIN, MAX,
  // COUNT, not an alphabetical one. The hash row takes its value from the file itself, so this
  // comparison only proves that it comes last; hash_ok above checks the number.
  const QList<QPair<QString, QString>> expected = {
      {"#acc#_AVG", "3.00000"},       {"#acc#_MIN", "1.00000"},
      {"#acc#_MAX", "6.00000"},       {"#acc#_COUNT", "3"},
      {"#add_entry_manual", "3"},     {"#Écoute", "02.01.2026 03:04:05"},
      {"#feature_used_stocks", "Y"},  {"#model", "Model 7,2 \"pro\""},
      {"#ratio", "0.250000"},         {"#restart", "1"},
      {"hash", valueOf(rows, "hash")}};
  EXPECT_EQ(named, expected);
  // The raw quoting: a comma or a quote encloses the text, a quote is doubled.
  EXPECT_TRUE(fileBytes(path).contains("#model,\"Model 7,2 \"\"pro\"\"\"\n"));
}

TEST(BreloraStats, ConsentIsRememberedAndFilesAreOwnerOnly) {
  StatsSandbox box;
  ASSERT_NE(box.create(), nullptr);
  box.stats->setCollectingStatsAllowed(true);
  box.stats->appWillTerminate();
  // Only the collector goes. The sandbox keeps its folder and configuration file, which is how the
  // second creation finds the earlier consent.
  box.stats.reset();
  ASSERT_NE(box.create(), nullptr);  // the next launch
  EXPECT_TRUE(box.stats->collectingStatsAllowed());
  const auto rows = rowsOf(readBackWithPython(box.stats->sessionStatsFilePath()));
  EXPECT_EQ(valueOf(rows, "first_session"), "<absent>");
  // Owner, group and others; the "user" flags only repeat the owner's for the test's user.
  const auto mode = [](const QString& path) { return int(QFileInfo(path).permissions()) & 0x7077; };
  // Qt reports a file of mode 0600 to its owner as 0x6600; the mask drops the user digit and
  // leaves 0x6000, the two owner flags. Any group or other bit would survive the mask and fail the
  // comparison. The folder also needs the execute flag to be entered, hence 0x7000.
  EXPECT_EQ(mode(box.stats->sessionStatsFilePath()), int(QFile::ReadOwner | QFile::WriteOwner));
  EXPECT_EQ(mode(box.configPath()), int(QFile::ReadOwner | QFile::WriteOwner));
  EXPECT_EQ(mode(box.folder()), int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

TEST(BreloraStats, DenialDeletesEveryFileAndArchiveAndSendsNothing) {
  StatsSandbox box;
  ASSERT_NE(box.create(), nullptr);
  box.stats->setCollectingStatsAllowed(true);
  const QString current = box.stats->sessionStatsFilePath();
  // Two session files and an archive must go with the denial, while the unrelated text file must
  // stay: the folder is not simply emptied.
  for (const char* name : {"A.stat.csv", "B.stat.csv", "C.zip", "keep.txt"}) {
    QFile file(QDir(box.folder()).filePath(QLatin1String(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  // The counter is static and may already hold requests of earlier tests, so only the difference
  // counts.
  const int requestsBefore = KvMakerRequest::startedCount();
  box.stats->setCollectingStatsAllowed(false);
  EXPECT_FALSE(QFile::exists(current));
  EXPECT_EQ(box.files(QStringLiteral("*")), QStringList({"keep.txt"}));
  EXPECT_EQ(box.delegate.finishedCalls, 0) << "a denied run is dropped, not finished";
  box.stats->incrementCounterForStatsKey(QStringLiteral("x"));
  EXPECT_EQ(box.stats->counterForStatsKey(QStringLiteral("x")), 0);
  // The condition never holds, so this waits out the full 200 ms, time for a request to show up in
  // the count.
  kvtest::waitUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(KvMakerRequest::startedCount(), requestsBefore);
  const QVariantMap config =
      kvp::PropertyList::propertyListFromData(fileBytes(box.configPath())).toMap();
  EXPECT_FALSE(config.value("collect_stats").toBool());
  // A refusal is an answer too, so the date of asking is stored with it.
  EXPECT_TRUE(config.value("asked").toDateTime().isValid());
}

TEST(BreloraStats, SendingStartsWithMoreThanTenFilesOrAfterThreeDays) {
  struct Case {
    const char* name;
    int finishedFiles;
    qint64 secsSinceSent;  // -1: never sent
    bool sends;
  };
  // Both limits are strict. Ten files are not enough but eleven are, and three days are 3 * 86400
  // = 259200 seconds, so sending starts at 259201. Never having sent counts as overdue, provided
  // there is a file to send.
  const Case cases[] = {
      {"no files", 0, -1, false},
      {"ten files, sent a minute ago", 10, 60, false},
      {"eleven files, sent a minute ago", 11, 60, true},
      {"ten files, never sent", 10, -1, true},
      {"one file, sent exactly three days ago", 1, 259200, false},
      {"one file, sent three days and a second ago", 1, 259201, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatsSandbox box;
    // With consent already in the file, create() starts a run and decides about sending at once,
    // so files and configuration must be in place before it.
    QVariantMap config{{"id", "ID-1"}, {"created", box.clock}, {"collect_stats", true}};
    // The date is stored in UTC while the clock is local, so the comparison has to be between
    // instants. A case never sent leaves the key out.
    if (c.secsSinceSent >= 0) config.insert("sent", box.clock.addSecs(-c.secsSinceSent).toUTC());
    writeConfig(box, config);
    QDir().mkpath(box.folder());
    for (int i = 0; i < c.finishedFiles; ++i) {
      QFile file(QDir(box.folder()).filePath(QStringLiteral("F%1.stat.csv").arg(i)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("crashed,Y\n");
    }
    ASSERT_NE(box.create(), nullptr);
    // The run's own file exists and is never a candidate.
    const QStringList candidates = box.stats->allStatFilePathsExceptCurrent();
    EXPECT_EQ(candidates.size(), c.finishedFiles);
    EXPECT_FALSE(candidates.contains(box.stats->sessionStatsFilePath()));
    // The manager may be null, which counts as not sending.
    const bool sending = box.stats->sendingManager() && box.stats->sendingManager()->isSending();
    EXPECT_EQ(sending, c.sends);
  }
}

// Each value kind is checked for its type number, its description and its CSV text. The unsigned
// field stays 0 for every kind but 6, which is what makes an increment on another kind start from
// 0. The largest value, 2^64 - 1, would not survive a detour through a signed integer or a double.
TEST(BreloraStatsNumber, EachKindReadsOnlyItsOwnField) {
  const struct {
    BreloraStatsNumber number;
    qint32 kind;
    const char* description;
    const char* csv;
    quint64 unsignedValue;
  } cases[] = {
      {BreloraStatsNumber::numberWithBool(true), 3, "YES", "Y", 0},
      {BreloraStatsNumber::numberWithBool(false), 3, "NO", "N", 0},
      {BreloraStatsNumber::numberWithDouble(1.5), 4, "1.500000", "1.500000", 0},
      {BreloraStatsNumber::numberWithLongLong(-7), 5, "-7", "-7", 0},
      {BreloraStatsNumber::numberWithUnsignedLongLong(18446744073709551615ull), 6,
       "18446744073709551615", "18446744073709551615", 18446744073709551615ull},
      {BreloraStatsNumber(), 0, "?", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(c.number.statsType(), c.kind);
    EXPECT_EQ(c.number.description(), QLatin1String(c.description));
    // The two texts differ for a bool, YES against Y, and for a number without a kind, "?" against
    // an empty field.
    EXPECT_EQ(BreloraStats::csvStringFromStatsNumber(&c.number), QLatin1String(c.csv));
    EXPECT_EQ(c.number.unsignedLongLongValue(), c.unsignedValue);
  }
  EXPECT_EQ(BreloraStats::csvStringFromStatsNumber(nullptr), QString());
  EXPECT_EQ(BreloraStats::csvStringFromString(QStringLiteral("plain")), "plain");
  // A line break inside a text needs quotes as a comma does, or a reader would take it for the end
  // of the row.
  EXPECT_EQ(BreloraStats::csvStringFromString(QStringLiteral("two\nlines")), "\"two\nlines\"");
}
