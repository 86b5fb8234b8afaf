#pragma once

#include "Decimal.h"
#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <functional>
#include <optional>

class KvCOpenDatabaseManager;
class QWidget;

// Asks the user for an exchange rate the database lacks ("1 EUR = … USD") in an alert with one
// field, and stores the answer as the user's rate from the given day on; every amount that
// converts with it is brought up to date by the database. A text that is no rate is refused with
// a message and nothing is stored. Class functions only; main thread only.
class KvExchangeRateQuestion {
 public:
  // Queues the question on the database's dialog queue (as a sheet of `holder` when given);
  // `stored` runs after a rate was stored. False when the question could not be shown.
  static bool ask(KvCOpenDatabaseManager* database, QWidget* holder, const QString& from,
                  const QString& to, const QDateTime& date, std::function<void()> stored = {});
  // When `error` or one of its sub-errors refuses a transfer for want of a rate, gives `error`
  // a button that asks for that rate and then runs `retry` (beside an OK button). True when the
  // button was added.
  static bool offerRateForError(const KvErrorPtr& error, KvCOpenDatabaseManager* database,
                                QWidget* holder, std::function<void()> retry);
  // The rate in the user's text: one number above 0, read as the amount fields read it; none
  // otherwise.
  static std::optional<kvp::Decimal> rateFromText(const QString& text);
};
