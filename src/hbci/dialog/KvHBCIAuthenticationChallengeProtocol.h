#pragma once

#include <QtCore/QString>

// Asked whether a bank server that the system does not trust may be used. The transport never
// asks it: an untrusted server always ends the request with an error.
class KvHBCIAuthenticationChallengeProtocol {
 public:
  virtual ~KvHBCIAuthenticationChallengeProtocol() = default;
  virtual bool acceptAuthenticationChallenge(const QString& host) = 0;
};
