#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>

class KvCWLANPeerObject;
class KvCWLANSessionDelegate;
namespace kvp {
class NearbySession;
}

// One session with one remote device, tagged with the purpose it was opened for (mode 1
// information, 2 pre-data handshake, 3 data), relaying the session's events to its delegate.
// The session itself is made on demand by `sessionMaker` while `recreateNewSession` holds, and
// dropped when its connection ends. Lives on the WLAN thread, always held by a shared_ptr (it
// keeps itself alive while it reports an event); the delegate is not owned.
class KvCWLANSessionObject : public QObject,
                             public std::enable_shared_from_this<KvCWLANSessionObject> {
  Q_OBJECT

 public:
  enum SessionMode : unsigned {
    kModeNone = 0,
    kModeInformation = 1,
    kModePreData = 2,
    kModeData = 3
  };
  using SessionMaker = std::function<std::unique_ptr<kvp::NearbySession>()>;

  KvCWLANSessionObject(std::shared_ptr<KvCWLANPeerObject> remotePeer, unsigned sessionMode,
                       SessionMaker sessionMaker);
  ~KvCWLANSessionObject() override;

  const std::shared_ptr<KvCWLANPeerObject>& remotePeer() const { return m_remotePeer; }
  unsigned sessionMode() const { return m_sessionMode; }
  unsigned lastSessionMode() const { return m_lastSessionMode; }
  int sessionState() const { return m_sessionState; }
  bool recreateNewSession() const { return m_recreateNewSession; }
  KvCWLANSessionDelegate* sessionDelegateObject() const { return m_delegate; }
  void setSessionDelegateObject(KvCWLANSessionDelegate* delegate) { m_delegate = delegate; }

  // The session, made first when missing and allowed; null once the connection ended for good.
  kvp::NearbySession* session();
  // The session as it is, without making one.
  kvp::NearbySession* existingSession() const { return m_session.get(); }
  void createSession();
  // A different mode is stored and told to the delegate.
  void setSessionMode(unsigned mode);
  // Sends one packet while connected; nothing otherwise.
  void sendData(const QByteArray& data);
  // Sends the file as a resource named by its last path component; the delegate hears the end.
  void sendResourceAtURL(const QUrl& url);
  // Never a new session after this.
  void closeAndDisconnectSession();
  void disconnect();

 private:
  void stateChanged(int state);

  std::shared_ptr<KvCWLANPeerObject> m_remotePeer;
  std::unique_ptr<kvp::NearbySession> m_session;
  unsigned m_sessionMode;
  unsigned m_lastSessionMode = 0;
  int m_sessionState = 0;
  bool m_recreateNewSession = true;
  KvCWLANSessionDelegate* m_delegate = nullptr;
  SessionMaker m_sessionMaker;
};
