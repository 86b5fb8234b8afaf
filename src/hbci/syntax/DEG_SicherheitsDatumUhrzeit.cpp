#include "DEG_SicherheitsDatumUhrzeit.h"

#include "Calendar.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"

DEG_SicherheitsDatumUhrzeit::DEG_SicherheitsDatumUhrzeit()
    : DEG_SicherheitsDatumUhrzeit(QDateTime::currentDateTimeUtc()) {}

DEG_SicherheitsDatumUhrzeit::DEG_SicherheitsDatumUhrzeit(const QDateTime& instant) {
  // One calendar for all groups: making an ICU calendar costs more than the whole message.
  // The calendar is thread-safe; it keeps the process time zone of its first use, as the
  // format helper's calendar does.
  static const kvp::Calendar calendar;
  // A message writes two of these groups for the same second, and a dialog many in a row: the
  // texts of the last second are kept per thread (the calendar's zone never changes, so the
  // same second always gives the same texts).
  struct LastSecond {
    qint64 second = 0;
    bool valid = false;
    QString datum;
    QString uhrzeit;
  };
  thread_local LastSecond last;
  const bool cacheable = instant.isValid();
  const qint64 msecs = cacheable ? instant.toMSecsSinceEpoch() : 0;
  const qint64 second = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
  if (cacheable && last.valid && last.second == second) {
    datum_ = last.datum;
    uhrzeit_ = last.uhrzeit;
    return;
  }
  const auto remember = [&] {
    if (cacheable) {
      last.second = second;
      last.valid = true;
      last.datum = datum_;
      last.uhrzeit = uhrzeit_;
    }
  };
  const kvp::DateComponents c = calendar.components(instant);
  const bool plain = c.year >= 0 && c.year <= 9999 && c.month >= 0 && c.month <= 99 && c.day >= 0 &&
                     c.day <= 99 && c.hour >= 0 && c.hour <= 99 && c.minute >= 0 &&
                     c.minute <= 99 && c.second >= 0 && c.second <= 99;
  if (plain) {
    // Fixed-width digits written directly: formatting through QString::arg costs more than
    // the rest of the group.
    const auto put = [](char16_t* at, int value, int width) {
      for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
      }
    };
    char16_t date[8];
    put(date, c.year, 4);
    put(date + 4, c.month, 2);
    put(date + 6, c.day, 2);
    char16_t time[6];
    put(time, c.hour, 2);
    put(time + 2, c.minute, 2);
    put(time + 4, c.second, 2);
    datum_ = QString(reinterpret_cast<const QChar*>(date), 8);
    uhrzeit_ = QString(reinterpret_cast<const QChar*>(time), 6);
    remember();
    return;
  }
  const QLatin1Char zero('0');
  datum_ = QStringLiteral("%1%2%3")
               .arg(c.year, 4, 10, zero)
               .arg(c.month, 2, 10, zero)
               .arg(c.day, 2, 10, zero);
  uhrzeit_ = QStringLiteral("%1%2%3")
                 .arg(c.hour, 2, 10, zero)
                 .arg(c.minute, 2, 10, zero)
                 .arg(c.second, 2, 10, zero);
  remember();
}

const KvHBCIGroupDeclaration* DEG_SicherheitsDatumUhrzeit::declaration() const {
  return &KvHBCIDeclarations::sicherheitsDatumUhrzeit();
}

KvHBCIElement DEG_SicherheitsDatumUhrzeit::value(const char* key) const {
  namespace Key = KvHBCIKey;
  if (key == Key::DEG_SicherheitsDatumUhrzeitCode) return KvHBCIElement::number(bezeichner_);
  if (datum_.isEmpty()) return KvHBCIElement::omitted();
  if (key == Key::DEG_SicherheitsDatumUhrzeitDatum) return KvHBCIElement::code(datum_);
  return key == Key::DEG_SicherheitsDatumUhrzeitUhrzeit && !uhrzeit_.isEmpty()
             ? KvHBCIElement::code(uhrzeit_)
             : KvHBCIElement::omitted();
}
