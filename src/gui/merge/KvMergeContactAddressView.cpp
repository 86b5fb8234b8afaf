/*
 * Turns an address record into the texts its base view shows, putting the country's name in place
 * of the stored ISO code.
 */
#include "KvMergeContactAddressView.h"

#include "KvCCountryManager.h"
#include "KvMergeObjectReader.h"

namespace R = KvMergeObjectReader;

KvMergeContactAddressView::KvMergeContactAddressView(const QRectF& frame, QWidget* parent)
    : KvMergeContactRecordView(frame, parent,
                               {{"street"}, {"zip"}, {"city"}, {"state"}, {"country"}}) {}

QStringList KvMergeContactAddressView::valuesOfRecord(const QVariant& record) const {
  // The base pairs values with properties by index, so an empty text holds the place of a missing
  // one.
  QStringList values;
  for (const char* key : {"street", "zip", "city", "state"})
    values << R::text(record, QLatin1String(key)).value_or(QString());
  QString country;
  const QString code = R::text(record, QStringLiteral("country")).value_or(QString());
  // An unknown code leaves the country empty, which drops its line.
  if (!code.isEmpty())
    if (const auto known = KvCCountryManager::sharedManager().countryForIsoCode(code))
      country = known->name();
  values << country;
  return values;
}
