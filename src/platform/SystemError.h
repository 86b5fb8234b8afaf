#pragma once

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

class QFileDevice;

namespace kvp {

// An error of the platform layer: a domain, a code and a user-info dictionary from which the
// localised description, failure reason and recovery suggestion are derived. Detailed
// sub-errors travel in the user info under DetailedErrorsKey as a QList<SystemError>.
// A value type; a default-made error is null (no error).
class SystemError {
 public:
  // Domains.
  static const QString CocoaErrorDomain;  // "NSCocoaErrorDomain"
  static const QString PosixErrorDomain;  // "NSPOSIXErrorDomain"
  // User-info keys.
  static const QString LocalizedDescriptionKey;               // "NSLocalizedDescription"
  static const QString LocalizedFailureReasonErrorKey;        // "NSLocalizedFailureReason"
  static const QString LocalizedRecoverySuggestionErrorKey;   // "NSLocalizedRecoverySuggestion"
  static const QString FilePathErrorKey;                      // "NSFilePath"
  static const QString DetailedErrorsKey;                     // "NSDetailedErrors"
  static const QString PersistentStoreSaveConflictsErrorKey;  // "conflictList"
  // Codes of the Cocoa domain used by this layer.
  enum CocoaCode : qint64 {
    FileNoSuchFileError = 4,
    FileReadUnknownError = 256,
    FileWriteUnknownError = 512,
    PropertyListReadCorruptError = 3840,
    PropertyListWriteInvalidError = 3851,
    CoderReadCorruptError = 4864,
    CoderValueNotFoundError = 4865,
  };

  SystemError() = default;
  SystemError(const QString& domain, qint64 code, const QVariantMap& userInfo = {});

  // Shorthand: an error whose localised description is `description`.
  static SystemError withDescription(const QString& domain, qint64 code,
                                     const QString& description);
  // The error of an errno value, with the system's text for it (and `path` when given).
  static SystemError fromErrno(int errnum, const QString& path = QString());
  // The last error of a Qt file device.
  static SystemError fromFileDevice(const QFileDevice& file);

  bool isNull() const { return domain_.isEmpty(); }
  const QString& domain() const { return domain_; }
  qint64 code() const { return code_; }
  const QVariantMap& userInfo() const { return userInfo_; }

  // The description from the user info, or a generic text naming domain and code.
  QString localizedDescription() const;
  // Empty when the user info has none.
  QString localizedFailureReason() const;
  QString localizedRecoverySuggestion() const;
  // The detailed sub-errors (DetailedErrorsKey), in order.
  QList<SystemError> detailedErrors() const;
  // Appends a detailed sub-error.
  void addDetailedError(const SystemError& error);

  // One-line text for logs: Error Domain=<domain> Code=<code> "<description>" UserInfo={...}
  QString description() const;

 private:
  QString domain_;
  qint64 code_ = 0;
  QVariantMap userInfo_;
};

}  // namespace kvp

Q_DECLARE_METATYPE(kvp::SystemError)
