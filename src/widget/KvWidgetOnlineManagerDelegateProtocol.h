#pragma once

#include <QtCore/QString>

// What the widget's online manager reports to the widget controller, by the account's sync ID.
// Main thread only.
class KvWidgetOnlineManagerDelegateProtocol {
 public:
  virtual ~KvWidgetOnlineManagerDelegateProtocol() = default;
  // After every write attempt of the account's update file.
  virtual void updatedOnlineFileDictsForAccountSyncID(const QString& syncID) = 0;
  // A job for the account has started.
  virtual void startProgressForAccountSyncID(const QString& syncID) = 0;
  virtual void updateProgressForAccountSyncIDWithProgressValue(const QString& syncID,
                                                               double value) = 0;
  // The job is over: 1.0 after success, 0.0 after an error or a cancellation.
  virtual void endProgressForAccountSyncIDWithEndValue(const QString& syncID, double value) = 0;
};
