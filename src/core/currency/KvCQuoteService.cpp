#include "KvCQuoteService.h"

#include "UserDefaults.h"

const QString KvCQuoteService::kServiceURLKey = QStringLiteral("KvQuoteServiceURLKey");

QUrl KvCQuoteService::baseURL() {
  const QUrl url(kvp::UserDefaults::standardUserDefaults().stringForKey(kServiceURLKey).trimmed(),
                 QUrl::StrictMode);
  // Quotes travel over TLS only: a plain http address is no address.
  if (!url.isValid() || url.host().isEmpty() || url.scheme().toLower() != QLatin1String("https"))
    return QUrl();
  return url;
}

QUrl KvCQuoteService::urlWithPathAndQuery(const QString& path, const QString& encodedQuery) {
  QUrl url = baseURL();
  if (!url.isValid()) return url;
  QString basePath = url.path();
  while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
  url.setPath(basePath + path);
  url.setQuery(encodedQuery, QUrl::StrictMode);
  url.setFragment(QString());
  return url;
}
