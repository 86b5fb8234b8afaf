/*
 * Supplies the default behaviour of job objects and the checks their subclasses share. A check
 * either tests only that bank parameters are present, or makes a collector, passes it through the
 * field checks and ends with `handOn`, which decides the result by whether sub-errors were added.
 * The field checks put the field's name in their texts, not its value.
 */
#include "KvHBCIJobValues.h"

#include "KvDTAUSConversion.h"
#include "KvHBCIError.h"
#include "KvHBCIHelper.h"
#include "Localization.h"

KvHBCIJobValues::KvHBCIJobValues(std::shared_ptr<KvHBCIParameterObject> parameterObject)
    : jobParameters(std::move(parameterObject)) {}

KvHBCIJobValues::~KvHBCIJobValues() = default;
// Only pointers are copied, so both jobs share the parameter object and the sub-jobs; a name
// already looked up comes along.
KvHBCIJobValues::KvHBCIJobValues(const KvHBCIJobValues&) = default;
KvHBCIJobValues& KvHBCIJobValues::operator=(const KvHBCIJobValues&) = default;

QString KvHBCIJobValues::placeholderJobCode() {
  return QStringLiteral("Internal error: Segment code not set in JobValue object.");
}

std::optional<QString> KvHBCIJobValues::jobName() const {
  // The outer optional says the lookup has run, the inner one whether it found a name, so a miss
  // is remembered too. A constructor could not do this: the virtual `jobCode()` would not reach
  // the subclass there.
  if (!jobName_) jobName_ = KvHBCIHelper::helper().nameForSegment(jobCode());
  return *jobName_;
}

QString KvHBCIJobValues::localized(const char* key) {
  return kvp::Localization::localizedStringOrEmpty(QString::fromLatin1(key),
                                                   QStringLiteral("KvHBCI"));
}

QString KvHBCIJobValues::withArguments(QString format, const QStringList& arguments) {
  return kvp::filledInOrder(std::move(format), arguments);
}

bool KvHBCIJobValues::validValues(KvHBCIErrorPtr* errorSlot) const {
  return validParameters(errorSlot);
}

bool KvHBCIJobValues::validParameters(KvHBCIErrorPtr* errorSlot,
                                      const std::optional<QString>& codeText) const {
  if (jobParameters) return true;
  const KvHBCIErrorPtr error = KvHBCIError::errorWithTitleDescription(
      localized("_MISSING_JOB_PARAMETERS"),
      QStringLiteral("%1 %2").arg(localized("_MISSING_JOB_PARAMETERS_DESC"),
                                  codeText.value_or(jobCode())));
  KvHBCIError::report(errorSlot, error);
  return false;
}

bool KvHBCIJobValues::validParametersFixedMessage(KvHBCIErrorPtr* errorSlot) const {
  if (jobParameters) return true;
  KvHBCIError::report(errorSlot,
                      KvHBCIError::errorWithTitleDescription(
                          QStringLiteral("Missing Job Parameters"),
                          QStringLiteral("No job parameters for %1 set!").arg(jobCode())));
  return false;
}

KvHBCIErrorPtr KvHBCIJobValues::makeCollector() {
  return KvHBCIError::errorWithTitleDescription(localized("_SOME_VALUES_ARE_INVALID"), QString());
}

bool KvHBCIJobValues::handOn(const KvHBCIErrorPtr& collector, KvHBCIErrorPtr* errorSlot) {
  // Without sub-errors the slot stays untouched.
  if (collector->hbciSubErrors().isEmpty()) return true;
  KvHBCIError::report(errorSlot, collector);
  return false;
}

bool KvHBCIJobValues::isNullOrEmpty(const std::optional<QString>& value, const QString& fieldName,
                                    KvHBCIError& collector) {
  // Nothing is trimmed, so a value of spaces counts as present.
  if (value && !value->isEmpty()) return false;
  collector.addSubError(KvHBCIError::errorWithTitleDescription(
      QStringLiteral("%1 %2").arg(fieldName, invalidLengthErrorMsg()), QString()));
  return true;
}

bool KvHBCIJobValues::isNumeric(const std::optional<QString>& value, const QString& fieldName,
                                KvHBCIError& collector) {
  if (!value) return true;
  // Outer spaces are tolerated but stay in the caller's value: " 1234 " passes, "12 34" fails.
  const QString trimmed = value->trimmed();
  bool digitsOnly = true;
  for (const QChar c : trimmed) {
    // The explicit range admits ASCII digits only; `QChar::isDigit` would also accept digits of
    // other scripts.
    if (c < u'0' || c > u'9') {
      digitsOnly = false;
      break;
    }
  }
  if (digitsOnly) return true;
  collector.addSubError(KvHBCIError::errorWithTitleDescription(
      QStringLiteral("%1 %2").arg(fieldName, invalidCharactersErrorMsg()), QString()));
  return false;
}

bool KvHBCIJobValues::isDTAUSString(const std::optional<QString>& value, const QString& fieldName,
                                    KvHBCIError& collector) {
  // An absent value gets the same invalid-characters text as a rejected one.
  if (value && KvDTAUSConversion::isValidString(*value)) return true;
  collector.addSubError(KvHBCIError::errorWithTitleDescription(
      QStringLiteral("%1 %2").arg(fieldName, invalidCharactersErrorMsg()), QString()));
  return false;
}
