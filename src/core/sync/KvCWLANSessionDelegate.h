#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <memory>

class KvCWLANPeerObject;
class KvCWLANSessionObject;

// What a session object reports of its session, on the WLAN thread. "fromPeer" is always the
// session's remote peer object. Implemented by the WLAN manager.
class KvCWLANSessionDelegate {
 public:
  virtual ~KvCWLANSessionDelegate() = default;
  virtual void sessionObjectDidReceiveDataFromPeer(
      KvCWLANSessionObject* session, const QByteArray& data,
      const std::shared_ptr<KvCWLANPeerObject>& peer) = 0;
  virtual void sessionObjectDidStartReceivingResourceWithNameFromPeerWithProgress(
      KvCWLANSessionObject* session, const QString& name,
      const std::shared_ptr<KvCWLANPeerObject>& peer, qint64 size) = 0;
  // `url` is empty and `error` set when the transfer failed.
  virtual void sessionObjectDidFinishReceivingResourceWithNameFromPeerAtURLWithError(
      KvCWLANSessionObject* session, const QString& name,
      const std::shared_ptr<KvCWLANPeerObject>& peer, const QUrl& url, const QString& error) = 0;
  virtual void sessionObjectDidFinishSendingResourceWithNameWithError(KvCWLANSessionObject* session,
                                                                      const QString& name,
                                                                      const QString& error) = 0;
  virtual void sessionObjectDidChangeSessionMode(KvCWLANSessionObject* session) = 0;
  virtual void sessionDidConnect(KvCWLANSessionObject* /*session*/) {}
  virtual void sessionIsConnecting(KvCWLANSessionObject* /*session*/) {}
  // This device's invitation went out, after the connection was secured and, for a device not
  // paired yet, both users confirmed the pairing code.
  virtual void sessionDidSendInvitation(KvCWLANSessionObject* /*session*/) {}
  virtual void sessionDidDisconnect(KvCWLANSessionObject* /*session*/) {}
};
