/*
 * Fills a card's fields from the service's dictionary and supplies the typed readers that the card
 * classes and the controller use on such dictionaries. The readers test the stored type instead of
 * letting QVariant convert, so a value of the wrong type counts as missing. The delegate and the
 * display name are worked out on each call from the current state.
 */
#include "KvSmartCard.h"

#include "KvChipcardDelegateHolder.h"
#include "KvSmartCardReader.h"

#include "Localization.h"

#include <optional>

namespace {

quint64 unsignedValue(const QVariantMap& dict, const QString& key) {
  const auto value = KvSmartCard::integerValue(dict, key);
  // Negative numbers become 0 as well; a plain cast would turn -1 into the largest unsigned value.
  return value && *value > 0 ? quint64(*value) : 0;
}

}  // namespace

KvSmartCard::KvSmartCard(std::shared_ptr<KvSmartCardReader> reader, const QVariantMap& dict)
    : cardReader_(std::move(reader)) {
  cardID_ = stringValue(dict, QStringLiteral("xpcCommCardID"));
  cardType_ = stringValue(dict, QStringLiteral("xpcCommCardType"));
  const QVariant features = dict.value(QStringLiteral("xpcCommFeaturesArray"));
  if (features.typeId() == QMetaType::QVariantList) {
    for (const QVariant& feature : features.toList())
      if (feature.typeId() == QMetaType::QString) readerFeatures_.append(feature.toString());
  }
  hasElectronicPurseApplication_ =
      boolValue(dict, QStringLiteral("xpcCommCardHasElectronicPurseApplication"));
  electronicPurseAmount_ = unsignedValue(dict, QStringLiteral("xpcCommCardElectronicPurseAmount"));
  electronicPurseMaxAmount_ =
      unsignedValue(dict, QStringLiteral("xpcCommCardElectronicPurseMaxAmount"));
  electronicPurseMaxTransactionAmount_ =
      unsignedValue(dict, QStringLiteral("xpcCommCardElectronicPurseMaxTransactionAmount"));
  electronicPurseMaxDebitAmountWithoutMAC_ =
      unsignedValue(dict, QStringLiteral("xpcCommCardElectronicPurseMaxDebitAmountWithoutMAC"));
  isGesundheitskarte_ = boolValue(dict, QStringLiteral("xpcCommCardIsHealthCareCard"));
  // Must follow the feature loop. The member starts as true for cards made without a dictionary,
  // so here a missing feature list sets it to false.
  readerCanVerifyPIN_ = readerFeatures_.contains(kFeatureVerifyPinDirect);
}

KvSmartCard::~KvSmartCard() = default;

KvHBCIChipcardProtocol* KvSmartCard::delegate() const {
  // Looked up on every call, so a delegate placed in the holder later also reaches cards that
  // already exist.
  return delegate_ ? delegate_ : KvChipcardDelegateHolder::chipcardDelegate();
}

QString KvSmartCard::cardName() const {
  return kvp::Localization::localizedString(isGesundheitskarte_
                                                ? QStringLiteral("_HEALTH_CHIPCARD")
                                                : QStringLiteral("_UNKNOWN_CHIPCARD"),
                                            QStringLiteral("KvHBCI"));
}

QString KvSmartCard::stringValue(const QVariantMap& dict, const QString& key) {
  const QVariant value = dict.value(key);
  // The type test matters because toString would also turn a number into text.
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool KvSmartCard::boolValue(const QVariantMap& dict, const QString& key) {
  const QVariant value = dict.value(key);
  // Bool needs its own branch, as integerValue does not accept that type. Otherwise any non-zero
  // integer is true, and a missing value or text such as "true" is false.
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  const auto number = integerValue(dict, key);
  return number && *number != 0;
}

std::optional<qint64> KvSmartCard::integerValue(const QVariantMap& dict, const QString& key) {
  const QVariant value = dict.value(key);
  // Strings and floating-point numbers end in the default branch, so callers can tell a missing or
  // unusable value from a real 0.
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
      return value.toLongLong();
    case QMetaType::ULongLong:
      // Above the signed range no field of the service makes sense.
      if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
      return qint64(value.toULongLong());
    default:
      return std::nullopt;
  }
}

QByteArray KvSmartCard::dataValue(const QVariantMap& dict, const QString& key) {
  const QVariant value = dict.value(key);
  return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}
