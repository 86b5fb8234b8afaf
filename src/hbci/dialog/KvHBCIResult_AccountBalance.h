#pragma once

#include "Decimal.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

class KvHBCIOnlineAccountSettings;

// The balance of one account from a balance answer: the booked balance of HISAL or the current
// credit-card balance of DIKKS. Texts stay as the bank sent them; the amount is exact. A value
// object, made once from an answer.
class KvHBCIResult_AccountBalance {
 public:
  // The balance of the settings' account among the parsed HISAL segments, or none. With several
  // segments the account must be known; among several candidates the one booked nearest `now`.
  static std::shared_ptr<KvHBCIResult_AccountBalance> createHbciAccountBalanceFromHisalSegments(
      const std::optional<QList<QVariantMap>>& segments,
      const KvHBCIOnlineAccountSettings& settings,
      const QDateTime& now = QDateTime::currentDateTime());
  static std::shared_ptr<KvHBCIResult_AccountBalance> createHbciAccountBalanceFromDikksSegments(
      const std::optional<QList<QVariantMap>>& segments,
      const QDateTime& now = QDateTime::currentDateTime());

  // A FinTS amount read exactly: digits with optional "." grouping, one ",", any number of
  // fraction digits ("1.234,56", "100,", "0,001"). Anything else gives none.
  static std::optional<kvp::Decimal> amountFromHbciString(const QString& text);

  const std::optional<kvp::Decimal>& amount() const { return amount_; }
  void setAmount(const std::optional<kvp::Decimal>& amount) { amount_ = amount; }
  const QString& date() const { return date_; }
  void setDate(const QString& date) { date_ = date; }
  const std::optional<QString>& time() const { return time_; }
  void setTime(const std::optional<QString>& time) { time_ = time; }
  const std::optional<QString>& account_id() const { return account_id_; }
  void setAccount_id(const std::optional<QString>& id) { account_id_ = id; }
  const std::optional<QString>& bank_id() const { return bank_id_; }
  void setBank_id(const std::optional<QString>& id) { bank_id_ = id; }
  const QString& currency() const { return currency_; }
  void setCurrency(const QString& currency) { currency_ = currency; }

  // "AccountBalance Bank:… Account:… Amount:…EUR Date:… Time:…", each piece only when known.
  QString description() const;

 private:
  static std::shared_ptr<KvHBCIResult_AccountBalance> fromSegment(const QVariantMap& segment,
                                                                  const QString& balanceKey);
  static qsizetype nearestSegment(const QList<QVariantMap>& segments, const QString& balanceKey,
                                  const QDateTime& now);

  std::optional<kvp::Decimal> amount_;
  QString date_;
  std::optional<QString> time_;
  std::optional<QString> account_id_;
  std::optional<QString> bank_id_;
  QString currency_;
};
