#include "KvHBCI_HKTUE_JobValues.h"

#include "KvHBCIError.h"
#include "Calendar.h"
#include "KvHBCIParameterObjectHKTUA.h"
#include "KvHBCIParameterObjectHKTUE.h"
#include "KvHBCI_HKUEB_JobValues.h"

#include <QtCore/QTimeZone>

namespace {

struct LeadTimes {
  std::optional<qint64> minimum;
  std::optional<qint64> maximum;
};

LeadTimes leadTimesOf(const KvHBCIParameterObject* parameters) {
  if (const auto* p = dynamic_cast<const KvHBCIParameterObjectHKTUE*>(parameters))
    return {p->minimaleVorlaufzeit(), p->maximaleVorlaufzeit()};
  if (const auto* p = dynamic_cast<const KvHBCIParameterObjectHKTUA*>(parameters))
    return {p->minimaleVorlaufzeit(), p->maximaleVorlaufzeit()};
  return {};
}

// "yyyyMMdd", eight ASCII digits of a real day.
std::optional<QDate> executionDay(const QString& text) {
  if (text.size() != 8) return std::nullopt;
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return std::nullopt;
  const QDate day(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
  if (!day.isValid()) return std::nullopt;
  return day;
}

}  // namespace

bool KvHBCI_HKTUE_JobValues::validValues(KvHBCIErrorPtr* errorSlot) const {
  if (!validParameters(errorSlot, QStringLiteral("HKTUE!"))) return false;
  const KvHBCIErrorPtr collector = makeCollector();
  KvHBCI_HKUEB_JobValues::checkTransferFields(*this, jobParameters.get(), *collector);

  const QString field = localized("_HBCI_EXECUTION_DATE");
  if (!isNullOrEmpty(ausfuehrungsdatum, field, *collector)) {
    // The window counts calendar days from now, so a day with a clock change in it is still
    // one day: 86400 s would skip "tomorrow" late on the evening before a spring change.
    // Days are those of the application's time zone.
    const QTimeZone zone(kvp::Calendar::defaultTimeZoneId().toUtf8());
    const QDateTime now = (clock ? clock() : QDateTime::currentDateTime())
                              .toTimeZone(zone.isValid() ? zone : QTimeZone::utc());
    const LeadTimes lead = leadTimesOf(jobParameters.get());
    const QDateTime earliest = now.addDays(lead.minimum.value_or(0));
    const QDateTime latest = now.addDays(lead.maximum.value_or(0));
    const std::optional<QDate> day = executionDay(*ausfuehrungsdatum);
    if (!day || *day < earliest.date() || *day > latest.date()) {
      const QString form = QStringLiteral("dd.MM.yyyy");
      collector->addSubError(KvHBCIError::errorWithTitleDescription(
          QStringLiteral("%1 %2").arg(field, localized("_VALUE_HAS_INVALID_VALUE")),
          withArguments(localized("_HBCI_INVALID_DATE"),
                        {earliest.toString(form), latest.toString(form)})));
    }
  }
  return handOn(collector, errorSlot);
}
