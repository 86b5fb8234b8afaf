/*
 * Sessions are kept in a hash by peer identity, and questions about a peer go through
 * sessionOfRole, which clears an ended session out of its slot before answering. A caller first
 * creates a session, which fills the slot of its role, and then connects it, which invites the
 * peer with the session's mode as context. Even a plain question can therefore change the table,
 * and dropping the last reference to a session closes its connection.
 */
#include "KvCWLANSessionManager.h"

#include "KvCWLANPeerObject.h"
#include "NearbyPeerID.h"
#include "NearbyServiceBrowser.h"
#include "NearbySession.h"

namespace {

// Peers with an empty identity would all share one key, so they are kept out of the table.
bool hasIdentity(const std::shared_ptr<KvCWLANPeerObject>& peer) {
  return peer && !peer->peerIdentity().isEmpty();
}

}  // namespace

KvCWLANSessionManager::KvCWLANSessionManager(kvp::NearbyServiceBrowser* browser,
                                             KvCWLANSessionObject::SessionMaker sessionMaker)
    : m_serviceBrowser(browser), m_sessionMaker(std::move(sessionMaker)) {}

QByteArray KvCWLANSessionManager::sessionInfoDataForSessionMode(unsigned mode) {
  switch (mode) {
    case KvCWLANSessionObject::kModeInformation:
      return QByteArrayLiteral("i_sess");
    case KvCWLANSessionObject::kModePreData:
      return QByteArrayLiteral("pd_sess");
    case KvCWLANSessionObject::kModeData:
      return QByteArrayLiteral("d_sess");
    default:
      return QByteArray();
  }
}

unsigned KvCWLANSessionManager::sessionModeForSessionInfoData(const QByteArray& data) {
  // Comparing with the encoder's own output keeps both directions in step; a further mode has to
  // be listed here too. Empty data matches none of the three and gives 0.
  for (unsigned mode : {1u, 2u, 3u})
    if (data == sessionInfoDataForSessionMode(mode)) return mode;
  return 0;
}

std::shared_ptr<KvCWLANSessionObject>
KvCWLANSessionManager::createSessionWithPeerObjectModeReceivedInviteSaveToSessions(
    const std::shared_ptr<KvCWLANPeerObject>& peer, unsigned mode, bool receivedInvite,
    bool saveToSessions) {
  if (!peer || mode == 0) return nullptr;
  // A session that has not ended is returned whatever its mode: asking for mode 3 while a mode 1
  // session fills the slot gives back the mode 1 object, so a caller that depends on the mode must
  // check it.
  if (auto existing = sessionOfRole(peer, !receivedInvite)) return existing;
  auto session = std::make_shared<KvCWLANSessionObject>(peer, mode, m_sessionMaker);
  // The role is the reverse of `receivedInvite`: an invitation from the peer fills the client
  // slot. For a peer without identity nothing is stored, so the caller holds the only reference.
  if (saveToSessions) addSessionObjectForPeerObjectServerSession(session, peer, !receivedInvite);
  return session;
}

bool KvCWLANSessionManager::connectSession(const std::shared_ptr<KvCWLANSessionObject>& session) {
  if (!session || !session->remotePeer()) return false;
  const QByteArray context = sessionInfoDataForSessionMode(session->sessionMode());
  // State 0 is required, so a session already connecting or connected is not invited twice. An
  // ended session has mode 0 and thus an empty context; it stops here, before session() could make
  // a new connection for it.
  if (session->sessionState() != 0 || !m_serviceBrowser || context.isEmpty()) return false;
  kvp::NearbySession* nearby = session->session();
  if (!nearby) return false;
  return m_serviceBrowser->invitePeerToSessionWithContextTimeout(
      kvp::NearbyPeerID(session->remotePeer()->peerIdentity()), nearby, context,
      kInvitationTimeoutSeconds);
}

std::shared_ptr<KvCWLANSessionObject> KvCWLANSessionManager::sessionOfRole(
    const std::shared_ptr<KvCWLANPeerObject>& peer, bool server) {
  if (!hasIdentity(peer)) return nullptr;
  auto found = m_sessions.find(peer->peerIdentity());
  if (found == m_sessions.end()) return nullptr;
  // A reference into the table, so the reset below empties the stored slot and not a copy.
  std::shared_ptr<KvCWLANSessionObject>& slot =
      server ? found->serverSessionObject : found->clientSessionObject;
  // Mode 0 with a former mode marks a session whose connection ended: a data session goes from
  // mode 3, last 0 to mode 0, last 3. The delegate is cleared because someone else may still hold
  // the object, which must then report nothing more.
  if (slot && slot->sessionMode() == 0 && slot->lastSessionMode() != 0) {
    slot->setSessionDelegateObject(nullptr);
    slot.reset();
  }
  return slot;
}

std::shared_ptr<KvCWLANSessionObject> KvCWLANSessionManager::serverSessionForPeerObject(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  return sessionOfRole(peer, true);
}

std::shared_ptr<KvCWLANSessionObject> KvCWLANSessionManager::clientSessionForPeerObject(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  return sessionOfRole(peer, false);
}

bool KvCWLANSessionManager::hasSessionForPeerObject(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  return serverSessionForPeerObject(peer) || clientSessionForPeerObject(peer);
}

// Compares the object itself and clears nothing, so an ended session still counts until a look-up
// drops it, and one that was replaced in its slot does not.
bool KvCWLANSessionManager::sessionObjectIsServerSession(
    const KvCWLANSessionObject* session) const {
  if (!session || !hasIdentity(session->remotePeer())) return false;
  const auto found = m_sessions.constFind(session->remotePeer()->peerIdentity());
  return found != m_sessions.constEnd() && found->serverSessionObject.get() == session;
}

// False only while both roles are filled; with one session or none it is true.
bool KvCWLANSessionManager::canCloseSessionForPeerObject(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  return !(serverSessionForPeerObject(peer) && clientSessionForPeerObject(peer));
}

// Only a session this device opened stands in the way; an accepted one does not.
bool KvCWLANSessionManager::canAcceptInviteFromPeerObject(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  return !serverSessionForPeerObject(peer);
}

bool KvCWLANSessionManager::peerConnectedOrConnectingToSession(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  const auto server = serverSessionForPeerObject(peer);
  return server && (server->sessionState() == 1 || server->sessionState() == 2);
}

// The accepted session counts only when there is no opened one: with the opened one in mode 1 and
// the accepted one in mode 2 the answer is false.
bool KvCWLANSessionManager::peerInPreDataSession(const std::shared_ptr<KvCWLANPeerObject>& peer) {
  auto session = serverSessionForPeerObject(peer);
  if (!session) session = clientSessionForPeerObject(peer);
  return session && session->sessionMode() == KvCWLANSessionObject::kModePreData;
}

bool KvCWLANSessionManager::peerInDataSession(const std::shared_ptr<KvCWLANPeerObject>& peer) {
  auto session = serverSessionForPeerObject(peer);
  if (!session) session = clientSessionForPeerObject(peer);
  return session && session->sessionMode() == KvCWLANSessionObject::kModeData;
}

// Looks at the opened session alone, so a peer with just an accepted session gives 0.
unsigned KvCWLANSessionManager::sessionModeForPeerObject(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  const auto server = serverSessionForPeerObject(peer);
  return server ? server->sessionMode() : 0;
}

void KvCWLANSessionManager::addSessionObjectForPeerObjectServerSession(
    const std::shared_ptr<KvCWLANSessionObject>& session,
    const std::shared_ptr<KvCWLANPeerObject>& peer, bool serverSession) {
  if (!session || !hasIdentity(peer)) return;
  KvCWLANPeerSessionsObject& entry = m_sessions[peer->peerIdentity()];
  // The first peer object stays for the life of the entry, while the session slot is overwritten;
  // a replaced session that nobody else holds is destroyed and disconnected.
  if (!entry.peerObject) entry.peerObject = peer;
  (serverSession ? entry.serverSessionObject : entry.clientSessionObject) = session;
}

// Empties the slot without an explicit disconnect: the connection lives on if someone else holds
// the session. The entry and the other role stay.
void KvCWLANSessionManager::removeServerSessionObjectForPeerObject(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (!hasIdentity(peer)) return;
  auto found = m_sessions.find(peer->peerIdentity());
  if (found != m_sessions.end()) found->serverSessionObject.reset();
}

void KvCWLANSessionManager::removeClientSessionObjectForPeerObject(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (!hasIdentity(peer)) return;
  auto found = m_sessions.find(peer->peerIdentity());
  if (found != m_sessions.end()) found->clientSessionObject.reset();
}

void KvCWLANSessionManager::removePeerSessionsObjectForPeerObject(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (hasIdentity(peer)) m_sessions.remove(peer->peerIdentity());
}

void KvCWLANSessionManager::removeAllSessionsForPeerObject(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (!hasIdentity(peer)) return;
  // Taken out before disconnecting, so a look-up made meanwhile no longer finds these sessions,
  // while the local entry keeps them alive until both calls are done.
  const KvCWLANPeerSessionsObject entry = m_sessions.take(peer->peerIdentity());
  if (entry.serverSessionObject) entry.serverSessionObject->disconnect();
  if (entry.clientSessionObject) entry.clientSessionObject->disconnect();
}

void KvCWLANSessionManager::removeAndCloseAllSessions() {
  // Sessions nobody else holds go now, which ends their connections.
  m_sessions.clear();
}

void KvCWLANSessionManager::keepAllSessionsAliveWhileHeld() {
  // A copy: nothing here changes the table, but the sessions are held while they are used.
  QList<std::shared_ptr<KvCWLANSessionObject>> sessions;
  for (const KvCWLANPeerSessionsObject& entry : std::as_const(m_sessions))
    for (const auto& session : {entry.serverSessionObject, entry.clientSessionObject})
      if (session) sessions << session;
  // existingSession() is used because session() would make a connection object where none is left.
  for (const auto& session : sessions)
    if (kvp::NearbySession* nearby = session->existingSession()) nearby->keepAliveWhileHeld();
}
