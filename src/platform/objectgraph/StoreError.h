#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include "SystemError.h"

namespace kvp {

// The error value of the object graph and of the stores behind it: the platform's system error
// with the object graph's own domain and the rule for filling error slots. Sub-errors travel as
// the system error's detailed errors, so the application's error object reads them as usual.
class StoreError : public SystemError {
 public:
  StoreError() = default;
  StoreError(const QString& domain, qint64 code, const QVariantMap& userInfo = {})
      : SystemError(domain, code, userInfo) {}
  StoreError(const SystemError& error) : SystemError(error) {}  // NOLINT: same value

  // An error of `ObjectGraphDomain` whose user info holds `description` under
  // `LocalizedDescriptionKey` and `LocalizedFailureReasonErrorKey`.
  static StoreError withDescription(const QString& description, qint64 code = 0);

  QList<SystemError> subErrors() const { return detailedErrors(); }
  void addSubError(const SystemError& error) { addDetailedError(error); }

  // Fills an optional error slot: an empty slot receives `error`, an occupied one keeps its
  // error and receives `error` as a sub-error. A null slot is ignored.
  static void report(StoreError* slot, const StoreError& error);

  static const QString ObjectGraphDomain;  // "ObjectGraphErrorDomain"
};

}  // namespace kvp
