/*
 * Wraps one connection and turns its signals into delegate calls, adding the remote peer to those
 * that carry data or files. The connection object is made by createSession, in the constructor or
 * on a later session() call, and given up when state 0 arrives. Every signal handler first takes a
 * strong reference to this object, since the delegate may drop the last one during the call.
 * Without a delegate, events still update the state but are told to nobody.
 */
#include "KvCWLANSessionObject.h"

#include "KvCWLANPeerObject.h"
#include "KvCWLANSessionDelegate.h"
#include "NearbySession.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>

KvCWLANSessionObject::KvCWLANSessionObject(std::shared_ptr<KvCWLANPeerObject> remotePeer,
                                           unsigned sessionMode, SessionMaker sessionMaker)
    : m_remotePeer(std::move(remotePeer)),
      m_sessionMode(sessionMode),
      m_sessionMaker(std::move(sessionMaker)) {
  createSession();
}

KvCWLANSessionObject::~KvCWLANSessionObject() {
  m_delegate = nullptr;
  if (m_session) {
    // Cut off before disconnecting, so that no signal of the closing connection reaches an object
    // half destroyed.
    m_session->QObject::disconnect(this);
    m_session->disconnectSession();
    // It may be reporting an event right now.
    m_session.release()->deleteLater();
  }
}

void KvCWLANSessionObject::createSession() {
  // Does nothing when a connection object exists or new ones are forbidden, so it can be called
  // repeatedly. The maker may also return null, which leaves the next call to try again.
  if (m_session || !m_recreateNewSession || !m_sessionMaker) return;
  m_session = m_sessionMaker();
  if (!m_session) return;
  connect(m_session.get(), &kvp::NearbySession::stateChanged, this,
          &KvCWLANSessionObject::stateChanged);
  connect(m_session.get(), &kvp::NearbySession::invitationWasSent, this, [this] {
    const auto keep = weak_from_this().lock();
    if (m_delegate) m_delegate->sessionDidSendInvitation(this);
  });
  connect(m_session.get(), &kvp::NearbySession::dataReceived, this, [this](const QByteArray& data) {
    const auto keep = weak_from_this().lock();
    const auto peer = m_remotePeer;
    if (m_delegate) m_delegate->sessionObjectDidReceiveDataFromPeer(this, data, peer);
  });
  connect(m_session.get(), &kvp::NearbySession::resourceStarted, this,
          [this](const QString& name, qint64 size) {
            const auto keep = weak_from_this().lock();
            const auto peer = m_remotePeer;
            if (m_delegate)
              m_delegate->sessionObjectDidStartReceivingResourceWithNameFromPeerWithProgress(
                  this, name, peer, size);
          });
  connect(m_session.get(), &kvp::NearbySession::resourceFinished, this,
          [this](const QString& name, const QString& path, const QString& error) {
            const auto keep = weak_from_this().lock();
            const auto peer = m_remotePeer;
            if (m_delegate)
              m_delegate->sessionObjectDidFinishReceivingResourceWithNameFromPeerAtURLWithError(
                  this, name, peer, path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path), error);
          });
}

kvp::NearbySession* KvCWLANSessionObject::session() {
  createSession();
  return m_session.get();
}

void KvCWLANSessionObject::setSessionMode(unsigned mode) {
  if (mode == m_sessionMode) return;
  m_sessionMode = mode;
  if (m_delegate) m_delegate->sessionObjectDidChangeSessionMode(this);
}

void KvCWLANSessionObject::sendData(const QByteArray& data) {
  // Data given before state 2 or after the end is dropped without a report, not queued.
  if (data.isEmpty() || !m_session || m_sessionState != 2) return;
  m_session->sendData(data);
}

void KvCWLANSessionObject::sendResourceAtURL(const QUrl& url) {
  if (url.isEmpty()) return;
  const QString name = QFileInfo(url.toLocalFile()).fileName();
  // The sender waits for each file's end: one that cannot go is reported like a failed send.
  if (!QFileInfo::exists(url.toLocalFile()) || !m_session) {
    // An empty URL was passed over silently above; from here on a failure is reported, possibly
    // before this method returns. A missing connection is named first, even if the file is missing
    // too.
    if (m_delegate)
      m_delegate->sessionObjectDidFinishSendingResourceWithNameWithError(
          this, name, m_session ? QStringLiteral("no such file") : QStringLiteral("not connected"));
    return;
  }
  QPointer<KvCWLANSessionObject> self(this);
  const bool started =
      m_session->sendResource(url.toLocalFile(), name, [self, name](const QString& error) {
        // The end may come after this object is gone. The QPointer covers a finished destruction,
        // and the failing lock covers one still under way.
        const auto keep = self ? self->weak_from_this().lock() : nullptr;
        if (keep && self->m_delegate)
          self->m_delegate->sessionObjectDidFinishSendingResourceWithNameWithError(self, name,
                                                                                   error);
      });
  if (!started && m_delegate)
    m_delegate->sessionObjectDidFinishSendingResourceWithNameWithError(
        this, name, QStringLiteral("not connected"));
}

void KvCWLANSessionObject::closeAndDisconnectSession() {
  // Set before disconnecting, so a session() call made while the end is being reported cannot make
  // a new connection.
  m_recreateNewSession = false;
  disconnect();
}

void KvCWLANSessionObject::disconnect() {
  // State and mode stay as they are here; they change when the connection reports state 0.
  if (m_session) m_session->disconnectSession();
}

void KvCWLANSessionObject::stateChanged(int state) {
  const auto keep = weak_from_this().lock();
  if (state == 0) {
    m_sessionState = 0;
    // Told while the mode is still the old one, so the delegate can see which kind of session
    // ended; only afterwards does it move to lastSessionMode. The mode is set directly, without a
    // mode change report, and the pair of values lets the session manager drop this object.
    if (m_delegate) m_delegate->sessionDidDisconnect(this);
    m_lastSessionMode = m_sessionMode;
    m_sessionMode = kModeNone;
    if (m_session) {
      m_session->QObject::disconnect(this);
      // Inside the session's own signal: it goes once the event loop turns.
      m_session.release()->deleteLater();
    }
    return;
  }
  // Stored before the delegate hears of it, so sendData already works from within
  // sessionDidConnect.
  m_sessionState = state;
  if (state == 2) {
    if (m_delegate) m_delegate->sessionDidConnect(this);
  } else if (state == 1) {
    if (m_delegate) m_delegate->sessionIsConnecting(this);
  }
}
