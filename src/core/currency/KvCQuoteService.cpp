#include "KvCQuoteService.h"

#include "UserDefaults.h"

const QString KvCQuoteService::kServiceURLKey = QStringLiteral("KvQuoteServiceURLKey");

QUrl KvCQuoteService::baseURL() {
  const QUrl url(kvp::UserDefaults::standardUserDefaults().stringForKey(kServiceURLKey).trimmed(),
                 QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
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
