/*
 * Turns a contact's bank account record into the texts that the shared record view displays. The
 * constructor names the fields and their captions, and valuesOfRecord() returns one text per field
 * in the same order, so a new field must be added in both places.
 */
#include "KvMergeContactAccountRelationshipView.h"

#include "KvCCountryManager.h"
#include "KvMergeObjectReader.h"

namespace R = KvMergeObjectReader;

KvMergeContactAccountRelationshipView::KvMergeContactAccountRelationshipView(const QRectF& frame,
                                                                             QWidget* parent)
    : KvMergeContactRecordView(
          frame, parent,
          {{"account_id", "_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_ACCOUNT_ID"},
           {"bank_id", "_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_BANK_ID"},
           {"iban", "_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_IBAN"},
           {"bic", "_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_BIC"},
           {"bank_name"},
           {"country", nullptr, false}}) {}

QStringList KvMergeContactAccountRelationshipView::valuesOfRecord(const QVariant& record) const {
  QStringList values;
  // A missing value adds an empty string instead of being skipped, so later values keep their
  // positions.
  for (const char* key : {"account_id", "bank_id", "iban", "bic", "bank_name"})
    values << R::text(record, QLatin1String(key)).value_or(QString());
  // The country is stored as a number and shown by name; a missing or unknown code leaves the text
  // empty.
  QString country;
  if (const auto code = R::integer(record, QStringLiteral("country")))
    if (const auto known = KvCCountryManager::sharedManager().countryForHBCICode(*code))
      country = known->name();
  values << country;
  return values;
}
