#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace kvp {

// The proxy an https request goes through, chosen from the environment as curl chooses it:
// "https_proxy" (or "HTTPS_PROXY"), else "all_proxy" (or "ALL_PROXY"), unless "no_proxy" (or
// "NO_PROXY") names the host. The request is tunnelled with HTTP CONNECT, its TLS end to end.
// Loopback hosts never go through a proxy (curl would send them there): a proxy elsewhere cannot
// reach this machine's loopback.
struct HttpsProxy {
  QString host;
  quint16 port = 1080;
  // "Basic ..." when the proxy's address carries a user; a secret, never logged.
  QByteArray authorization;
  // The proxy's address names a kind of proxy other than HTTP ("socks5", "https"): such a proxy
  // is refused rather than bypassed.
  QString unsupportedScheme;
  // The proxy's address cannot be read: refused as well.
  bool unreadable = false;

  // "host:port", for texts (never the credentials).
  QString name() const;

  // The proxy for `host` from this process's environment; none for a direct connection.
  static std::optional<HttpsProxy> forHost(const QString& host);
  // The same from the variables' values given.
  static std::optional<HttpsProxy> forHost(const QString& host, const QString& proxy,
                                           const QString& noProxy);
  // Whether `noProxy` names `host`: a comma (or space) separated list of names, each matching
  // the host itself or any host in its domain ("example.com" and ".example.com" both match
  // "www.example.com"), of addresses (with an optional "/bits" prefix length), or "*" for every
  // host. Names are compared without case and without a trailing dot; ports are not compared.
  static bool listed(const QString& noProxy, const QString& host);
};

}  // namespace kvp
