/*
 * Builds the FinTS error from a caught exception's name, reason and details, and formats the
 * moment shown in its log text.
 */
#include "KvHBCIError.h"

#include "Calendar.h"

#include <QtCore/QTimeZone>

KvHBCIError::KvHBCIError(qint32 type) : KvLibraryErrorBase(type) {}

KvHBCIErrorPtr KvHBCIError::errorWithException(const QString& name, const QString& reason,
                                               const std::optional<QVariantMap>& userInfo) {
  KvHBCIErrorPtr error = withTitleDescription(Error, name.isEmpty() ? errorText() : name, reason);
  error->setDebugInfos(userInfo);
  return error;
}

QString KvHBCIError::logMoment(const QDateTime& date) {
  const QTimeZone zone(kvp::Calendar::defaultTimeZoneId().toUtf8());
  // An unknown zone identifier yields an invalid QTimeZone, so the system's zone stands in for it.
  const QDateTime local = date.toTimeZone(zone.isValid() ? zone : QTimeZone::systemTimeZone());
  // Four fraction digits of the second; the clock counts milliseconds.
  return local.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz")) + QLatin1Char('0');
}
