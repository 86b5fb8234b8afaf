#pragma once

#include <QtCore/QDate>
#include <QtCore/QString>

// The owner of a transaction search bar. Both messages are optional; the bar sends only the
// first.
class KvTransactionSearchBarProtocol {
 public:
  virtual ~KvTransactionSearchBarProtocol() = default;
  virtual void searchStringDidChange(const QString& /*searchString*/) {}
  virtual void dateRangeDidChangeMinMax(const QDate& /*min*/, const QDate& /*max*/) {}
};
