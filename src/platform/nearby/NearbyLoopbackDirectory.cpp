/*
 * Lets programs on one machine find each other through a shared JSON file instead of the network.
 * Advertising adds or removes one entry under a lock file; browsing rereads the file on a timer
 * and turns the difference from the last reading into found and lost signals. The file maps each
 * service name to its host, port and txt entries. ownName_ links the two halves: it is the entry
 * to withdraw and the one that polling leaves out.
 */
#include "NearbyDirectory.h"
#include "ReadOnlyFile.h"
#include "DataFolder.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLockFile>
#include <QtCore/QTimer>

#include <functional>

namespace kvp {

NearbyLoopbackDirectory::NearbyLoopbackDirectory(QString filePath, int pollMs, QObject* parent)
    : NearbyDirectory(parent), filePath_(std::move(filePath)), timer_(new QTimer(this)) {
  timer_->setInterval(pollMs);
  connect(timer_, &QTimer::timeout, this, &NearbyLoopbackDirectory::poll);
}

// Without this the entry would stay in the file and browsers would go on finding a service that
// has ended.
NearbyLoopbackDirectory::~NearbyLoopbackDirectory() { stopAdvertising(); }

// A file that can't be opened or parsed reads as no records, which is also the state before anyone
// has advertised.
QMap<QString, NearbyServiceRecord> NearbyLoopbackDirectory::read() const {
  QMap<QString, NearbyServiceRecord> records;
  QFile file;
  if (!kvp::openReadOnly(file, filePath_)) return records;
  const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
  for (auto it = all.begin(); it != all.end(); ++it) {
    const QJsonObject entry = it.value().toObject();
    NearbyServiceRecord record;
    record.name = it.key();
    record.host = entry.value(QStringLiteral("host")).toString();
    record.port = quint16(entry.value(QStringLiteral("port")).toInt());
    const QJsonObject txt = entry.value(QStringLiteral("txt")).toObject();
    for (auto t = txt.begin(); t != txt.end(); ++t)
      record.txt.insert(t.key(), t.value().toString());
    // An entry without a usable port can't be connected to, so it is left out; a missing port
    // reads as 0.
    if (!record.name.isEmpty() && record.port) records.insert(record.name, record);
  }
  return records;
}

// Runs `change` on the current records and writes the result back. The lock spans reading and
// writing, since two programs that both read first would each write a file lacking the other's
// entry. False when the lock isn't free within 2 seconds or the write fails.
bool NearbyLoopbackDirectory::update(
    const std::function<void(QMap<QString, NearbyServiceRecord>&)>& change) {
  QLockFile lock(filePath_ + QStringLiteral(".lock"));
  if (!lock.tryLock(2000)) return false;
  QMap<QString, NearbyServiceRecord> records = read();
  change(records);
  QJsonObject all;
  for (const NearbyServiceRecord& record : std::as_const(records)) {
    QJsonObject txt;
    for (auto t = record.txt.begin(); t != record.txt.end(); ++t) txt.insert(t.key(), t.value());
    all.insert(record.name, QJsonObject{{QStringLiteral("host"), record.host},
                                        {QStringLiteral("port"), int(record.port)},
                                        {QStringLiteral("txt"), txt}});
  }
  return kvp::DataFolder::writeFile(filePath_, QJsonDocument(all).toJson(QJsonDocument::Compact));
}

bool NearbyLoopbackDirectory::startAdvertising(const NearbyServiceRecord& record) {
  if (record.name.isEmpty()) return false;
  NearbyServiceRecord own = record;
  // Whatever host the caller gave, readers of this file are on the same machine and connect over
  // loopback.
  own.host = QStringLiteral("127.0.0.1");
  ownName_ = own.name;
  return update(
      [&own](QMap<QString, NearbyServiceRecord>& records) { records.insert(own.name, own); });
}

void NearbyLoopbackDirectory::stopAdvertising() {
  if (ownName_.isEmpty()) return;
  // The name is copied before clearing, because the change below still needs it; a second call
  // then returns at once.
  const QString name = ownName_;
  ownName_.clear();
  update([&name](QMap<QString, NearbyServiceRecord>& records) { records.remove(name); });
}

bool NearbyLoopbackDirectory::startBrowsing() {
  browsing_ = true;
  timer_->start();
  // The first poll runs at once rather than after an interval, so serviceFound can be emitted
  // before this returns.
  poll();
  return true;
}

void NearbyLoopbackDirectory::stopBrowsing() {
  browsing_ = false;
  timer_->stop();
  // Forgetting the records emits no serviceLost, and the next start reports every service as found
  // again.
  seen_.clear();
}

void NearbyLoopbackDirectory::poll() {
  if (!browsing_) return;
  QMap<QString, NearbyServiceRecord> now = read();
  now.remove(ownName_);
  const QMap<QString, NearbyServiceRecord> before = seen_;
  // seen_ is updated before any signal goes out and the loops walk local copies, so a slot that
  // stops browsing or polls again doesn't disturb them. A service moving from port 5000 to 5001
  // gives one serviceFound and no serviceLost.
  seen_ = now;
  // A record that changed (a new port after advertising again) is found again, not lost: the
  // device was there all along.
  for (auto it = before.begin(); it != before.end(); ++it)
    if (!now.contains(it.key())) emit serviceLost(it.key());
  for (auto it = now.begin(); it != now.end(); ++it)
    if (!before.contains(it.key()) || before.value(it.key()) != it.value())
      emit serviceFound(it.value());
}

}  // namespace kvp
