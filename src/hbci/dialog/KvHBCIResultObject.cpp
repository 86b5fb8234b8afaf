/*
 * Gathers what one job yields: bank messages are sorted by return code into three lists, and
 * values are kept in one map from key to std::any. The balance accessors are a typed way into that
 * same map under a fixed key, so replacing the whole map also replaces the balance. The
 * description walks the three lists and the map, and can spell out only those kinds of value that
 * are tested for here.
 */
#include "KvHBCIResultObject.h"

#include "KvHBCIResultBankMessage.h"
#include "KvHBCIResult_AccountBalance.h"
#include "KvHBCISegmentHIKIM.h"

#include <QtCore/QVariant>

namespace {

const QString kAccountBalance = QStringLiteral("accountBalance");

QString listText(const QList<std::shared_ptr<KvHBCIResultBankMessage>>& messages) {
  QStringList lines;
  for (const auto& message : messages) lines << QStringLiteral("    ") + message->description();
  return QStringLiteral("(\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
}

// The text of a stored value where its kind is known here, else its kind's name.
QString valueText(const std::any& value) {
  // The pointer form of any_cast gives null on a mismatch instead of throwing, so the tests can be
  // chained. It matches the stored type exactly: a balance held as a shared_ptr to const would
  // fall through to the type name.
  if (const auto* balance = std::any_cast<std::shared_ptr<KvHBCIResult_AccountBalance>>(&value))
    return *balance ? (*balance)->description() : QStringLiteral("(null)");
  if (const auto* text = std::any_cast<QString>(&value)) return *text;
  if (const auto* variant = std::any_cast<QVariant>(&value)) return variant->toString();
  return QStringLiteral("<%1>").arg(QString::fromLatin1(value.type().name()));
}

}  // namespace

void KvHBCIResultObject::setObjectForKey(std::any value, const QString& key) {
  // An empty value leaves an earlier entry under the key in place; it does not delete it.
  if (!value.has_value()) return;
  values_[key] = std::move(value);
}

std::any KvHBCIResultObject::objectForKey(const QString& key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? std::any() : it->second;
}

void KvHBCIResultObject::setAccountBalance(std::shared_ptr<KvHBCIResult_AccountBalance> balance) {
  if (balance) setObjectForKey(std::move(balance), kAccountBalance);
}

std::shared_ptr<KvHBCIResult_AccountBalance> KvHBCIResultObject::accountBalance() const {
  return valueForKey<std::shared_ptr<KvHBCIResult_AccountBalance>>(kAccountBalance)
      .value_or(nullptr);
}

void KvHBCIResultObject::addHBCIMessagesFromArray(const std::optional<QList<std::any>>& messages) {
  if (!messages) return;
  for (const std::any& entry : *messages) {
    if (const auto* message = std::any_cast<std::shared_ptr<KvHBCIResultBankMessage>>(&entry)) {
      if (!*message) continue;
      const qint64 code = (*message)->error_code();
      // The tests run from the highest range down, so each needs only its lower bound: 9010 goes
      // to the errors, 3040 to the warnings, 20 to the successes. Entries are appended, so passing
      // the same list twice doubles them.
      if (code > 8999)
        errors_.append(*message);
      else if (code > 2999)
        warnings_.append(*message);
      else
        successes_.append(*message);
    } else if (const auto* hikim = std::any_cast<std::shared_ptr<KvHBCISegmentHIKIM>>(&entry)) {
      if (*hikim) kreditinstitutsmeldungen_.append(*hikim);
    }
  }
}

QString KvHBCIResultObject::description() const {
  QString text = QString::asprintf("KvHBCIResultObject (%p)", static_cast<const void*>(this));
  if (!errors_.isEmpty()) text += QStringLiteral("\nErrors:\n") + listText(errors_);
  if (!successes_.isEmpty()) text += QStringLiteral("\nSuccess Messages:\n") + listText(successes_);
  if (!warnings_.isEmpty()) text += QStringLiteral("\nWarnings and Hints:\n") + listText(warnings_);
  if (!values_.empty()) {
    QString dict = QStringLiteral("{\n");
    for (const auto& [key, value] : values_)
      dict += QStringLiteral("    %1 = %2;\n").arg(key, valueText(value));
    text += QStringLiteral("\nValues:\n") + dict + QLatin1Char('}');
  }
  return text;
}
