#pragma once

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

class QTimer;

namespace kvp {

// One announced device: its instance name, its text record, where it listens.
struct NearbyServiceRecord {
  QString name;
  QMap<QString, QString> txt;
  QString host;
  quint16 port = 0;
  bool operator==(const NearbyServiceRecord&) const = default;
};

// Where devices of one service type announce themselves and find each other. A record is found
// once it is resolved (host and port known) and lost when it is withdrawn; the device's own
// record is never reported. Lives on one thread; signals come on it.
class NearbyDirectory : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~NearbyDirectory() override = default;

  // Announces `record` (its host is filled in by the directory); false when it cannot.
  virtual bool startAdvertising(const NearbyServiceRecord& record) = 0;
  virtual void stopAdvertising() = 0;
  virtual bool startBrowsing() = 0;
  virtual void stopBrowsing() = 0;
  // False when the directory cannot work at all here (no daemon); it then stays silent.
  virtual bool isAvailable() const { return true; }

 signals:
  void serviceFound(const kvp::NearbyServiceRecord& record);
  void serviceLost(const QString& name);
};

// A directory in a shared file (tests and machines without a DNS-SD daemon): each device writes
// its record for 127.0.0.1 into the file and reads the others' records from it, checking a few
// times per second.
class NearbyLoopbackDirectory : public NearbyDirectory {
  Q_OBJECT

 public:
  NearbyLoopbackDirectory(QString filePath, int pollMs = 100, QObject* parent = nullptr);
  ~NearbyLoopbackDirectory() override;

  bool startAdvertising(const NearbyServiceRecord& record) override;
  void stopAdvertising() override;
  bool startBrowsing() override;
  void stopBrowsing() override;

 private:
  void poll();
  bool update(const std::function<void(QMap<QString, NearbyServiceRecord>&)>& change);
  QMap<QString, NearbyServiceRecord> read() const;

  QString filePath_;
  QString ownName_;
  bool browsing_ = false;
  QMap<QString, NearbyServiceRecord> seen_;
  QTimer* timer_;
};

}  // namespace kvp
