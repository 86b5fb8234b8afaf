#pragma once

#include "KvCWLANSessionObject.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <memory>

class KvCWLANPeerObject;
namespace kvp {
class NearbyServiceBrowser;
}

// The sessions of one remote device: at most one this device opened (server) and one it
// accepted (client).
struct KvCWLANPeerSessionsObject {
  std::shared_ptr<KvCWLANPeerObject> peerObject;
  std::shared_ptr<KvCWLANSessionObject> clientSessionObject;
  std::shared_ptr<KvCWLANSessionObject> serverSessionObject;
};

// The table of sessions per remote device (keyed by the device's identity) and the invitations
// into them. Ended sessions leave their slot at the next look-up of that role. Lives on the WLAN
// thread; the browser is not owned.
class KvCWLANSessionManager {
 public:
  // The invitation time of a session.
  static constexpr int kInvitationTimeoutSeconds = 15;

  KvCWLANSessionManager(kvp::NearbyServiceBrowser* browser,
                        KvCWLANSessionObject::SessionMaker sessionMaker);
  void updateSessionManagerWithNewServiceBrowser(kvp::NearbyServiceBrowser* browser) {
    m_serviceBrowser = browser;
  }

  // "i_sess", "pd_sess", "d_sess" for modes 1, 2, 3; empty for any other mode.
  static QByteArray sessionInfoDataForSessionMode(unsigned mode);
  // The inverse; 0 for anything else.
  static unsigned sessionModeForSessionInfoData(const QByteArray& data);

  std::shared_ptr<KvCWLANSessionObject> createSessionWithPeerObjectModeReceivedInviteSaveToSessions(
      const std::shared_ptr<KvCWLANPeerObject>& peer, unsigned mode, bool receivedInvite,
      bool saveToSessions);
  std::shared_ptr<KvCWLANSessionObject> createSessionWithPeerObjectMode(
      const std::shared_ptr<KvCWLANPeerObject>& peer, unsigned mode) {
    return createSessionWithPeerObjectModeReceivedInviteSaveToSessions(peer, mode, false, true);
  }
  std::shared_ptr<KvCWLANSessionObject> createSessionWithPeerObjectModeReceivedInvite(
      const std::shared_ptr<KvCWLANPeerObject>& peer, unsigned mode, bool receivedInvite) {
    return createSessionWithPeerObjectModeReceivedInviteSaveToSessions(peer, mode, receivedInvite,
                                                                       true);
  }
  // Sends the session's invitation; true when sent.
  bool connectSession(const std::shared_ptr<KvCWLANSessionObject>& session);

  std::shared_ptr<KvCWLANSessionObject> serverSessionForPeerObject(
      const std::shared_ptr<KvCWLANPeerObject>& peer);
  std::shared_ptr<KvCWLANSessionObject> clientSessionForPeerObject(
      const std::shared_ptr<KvCWLANPeerObject>& peer);
  bool hasSessionForPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer);
  bool sessionObjectIsServerSession(const KvCWLANSessionObject* session) const;
  bool canCloseSessionForPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer);
  bool canAcceptInviteFromPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer);
  bool peerConnectedOrConnectingToSession(const std::shared_ptr<KvCWLANPeerObject>& peer);
  bool peerInPreDataSession(const std::shared_ptr<KvCWLANPeerObject>& peer);
  bool peerInDataSession(const std::shared_ptr<KvCWLANPeerObject>& peer);
  unsigned sessionModeForPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer);

  void addSessionObjectForPeerObjectServerSession(
      const std::shared_ptr<KvCWLANSessionObject>& session,
      const std::shared_ptr<KvCWLANPeerObject>& peer, bool serverSession);
  void removeServerSessionObjectForPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void removeClientSessionObjectForPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void removePeerSessionsObjectForPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void removeAllSessionsForPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void removeAndCloseAllSessions();
  // While the WLAN thread is held up in a long wait: every session's peer keeps hearing from
  // this device.
  void keepAllSessionsAliveWhileHeld();

 private:
  std::shared_ptr<KvCWLANSessionObject> sessionOfRole(
      const std::shared_ptr<KvCWLANPeerObject>& peer, bool server);

  kvp::NearbyServiceBrowser* m_serviceBrowser;
  KvCWLANSessionObject::SessionMaker m_sessionMaker;
  QHash<QString, KvCWLANPeerSessionsObject> m_sessions;
};
