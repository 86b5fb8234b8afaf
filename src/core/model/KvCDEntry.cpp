/*
 * Answers questions about a transaction from its own fields and from its day balance, which
 * supplies both date and account. Without a day balance the date is invalid and the account null,
 * and the HTML summary leaves out the sections that depend on them. The summary collects its parts
 * through these same accessors and escapes each text before it goes into the markup.
 */
#include "KvCDEntry.h"

#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDSplitEntry.h"

#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "KvColor.h"
#include "Localization.h"

QDateTime KvCDEntry::date() const {
  const KvCDDayBalance* day = day_balance();
  return day ? day->date() : QDateTime();
}

KvCDAccount* KvCDEntry::account() const {
  const KvCDDayBalance* day = day_balance();
  return day ? day->account() : nullptr;
}

// Works on the absolute amount, because splits are counted in the direction of their transaction.
// For an amount of -100 with splits of 30 and 50 the result is 100 - 30 - 50 = 20.
kvp::Decimal KvCDEntry::remainderSplitAmount() const {
  kvp::Decimal remainder = amount();
  if (remainder.isNegative()) remainder = -remainder;
  for (const KvCDSplitEntry* split : splits()) remainder = remainder - split->amount();
  return remainder;
}

// The last decimal digit of the flag is the colour and the rest marks an import: 13 gives colour 3
// and counts as a new import, 3 gives the same colour without the mark.
qint64 KvCDEntry::flagColor() const { return flag() % 10; }

bool KvCDEntry::isNewImport() const {
  const QVariant value = valueForKey(QStringLiteral("flag"));
  return !value.isNull() && value.toLongLong() > 9;
}

QString KvCDEntry::localizedHTMLdescription() const {
  // Titles and account data may come from the bank: they are escaped, not taken as markup.
  auto section = [](const char* key, const QString& value) {
    // Both placeholders are filled in one pass, so a "%1" inside a title stays as text. The value
    // must arrive already escaped, since it may hold <br> tags.
    return QStringLiteral("<b>%1:</b><br>%2").arg(kvp::tr(key).toHtmlEscaped(), value);
  };
  QString html = QStringLiteral("<body bgcolor=\"%1\" text=\"%2\">")
                     .arg(KvColor::kavaroTransactionListBackgroundColor().hexColor(),
                          KvColor::kavaroNormalTextColor().hexColor());
  const QVariant value = valueForKey(QStringLiteral("amount"));
  const kvp::Decimal shown = value.isNull() ? kvp::Decimal() : value.value<kvp::Decimal>();
  html += section(
      "_ENTRY_AMOUNT",
      KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(shown).toHtmlEscaped());
  const QDateTime day = date();
  if (day.isValid())
    html += QStringLiteral("<br><br>") +
            section("_ENTRY_DATE",
                    KvCDateFormatter::standardDateFormatter()->stringFromDate(day).toHtmlEscaped());
  if (!title().isEmpty())
    html += QStringLiteral("<br><br>") + section("_ENTRY_TITLE", title().toHtmlEscaped());
  // An account without a title drops the whole section, its bank and account numbers included.
  if (const KvCDAccount* owner = account(); owner && !owner->title().isEmpty()) {
    QString text = owner->title().toHtmlEscaped();
    if (!owner->bank_id().isEmpty())
      text += QStringLiteral("<br>") + owner->bank_id().toHtmlEscaped();
    if (!owner->account_id().isEmpty())
      text += QStringLiteral("<br>") + owner->account_id().toHtmlEscaped();
    html += QStringLiteral("<br><br>") + section("_ACCOUNT", text);
  }
  html += QStringLiteral("</body>");
  return html;
}

void KvCDEntry::prepareForDeletion() {
  KvCDEntryBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}
