/*
 * Turns one user default into the addresses of quote requests. Storing and reading pass the same
 * check, so a default changed outside setServiceAddress to something unusable yields an invalid
 * address, which urlWithPathAndQuery hands back before adding anything.
 */
#include "KvCQuoteService.h"

#include "UserDefaults.h"

const QString KvCQuoteService::kServiceURLKey = QStringLiteral("KvQuoteServiceURLKey");

namespace {

QUrl usableURL(const QString& text) {
  // Strict parsing rejects malformed text that the default tolerant mode would try to repair.
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  // Quotes travel over TLS only: a plain http address is no address.
  if (!url.isValid() || url.host().isEmpty() || url.scheme().toLower() != QLatin1String("https"))
    return QUrl();
  return url;
}

}  // namespace

QUrl KvCQuoteService::baseURL() { return usableURL(serviceAddress()); }

QString KvCQuoteService::serviceAddress() {
  return kvp::UserDefaults::standardUserDefaults().stringForKey(kServiceURLKey).trimmed();
}

bool KvCQuoteService::isUsableAddress(const QString& text) { return usableURL(text).isValid(); }

bool KvCQuoteService::setServiceAddress(const QString& text) {
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  const QString address = text.trimmed();
  if (address.isEmpty()) {
    defaults.removeObjectForKey(kServiceURLKey);
    return true;
  }
  if (!isUsableAddress(address)) return false;
  defaults.setObjectForKey(address, kServiceURLKey);
  return true;
}

QUrl KvCQuoteService::urlWithPathAndQuery(const QString& path, const QString& encodedQuery) {
  QUrl url = baseURL();
  if (!url.isValid()) return url;
  // A base path "/api/" and `path` "/quote" give "/api/quote"; `path` must bring its own leading
  // slash, as none is added.
  QString basePath = url.path();
  while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
  url.setPath(basePath + path);
  url.setQuery(encodedQuery, QUrl::StrictMode);
  url.setFragment(QString());
  return url;
}
