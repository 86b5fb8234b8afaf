/*
 * Builds error values from an errno, a Qt file device or a plain text, and reads them back. The
 * factories put their texts and paths in the user info under the keys defined here, and the
 * getters look them up at each call, so no derived text is stored. Sub-errors nest as a list under
 * one of those keys, and the log line renders the whole dictionary.
 */
#include "SystemError.h"

#include "PropertyListDescription.h"

#include <QtCore/QFileDevice>

#include <cstring>

namespace kvp {

const QString SystemError::CocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
const QString SystemError::PosixErrorDomain = QStringLiteral("NSPOSIXErrorDomain");
const QString SystemError::LocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
const QString SystemError::LocalizedFailureReasonErrorKey =
    QStringLiteral("NSLocalizedFailureReason");
const QString SystemError::LocalizedRecoverySuggestionErrorKey =
    QStringLiteral("NSLocalizedRecoverySuggestion");
const QString SystemError::FilePathErrorKey = QStringLiteral("NSFilePath");
const QString SystemError::DetailedErrorsKey = QStringLiteral("NSDetailedErrors");
const QString SystemError::PersistentStoreSaveConflictsErrorKey = QStringLiteral("conflictList");

SystemError::SystemError(const QString& domain, qint64 code, const QVariantMap& userInfo)
    : domain_(domain), code_(code), userInfo_(userInfo) {}

SystemError SystemError::withDescription(const QString& domain, qint64 code,
                                         const QString& description) {
  return SystemError(domain, code, {{LocalizedDescriptionKey, description}});
}

SystemError SystemError::fromErrno(int errnum, const QString& path) {
  char buffer[256] = {};
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(errnum, buffer, sizeof buffer);
  QVariantMap info{{LocalizedDescriptionKey, QString::fromLocal8Bit(text)}};
  // The key is left out rather than stored empty, so its presence means that a path is known.
  if (!path.isEmpty()) info.insert(FilePathErrorKey, path);
  return SystemError(PosixErrorDomain, errnum, info);
}

SystemError SystemError::fromFileDevice(const QFileDevice& file) {
  QVariantMap info{{LocalizedDescriptionKey, file.errorString()}};
  if (!file.fileName().isEmpty()) info.insert(FilePathErrorKey, file.fileName());
  // A write failure is the default: OpenError and ReadError give 256, while other values, such as
  // ResizeError, keep 512.
  qint64 code = FileWriteUnknownError;
  switch (file.error()) {
    case QFileDevice::OpenError:
    case QFileDevice::ReadError:
      code = FileReadUnknownError;
      break;
    default:
      break;
  }
  return SystemError(CocoaErrorDomain, code, info);
}

QString SystemError::localizedDescription() const {
  const QString text = userInfo_.value(LocalizedDescriptionKey).toString();
  // An empty description counts as missing. Domain NSPOSIXErrorDomain with code 2 then ends in
  // "(NSPOSIXErrorDomain error 2.)".
  if (!text.isEmpty()) return text;
  return QStringLiteral("The operation couldn\u2019t be completed. (%1 error %2.)")
      .arg(domain_)
      .arg(code_);
}

QString SystemError::localizedFailureReason() const {
  return userInfo_.value(LocalizedFailureReasonErrorKey).toString();
}

QString SystemError::localizedRecoverySuggestion() const {
  return userInfo_.value(LocalizedRecoverySuggestionErrorKey).toString();
}

QList<SystemError> SystemError::detailedErrors() const {
  const QVariant value = userInfo_.value(DetailedErrorsKey);
  // The typed list is what addDetailedError() stores. A plain variant list is filtered instead:
  // entries that are no SystemError are dropped, and a missing key gives an empty list.
  if (value.canConvert<QList<SystemError>>()) return value.value<QList<SystemError>>();
  QList<SystemError> result;
  for (const QVariant& entry : value.toList())
    if (entry.canConvert<SystemError>()) result.append(entry.value<SystemError>());
  return result;
}

void SystemError::addDetailedError(const SystemError& error) {
  // The map holds the list by value, so it is read, extended and stored again; a plain variant
  // list becomes the typed form on the way.
  QList<SystemError> details = detailedErrors();
  details.append(error);
  userInfo_.insert(DetailedErrorsKey, QVariant::fromValue(details));
}

QString SystemError::description() const {
  // The two-argument arg() fills the last two places in a single pass, so a "%4" inside the
  // description stays as it is.
  return QStringLiteral("Error Domain=%1 Code=%2 \"%3\" UserInfo=%4")
      .arg(domain_)
      .arg(code_)
      .arg(localizedDescription(), PropertyListDescription::describe(userInfo_));
}

}  // namespace kvp
