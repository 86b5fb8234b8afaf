#pragma once

#include "../../support/TlsLoopbackServer.h"

// A bank's PIN/TAN server for the tests: each request gets an HTTP 200 carrying the scripted
// body.
class TlsFinTSServer : public TlsLoopbackServer {
 public:
  using TlsLoopbackServer::TlsLoopbackServer;
  void answer(const QByteArray& body) { TlsLoopbackServer::answer(httpOk(body)); }
};
