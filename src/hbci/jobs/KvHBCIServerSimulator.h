#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// A development imitation of a bank server: whatever is asked, it answers with one stored
// PIN/TAN answer to a transfer order that carries a TAN challenge with optical challenge data,
// Base64-encoded as a bank would send it. Nothing in the system calls it. One instance; main
// thread only.
class KvHBCIServerSimulator {
 public:
  // What the simulator hands its answer to (no connection object: always null).
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void connectionDidReceiveData(const void* connection, const QByteArray& data) = 0;
    virtual void connectionDidFinishLoading(const void* connection) = 0;
  };

  static KvHBCIServerSimulator& instance();

  // Ignores `request`; hands the Latin-1 bytes of the Base64 text of the stored answer, then the
  // end of loading, to `delegate` (nothing for null).
  void simulateServerRequestForDelegateData(Delegate* delegate, const QByteArray& request) const;

  // The stored answer as text.
  static QString storedAnswer();

 private:
  KvHBCIServerSimulator() = default;
};
