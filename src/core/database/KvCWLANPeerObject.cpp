/*
 * Keeps what is known of one peer and works out, when asked, whether this device can synchronise
 * with it. New sync information is merged into the dictionary and resets the state to -1; the next
 * evaluation compares versions, caches 1 or 0 and writes the details back into the same
 * dictionary. Reading the dictionary alone starts no evaluation. One mutex guards the shared
 * fields.
 */
#include "KvCWLANPeerObject.h"

#include "PropertyListDescription.h"

namespace {

// The number of a "ddmv"/"dwsv" entry: 0 when missing or neither a number nor a text.
quint64 versionOf(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
      return value.toULongLong();
    case QMetaType::QString: {
      // Like the platform's integer reading of a text: leading digits, 0 otherwise.
      const QString text = value.toString().trimmed();
      qsizetype end = 0;
      while (end < text.size() && text.at(end).isDigit()) ++end;
      // "12b3" gives 12, while "b3" and "-4" give 0 because no digit leads.
      return text.left(end).toULongLong();
    }
    default:
      return 0;
  }
}

}  // namespace

KvCWLANPeerObject::KvCWLANPeerObject(QString peerIdentity)
    : peerIdentity_(std::move(peerIdentity)) {}

KvCWLANPeerObject::KvCWLANPeerObject(QString peerIdentity, QVariantMap informationDict,
                                     int synchronizeableState)
    : peerIdentity_(std::move(peerIdentity)),
      informationDict_(std::move(informationDict)),
      synchronizeableState_(synchronizeableState) {}

QVariantMap KvCWLANPeerObject::informationDict() const {
  QMutexLocker lock(&mutex_);
  return informationDict_;
}

int KvCWLANPeerObject::synchronizeableState() const {
  QMutexLocker lock(&mutex_);
  evaluateLocked();
  return synchronizeableState_;
}

bool KvCWLANPeerObject::receivedSyncInformation() const {
  QMutexLocker lock(&mutex_);
  return updatedSyncInformation_;
}

void KvCWLANPeerObject::addAdditionalInfo(const QVariantMap& info) {
  if (info.isEmpty()) return;
  QMutexLocker lock(&mutex_);
  // Replaces entries of the same key but leaves the state alone, so a result already reached
  // stands.
  informationDict_.insert(info);
}

void KvCWLANPeerObject::updateSyncInformationForPeerWithInformation(const QVariantMap& info) {
  if (info.isEmpty()) return;
  QMutexLocker lock(&mutex_);
  synchronizeableState_ = -1;
  updatedSyncInformation_ = true;
  informationDict_.insert(info);
}

void KvCWLANPeerObject::checkForSynchronizableState() const {
  QMutexLocker lock(&mutex_);
  evaluateLocked();
}

// The caller must hold the mutex. A state other than -1 is kept until new sync information resets
// it.
void KvCWLANPeerObject::evaluateLocked() const {
  if (informationDict_.isEmpty() || synchronizeableState_ != -1) return;
  const quint64 remoteModel = versionOf(informationDict_.value(QStringLiteral("ddmv")));
  const quint64 remoteSync = versionOf(informationDict_.value(QStringLiteral("dwsv")));
  // A missing remote entry reads as 0, so a local version of 0 must not count as a match.
  const bool modelAgrees =
      kLocalDatabaseModelVersion != 0 && kLocalDatabaseModelVersion == remoteModel;
  const bool syncAgrees = kLocalWifiSyncVersion != 0 && kLocalWifiSyncVersion == remoteSync;
  if (modelAgrees && syncAgrees) {
    synchronizeableState_ = 1;
    informationDict_.insert(QStringLiteral("sync_possible"), true);
    informationDict_.remove(QStringLiteral("sync_error_type"));
    return;
  }
  synchronizeableState_ = 0;
  informationDict_.insert(QStringLiteral("sync_possible"), false);
  // A model mismatch (1) takes precedence; 2 means that only the sync versions differ. With local
  // model 5 and remote model 7 the type is 1 and the local device is marked as the lower one.
  informationDict_.insert(QStringLiteral("sync_error_type"), modelAgrees ? 2 : 1);
  const bool localLower =
      modelAgrees ? kLocalWifiSyncVersion < remoteSync : kLocalDatabaseModelVersion < remoteModel;
  informationDict_.insert(QStringLiteral("sync_error_local_device"), localLower);
}

QString KvCWLANPeerObject::description() const {
  // informationDict() takes the lock itself and returns a copy, so no lock is held here.
  return QStringLiteral("%1 %2").arg(
      peerIdentity_, kvp::PropertyListDescription::describe(QVariant(informationDict())));
}
