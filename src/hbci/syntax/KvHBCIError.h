#pragma once

// The library's error interface lives with the core helpers; only its headers are needed here.
#include "../../core/helper/KvLibraryErrorBase.h"

#include <QtCore/QDateTime>
#include <QtCore/QLatin1StringView>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

class KvHBCIError;
using KvHBCIErrorPtr = std::shared_ptr<KvHBCIError>;

// The error object of the FinTS library: severity, title, description, solution, debug
// information, domain and nested sub-errors. The core converts it through KvLibraryError.
// Built and read on one thread; not thread-safe.
class KvHBCIError : public KvLibraryErrorBase<KvHBCIError> {
 public:
  explicit KvHBCIError(qint32 type);

  // Type 32 from an exception caught while building a message: title from its name ("_ERROR"
  // text without one), description from its reason, debug information from its details; no
  // domain.
  static KvHBCIErrorPtr errorWithException(
      const QString& name, const QString& reason,
      const std::optional<QVariantMap>& userInfo = std::nullopt);

  const QList<KvHBCIErrorPtr>& hbciSubErrors() const { return librarySubErrors(); }

 private:
  friend class KvLibraryErrorBase<KvHBCIError>;
  static constexpr QLatin1StringView kStringTable{"KvHBCI"};
  static constexpr QLatin1StringView kDefaultDomain{"KvHBCIError"};
  // Each sub-error's log text starts on a line of its own.
  static constexpr QLatin1StringView kSubErrorLead{"\n "};
  // "dd.MM.yyyy HH:mm:ss.SSSS" in the application's time zone.
  static QString logMoment(const QDateTime& date);
};
