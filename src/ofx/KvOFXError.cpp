/*
 * Turns a caught OFX exception into an error object and formats moments for the log.
 */
#include "KvOFXError.h"

#include "DateFormatter.h"
#include "KvOFXException.h"

#include <QtCore/QTimeZone>

KvOFXError::KvOFXError(qint32 type) : KvLibraryErrorBase(type) {}

KvOFXErrorPtr KvOFXError::errorWithNSException(const KvOFXException* exception) {
  if (!exception) return nullptr;
  // An exception without a name gets the general error text as title, while its reason becomes the
  // description.
  KvOFXErrorPtr error = withTitleDescription(
      Error, exception->name().isEmpty() ? errorText() : exception->name(), exception->reason());
  error->setDebugInfos(exception->userInfo());
  return error;
}

QString KvOFXError::logMoment(const QDateTime& date) {
  kvp::DateFormatter formatter;
  formatter.setLocale(QStringLiteral("de_DE"));
  formatter.setDateFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss.SSSS"));
  // Gives local wall-clock time in the system's zone.
  formatter.setTimeZone(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
  return formatter.stringFromDate(date);
}
