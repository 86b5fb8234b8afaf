/*
 * Callback interface that carries connection, message and file transfer events to one
 * synchronisation; all methods except the destructor are pure, so an implementer has to answer
 * each of them. The WLAN types are passed by pointer or reference, so forward declarations suffice
 * here.
 */
#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <memory>

class KvCWLANManager;
class KvCWLANMessageObject;
class KvCWLANPeerObject;

// What the synchronisation of one database with one device hears from the WLAN manager, on the
// WLAN thread. The first argument is always the manager.
class KvCWLANPeerSyncDelegate {
 public:
  virtual ~KvCWLANPeerSyncDelegate() = default;
  virtual void wlanManagerDidCloseSession(KvCWLANManager* manager) = 0;
  virtual void wlanManagerDidConnectToSession(KvCWLANManager* manager) = 0;
  virtual void wlanManagerDidReceiveMessageFromPeerObject(
      KvCWLANManager* manager, const std::shared_ptr<KvCWLANMessageObject>& message,
      const std::shared_ptr<KvCWLANPeerObject>& peer) = 0;
  virtual void wlanManagerDidFinishSendingResourceFileWithNameError(KvCWLANManager* manager,
                                                                    const QString& name,
                                                                    const QString& error) = 0;
  virtual void wlanManagerDidStartReceivingResourceWithNameFromPeerObjectProgress(
      KvCWLANManager* manager, const QString& name, const std::shared_ptr<KvCWLANPeerObject>& peer,
      qint64 size) = 0;
  // Unlike the end of a send, this call has no error argument; `url` is what tells where the
  // received file lies.
  virtual void wlanManagerDidFinishReceivingResourceAtURLWithResourceNameFromPeer(
      KvCWLANManager* manager, const QUrl& url, const QString& name,
      const std::shared_ptr<KvCWLANPeerObject>& peer) = 0;
};
