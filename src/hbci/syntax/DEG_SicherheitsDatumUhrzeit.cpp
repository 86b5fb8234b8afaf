#include "DEG_SicherheitsDatumUhrzeit.h"

#include "Calendar.h"

DEG_SicherheitsDatumUhrzeit::DEG_SicherheitsDatumUhrzeit()
    : DEG_SicherheitsDatumUhrzeit(QDateTime::currentDateTimeUtc()) {}

DEG_SicherheitsDatumUhrzeit::DEG_SicherheitsDatumUhrzeit(const QDateTime& instant) {
  // One calendar for all groups: making an ICU calendar costs more than the whole message.
  // The calendar is thread-safe; it keeps the process time zone of its first use, as the
  // format helper's calendar does.
  static const kvp::Calendar calendar;
  const kvp::DateComponents c = calendar.components(instant);
  const QLatin1Char zero('0');
  datum_ = QStringLiteral("%1%2%3")
               .arg(c.year, 4, 10, zero)
               .arg(c.month, 2, 10, zero)
               .arg(c.day, 2, 10, zero);
  uhrzeit_ = QStringLiteral("%1%2%3")
                 .arg(c.hour, 2, 10, zero)
                 .arg(c.minute, 2, 10, zero)
                 .arg(c.second, 2, 10, zero);
}

KvHBCILayout DEG_SicherheitsDatumUhrzeit::layout() const {
  KvHBCILayout l;
  l.add(KvHBCIElement::number(bezeichner_));
  l.add(datum_.isEmpty() ? KvHBCIElement::omitted() : KvHBCIElement::code(datum_));
  l.add(datum_.isEmpty() || uhrzeit_.isEmpty() ? KvHBCIElement::omitted()
                                               : KvHBCIElement::code(uhrzeit_));
  return l;
}
