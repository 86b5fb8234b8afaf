/*
 * Gives the widget tests a clean state on disk and short ways to build the records they store. A
 * test makes a map with account(), changes single keys if needed and hands it to write(); the code
 * under test then reads it from the accounts folder. A derived fixture must call this SetUp before
 * it writes files, because the folder is deleted here. SetUp and TearDown both take a test clock
 * off the shared animator, so none outlives its test.
 */
#pragma once

// Shared by the widget tests: account files written as the application writes them, a launcher
// that writes down what it would start, and a fixed host clock for the animations.

#include "KvCWidgetAccountFiles.h"
#include "KvKeychainController.h"
#include "KvWViewAnimator.h"
#include "KvWidgetLauncher.h"
#include "KvWidgetServices.h"
#include "TestEnvironment.h"
#include "TodayViewController.h"
#include "StandardPaths.h"
#include "UserDefaults.h"

#include "Decimal.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimeZone>
#include <gtest/gtest.h>

#include <memory>

namespace widgettest {

// Starts nothing and reports success. The list is shared, so a test that keeps its pointer can
// read the calls after the launcher has been moved into a controller.
class RecordingLauncher : public KvWidgetLauncher {
 public:
  explicit RecordingLauncher(std::shared_ptr<QList<QStringList>> calls)
      : calls_(std::move(calls)) {}
  bool startKavaroWithArguments(const QStringList& arguments) override {
    calls_->append(arguments);
    return true;
  }

 private:
  std::shared_ptr<QList<QStringList>> calls_;
};

inline kvp::Decimal dec(const char* text) {
  return kvp::Decimal::fromString(QString::fromLatin1(text));
}

// Noon UTC is far from midnight, so the calendar day stays the same in zones from 12 hours behind
// to 11 hours ahead.
inline QDateTime at(int year, int month, int day, int hour = 12) {
  return QDateTime(QDate(year, month, day), QTime(hour, 0), Qt::UTC);
}

// An account record as the application writes it.
inline QVariantMap account(const QString& syncID, const QString& title, const char* balance = "100",
                           const QString& database = "DB1") {
  using Files = KvCWidgetAccountFiles;
  return {{Files::kSyncIdentifier, syncID},
          {Files::kTitle, title},
          {Files::kAccountID, QStringLiteral("1234567")},
          {Files::kDatabase, database},
          {Files::kShowsBalance, true},
          {Files::kCurrency, QStringLiteral("EUR")},
          {Files::kBalance, QVariant::fromValue(dec(balance))},
          {Files::kLastUpdate, at(2026, 6, 1)},
          {Files::kShowsChanges, true}};
}

// Each test starts with an empty accounts folder, empty group defaults and no update files.
class WidgetFixture : public testing::Test {
 protected:
  void SetUp() override {
    // Set before the password is asked for below.
    KvKeychainController::setServiceProgramName(
        QString::fromLatin1(KvWidgetServices::kKeychainProgramName));
    QDir(KvCWidgetAccountFiles::accountsFolderPath()).removeRecursively();
    QDir(documents()).removeRecursively();
    // Without a container or a password no account file can be written, so the test stops here.
    ASSERT_FALSE(KvCWidgetAccountFiles::groupContainerURL().isEmpty());
    ASSERT_FALSE(KvCWidgetAccountFiles::widgetFilePassword().isEmpty());
    KvWViewAnimator::sharedAnimator().setClockForTesting(nullptr);
    // No order or read date of an earlier test.
    kvp::UserDefaults group(
        QDir(kvp::StandardPaths::appGroupContainer(KvCWidgetAccountFiles::kAppGroupIdentifier))
            .filePath(QStringLiteral("Library/Preferences/%1.conf")
                          .arg(KvCWidgetAccountFiles::kAppGroupIdentifier)));
    group.removeObjectForKey(TodayViewController::kElementsOrderKey);
    group.removeObjectForKey(TodayViewController::kLastReadFromDiskKey);
    // Writes the removals out, so that another object opened on the same file does not find the
    // old values.
    group.synchronize();
  }
  void TearDown() override {
    KvWViewAnimator::sharedAnimator().setClockForTesting(nullptr);
    // Gives the owner full rights again in case a test took them away; the next SetUp could not
    // empty the folder otherwise.
    QFile::setPermissions(KvCWidgetAccountFiles::accountsFolderPath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  static QString documents() {
    return QDir(kvtest::temporaryHome()).filePath(QStringLiteral("widget-documents"));
  }
  // The file is named after the record's own sync identifier, so writing the same identifier again
  // addresses the same file.
  static bool write(const QVariantMap& record) {
    return KvCWidgetAccountFiles::saveAccountInformation(
        record, record.value(KvCWidgetAccountFiles::kSyncIdentifier).toString());
  }
  static bool remove(const QString& syncID) {
    return QFile::remove(KvCWidgetAccountFiles::widgetFilePathForSyncID(syncID));
  }
  static bool waitFor(const std::function<bool()>& condition, int ms = 60000) {
    return kvtest::waitUntil(condition, std::chrono::milliseconds(ms));
  }
};

}  // namespace widgettest
