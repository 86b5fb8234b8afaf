#pragma once

#include "KvCObjectToCloseOnDatabaseCloseProtocol.h"
#include "KvCOpenDatabaseGuiCtrlProtocol.h"
#include "KvCOpenDatabaseManager.h"
#include "TestEnvironment.h"

#include "ManagedObject.h"
#include "ManagedObjectContext.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <signal.h>

namespace dbtest {

// A window that records what the database asked of it.
class RecordingWindow : public KvCOpenDatabaseGuiCtrlProtocol {
 public:
  QStringList calls;
  QStringList messages;
  QList<KvErrorPtr> errors;
  bool editing = false;  // the user is in the middle of editing a field
  // What taking the field's text in does (a change of the context), and how often it was asked.
  std::function<void()> takeIn;
  int takenIn = 0;

  void showOpenDatabaseMainGUI(KvCOpenDatabaseManager*) override { calls << "show"; }
  void closeOpenDatabaseMainGUI() override { calls << "close"; }
  void openDatabaseManagerWillDeallocate(KvCOpenDatabaseManager*) override { calls << "dealloc"; }
  void presentErrorInDatabaseGUI(const KvErrorPtr& error) override { errors << error; }
  bool askGUIForDatabasePasswordWithAuthentication(const QString&, KvErrorPtr*, const TextResult&,
                                                   const Cancel&, const QVariant&) override {
    return false;
  }
  bool askGUIForDatabasePassword(const QString&, KvErrorPtr*, const TextResult&, const Cancel&,
                                 const QVariant&) override {
    return false;
  }
  bool askGUIForHBCIPIN(kvp::ManagedObject*, KvErrorPtr*, const TextResult&, const Cancel&,
                        const QVariant&) override {
    return true;
  }
  bool askGUIForOFXPIN(kvp::ManagedObject*, KvErrorPtr*, const TextResult&, const Cancel&,
                       const QVariant&) override {
    return true;
  }
  void displayLowImportantMessageForUser(const QString& message) override { messages << message; }
  bool isCloudUpdateAllowedFromGUI() override { return true; }
  bool isUserEditingInDatabaseGUI() const override { return editing; }
  bool commitPendingEditInDatabaseGUI() override {
    if (!editing) return false;
    ++takenIn;
    editing = false;
    if (takeIn) takeIn();
    return true;
  }
  void showDatabaseMigrationGUI() override {}
  void closeDatabaseMigrationGui() override {}
  QObject* importCSVGuiCtrlForCSVManager(QObject*) override { return nullptr; }
  QObject* importOFXGuiCtrlForOFXManager(QObject*) override { return nullptr; }
  QObject* importQIFGuiCtrlForQIFManager(QObject*) override { return nullptr; }
  QObject* importMT940GuiCtrlForMT940Manager(QObject*) override { return nullptr; }
  void showCSVFileSelection() override {}
  void showCSVFileFromUserDefaults() override {}
  void showAccountSelectionForFile(const QUrl&) override {}
  void showAccountSelectionForMT940File(const QUrl&) override {}

  bool respondsToShowAccountsInGui() const override { return true; }
  void showAccountsInGui(const QList<kvp::ManagedObject*>& accounts) override {
    calls << QStringLiteral("showAccounts:%1").arg(accounts.size());
  }
};

// A window with unsaved input: agrees or refuses, and unregisters itself when asked to close
// (unless told not to).
class RecordingCloser : public KvCObjectToCloseOnDatabaseCloseProtocol {
 public:
  RecordingCloser(KvCOpenDatabaseManager* database, bool agree, bool unregisters = true)
      : database_(database), agree_(agree), unregisters_(unregisters) {}
  int asked = 0;
  int closed = 0;
  bool forgotten = false;
  bool canBeCancelClosed(KvErrorPtr* error) override {
    ++asked;
    if (!agree_)
      KvError::chainError(error, KvError::errorWithTitleDescription("Unsaved", "unsaved input"));
    return agree_;
  }
  bool shouldBeCancelClosed(KvErrorPtr*) override { return agree_; }
  bool performCancelClose(void*) override {
    ++closed;
    if (unregisters_ && database_) database_->removeObjectToCloseOnDatabaseClose(this);
    return true;
  }
  void openDatabaseManagerWillDeallocate(KvCOpenDatabaseManager*) override {
    forgotten = true;
    database_ = nullptr;
  }

 private:
  KvCOpenDatabaseManager* database_;
  bool agree_;
  bool unregisters_;
};

// Runs the key-file oracle (openssl + plistlib); the dictionary, or empty when it fails.
inline QVariantMap keyFileThroughOpenssl(const QString& keyFile, const QString& password) {
  QProcess process;
  process.start(QStringLiteral("/usr/bin/python3"),
                {kvtest::fixturePath(QStringLiteral("check_key_file.py")), keyFile, password});
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
  return QJsonDocument::fromJson(process.readAllStandardOutput()).object().toVariantMap();
}

inline qint64 count(kvp::ManagedObjectContext* context, const QString& entity) {
  kvp::FetchRequest request;
  request.setEntityName(entity);
  request.setIncludesSubentities(true);
  return context->countForFetchRequest(request);
}

inline bool writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another program holding a package's lock (a python3 process taking the same advisory lock and
// writing a holder of its own), until it is killed.
class OtherProgramHoldingPackage {
 public:
  static QString program() { return QStringLiteral("kavaro-widget"); }
  static QString host() { return QStringLiteral("other-host"); }
  explicit OtherProgramHoldingPackage(const QString& lockFile) {
    process_.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import fcntl, os, sys, time\n"
                                   "f = open(sys.argv[1], 'a+')\n"
                                   "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                   "f.seek(0); f.truncate()\n"
                                   "f.write('%1\\n%d\\n%2\\n' % os.getpid())\n"
                                   "f.flush(); print('held', flush=True)\n"
                                   "time.sleep(600)\n")
                        .arg(program(), host()),
                    lockFile});
  }
  ~OtherProgramHoldingPackage() { kill(); }
  OtherProgramHoldingPackage(const OtherProgramHoldingPackage&) = delete;
  OtherProgramHoldingPackage& operator=(const OtherProgramHoldingPackage&) = delete;
  // Whether it holds the lock (waits for it to say so). A loaded machine can take seconds to
  // start an interpreter, so the bound is generous.
  bool holds() {
    return kvtest::waitUntil(
        [&] { return process_.state() == QProcess::Running && process_.canReadLine(); },
        std::chrono::seconds(60));
  }
  qint64 processID() const { return process_.processId(); }
  // Dies without giving the lock back itself.
  void kill() {
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(pid_t(process_.processId()), SIGKILL);
    process_.waitForFinished(10000);
  }

 private:
  QProcess process_;
};

}  // namespace dbtest
