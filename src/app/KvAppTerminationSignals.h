#pragma once

#include <QtCore/QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a queued `terminateRequested` on the main thread (through a
// socket pair written by the signal handler), so they quit through the same path as the Quit
// command. At most one instance. Main thread only.
class KvAppTerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit KvAppTerminationSignals(QObject* parent = nullptr);
  ~KvAppTerminationSignals() override;

 signals:
  void terminateRequested();

 private:
  QSocketNotifier* m_notifier = nullptr;  // child
};
