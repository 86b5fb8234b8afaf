/*
 * Records usage statistics one run at a time and hands the files of earlier runs to a sending
 * manager. The factory publishes the shared object, loads the configuration and the user's choice,
 * settles the folder and then opens a run, in that order, because a run needs all of them. While a
 * run is open, named values gather in memory beside the facts taken at its start. Its file is
 * written at the start and again at a normal end, so an interrupted run still leaves a record.
 * Denying consent closes the run by deletion and clears the folder.
 */
#include "BreloraStats.h"

#include "BreloraFirstLaunchNotification.h"
#include "BreloraStatsDelegateProtocol.h"
#include "BreloraStatsSendingManager.h"
#include "KvMakerServicesConfig.h"

#include "NotificationCenter.h"
#include "PropertyList.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QObject>
#include <QtCore/QStandardPaths>
#include <QtCore/QSysInfo>
#include <QtCore/QThread>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtCore/QtEndian>

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "DataFolder.h"
#include "StandardPaths.h"
#include "ReadOnlyFile.h"

namespace {

BreloraStats* g_shared = nullptr;

const QString kId = QStringLiteral("id");
const QString kCreated = QStringLiteral("created");
const QString kCollectStats = QStringLiteral("collect_stats");
const QString kAsked = QStringLiteral("asked");
const QString kSent = QStringLiteral("sent");
const QString kUnknown = QStringLiteral("unknown");
const QString kStatSuffix = QStringLiteral("stat.csv");

constexpr double kQuestAfterAnswerSecs = 15379200;  // 178 days
constexpr double kQuestAfterFirstRunSecs = 216000;  // 60 hours
constexpr qint64 kSendIntervalSecs = 259200;        // 3 days
constexpr int kSendAtOnceAbove = 10;

QString newUniqueText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// Keys in the order a reader expects: ignoring case and diacritics, ties by the plain text.
QString sortKey(const QString& key) {
  // Keys made only of ASCII have no diacritics to strip, so they skip the costlier normalization
  // below.
  bool plain = true;
  for (const QChar c : key)
    if (c.unicode() >= 0x80) {
      plain = false;
      break;
    }
  if (plain) return key.toCaseFolded();
  // Decomposition splits a letter from its accents, and the accents are then dropped: "É" becomes
  // "E" plus a combining mark, then "E", and finally "e".
  QString folded;
  for (const QChar c : key.normalized(QString::NormalizationForm_D))
    if (c.category() != QChar::Mark_NonSpacing) folded.append(c);
  return folded.toCaseFolded();
}

bool makeOwnerOnlyFolder(const QString& path) {
  if (!kvp::DataFolder::made(path)) return false;
  kvp::DataFolder::restrictToOwner(path);
  // The path is looked at once more, so the caller gets true only if a folder really stands there
  // at the end.
  return QFileInfo(path).isDir();
}

bool writeOwnerOnly(const QString& path, const QByteArray& bytes) {
  return kvp::DataFolder::writeFile(path, bytes);
}

}  // namespace

struct BreloraStats::RunRecord {
  QHash<QString, Value> appStats;
  // Starts as true and is cleared only by endSessionStats, so the file written when the run opens
  // already reports a crash and keeps saying so if the program dies.
  bool crashed = true;
  QString id;
  QString hwModel;
  QString appName;
  QString appVersion;
  QString sysName;
  bool firstSession = false;
  QString sysVersion;
  quint64 mem = 0;
  quint64 cpus = 0;
  QString sysLanguage;
  QDateTime start;
  QDateTime end;
  // Stays unset until the run ends with a valid start, and the file has no duration line while it
  // is unset.
  std::optional<double> duration;
};

// ---- Creation.

BreloraStats::BreloraStats() : m_inert(true) {}

// Only stores what it is given and works out the configuration path. No file is read and no run
// starts here; the factory does that once the object is published.
BreloraStats::BreloraStats(BreloraStatsDelegateProtocol* delegate, bool automatic,
                           Environment environment)
    : m_delegate(delegate),
      m_useAutomaticUserQuests(automatic),
      m_context(std::make_unique<QObject>()),
      m_now(std::move(environment.now)) {
  m_configFilePath = environment.configFilePath;
  if (m_configFilePath.isEmpty())
    m_configFilePath = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                           .filePath(QStringLiteral("stats_config.plist"));
  m_statsFolder = environment.statsFolder;
}

std::unique_ptr<BreloraStats> BreloraStats::initWithDelegateUseAutomaticUserQuests(
    BreloraStatsDelegateProtocol* delegate, bool useAutomaticUserQuests, Environment environment) {
  // A second call while an instance lives gets null and leaves the existing one untouched.
  if (g_shared || !delegate) return nullptr;
  // The constructor is private, which rules out std::make_unique here.
  std::unique_ptr<BreloraStats> stats(
      new BreloraStats(delegate, useAutomaticUserQuests, std::move(environment)));
  g_shared = stats.get();
  // The stored choice counts only if loading succeeded. When a missing entry had to be filled in
  // and could not be saved, collecting stays off even if the file said yes.
  if (stats->loadStatsConfigFile() && stats->m_configDict.contains(kCollectStats))
    stats->m_collectingStatsAllowed = stats->m_configDict.value(kCollectStats).toBool();
  // An empty folder path after this step means no usable folder, and startSessionStats then opens
  // no run.
  const QString wanted = stats->m_statsFolder;
  if (wanted.isEmpty())
    stats->m_statsFolder = stats->createStatsFolderURL();
  else if (!makeOwnerOnlyFolder(wanted))
    stats->m_statsFolder.clear();
  stats->startSessionStats(false);
  return stats;
}

BreloraStats::~BreloraStats() {
  // The manager's callback holds this object's pointer, so the manager goes first, while the
  // members the callback uses still exist. An open run is not finished here: without an earlier
  // appWillTerminate its file keeps saying it crashed.
  m_sendingManager.reset();
  if (g_shared == this) g_shared = nullptr;
}

BreloraStats& BreloraStats::sharedStats() {
  if (g_shared) return *g_shared;
  // Built on first need and kept until the process ends, so references handed out earlier stay
  // valid. Its inert flag makes isAvailable false, and the collecting calls stop there.
  static BreloraStats inert;
  return inert;
}

bool BreloraStats::hasSharedStats() { return g_shared != nullptr; }

QDateTime BreloraStats::now() const { return m_now ? m_now() : QDateTime::currentDateTime(); }

// ---- The user's choice.

bool BreloraStats::isAvailable() const {
  // Asked anew at every call, so the answer follows the current services configuration, even in
  // the middle of a run.
  return !m_inert && KvMakerServicesConfig::current().hasStatisticsURL();
}

bool BreloraStats::collectingStatsAllowed() const {
  return m_collectingStatsAllowed && isAvailable();
}

bool BreloraStats::collectingNow() const {
  // The file path is tested as well as the record, because startSessionStats clears only the path
  // when it returns early.
  return collectingStatsAllowed() && m_statsDict && !m_sessionStatsFile.isEmpty();
}

QString BreloraStats::collectingStatsAllowedChangedNotification() {
  return QStringLiteral("BreloraStatsCollectingStatsAllowedChanged");
}

void BreloraStats::setCollectingStatsAllowed(bool allowed) {
  if (!isAvailable() || !m_hasConfig) return;
  if (allowed == m_collectingStatsAllowed) {
    // A repeated no still counts as a fresh answer: the new date restarts the long wait in
    // timeToWaitForQuest. A repeated yes changes nothing.
    if (!allowed) {
      m_configDict.insert(kAsked, now().toUTC());
      saveStatsConfigFile();
    }
    return;
  }
  // Set before the run is opened or closed below, since startSessionStats and endSessionStats both
  // decide by this flag.
  m_collectingStatsAllowed = allowed;
  m_configDict.insert(kCollectStats, allowed);
  m_configDict.insert(kAsked, now().toUTC());
  if (allowed) {
    saveStatsConfigFile();
    startSessionStats(true);
  } else {
    // Collecting is off already, so the open run's file is deleted rather than finished. No
    // notice of the denial is sent: it would carry the installation identifier after the user
    // said no.
    endSessionStats();
    saveStatsConfigFile();
    removeAllStatFiles();
  }
  // Posted last, so observers see the new choice with the run and the saved configuration already
  // brought into line.
  kvp::NotificationCenter::defaultCenter().post(collectingStatsAllowedChangedNotification(), this);
}

// ---- Named values.

void BreloraStats::setValue(const QString& key, Value value) {
  // The common gate for the plain setters. insert replaces whatever the key held, even a value of
  // another kind, such as an averaged counter.
  if (key.isEmpty() || !collectingNow()) return;
  m_statsDict->appStats.insert(key, std::move(value));
}

void BreloraStats::incrementCounterForStatsKey(const QString& key) {
  if (key.isEmpty() || !collectingNow()) return;
  // One lookup: the common case is a counter counted before.
  auto found = m_statsDict->appStats.find(key);
  // The first count of a key stores 1 directly.
  if (found == m_statsDict->appStats.end()) {
    m_statsDict->appStats.insert(key, BreloraStatsNumber::numberWithUnsignedLongLong(1));
    return;
  }
  // A value that is not a number counts as 0 and is overwritten, so a key holding a string becomes
  // the counter 1, while a counter at 4 becomes 5.
  const auto* number = std::get_if<BreloraStatsNumber>(&*found);
  const quint64 count = number ? number->unsignedLongLongValue() : 0;
  *found = BreloraStatsNumber::numberWithUnsignedLongLong(count + 1);
}

void BreloraStats::addAverageStatisticValueForStatsKey(double value, const QString& key) {
  if (key.isEmpty() || !collectingNow()) return;
  auto found = m_statsDict->appStats.find(key);
  // Samples join the counter already stored under the key. If the key holds another kind of value,
  // the insert below replaces it with a new counter whose first sample is this one.
  if (found != m_statsDict->appStats.end())
    if (auto* counter = std::get_if<BreloraStatsAvgCounter>(&*found)) {
      counter->addDoubleValue(value);
      return;
    }
  m_statsDict->appStats.insert(key, BreloraStatsAvgCounter(value));
}

void BreloraStats::setBoolValueForStatsKey(bool value, const QString& key) {
  setValue(key, BreloraStatsNumber::numberWithBool(value));
}
void BreloraStats::setDoubleValueForStatsKey(double value, const QString& key) {
  setValue(key, BreloraStatsNumber::numberWithDouble(value));
}
void BreloraStats::setIntegerValueForStatsKey(qint64 value, const QString& key) {
  setValue(key, BreloraStatsNumber::numberWithLongLong(value));
}
void BreloraStats::setUnsignedIntegerValueForStatsKey(quint64 value, const QString& key) {
  setValue(key, BreloraStatsNumber::numberWithUnsignedLongLong(value));
}
void BreloraStats::setStringForStatsKey(const QString& value, const QString& key) {
  // A null string is ignored and leaves an earlier value in place, but an empty, non-null string
  // is recorded.
  if (!value.isNull()) setValue(key, value);
}
void BreloraStats::setDateForStatsKey(const QDateTime& value, const QString& key) {
  // An invalid date is ignored, so it cannot wipe out a valid one stored before.
  if (value.isValid()) setValue(key, value);
}

qint64 BreloraStats::counterForStatsKey(const QString& key) const {
  if (!m_statsDict) return 0;
  const auto found = m_statsDict->appStats.constFind(key);
  if (found == m_statsDict->appStats.constEnd()) return 0;
  const auto* number = std::get_if<BreloraStatsNumber>(&*found);
  return number ? qint64(number->unsignedLongLongValue()) : 0;
}

QHash<QString, quint64> BreloraStats::counters() const {
  QHash<QString, quint64> result;
  if (!m_statsDict) return result;
  for (auto it = m_statsDict->appStats.constBegin(); it != m_statsDict->appStats.constEnd(); ++it)
    if (const auto* number = std::get_if<BreloraStatsNumber>(&it.value()))
      if (number->statsType() == BreloraStatsNumber::Unsigned)
        result.insert(it.key(), number->unsignedLongLongValue());
  return result;
}

void BreloraStats::resetCounters() {
  // Clears every kind of named value, not just counters; the run, its file path and its start
  // facts remain.
  if (m_statsDict) m_statsDict->appStats.clear();
}

// ---- Runs.

void BreloraStats::startSessionStats(bool first) {
  // Cleared before the checks, so that a refused start leaves no file path and collectingNow
  // answers false.
  m_sessionStatsFile.clear();
  if (!collectingStatsAllowed() || m_statsFolder.isEmpty() || !m_hasConfig) return;
  m_sessionStatsFile =
      QDir(m_statsFolder).filePath(newUniqueText() + QLatin1Char('.') + kStatSuffix);
  auto record = std::make_unique<RunRecord>();
  const QString id = m_configDict.value(kId).toString();
  record->id = id.isEmpty() ? kUnknown : id;
  const QString model = platformCode();
  record->hwModel = model.isEmpty() ? kUnknown : model;
  const QString name = QCoreApplication::applicationName();
  record->appName = name.isEmpty() ? kUnknown : name;
  record->appVersion = appVersionString();
  record->sysName = QStringLiteral("Linux");
  // True when the run follows directly from the user's yes, false for the run opened at program
  // start. The file mentions it only when true.
  record->firstSession = first;
  const QString system = QSysInfo::prettyProductName();
  record->sysVersion = system.isEmpty() ? kUnknown : system;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  // sysconf answers -1 when it cannot tell, and mem is then 0. Otherwise 4194304 pages of 4096
  // bytes give 17179869184 bytes.
  record->mem = pages > 0 && pageSize > 0 ? quint64(pages) * quint64(pageSize) : 0;
  record->cpus = quint64(QThread::idealThreadCount());
  // value(0) gives an empty string for an empty list, where indexing would not be allowed.
  const QString language = QLocale::system().uiLanguages().value(0);
  record->sysLanguage = language.isEmpty() ? kUnknown : language;
  record->start = now();
  m_statsDict = std::move(record);
  // Writes the file at once, still marked as crashed, so that a run which never ends normally is
  // reported too.
  saveStatsState();
  // Must come after the file path is set, because that path is what keeps the open run's file out
  // of the set to send.
  checkForSendingStatFiles();
  // The first-launch notice goes out with the first run the user allowed; on a turn of its
  // own, so the start-up that made this run has set the notice's names first.
  QTimer::singleShot(0, m_context.get(), [] {
    BreloraFirstLaunchNotification::sharedFirstLaunch().checkFirstLaunch();
  });
}

void BreloraStats::endSessionStats() {
  // With no file path there is nothing to finish, so a second call does no harm and
  // appWillTerminate may follow an earlier end.
  if (!m_sessionStatsFile.isEmpty()) {
    if (collectingStatsAllowed() && m_statsDict) {
      m_statsDict->crashed = false;
      m_statsDict->end = now();
      if (m_statsDict->start.isValid())
        m_statsDict->duration = double(m_statsDict->start.msecsTo(m_statsDict->end)) / 1000.0;
      // The record and the path are still in place, so the delegate's setters work during this
      // call. The save must follow it, or those last values would miss the file.
      if (m_delegate) m_delegate->updateStatisticValuesBeforeFinishedForStats(this);
      saveStatsState();
    } else {
      // Collecting is no longer allowed, so the file written at the start is deleted and no final
      // version takes its place.
      kvp::DataFolder::removeFile(m_sessionStatsFile);
    }
  }
  m_statsDict.reset();
  m_sessionStatsFile.clear();
}

void BreloraStats::appWillTerminate() { endSessionStats(); }

QString BreloraStats::statsFileText() const {
  if (!m_statsDict) return QString();
  const RunRecord& run = *m_statsDict;
  QString text;
  // A rough guess of 48 characters for each named value, to spare reallocations; longer text still
  // fits, because the string grows.
  text.reserve(1024 + 48 * int(run.appStats.size()));
  const auto line = [&text](const QString& name, const QString& value) {
    text.append(name).append(QLatin1Char(',')).append(value).append(QLatin1Char('\n'));
  };
  const auto yesNo = [](bool value) { return value ? QStringLiteral("Y") : QStringLiteral("N"); };
  line(QStringLiteral("app_name"), csvStringFromString(run.appName));
  line(QStringLiteral("app_version"), csvStringFromString(run.appVersion));
  line(QStringLiteral("sys_name"), run.sysName);
  line(QStringLiteral("sys_version"), csvStringFromString(run.sysVersion));
  line(QStringLiteral("sys_language"), csvStringFromString(run.sysLanguage));
  // The offset is the one in force at the start of the run. For a zone two hours ahead of UTC the
  // line reads 7200.
  const QDateTime reference = run.start.isValid() ? run.start : now();
  line(QStringLiteral("date_secs_from_gmt"),
       QString::number(QTimeZone::systemTimeZone().offsetFromUtc(reference)));
  if (run.start.isValid()) line(QStringLiteral("start"), csvStringFromDate(run.start));
  if (run.end.isValid()) line(QStringLiteral("end"), csvStringFromDate(run.end));
  if (run.duration) line(QStringLiteral("duration"), QString::asprintf("%.2f", *run.duration));
  line(QStringLiteral("crashed"), yesNo(run.crashed));
  if (run.firstSession) line(QStringLiteral("first_session"), yesNo(true));
  line(QStringLiteral("id"), csvStringFromString(run.id));
  line(QStringLiteral("hw_model"), csvStringFromString(run.hwModel));
  line(QStringLiteral("mem"), QString::number(run.mem));
  line(QStringLiteral("cpus"), QString::number(run.cpus));

  // Each key's folded form is made once, not at every comparison.
  QList<QPair<QString, QString>> keys;
  // Pairs compare by folded form first and then by the key itself, so "Zoom", "apple" and "Apple"
  // come out as "Apple", "apple", "Zoom". Sorting also makes the order independent of the hash
  // table's.
  keys.reserve(run.appStats.size());
  for (auto it = run.appStats.constBegin(); it != run.appStats.constEnd(); ++it)
    keys.append({sortKey(it.key()), it.key()});
  std::sort(keys.begin(), keys.end());
  for (const auto& entry : keys) {
    const QString& key = entry.second;
    const Value& value = *run.appStats.constFind(key);
    if (const auto* counter = std::get_if<BreloraStatsAvgCounter>(&value)) {
      // An averaged value takes four lines, so the key "load" gives "#load#_AVG", "#load#_MIN",
      // "#load#_MAX" and "#load#_COUNT". Both arguments go in with one arg call, so a "%2" inside
      // a key is not replaced.
      const auto named = [&key](const char* suffix) {
        return csvStringFromString(QStringLiteral("#%1#_%2").arg(key, QLatin1String(suffix)));
      };
      line(named("AVG"), QString::asprintf("%.5f", counter->avg()));
      line(named("MIN"), QString::asprintf("%.5f", counter->min()));
      line(named("MAX"), QString::asprintf("%.5f", counter->max()));
      line(named("COUNT"), QString::number(counter->count()));
      continue;
    }
    // The leading "#" keeps named values apart from the fixed lines: a key "id" is written as
    // "#id" and cannot be taken for the installation's "id".
    const QString name = csvStringFromString(QLatin1Char('#') + key);
    if (const auto* number = std::get_if<BreloraStatsNumber>(&value))
      line(name, csvStringFromStatsNumber(number));
    else if (const auto* string = std::get_if<QString>(&value))
      line(name, csvStringFromString(*string));
    else if (const auto* date = std::get_if<QDateTime>(&value))
      line(name, csvStringFromDate(*date));
  }
  // The hash covers all the text before this line, so it has to stay last; a line added after it
  // would not be covered.
  line(QStringLiteral("hash"), QString::number(statsTextHash(text)));
  return text;
}

bool BreloraStats::saveStatsState() {
  // The whole text is built again at each save, so the hash matches the values held at that
  // moment.
  if (!m_statsDict || m_sessionStatsFile.isEmpty()) return false;
  return writeOwnerOnly(m_sessionStatsFile, statsFileText().toUtf8());
}

// ---- Configuration.

bool BreloraStats::loadStatsConfigFile() {
  QFile file;
  // A missing or unreadable file leaves the map empty, and the checks below then fill it as for a
  // new installation. Entries already there, such as the dates of the last answer and the last
  // sending, are kept.
  QVariantMap config;
  if (kvp::openReadOnly(file, m_configFilePath))
    config = kvp::PropertyList::propertyListFromData(file.readAll()).toMap();
  // Set before the save below, since saveStatsConfigFile refuses to write without it.
  m_hasConfig = true;
  bool changed = false;
  if (config.value(kId).toString().isEmpty()) {
    config.insert(kId, newUniqueText());
    changed = true;
  }
  if (!config.value(kCreated).toDateTime().isValid()) {
    config.insert(kCreated, now().toUTC());
    changed = true;
  }
  // Without a recorded choice the answer is no, so collecting has to be switched on explicitly.
  if (!config.contains(kCollectStats)) {
    config.insert(kCollectStats, false);
    changed = true;
  }
  m_configDict = config;
  // False means that filled-in entries could not be saved; the configuration is still held in
  // memory.
  return changed ? saveStatsConfigFile() : true;
}

bool BreloraStats::saveStatsConfigFile() {
  if (!m_hasConfig || m_configFilePath.isEmpty()) return false;
  const QByteArray bytes =
      kvp::PropertyList::dataFromPropertyList(m_configDict, kvp::PropertyList::Format::Xml);
  // An empty result would replace the stored configuration with an empty file, so nothing is
  // written.
  if (bytes.isEmpty()) return false;
  kvp::DataFolder::made(QFileInfo(m_configFilePath).absolutePath());
  return writeOwnerOnly(m_configFilePath, bytes);
}

double BreloraStats::timeToWaitForQuest() const {
  // secsTo is negative for a past date, so the sum is the wait that remains. An answer 100 days
  // ago gives -8640000 + 15379200 = 6739200 seconds, or 78 days. With no answer and a first run 70
  // hours ago it is -252000 + 216000 = -36000, which means due.
  const QDateTime current = now();
  const QDateTime asked = m_configDict.value(kAsked).toDateTime();
  if (asked.isValid()) return double(current.secsTo(asked)) + kQuestAfterAnswerSecs;
  const QDateTime created = m_configDict.value(kCreated).toDateTime();
  if (created.isValid()) return double(current.secsTo(created)) + kQuestAfterFirstRunSecs;
  return kQuestAfterFirstRunSecs;
}

// ---- Files and sending.

QString BreloraStats::createStatsFolderURL() {
  QString base = kvp::StandardPaths::applicationSupportFolder();
  // Falls back to the temporary folder when there is no application-support folder.
  if (base.isEmpty()) base = kvp::StandardPaths::temporaryFolder();
  const QString folder = QDir(base).filePath(QStringLiteral("Stats"));
  return makeOwnerOnlyFolder(folder) ? folder : QString();
}

void BreloraStats::removeAllStatFiles() {
  if (m_statsFolder.isEmpty()) return;
  // The manager is destroyed before the files it may be working on are deleted; sendStatFiles
  // makes a new one when needed.
  m_sendingManager.reset();
  // Every .zip in the folder is deleted, whoever made it, so nothing else should keep archives
  // there.
  const QDir dir(m_statsFolder);
  for (const QString& name : dir.entryList(QDir::Files))
    if (name.endsWith(kStatSuffix) || name.endsWith(QLatin1String(".zip")))
      kvp::DataFolder::removeFile(dir.filePath(name));
}

QStringList BreloraStats::allStatFilePathsExceptCurrent() const {
  if (m_statsFolder.isEmpty()) return {};
  // The current file's name less its last extension: "<unique>.stat".
  const QString current = QFileInfo(m_sessionStatsFile).completeBaseName();
  QStringList paths;
  const QDir dir(m_statsFolder);
  // With no run open the current name is empty, and every name starts with an empty string, so
  // that case is tested first; otherwise no file would be listed.
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
    if (name.endsWith(kStatSuffix) && (current.isEmpty() || !name.startsWith(current)))
      paths.append(dir.filePath(name));
  return paths;
}

void BreloraStats::checkForSendingStatFiles() {
  if (!collectingStatsAllowed()) return;
  const QStringList candidates = allStatFilePathsExceptCurrent();
  if (candidates.isEmpty()) return;
  // Up to 10 files wait until more than three days have passed since the last sending: 4 files
  // sent last two days ago (172800 seconds) stay. With 11 files, or no recorded sending, they go
  // at once.
  if (candidates.size() <= kSendAtOnceAbove) {
    const QDateTime sent = m_configDict.value(kSent).toDateTime();
    if (sent.isValid() && sent.secsTo(now()) <= kSendIntervalSecs) return;
  }
  sendStatFiles(candidates);
}

void BreloraStats::sendStatFiles(const QStringList& paths) {
  if (!collectingStatsAllowed()) return;
  const QStringList files = paths.isEmpty() ? allStatFilePathsExceptCurrent() : paths;
  // Made at the first sending and then reused. The callback captures this object, so the manager
  // must not outlive it.
  if (!m_sendingManager)
    m_sendingManager =
        std::make_unique<BreloraStatsSendingManager>([this] { updateLastSendDateToNow(); });
  m_sendingManager->startSendingFilesStatsFolderURL(files, m_statsFolder);
}

void BreloraStats::updateLastSendDateToNow() {
  if (!m_hasConfig) return;
  // Restarts the interval that checkForSendingStatFiles measures, and is saved so that it holds
  // across program starts.
  m_configDict.insert(kSent, now().toUTC());
  saveStatsConfigFile();
}

// ---- Facts and formatting.

QString BreloraStats::platformCode() {
  // The processor architecture only: no serial number or product name leaves the machine.
  return QSysInfo::currentCpuArchitecture();
}

QString BreloraStats::appVersionString() {
  const QString version = QCoreApplication::applicationVersion();
  if (version.isEmpty()) return kUnknown;
  // The build comes from a dynamic property on the application object and is left out when there
  // is no such object or no value. Version 2.1 with build 345 reads "2.1 (345)".
  const QString build = QCoreApplication::instance()
                            ? QCoreApplication::instance()->property("CFBundleVersion").toString()
                            : QString();
  return build.isEmpty() ? version : QStringLiteral("%1 (%2)").arg(version, build);
}

QString BreloraStats::csvStringFromString(const QString& text) {
  static const QString special = QStringLiteral(",\"\n\r");
  // Text without a comma, quote or line break goes out unchanged, which spares the copy and the
  // quotes.
  if (std::none_of(text.begin(), text.end(), [](QChar c) { return special.contains(c); }))
    return text;
  QString quoted = text;
  // Inner quotes are doubled before the outer pair is added; in the other order the outer ones
  // would be doubled too. So 5" disk, old becomes "5"" disk, old".
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString BreloraStats::csvStringFromDate(const QDateTime& date) {
  if (!date.isValid()) return QString();
  // The text names no time zone; the file's date_secs_from_gmt line gives the offset at the start
  // of the run.
  return date.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString BreloraStats::csvStringFromStatsNumber(const BreloraStatsNumber* number) {
  if (!number) return QString();
  // None of these forms contains a comma or a quote, so they need no quoting. A double gets six
  // decimals: 1.5 is written as 1.500000.
  switch (number->statsType()) {
    case BreloraStatsNumber::Bool:
      return number->boolValue() ? QStringLiteral("Y") : QStringLiteral("N");
    case BreloraStatsNumber::Double:
      return QString::asprintf("%f", number->doubleValue());
    case BreloraStatsNumber::Signed:  // "%lli"
      return QString::number(number->longLongValue());
    case BreloraStatsNumber::Unsigned:  // "%llu"
      return QString::number(number->unsignedLongLongValue());
    default:
      return QString();
  }
}

quint64 BreloraStats::statsTextHash(const QString& text) {
  const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
  // A SHA-256 digest has 32 bytes, so reading 8 stays in bounds. Fixing the byte order gives the
  // same number on every processor.
  return qFromBigEndian<quint64>(digest.constData());
}
