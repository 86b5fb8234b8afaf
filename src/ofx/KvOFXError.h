#pragma once

// The library's error interface lives with the core helpers; only its headers are needed here.
#include "../core/helper/KvLibraryErrorBase.h"

#include <QtCore/QDateTime>
#include <QtCore/QLatin1StringView>
#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

class KvOFXError;
class KvOFXException;
using KvOFXErrorPtr = std::shared_ptr<KvOFXError>;

// The error object of the OFX library: severity, date, title, description, solution, debug
// information, domain and nested sub-errors. The core converts it through KvLibraryError.
// The "_ERROR" text comes from the table "KvOFX"; asNSError's domain without one is
// "KvOFXError". Built and read on one thread; not thread-safe.
class KvOFXError : public KvLibraryErrorBase<KvOFXError> {
 public:
  // `initWithType:`: the type and the current date; no domain.
  explicit KvOFXError(qint32 type);

  // Type 32 from the library's exception: title its name ("_ERROR" text without one),
  // description its reason, debug information its user information; null for none.
  static KvOFXErrorPtr errorWithNSException(const KvOFXException* exception);

  const QList<KvOFXErrorPtr>& ofxSubErrors() const { return librarySubErrors(); }
  void setSubErrors(const QList<KvOFXErrorPtr>& errors) { setLibrarySubErrors(errors); }

  // "INFORMATION", "WARNING", "ERROR", "QUESTION" or "UNKNOWN".
  using KvLibraryErrorBase::typeWord;

 private:
  friend class KvLibraryErrorBase<KvOFXError>;
  static constexpr QLatin1StringView kStringTable{"KvOFX"};
  static constexpr QLatin1StringView kDefaultDomain{"KvOFXError"};
  static constexpr QLatin1StringView kSubErrorLead{"   "};
  // "dd.MM.yyyy HH:mm:ss.SSSS" in the system time zone.
  static QString logMoment(const QDateTime& date);
};
