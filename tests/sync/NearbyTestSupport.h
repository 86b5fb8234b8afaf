/*
 * Models a complete sync device in memory, so that a test can run several of them in one process
 * and have them find, invite and pair with each other. Each device's advertiser and browser work
 * on that device's own directory object, identity and trust, and devices meet by being given the
 * same directory file. Signals fill plain lists that the test reads while the event loop runs.
 * Building a device only wires it up; start() begins advertising and browsing.
 */
#pragma once

#include "NearbyConnection.h"
#include "NearbyDirectory.h"
#include "NearbyIdentity.h"
#include "NearbyServiceAdvertiser.h"
#include "NearbyServiceBrowser.h"
#include "NearbySession.h"

#include <QtCore/QHash>
#include <QtCore/QTimer>

#include <memory>

namespace synctest {

// The paired devices of one installation in memory; pairing questions are answered by
// `confirmAnswer` on the next turn of the event loop (or kept waiting when it is unset).
class MemoryTrust : public kvp::NearbyTrust {
 public:
  QHash<QString, QByteArray> paired;
  QStringList codesShown;
  QList<kvp::NearbyPairingRequest> requests;
  QList<quint64> questionsEnded;
  std::optional<bool> confirmAnswer = true;
  // Holds one callback only: a second question that arrives while `confirmAnswer` is unset
  // replaces the first.
  std::function<void(bool)> waiting;

  // An unknown name gives an empty array, which stands for "not paired".
  QByteArray pairedFingerprintForName(const QString& name) override { return paired.value(name); }
  void storePairing(const QString& name, const QByteArray& fingerprint) override {
    paired.insert(name, fingerprint);
  }
  void confirmPairing(const kvp::NearbyPairingRequest& request,
                      std::function<void(bool)> answer) override {
    // Recorded before the answer is decided, so questions left waiting show up here too.
    codesShown << request.code;
    requests << request;
    if (!confirmAnswer) {
      waiting = std::move(answer);
      return;
    }
    // Copied now, so a test that changes `confirmAnswer` afterwards does not alter the answer
    // already on its way.
    const bool value = *confirmAnswer;
    QTimer::singleShot(0, [answer = std::move(answer), value] { answer(value); });
  }
  void pairingQuestionEnded(quint64 identifier) override { questionsEnded << identifier; }
};

// One installation: identity, trust, a shared loopback directory, advertiser and browser.
struct Device {
  QString name;
  kvp::NearbyIdentity identity;
  MemoryTrust trust;
  kvp::NearbySettings settings;
  // Declared before the advertiser and browser, which hold its raw pointer, so that it is
  // destroyed after them.
  std::unique_ptr<kvp::NearbyLoopbackDirectory> directory;
  std::unique_ptr<kvp::NearbyServiceAdvertiser> advertiser;
  std::unique_ptr<kvp::NearbyServiceBrowser> browser;
  QList<kvp::NearbyPeerID> found;
  // The invitations received; answered by the test.
  struct Invitation {
    kvp::NearbyPeerID peer;
    QByteArray context;
    kvp::NearbyInvitationHandler handler;
  };
  QList<Invitation> invitations;

  // `adjust` changes the settings after the tests' own.
  Device(const QString& deviceName, const QString& directoryFile, const QString& resources,
         std::optional<kvp::NearbyIdentity> given = std::nullopt,
         const std::function<void(kvp::NearbySettings&)>& adjust = nullptr)
      : name(deviceName), identity(given ? *given : *kvp::NearbyIdentity::generate(deviceName)) {
    settings.resourceFolder = resources;
    // With these values 15 heartbeats (3000 / 200) fit into the permitted silence.
    settings.heartbeatMs = 200;
    settings.silenceMs = 3000;
    // Has to run before the settings are handed on below, so that the changes reach the advertiser
    // and browser as well as later sessions.
    if (adjust) adjust(settings);
    directory = std::make_unique<kvp::NearbyLoopbackDirectory>(directoryFile, 20);
    advertiser = std::make_unique<kvp::NearbyServiceAdvertiser>(
        kvp::NearbyPeerID(name), QMap<QString, QString>{{"dn", name}}, directory.get(), identity,
        &trust, settings);
    browser = std::make_unique<kvp::NearbyServiceBrowser>(kvp::NearbyPeerID(name), directory.get(),
                                                          identity, &trust, settings);
    // The lambdas capture `this` and the advertiser and browser hold `&trust`, so a device must
    // stay at its address.
    QObject::connect(
        browser.get(), &kvp::NearbyServiceBrowser::foundPeer,
        [this](const kvp::NearbyPeerID& peer, const QMap<QString, QString>&) { found << peer; });
    // Removes every entry for the peer, since `found` takes repeated reports without checking for
    // duplicates.
    QObject::connect(browser.get(), &kvp::NearbyServiceBrowser::lostPeer,
                     [this](const kvp::NearbyPeerID& peer) { found.removeAll(peer); });
    QObject::connect(advertiser.get(), &kvp::NearbyServiceAdvertiser::didReceiveInvitation,
                     [this](const kvp::NearbyPeerID& peer, const QByteArray& context,
                            const kvp::NearbyInvitationHandler& handler) {
                       invitations << Invitation{peer, context, handler};
                     });
  }
  void start() {
    advertiser->startAdvertisingPeer();
    browser->startBrowsingForPeers();
  }
  std::unique_ptr<kvp::NearbySession> newSession() const {
    return std::make_unique<kvp::NearbySession>(kvp::NearbyPeerID(name), settings);
  }
};

}  // namespace synctest
