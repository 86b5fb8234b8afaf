#include "KavaroHBCIController.h"

KavaroHBCIController& KavaroHBCIController::defaultHBCIController() {
  static KavaroHBCIController shared;
  return shared;
}

QString KavaroHBCIController::applicationName() const {
  const std::lock_guard lock(mutex_);
  return applicationName_;
}

void KavaroHBCIController::setApplicationName(const QString& name) {
  const std::lock_guard lock(mutex_);
  applicationName_ = name.isEmpty() || name.size() > 25 ? QStringLiteral("BreloraHBCI") : name;
}

QString KavaroHBCIController::applicationVersion() const {
  const std::lock_guard lock(mutex_);
  return applicationVersion_;
}

void KavaroHBCIController::setApplicationVersion(const QString& version) {
  const std::lock_guard lock(mutex_);
  applicationVersion_ = version.isEmpty() || version.size() > 5 ? QStringLiteral("1.0.7") : version;
}

namespace {

QString withoutBlanks(const QString& text) {
  QString cleaned = text.trimmed();
  cleaned.remove(QLatin1Char(' '));
  return cleaned;
}

QString withoutLeadingZeros(const QString& text) {
  qsizetype first = 0;
  while (first < text.size() && text.at(first) == QLatin1Char('0')) ++first;
  return first == text.size() ? text : text.mid(first);
}

}  // namespace

bool KavaroHBCIController::sameAccountIDID2(const std::optional<QString>& first,
                                            const std::optional<QString>& second) {
  if (!first || !second) return false;
  if (*first == *second) return true;
  const QString a = withoutBlanks(*first);
  const QString b = withoutBlanks(*second);
  return a == b || withoutLeadingZeros(a) == withoutLeadingZeros(b);
}

bool KavaroHBCIController::doesBankWithBicAllowUmlautCharactersInSepaMessage(
    const std::optional<QString>& bic) {
  return !bic || !bic->contains(QLatin1String("PBNKDEFF"));
}

QString KavaroHBCIController::sepaCharacterSetForBankWithBIC(const std::optional<QString>& bic) {
  QString set =
      QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789':?,- (+.)/");
  if (doesBankWithBicAllowUmlautCharactersInSepaMessage(bic))
    set += QStringLiteral("\u00e4\u00f6\u00fc\u00c4\u00d6\u00dc\u00df");
  return set;
}
