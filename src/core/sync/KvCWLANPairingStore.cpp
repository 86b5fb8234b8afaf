/*
 * Keeps this device's WLAN identity and the list of paired devices in the keychain, and asks the
 * user whether to pair with a device. The list is read once at construction, changed in memory
 * under m_lock and written back by save on the main thread. confirmPairing puts at most one
 * question at a time to the user through the host and only reports the answer; recording the
 * device takes a separate storePairing call. Questions and declined devices are handled in work
 * queued on m_mainContext, so they need no lock.
 */
#include "KvCWLANPairingStore.h"

#include "KvCWLANManagerHost.h"
#include "KvKeychainController.h"
#include "Localization.h"
#include "NearbyIdentity.h"

#include <QtCore/QDebug>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>

namespace {

// Account names under the one service name. Changing one leaves the stored item unfound, so the
// list would start empty or a new identity would be made.
const QString kPairingsAccount = QStringLiteral("paired-devices");
const QString kCertificateAccount = QStringLiteral("certificate");
const QString kPrivateKeyAccount = QStringLiteral("private-key");

}  // namespace

QString KvCWLANPairingStore::keychainServiceName() {
  return KvKeychainController::genericServiceName() + QStringLiteral(": WLAN-Sync");
}

// Construct this on the main thread: m_mainContext belongs to the thread that creates it, and
// onMainThread runs its work there. The host is used without a null check and must outlive the
// store.
KvCWLANPairingStore::KvCWLANPairingStore(KvCWLANManagerHost* host)
    : m_host(host), m_mainContext(std::make_unique<QObject>()) {
  const QString stored =
      KvKeychainController::getPasswordForServiceAccount(keychainServiceName(), kPairingsAccount);
  // Missing or unreadable text parses to an empty array, so the store simply starts without
  // pairings.
  for (const QJsonValue& value : QJsonDocument::fromJson(stored.toUtf8()).array()) {
    const QJsonObject entry = value.toObject();
    Pairing pairing{
        entry.value(QStringLiteral("name")).toString(),
        QByteArray::fromHex(entry.value(QStringLiteral("sha256")).toString().toLatin1()),
        QDateTime::fromString(entry.value(QStringLiteral("date")).toString(), Qt::ISODate)};
    // A SHA-256 fingerprint has 32 bytes, written as 64 hex digits. Entries of another length or
    // without a name are dropped; an unreadable date does not exclude an entry.
    if (!pairing.name.isEmpty() && pairing.fingerprint.size() == 32) m_pairings.append(pairing);
  }
}

KvCWLANPairingStore::~KvCWLANPairingStore() = default;

// Returns the stored identity if both halves are present and parse, otherwise makes and stores a
// new one. Callers must test the returned pointer, since a failed generation is only logged and
// leaves error untouched.
std::shared_ptr<const kvp::NearbyIdentity> KvCWLANPairingStore::loadOrCreateIdentity(
    const QString& name, KvErrorPtr* error) {
  const QString service = keychainServiceName();
  const QString certificate =
      KvKeychainController::getPasswordForServiceAccount(service, kCertificateAccount);
  const QString key =
      KvKeychainController::getPasswordForServiceAccount(service, kPrivateKeyAccount);
  if (!certificate.isEmpty() && !key.isEmpty())
    if (auto identity = kvp::NearbyIdentity::fromPem(certificate.toLatin1(), key.toLatin1()))
      return std::make_shared<const kvp::NearbyIdentity>(*identity);
  QString made;
  auto identity = kvp::NearbyIdentity::generate(name, &made);
  if (!identity) {
    qWarning().noquote() << "No WLAN identity could be made:" << made;
    return nullptr;
  }
  KvErrorPtr reason;
  // The certificate is written only if the key was stored, so reason belongs to the first write
  // that failed.
  if (!KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
          service, kPrivateKeyAccount, QString::fromLatin1(identity->privateKeyPem()), &reason) ||
      !KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
          service, kCertificateAccount, QString::fromLatin1(identity->certificatePem()), &reason)) {
    qWarning().noquote() << "The WLAN identity could not be stored in the keychain"
                         << (reason ? reason->error_description() : QString());
    // Half an identity is no identity: the next attempt starts anew.
    KvKeychainController::deletePasswordForServiceAccount(service, kPrivateKeyAccount);
    KvKeychainController::deletePasswordForServiceAccount(service, kCertificateAccount);
    // The identity is not handed out when it could not be stored, as it would be a different one
    // at the next start.
    KvError::chainError(error, KvError::errorWithTitleDescription(
                                   kvp::tr("_WLAN_IDENTITY_NOT_STORED_TITLE"),
                                   kvp::tr("_WLAN_IDENTITY_NOT_STORED_DESCRIPTION")
                                       .arg(reason ? reason->error_description() : QString())
                                       .trimmed()));
    return nullptr;
  }
  return std::make_shared<const kvp::NearbyIdentity>(*identity);
}

// Returns a copy, so callers such as save can go through it without holding the lock.
QList<KvCWLANPairingStore::Pairing> KvCWLANPairingStore::pairings() const {
  QMutexLocker lock(&m_lock);
  return m_pairings;
}

// An empty result means the name is not paired. Names are compared exactly, including case.
QByteArray KvCWLANPairingStore::pairedFingerprintForName(const QString& name) {
  QMutexLocker lock(&m_lock);
  for (const Pairing& pairing : std::as_const(m_pairings))
    if (pairing.name == name) return pairing.fingerprint;
  return QByteArray();
}

// The name is the key: pairing a known name again replaces its fingerprint and date. Pass a
// 32-byte fingerprint, because the constructor drops other lengths when the list is next loaded.
void KvCWLANPairingStore::storePairing(const QString& name, const QByteArray& fingerprint) {
  {
    QMutexLocker lock(&m_lock);
    m_pairings.removeIf([&name](const Pairing& pairing) { return pairing.name == name; });
    m_pairings.append(Pairing{name, fingerprint, QDateTime::currentDateTimeUtc()});
  }
  // save reads the list when it runs, not when it is queued. After two quick calls the first save
  // may already write both devices, and the second then finds nothing to change.
  onMainThread([this] { save(); });
}

void KvCWLANPairingStore::save() {
  QJsonArray entries;
  for (const Pairing& pairing : pairings())
    entries.append(
        QJsonObject{{QStringLiteral("name"), pairing.name},
                    {QStringLiteral("sha256"), QString::fromLatin1(pairing.fingerprint.toHex())},
                    {QStringLiteral("date"), pairing.date.toString(Qt::ISODate)}});
  // The keychain adds items but never replaces one: the list goes in place of the stored one.
  const QString list = QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact));
  // Equal lists give equal text, since QJsonObject keeps its keys sorted, so an unchanged list
  // costs no keychain write.
  if (KvKeychainController::getPasswordForServiceAccount(keychainServiceName(), kPairingsAccount) ==
      list)
    return;
  KvKeychainController::deletePasswordForServiceAccount(keychainServiceName(), kPairingsAccount);
  // After a failure the list still holds in memory for this run, and the next save tries again.
  if (!KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(keychainServiceName(),
                                                                          kPairingsAccount, list))
    qWarning().noquote() << "The paired WLAN devices could not be stored in the keychain";
}

// Can be called from another thread; the answer arrives later on the main thread. It is no at
// once, without a question, while another question is open or the device was declined recently.
void KvCWLANPairingStore::confirmPairing(const kvp::NearbyPairingRequest& request,
                                         std::function<void(bool)> answer) {
  onMainThread([this, request, answer = std::move(answer)] {
    if (m_question || isDeclined(request)) {
      answer(false);
      return;
    }
    // Shared by both buttons and the failure path below, so whichever comes first uses up the
    // answer and the others find it empty.
    auto once = std::make_shared<std::function<void(bool)>>(answer);
    auto give = [this, once, request](bool value) {
      // The identifier is compared so that a late press on an old alert does not clear a newer
      // question.
      if (m_question && m_question->identifier == request.identifier) m_question.reset();
      // The user said no to a device that asked: it asks nobody for a while.
      if (!value && *once && request.fromPeer) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        m_declinedNames.insert(request.name, now);
        // Requests without an address are not recorded by address, or they would all share one
        // empty key.
        if (!request.address.isEmpty()) m_declinedAddresses.insert(request.address, now);
      }
      // The function is taken out before it runs, so a second press, even during the call, does
      // nothing.
      if (*once) std::exchange(*once, nullptr)(value);
    };
    // Set before the alert is shown, so an answer given while the host is presenting it finds the
    // question open.
    m_question = Question{request.identifier, QString()};
    auto question = pairingQuestion(request.name, request.code, m_mainContext.get(), give);
    const QString alert = m_host->presentWLANSyncAlertWithErrorContextInfo(
        question,
        {{QStringLiteral("peer"), request.name}, {QStringLiteral("pairingCode"), request.code}});
    // No alert identifier means nothing was shown. The answer is no, but the device is not marked
    // as declined, because the user did not decide.
    if (alert.isEmpty()) {
      m_question.reset();
      if (*once) std::exchange(*once, nullptr)(false);
    } else if (m_question && m_question->identifier == request.identifier) {
      m_question->alert = alert;
    }
  });
}

// Applies only to requests that came from the peer; pairing started on this device is still asked
// about. A match by name or by address is enough, so a declined device under a new name is still
// recognised by its address.
bool KvCWLANPairingStore::isDeclined(const kvp::NearbyPairingRequest& request) {
  if (!request.fromPeer) return false;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const auto recent = [&](QHash<QString, QDateTime>& declined, const QString& key) {
    const auto found = declined.constFind(key);
    if (found == declined.constEnd()) return false;
    // msecsTo gives milliseconds, so m_declinedPause must count in the same unit. Once the full
    // pause has passed the entry is removed and the device may ask again.
    if (found->msecsTo(now) < m_declinedPause.count()) return true;
    declined.erase(found);
    return false;
  };
  return recent(m_declinedNames, request.name) ||
         (!request.address.isEmpty() && recent(m_declinedAddresses, request.address));
}

KvErrorPtr KvCWLANPairingStore::pairingQuestion(const QString& name, const QString& code,
                                                QObject* target, std::function<void(bool)> answer) {
  // The peer chooses its name: a "%@" in it must not take the code.
  const QString text = kvp::filledInOrder(kvp::tr("_WLAN_PAIR_DESC"), {name, code});
  auto question = KvError::questionWithInfoText(kvp::tr("_WLAN_PAIR_TITLE"), text);
  // Each button holds its own copy of answer. Keeping it to one call is left to the function
  // passed in.
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_WLAN_PAIR_BUTTON"), target, [answer](QObject*, const QVariant&) { answer(true); },
      QVariant());
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_CANCEL"), target, [answer](QObject*, const QVariant&) { answer(false); },
      QVariant());
  return question;
}

// Withdraws a question that no longer matters, without calling its answer. Being queued like
// confirmPairing, it cannot overtake a question requested earlier from the same thread.
void KvCWLANPairingStore::pairingQuestionEnded(quint64 identifier) {
  onMainThread([this, identifier] {
    if (!m_question || m_question->identifier != identifier) return;
    // The question is cleared before the alert is closed, so whatever the closing sets off finds
    // none open.
    const QString alert = std::exchange(m_question, std::nullopt)->alert;
    if (!alert.isEmpty()) m_host->closeWLANSyncAlertWithAlertIdentifier(alert);
  });
}

// Queued even when called on the main thread, so work runs after the caller has returned. Qt drops
// queued work when m_mainContext is destroyed, so it does not run on a deleted store.
void KvCWLANPairingStore::onMainThread(std::function<void()> work) {
  QMetaObject::invokeMethod(m_mainContext.get(), std::move(work), Qt::QueuedConnection);
}
