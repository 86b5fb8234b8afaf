#include "KvHBCIError.h"

#include "Calendar.h"
#include "Localization.h"
#include "PropertyListDescription.h"
#include "SystemError.h"

#include <QtCore/QTimeZone>

KvHBCIError::KvHBCIError(qint32 type) : type_(type), date_(QDateTime::currentDateTime()) {}

QString KvHBCIError::errorText() {
  return kvp::Localization::localizedStringOrEmpty(QStringLiteral("_ERROR"),
                                                   QStringLiteral("KvHBCI"));
}

KvHBCIErrorPtr KvHBCIError::informationWithTitleDescription(const QString& title,
                                                            const QString& description) {
  auto error = std::make_shared<KvHBCIError>(Information);
  error->title_ = title;
  error->error_description_ = description;
  return error;
}

KvHBCIErrorPtr KvHBCIError::warningWithTitleDescription(const QString& title,
                                                        const QString& description) {
  auto error = std::make_shared<KvHBCIError>(Warning);
  error->title_ = title;
  error->error_description_ = description;
  return error;
}

KvHBCIErrorPtr KvHBCIError::errorWithTitleDescription(const QString& title,
                                                      const QString& description) {
  auto error = std::make_shared<KvHBCIError>(Error);
  error->title_ = title.isEmpty() ? errorText() : title;
  error->error_description_ = description;
  return error;
}

KvHBCIErrorPtr KvHBCIError::errorWithNSError(const kvp::SystemError& systemError) {
  if (systemError.isNull()) return nullptr;
  auto error = std::make_shared<KvHBCIError>(Error);
  const QString reason = systemError.localizedFailureReason();
  error->title_ = reason.isEmpty() ? errorText() : reason;
  error->error_description_ = systemError.localizedDescription();
  const QString suggestion = systemError.localizedRecoverySuggestion();
  if (!suggestion.isEmpty()) error->solution_ = suggestion;
  error->domain_ = systemError.domain();
  error->debugInfos_ = systemError.userInfo();
  return error;
}

void KvHBCIError::addSubError(const KvHBCIErrorPtr& error) {
  if (!error || error.get() == this) return;
  subErrors_.append(error);
}

void KvHBCIError::report(KvHBCIErrorPtr* slot, const KvHBCIErrorPtr& error) {
  if (!slot || !error) return;
  if (*slot)
    (*slot)->addSubError(error);
  else
    *slot = error;
}

QList<KvLibraryErrorItem> KvHBCIError::subErrors() const {
  QList<KvLibraryErrorItem> items;
  for (const KvHBCIErrorPtr& sub : subErrors_)
    items.append(std::shared_ptr<const KvLibraryError>(sub));
  return items;
}

QString KvHBCIError::typeWord() const {
  switch (type_) {
    case Information:
      return QStringLiteral("INFORMATION");
    case Warning:
      return QStringLiteral("WARNING");
    case Error:
      return QStringLiteral("ERROR");
    case Question:
      return QStringLiteral("QUESTION");
    default:
      return QStringLiteral("UNKNOWN");
  }
}

KvHBCIErrorPtr KvHBCIError::errorWithException(const QString& name, const QString& reason,
                                               const std::optional<QVariantMap>& userInfo) {
  auto error = std::make_shared<KvHBCIError>(Error);
  error->title_ = name.isEmpty() ? errorText() : name;
  error->error_description_ = reason;
  error->debugInfos_ = userInfo;
  return error;
}

QString KvHBCIError::description() const {
  QString text = QStringLiteral("KvError(%1): %2: %3").arg(typeWord(), title_, error_description_);
  if (!subErrors_.isEmpty()) text += QStringLiteral(" SubErrors: %1").arg(subErrors_.size());
  return text;
}

QString KvHBCIError::logDescription() const {
  QString text = QStringLiteral("---- ") + typeWord();
  if (date_.isValid()) {
    const QTimeZone zone(kvp::Calendar::defaultTimeZoneId().toUtf8());
    const QDateTime local = date_.toTimeZone(zone.isValid() ? zone : QTimeZone::systemTimeZone());
    // Four fraction digits of the second; the clock counts milliseconds.
    text += QLatin1Char(' ') + local.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz")) +
            QLatin1Char('0');
  }
  text += QStringLiteral(" ----");
  text += QStringLiteral("\n   Title: ") + title_;
  text += QStringLiteral("\n   Description: ") + error_description_;
  if (!solution_.isNull()) text += QStringLiteral("\n   Solution: ") + solution_;
  if (debugInfos_)
    text +=
        QStringLiteral("\n   DebugInfos: ") + kvp::PropertyListDescription::describe(*debugInfos_);
  for (qsizetype i = 0; i < subErrors_.size(); ++i)
    text += QStringLiteral("\n %1 SubError: %2").arg(i).arg(subErrors_.at(i)->logDescription());
  return text;
}

kvp::SystemError KvHBCIError::asNSError() const {
  QVariantMap info{{kvp::SystemError::LocalizedDescriptionKey, title_},
                   {kvp::SystemError::LocalizedFailureReasonErrorKey, error_description_}};
  if (!solution_.isNull())
    info.insert(kvp::SystemError::LocalizedRecoverySuggestionErrorKey, solution_);
  return kvp::SystemError(domain_.isEmpty() ? QStringLiteral("KvHBCIError") : domain_, 1, info);
}
