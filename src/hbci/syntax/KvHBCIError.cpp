#include "KvHBCIError.h"

#include "Localization.h"

KvHBCIError::KvHBCIError(qint32 type) : type_(type), date_(QDateTime::currentDateTime()) {}

QString KvHBCIError::errorText() {
  return kvp::Localization::localizedStringOrEmpty(QStringLiteral("_ERROR"), QStringLiteral("KvHBCI"));
}

KvHBCIErrorPtr KvHBCIError::informationWithTitleDescription(const QString& title, const QString& description) {
  auto error = std::make_shared<KvHBCIError>(Information);
  error->title_ = title;
  error->error_description_ = description;
  return error;
}

KvHBCIErrorPtr KvHBCIError::warningWithTitleDescription(const QString& title, const QString& description) {
  auto error = std::make_shared<KvHBCIError>(Warning);
  error->title_ = title;
  error->error_description_ = description;
  return error;
}

KvHBCIErrorPtr KvHBCIError::errorWithTitleDescription(const QString& title, const QString& description) {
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
  for (const KvHBCIErrorPtr& sub : subErrors_) items.append(std::shared_ptr<const KvLibraryError>(sub));
  return items;
}

QString KvHBCIError::description() const {
  QString word;
  switch (type_) {
    case Information: word = QStringLiteral("INFORMATION"); break;
    case Warning: word = QStringLiteral("WARNING"); break;
    case Error: word = QStringLiteral("ERROR"); break;
    case Question: word = QStringLiteral("QUESTION"); break;
    default: word = QStringLiteral("UNKNOWN"); break;
  }
  QString text = QStringLiteral("KvError(%1): %2: %3").arg(word, title_, error_description_);
  if (!subErrors_.isEmpty()) text += QStringLiteral(" SubErrors: %1").arg(subErrors_.size());
  return text;
}
