#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

// Where quotes (exchange rates, later stock prices) are requested: the base address in the user
// default "KvQuoteServiceURLKey". There is no built-in address; without a usable one no request
// is made. Class functions only; safe from any thread.
class KvCQuoteService {
 public:
  static const QString kServiceURLKey;  // "KvQuoteServiceURLKey"

  // The base address when the default holds an https address with a host, else an invalid
  // address (a plain http address included: nothing is sent in clear).
  static QUrl baseURL();
  // The address the user set (trimmed), empty when none is set.
  static QString serviceAddress();
  // Whether `text` is an address quotes may be asked at: https with a host.
  static bool isUsableAddress(const QString& text);
  // Sets the user's address: an empty text removes it (no service), a usable one is stored;
  // anything else is refused (false) and the setting stays as it was.
  static bool setServiceAddress(const QString& text);
  // The base address with `path` appended to its path and `query` (already encoded) as its
  // query; invalid without a base address.
  static QUrl urlWithPathAndQuery(const QString& path, const QString& encodedQuery);
};
