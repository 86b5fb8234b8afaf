#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <optional>

class KvDateTextView;

// What a date editor tells its owner: every accepted change, and (optionally) the chance to
// replace a proposed date.
class KvDateTextViewProtocol {
 public:
  virtual ~KvDateTextViewProtocol() = default;
  // A change was accepted: the new date (invalid for no date) and the field's text.
  virtual void dateViewDidChangeDateWithStringValue(KvDateTextView& view, const QDateTime& date,
                                                    const QString& text) = 0;
  // The date to use instead of `toDate`: an invalid date for none. No answer (the default) means
  // the owner does not replace dates.
  virtual std::optional<QDateTime> realDateForDateViewWhenTryingToChangeDateFromDateToDate(
      KvDateTextView& /*view*/, const QDateTime& /*fromDate*/, const QDateTime& /*toDate*/) {
    return std::nullopt;
  }
};
