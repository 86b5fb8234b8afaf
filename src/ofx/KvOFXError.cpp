#include "KvOFXError.h"

#include "DateFormatter.h"
#include "KvOFXException.h"
#include "Localization.h"
#include "PropertyListDescription.h"

#include <QtCore/QTimeZone>

KvOFXError::KvOFXError(qint32 type) : type_(type), date_(QDateTime::currentDateTime()) {}

QString KvOFXError::errorText() {
  return kvp::Localization::localizedStringOrEmpty(QStringLiteral("_ERROR"),
                                                   QStringLiteral("KvOFX"));
}

KvOFXErrorPtr KvOFXError::informationWithTitleDescription(const QString& title,
                                                          const QString& description) {
  auto error = std::make_shared<KvOFXError>(Information);
  error->title_ = title;
  error->error_description_ = description;
  return error;
}

KvOFXErrorPtr KvOFXError::warningWithTitleDescription(const QString& title,
                                                      const QString& description) {
  auto error = std::make_shared<KvOFXError>(Warning);
  error->title_ = title;
  error->error_description_ = description;
  return error;
}

KvOFXErrorPtr KvOFXError::errorWithTitleDescription(const QString& title,
                                                    const QString& description) {
  auto error = std::make_shared<KvOFXError>(Error);
  error->title_ = title.isEmpty() ? errorText() : title;
  error->error_description_ = description;
  return error;
}

KvOFXErrorPtr KvOFXError::errorWithNSError(const kvp::SystemError& systemError) {
  if (systemError.isNull()) return nullptr;
  auto error = std::make_shared<KvOFXError>(Error);
  const QString reason = systemError.localizedFailureReason();
  error->title_ = reason.isEmpty() ? errorText() : reason;
  error->error_description_ = systemError.localizedDescription();
  const QString suggestion = systemError.localizedRecoverySuggestion();
  if (!suggestion.isEmpty()) error->solution_ = suggestion;
  error->domain_ = systemError.domain();
  error->debugInfos_ = systemError.userInfo();
  return error;
}

KvOFXErrorPtr KvOFXError::errorWithNSException(const KvOFXException* exception) {
  if (!exception) return nullptr;
  auto error = std::make_shared<KvOFXError>(Error);
  error->title_ = exception->name().isEmpty() ? errorText() : exception->name();
  error->error_description_ = exception->reason();
  error->debugInfos_ = exception->userInfo();
  return error;
}

void KvOFXError::addSubError(const KvOFXErrorPtr& error) {
  if (!error || error.get() == this) return;
  subErrors_.append(error);
}

void KvOFXError::report(KvOFXErrorPtr* slot, const KvOFXErrorPtr& error) {
  if (!slot || !error) return;
  if (*slot)
    (*slot)->addSubError(error);
  else
    *slot = error;
}

QList<KvLibraryErrorItem> KvOFXError::subErrors() const {
  QList<KvLibraryErrorItem> items;
  for (const KvOFXErrorPtr& sub : subErrors_)
    items.append(std::shared_ptr<const KvLibraryError>(sub));
  return items;
}

kvp::SystemError KvOFXError::asNSError() const {
  QVariantMap info;
  info.insert(kvp::SystemError::LocalizedDescriptionKey, title_);
  info.insert(kvp::SystemError::LocalizedFailureReasonErrorKey, error_description_);
  if (!solution_.isNull())
    info.insert(kvp::SystemError::LocalizedRecoverySuggestionErrorKey, solution_);
  return kvp::SystemError(domain_.isEmpty() ? QStringLiteral("KvOFXError") : domain_, 1, info);
}

QString KvOFXError::typeWord(qint32 type) {
  switch (type) {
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

QString KvOFXError::description() const {
  QString text =
      QStringLiteral("KvError(%1): %2: %3").arg(typeWord(type_), title_, error_description_);
  if (!subErrors_.isEmpty()) text += QStringLiteral(" SubErrors: %1").arg(subErrors_.size());
  return text;
}

QString KvOFXError::logDescription() const {
  QString text = QStringLiteral("---- ") + typeWord(type_);
  if (date_.isValid()) {
    kvp::DateFormatter formatter;
    formatter.setLocale(QStringLiteral("de_DE"));
    formatter.setDateFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss.SSSS"));
    formatter.setTimeZone(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    text += QLatin1Char(' ') + formatter.stringFromDate(date_);
  }
  text += QStringLiteral(" ----");
  text += QStringLiteral("\n   Title: ") + title_;
  text += QStringLiteral("\n   Description: ") + error_description_;
  if (!solution_.isNull()) text += QStringLiteral("\n   Solution: ") + solution_;
  if (debugInfos_)
    text +=
        QStringLiteral("\n   DebugInfos: ") + kvp::PropertyListDescription::describe(*debugInfos_);
  for (qsizetype i = 0; i < subErrors_.size(); ++i)
    text += QStringLiteral("   %1 SubError: %2").arg(i).arg(subErrors_.at(i)->logDescription());
  return text;
}
