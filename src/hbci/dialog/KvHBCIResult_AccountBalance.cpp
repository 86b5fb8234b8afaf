/*
 * Turns parsed balance segments, nested QVariantMaps of text, into a balance object. The HISAL
 * path first narrows several segments to those that can belong to the settings' account; then both
 * paths pick the segment whose booking moment lies nearest to now and hand it to fromSegment,
 * which reads amount, currency, date and time. The HISAL path alone adds account and bank
 * afterwards. A null result means that no balance could be chosen or read.
 */
#include "KvHBCIResult_AccountBalance.h"

#include "Calendar.h"
#include "KavaroHBCIController.h"
#include "KvHBCICharacters.h"
#include "KvHBCIKeys.h"
#include "KvHBCIOnlineAccountSettings.h"

#include <QtCore/QTimeZone>

namespace {

const QString kBookedBalance = KV_HBCI_KEY(HISAL_GebuchterSaldo_Dict);
const QString kAccount = KV_HBCI_KEY(HISAL_KontoverbindungAuftraggeber_Dict);

// Accepts only a variant that really holds a QString; a missing key or a number gives none instead
// of a converted text.
std::optional<QString> textOf(const QVariantMap& dict, const QString& key) {
  const QVariant value = dict.value(key);
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString();
}

// "yyyyMMddHHmmss" in the application's time zone; none when it names no moment.
std::optional<QDateTime> momentOf(const QString& date, const QString& time) {
  const QString text = date + time;
  // The fixed length makes the cuts below valid: "20240131" with "120000" gives 14 digits, while a
  // four-digit time gives 12 and so no moment.
  if (text.size() != 14 || !KvHBCICharacters::allDigits(text)) return std::nullopt;
  const QDate day(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
  const QTime clock(text.mid(8, 2).toInt(), text.mid(10, 2).toInt(), text.mid(12, 2).toInt());
  if (!day.isValid() || !clock.isValid()) return std::nullopt;
  const QTimeZone zone(kvp::Calendar::defaultTimeZoneId().toUtf8());
  const QDateTime moment(day, clock, zone.isValid() ? zone : QTimeZone::utc());
  if (!moment.isValid()) return std::nullopt;
  return moment;
}

}  // namespace

std::optional<kvp::Decimal> KvHBCIResult_AccountBalance::amountFromHbciString(const QString& text) {
  const qsizetype comma = text.indexOf(QLatin1Char(','));
  // Position 0 is refused along with a missing comma, so ",50" gives none: something must stand
  // before the comma.
  if (comma <= 0 || text.indexOf(QLatin1Char(','), comma + 1) >= 0) return std::nullopt;
  const QStringView whole = QStringView(text).left(comma);
  const QStringView fraction = QStringView(text).mid(comma + 1);
  if (!KvHBCICharacters::allDigits(fraction)) return std::nullopt;
  QString digits;
  if (whole.contains(u'.')) {
    // Grouping: a first group of 1 to 3 digits, then groups of exactly 3.
    const QList<QStringView> groups = whole.split(u'.');
    for (qsizetype i = 0; i < groups.size(); ++i) {
      const QStringView group = groups.at(i);
      // "1.234" splits into "1" and "234" and becomes "1234"; "12.34" fails on its second group,
      // and so does the empty group in "1..234".
      const bool sized = i == 0 ? group.size() >= 1 && group.size() <= 3 : group.size() == 3;
      if (!sized || !KvHBCICharacters::allDigits(group)) return std::nullopt;
      digits += group;
    }
  } else {
    if (!KvHBCICharacters::allDigits(whole)) return std::nullopt;
    digits = whole.toString();
  }
  // Only what a Decimal holds exactly: at most 38 significant digits and its exponent range.
  QString fractionDigits = fraction.toString();
  while (fractionDigits.endsWith(QLatin1Char('0'))) fractionDigits.chop(1);
  qsizetype leadingZeros = 0;
  while (leadingZeros < digits.size() && digits.at(leadingZeros) == QLatin1Char('0'))
    ++leadingZeros;
  // Zeros in front must not count against the digit limit. For "0,001" the whole part contributes
  // nothing and the fraction "001"; skipping its two zeros leaves one significant digit.
  const QString significant = (digits.mid(leadingZeros) + fractionDigits);
  qsizetype firstSignificant = 0;
  while (firstSignificant < significant.size() &&
         significant.at(firstSignificant) == QLatin1Char('0'))
    ++firstSignificant;
  if (significant.size() - firstSignificant > kvp::Decimal::maxDigits ||
      fractionDigits.size() > -kvp::Decimal::minExponent ||
      digits.size() - leadingZeros > kvp::Decimal::maxDigits + kvp::Decimal::maxExponent)
    return std::nullopt;
  // "100,00" has lost its fraction zeros by now and is parsed as "100", without a dangling point;
  // "1.234,50" becomes "1234.5".
  if (!fractionDigits.isEmpty()) digits += QLatin1Char('.') + fractionDigits;
  bool ok = false;
  const kvp::Decimal value = kvp::Decimal::fromString(digits, &ok);
  // A value that does not fit exactly gives no amount rather than a rounded one.
  if (!ok || value.isNaN()) return std::nullopt;
  return value;
}

qsizetype KvHBCIResult_AccountBalance::nearestSegment(const QList<QVariantMap>& segments,
                                                      const QString& balanceKey,
                                                      const QDateTime& now) {
  // Index 0 stands when no segment has a readable moment, so callers must pass a list that is not
  // empty.
  qsizetype chosen = 0;
  std::optional<qint64> best;
  for (qsizetype i = 0; i < segments.size(); ++i) {
    const QVariant balanceValue = segments.at(i).value(balanceKey);
    if (balanceValue.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap balance = balanceValue.toMap();
    const std::optional<QString> date = textOf(balance, KV_HBCI_KEY(Saldo_Datum));
    if (!date) continue;
    QString time = textOf(balance, KV_HBCI_KEY(Saldo_Uhrzeit)).value_or(QString());
    // Without a time the booking counts as noon. With now at 18:00, a balance of today without a
    // time is 21600 seconds away and beats one of yesterday at 20:00, which is 79200 away.
    if (time.isEmpty()) time = QStringLiteral("120000");
    const std::optional<QDateTime> moment = momentOf(*date, time);
    if (!moment) continue;
    const qint64 distance = qAbs(moment->secsTo(now));
    // The distance ignores direction, so a moment after now competes equally; on a tie the segment
    // that comes first in the list stays.
    if (!best || distance < *best) {
      best = distance;
      chosen = i;
    }
  }
  return chosen;
}

std::shared_ptr<KvHBCIResult_AccountBalance> KvHBCIResult_AccountBalance::fromSegment(
    const QVariantMap& segment, const QString& balanceKey) {
  const QVariantMap balanceDict = segment.value(balanceKey).toMap();
  const std::optional<QString> value = textOf(balanceDict, KV_HBCI_KEY(Saldo_Wert));
  const std::optional<QString> indicator =
      textOf(balanceDict, KV_HBCI_KEY(Saldo_SollHabenKennzeichen));
  // Value and indicator are both required, because the value carries no sign of its own. A value
  // that is present but unreadable still gives a balance, only without an amount.
  if (!value || !indicator) return nullptr;
  auto balance = std::make_shared<KvHBCIResult_AccountBalance>();
  std::optional<kvp::Decimal> amount = amountFromHbciString(*value);
  // "D" turns "12,50" into minus 12.5; any other indicator leaves the amount as it was read.
  if (amount && *indicator == QLatin1String("D")) amount = amount->negated();
  balance->amount_ = amount;
  balance->currency_ = textOf(balanceDict, KV_HBCI_KEY(Saldo_Waehrung)).value_or(QString());
  balance->date_ = textOf(balanceDict, KV_HBCI_KEY(Saldo_Datum)).value_or(QString());
  balance->time_ = textOf(balanceDict, KV_HBCI_KEY(Saldo_Uhrzeit));
  return balance;
}

std::shared_ptr<KvHBCIResult_AccountBalance>
KvHBCIResult_AccountBalance::createHbciAccountBalanceFromHisalSegments(
    const std::optional<QList<QVariantMap>>& segments, const KvHBCIOnlineAccountSettings& settings,
    const QDateTime& now) {
  if (!segments || segments->isEmpty()) return nullptr;
  QList<QVariantMap> kept;
  // A lone segment is accepted without comparing its account, so it works even when the settings
  // hold no account id.
  if (segments->size() == 1) {
    kept = *segments;
  } else {
    if (!settings.account_id || settings.account_id->isEmpty()) return nullptr;
    for (const QVariantMap& segment : *segments) {
      // A segment that names no account cannot be ruled out and stays a candidate.
      if (!segment.contains(kAccount)) {
        kept.append(segment);
        continue;
      }
      const std::optional<QString> number =
          textOf(segment.value(kAccount).toMap(), KV_HBCI_KEY(KTVKontonummer));
      if (number && KavaroHBCIController::sameAccountIDID2(number, settings.account_id))
        kept.append(segment);
    }
  }
  if (kept.isEmpty()) return nullptr;
  const QVariantMap& chosen =
      kept.at(kept.size() == 1 ? 0 : nearestSegment(kept, kBookedBalance, now));
  std::shared_ptr<KvHBCIResult_AccountBalance> balance = fromSegment(chosen, kBookedBalance);
  if (!balance || !chosen.contains(kAccount)) return balance;
  const QVariantMap account = chosen.value(kAccount).toMap();
  // The account map may use either of two sets of keys, so the number and the bank are each tried
  // under one key and then under the other.
  balance->account_id_ = textOf(account, KV_HBCI_KEY(KTI_Kontonummer));
  if (!balance->account_id_) balance->account_id_ = textOf(account, KV_HBCI_KEY(KTVKontonummer));
  QVariant bank = account.value(KV_HBCI_KEY(Kreditinstitutskennung_Dict));
  if (bank.typeId() != QMetaType::QVariantMap)
    bank = account.value(KV_HBCI_KEY(KTI_Kreditinstitutskennung_Dict));
  if (bank.typeId() == QMetaType::QVariantMap)
    balance->bank_id_ = textOf(bank.toMap(), KV_HBCI_KEY(Code));
  return balance;
}

std::shared_ptr<KvHBCIResult_AccountBalance>
KvHBCIResult_AccountBalance::createHbciAccountBalanceFromDikksSegments(
    const std::optional<QList<QVariantMap>>& segments, const QDateTime& now) {
  if (!segments || segments->isEmpty()) return nullptr;
  const QString key = KV_HBCI_KEY(DIKKS_AktuellerSaldoDict);
  // The check above guarantees that index 0, the fallback of nearestSegment, exists.
  return fromSegment(segments->at(nearestSegment(*segments, key, now)), key);
}

QString KvHBCIResult_AccountBalance::description() const {
  QString text = QStringLiteral("AccountBalance");
  if (bank_id_) text += QStringLiteral(" Bank:") + *bank_id_;
  if (account_id_) text += QStringLiteral(" Account:") + *account_id_;
  // The currency follows the amount without a space and is left out when there is no amount.
  if (amount_) text += QStringLiteral(" Amount:") + amount_->toString() + currency_;
  if (!date_.isEmpty()) text += QStringLiteral(" Date:") + date_;
  if (time_) text += QStringLiteral(" Time:") + *time_;
  return text;
}
