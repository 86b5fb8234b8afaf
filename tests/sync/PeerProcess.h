#pragma once

// One kv_sync_peer process (a second device in a process of its own) for the synchronisation
// tests: started with its own home, driven by JSON commands, its events collected.

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <memory>
#include <string>

namespace synctest {

// One kv_sync_peer process and what it said.
class PeerProcess {
 public:
  PeerProcess(QString home, QString name) : home(std::move(home)), name(std::move(name)) {}
  ~PeerProcess() {
    if (process && process->state() != QProcess::NotRunning) kill();
  }
  const QString home;
  const QString name;
  QList<QJsonObject> events;
  std::unique_ptr<QProcess> process;
  // Events up to here were looked at by the responder.
  qsizetype answered = 0;

  static QString program() {
#ifdef KV_SYNC_PEER_PROGRAM
    return QDir::current().absoluteFilePath(QStringLiteral(KV_SYNC_PEER_PROGRAM));
#else
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kv_sync_peer"));
#endif
  }
  QString databasesFolder() const { return home + QStringLiteral("/.local/share/Kavaro/Kavaro4"); }
  QString tempSyncFolder() const { return home + QStringLiteral("/.local/share/Kavaro/TempSync"); }

  bool start(const QStringList& arguments) {
    events.clear();
    answered = 0;
    process = std::make_unique<QProcess>();
    // Leak checks stay with the test program: a device ended right after its TLS sessions
    // sometimes keeps a few of the TLS library's allocations (no frame of ours on their stacks).
    QProcessEnvironment environment = kvtest::childTestEnvironment();
    environment.insert(
        QStringLiteral("ASAN_OPTIONS"),
        environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    process->setProcessEnvironment(environment);
    process->setStandardErrorFile(home + QStringLiteral(".stderr.log"), QIODevice::Append);
    QObject::connect(process.get(), &QProcess::readyReadStandardOutput, [this] { read(); });
    process->start(program(), QStringList{QStringLiteral("--home"), home} + arguments);
    return process->waitForStarted(20000);
  }
  // Starts the device on the shared directory file and waits until it runs.
  // Without a directory file the device finds the others by DNS-SD.
  bool startDevice(const QString& directory, double memoryGB, const QStringList& extra = {},
                   const QString& password = QStringLiteral("correct horse")) {
    QStringList arguments{"--name", name,       "--password",
                          password, "--memory", QString::number(memoryGB)};
    if (!directory.isEmpty()) arguments << "--directory" << directory;
    return start(arguments + extra) && waitFor("ready");
  }
  void read() {
    while (process && process->canReadLine()) {
      const QJsonDocument line = QJsonDocument::fromJson(process->readLine());
      if (line.isObject()) events << line.object();
    }
  }
  void send(const QJsonObject& command) {
    process->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
  }
  // Ends the device as a user would; true when it ended cleanly (sanitizers included).
  bool quit() {
    send({{"cmd", "quit"}});
    process->closeWriteChannel();
    const bool ended = process->waitForFinished(60000);
    read();
    return ended && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
  }
  // The end of what the device wrote to standard error, for failure messages.
  std::string errors() const {
    QFile log(home + QStringLiteral(".stderr.log"));
    if (!log.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = log.readAll();
    return QString::fromUtf8(all.right(6000)).toStdString();
  }
  void kill() {
    process->kill();
    process->waitForFinished(20000);
  }
  const QJsonObject* lastEvent(const QString& kind) const {
    for (qsizetype i = events.size() - 1; i >= 0; --i)
      if (events[i].value("event").toString() == kind) return &events[i];
    return nullptr;
  }
  int countOf(const QString& kind) const {
    int count = 0;
    for (const QJsonObject& event : events) count += event.value("event").toString() == kind;
    return count;
  }
  bool waitFor(const QString& kind, int atLeast = 1, int seconds = 60) {
    return kvtest::waitUntil([&] { return countOf(kind) >= atLeast; },
                             std::chrono::seconds(seconds));
  }
  // Asks for the state and waits for the answer.
  QJsonObject status() {
    const int before = countOf("state");
    send({{"cmd", "status"}});
    waitFor("state", before + 1, 20);
    const QJsonObject* state = lastEvent("state");
    return state ? *state : QJsonObject();
  }
  bool idle() {
    return kvtest::waitUntil(
        [&] {
          const QJsonObject state = status();
          return state.value("canSynchronize").toBool() &&
                 state.value("database").toString().isEmpty();
        },
        std::chrono::seconds(60));
  }
  std::string seen() const {
    QStringList lines;
    for (const QJsonObject& event : events)
      if (const QString kind = event.value("event").toString();
          kind != "state" && kind != "devices" && kind != "progress")
        lines << QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
    return (name + QStringLiteral(": ") + lines.join(QStringLiteral("\n  "))).toStdString();
  }
};

}  // namespace synctest
