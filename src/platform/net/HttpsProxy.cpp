/*
 * Decides whether a host is reached directly or through a proxy named in the environment. The
 * one-argument forHost reads the variables and passes them to the three-argument form, which
 * normalises the host, checks it against the exceptions with listed, and only then parses the
 * proxy's address. A proxy address that cannot be used still gives a result, marked as such, so
 * nullopt means a direct connection and nothing else.
 */
#include "HttpsProxy.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>

namespace kvp {

namespace {

// A variable that is set but empty counts as unset, so the upper-case name is then asked.
QString environment(const char* lower, const char* upper) {
  const QString value = qEnvironmentVariable(lower);
  return value.isEmpty() ? qEnvironmentVariable(upper) : value;
}

// The host without brackets, zone, trailing dot or case.
QString plainHost(QString host) {
  if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
  const qsizetype zone = host.indexOf(u'%');
  // The colon test limits zones to IPv6 addresses: "[fe80::1%eth0]" has lost its brackets by now
  // and becomes "fe80::1".
  if (zone >= 0 && host.contains(u':')) host.truncate(zone);
  while (host.endsWith(u'.')) host.chop(1);
  return host.toLower();
}

}  // namespace

QString HttpsProxy::name() const {
  const QString shown = host.contains(u':') ? u'[' + host + u']' : host;
  return shown + u':' + QString::number(port);
}

std::optional<HttpsProxy> HttpsProxy::forHost(const QString& host) {
  QString proxy = environment("https_proxy", "HTTPS_PROXY");
  if (proxy.isEmpty()) proxy = environment("all_proxy", "ALL_PROXY");
  return forHost(host, proxy, environment("no_proxy", "NO_PROXY"));
}

std::optional<HttpsProxy> HttpsProxy::forHost(const QString& host, const QString& proxy,
                                              const QString& noProxy) {
  const QString target = plainHost(host);
  if (proxy.trimmed().isEmpty() || listed(noProxy, target)) return std::nullopt;
  const QHostAddress address(target);
  if (target == u"localhost" || target.endsWith(u".localhost") || address.isLoopback())
    return std::nullopt;
  // An address without scheme is an HTTP proxy's.
  QString text = proxy.trimmed();
  if (!text.contains(QStringLiteral("://"))) text.prepend(QStringLiteral("http://"));
  const QUrl url(text, QUrl::StrictMode);
  HttpsProxy chosen;
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty()) {
    chosen.unreadable = true;
    return chosen;
  }
  chosen.host = url.host();
  chosen.port = quint16(url.port(1080));
  // Host and port stay filled in, so name() can still tell which proxy was refused.
  if (scheme != u"http") chosen.unsupportedScheme = scheme;
  if (!url.userName().isEmpty()) {
    QByteArray credentials =
        url.userName(QUrl::FullyDecoded).toUtf8() + ':' + url.password(QUrl::FullyDecoded).toUtf8();
    chosen.authorization = "Basic " + credentials.toBase64();
    credentials.fill('\0');
  }
  return chosen;
}

bool HttpsProxy::listed(const QString& noProxy, const QString& host) {
  const QString target = plainHost(host);
  const QHostAddress address(target);
  static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
  for (QString entry : noProxy.split(separators, Qt::SkipEmptyParts)) {
    if (entry == u"*") return true;
    if (!address.isNull()) {
      // An address, or a network "address/bits".
      const auto [network, bits] = QHostAddress::parseSubnet(entry);
      if (!network.isNull() && address.isInSubnet(network, bits)) return true;
      if (plainHost(entry) == target) return true;
      continue;
    }
    entry = plainHost(entry);
    if (entry.startsWith(u'.')) entry.remove(0, 1);
    if (entry.isEmpty()) continue;
    if (target == entry || target.endsWith(u'.' + entry)) return true;
  }
  return false;
}

}  // namespace kvp
