#pragma once

#include <QtCore/QList>

class QSslError;

// Asked about a server whose certificate did not pass the trust evaluation. The transport of
// this library never asks it: a server is trusted only when its chain verifies against the
// configured trust store and its name matches, and every other server fails the connection.
// The operation stays so that callers keep one shape for both banking libraries.
class KvOFXAuthenticationChallengeHandler {
 public:
  virtual ~KvOFXAuthenticationChallengeHandler() = default;
  // YES to go on with the server, NO to refuse it.
  virtual bool acceptAuthenticationChallenge(const QList<QSslError>& challenge) = 0;
};
