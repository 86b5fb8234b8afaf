#include "KvCNumberFormatter.h"
#include "KvCOnlineAccountSyncManager.h"
#include "KvHelper.h"

#include "Decimal.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QVariant>

namespace {

std::optional<kvp::Decimal> importDataDecimal(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  if (value.metaType() == QMetaType::fromType<kvp::Decimal>()) return value.value<kvp::Decimal>();
  bool ok = false;
  const kvp::Decimal read = kvp::Decimal::fromString(value.toString(), &ok);
  if (!ok) return std::nullopt;
  return read;
}

}  // namespace

bool KvCOnlineAccountSyncManager::sameMT940ImportDataDictsDictB(
    const std::optional<QVariantMap>& optionalA, const std::optional<QVariantMap>& optionalB) {
  if (!optionalA || !optionalB) return false;
  const QVariantMap& dictA = *optionalA;
  const QVariantMap& dictB = *optionalB;
  const QString line61 = QStringLiteral("61");
  const QString line86 = QStringLiteral("86");
  if (dictA.contains(line61) != dictB.contains(line61)) return false;
  if (dictA.contains(line61) &&
      dictA.value(line61).toByteArray() != dictB.value(line61).toByteArray())
    return false;
  if (dictA.contains(line86) != dictB.contains(line86)) return false;
  if (!dictA.contains(line86)) return true;
  const QByteArray a = dictA.value(line86).toByteArray();
  const QByteArray b = dictB.value(line86).toByteArray();
  if (a == b) return true;
  // A structured field 86 starts with the business-transaction code, which banks have been
  // seen to change between two deliveries of one booking.
  return a.size() == b.size() && a.size() >= 4 && a.mid(3) == b.mid(3);
}

bool KvCOnlineAccountSyncManager::sameDKKKUImportDataDictsDictB(
    const std::optional<QVariantMap>& optionalA, const std::optional<QVariantMap>& optionalB) {
  if (!optionalA || !optionalB) return false;
  const QVariantMap& dictA = *optionalA;
  const QVariantMap& dictB = *optionalB;
  const QString key = QStringLiteral("original_data");
  if (!dictA.contains(key) || !dictB.contains(key)) return false;
  return dictA.value(key).toByteArray() == dictB.value(key).toByteArray();
}

bool KvCOnlineAccountSyncManager::sameOFXImportDataDictsDictB(
    const std::optional<QVariantMap>& optionalA, const std::optional<QVariantMap>& optionalB) {
  if (!optionalA || !optionalB) return false;
  const QVariantMap& dictA = *optionalA;
  const QVariantMap& dictB = *optionalB;
  const QString original = QStringLiteral("originalDataString");
  if (!dictA.contains(original) || !dictB.contains(original)) return false;
  if (dictA.value(original).toString() == dictB.value(original).toString()) return true;

  const QString fitid = QStringLiteral("fiTransactionID");
  const QString posted = QStringLiteral("datePosted");
  const QString amount = QStringLiteral("amount");
  if (!dictA.contains(fitid) || !dictB.contains(fitid)) return false;
  if (dictA.value(fitid).toString() != dictB.value(fitid).toString()) return false;
  const QDateTime dateA = dictA.value(posted).toDateTime();
  const QDateTime dateB = dictB.value(posted).toDateTime();
  if (!dateA.isValid() || !dateB.isValid()) return false;
  if (!KvHelper::helper()->sameDateDate2(dateA, dateB)) return false;
  const std::optional<kvp::Decimal> amountA = importDataDecimal(dictA.value(amount));
  const std::optional<kvp::Decimal> amountB = importDataDecimal(dictB.value(amount));
  if (!amountA || !amountB || amountA->isNaN() || amountB->isNaN()) return false;
  const kvp::DecimalHandler& handler = KvCNumberFormatter::standardKavaroNumberHandler();
  return amountA->roundingAccordingToBehavior(handler) ==
         amountB->roundingAccordingToBehavior(handler);
}
