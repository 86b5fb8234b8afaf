/*
 * Turns bank transactions in three formats (MT940, DKKKU and OFX) into display texts, and links
 * imported entries to contacts. The title and transfer methods pick out the raw fields and finish
 * in one shared formatting step. The description methods reuse the title methods, then hand
 * amount, date and title to a common HTML builder, which escapes the title. Null transactions give
 * a null string throughout. OFX type codes are mapped to readable kinds separately, and contact
 * assignment works through the open database's contact manager.
 */
#include "KvCContactAutoAssignManager.h"
#include "KvCContactManager.h"
#include "KvCDEntry.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "KvCOnlineAccountSyncManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvColor.h"
#include "KvHelper.h"

#include "KvHBCIDKKKUTransaction.h"
#include "KvMT940Transaction.h"
#include "KvOFXStatementTransaction.h"

#include "Localization.h"

#include <QtCore/QHash>

namespace {

// The last step of every title and transfer text.
QString formattedBankText(const QString& text, bool kill, bool format) {
  // The format flag wins: when it is set, kill is only passed on to the capitalizing helper. With
  // both flags false the text comes back unchanged.
  const KvHelper* helper = KvHelper::helper();
  if (format) return helper->capitalizedStringKillUselessSpaces(text, kill);
  if (kill) return helper->killUselessSpaces(text);
  return text;
}

// One section of the description page; the value comes from the bank and is escaped.
QString htmlSection(const char* key, const QString& value) {
  // Both values go into a single arg() call, which substitutes them in one pass. With chained
  // calls, a "%2" inside the first value would be taken for a placeholder.
  return QStringLiteral("<b>%1:</b><br>%2")
      .arg(kvp::tr(key).toHtmlEscaped(), value.toHtmlEscaped());
}

// The title must arrive as plain text, because htmlSection escapes it and a second escaping would
// show up as "&amp;amp;" in the page. The accountPart is appended as it stands, so the caller must
// escape whatever bank data it holds.
QString htmlPage(const std::optional<kvp::Decimal>& amount, const QDateTime& date,
                 const QString& title, const QString& accountPart) {
  QString html = QStringLiteral("<body bgcolor=\"%1\" text=\"%2\">")
                     .arg(KvColor::kavaroTransactionListBackgroundColor().hexColor(),
                          KvColor::kavaroNormalTextColor().hexColor());
  // The amount section is always present: a missing or NaN amount is shown as zero. Date and title
  // sections are left out instead when they have no value.
  const kvp::Decimal shown = amount && !amount->isNaN() ? *amount : kvp::Decimal::zero();
  html += htmlSection("_ENTRY_AMOUNT",
                      KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(shown));
  // Each optional section brings its own leading line breaks, so a skipped one leaves no gap.
  if (date.isValid())
    html +=
        QStringLiteral("<br><br>") +
        htmlSection("_ENTRY_DATE", KvCDateFormatter::standardDateFormatter()->stringFromDate(date));
  if (!title.isEmpty()) html += QStringLiteral("<br><br>") + htmlSection("_ENTRY_TITLE", title);
  html += accountPart;
  html += QStringLiteral("</body>");
  return html;
}

}  // namespace

QString KvCOnlineAccountSyncManager::titleFromMT940TransactionKillUselessSpacesFormatWords(
    const KvMT940Transaction* t, bool kill, bool format) const {
  if (!t) return {};
  QStringList lines;
  // Empty usage lines are dropped before joining, so "RENT", "", "MAY" becomes "RENT" and "MAY"
  // with a single line break between them.
  for (const QString& line : t->usage_texts().value_or(QStringList()))
    if (!line.isEmpty()) lines << line;
  return formattedBankText(lines.join(QLatin1Char('\n')), kill, format);
}

QString KvCOnlineAccountSyncManager::titleFromDKKKUTransactionKillUselessSpacesFormatWords(
    const KvHBCIDKKKUTransaction* t, bool kill, bool format) const {
  if (!t) return {};
  return formattedBankText(t->title(), kill, format);
}

QString KvCOnlineAccountSyncManager::titleFromOFXTransactionKillUselessSpacesFormatWords(
    const KvOFXStatementTransaction* t, bool kill, bool format) const {
  if (!t) return {};
  return formattedBankText(t->memo(), kill, format);
}

QString KvCOnlineAccountSyncManager::transferTextFromMT940TransactionKillUselessSpacesFormatWords(
    const KvMT940Transaction* t, bool kill, bool format) const {
  if (!t) return {};
  QString text = t->names_of_transfer_partner().value_or(QStringList()).join(QStringLiteral(", "));
  const QString bank = t->bank_id_of_transfer_partner();
  const QString number = t->account_id_of_transfer_partner();
  // The brackets appear only if there is something to put in them, and the inner comma only if
  // both parts exist. Names "A" and "B" with bank "123" and number "456" give "A, B (123, 456)";
  // without the bank it is "A, B (456)".
  if (!bank.isEmpty() || !number.isEmpty()) {
    text += QStringLiteral(" (") + bank;
    if (!bank.isEmpty() && !number.isEmpty()) text += QStringLiteral(", ");
    text += number + QLatin1Char(')');
  }
  return formattedBankText(text, kill, format);
}

QString KvCOnlineAccountSyncManager::transferTextFromDKKKUTransactionKillUselessSpacesFormatWords(
    const KvHBCIDKKKUTransaction* t, bool kill, bool format) const {
  if (!t || t->umsatzGetaetigtVon().isEmpty()) return {};
  return formattedBankText(t->umsatzGetaetigtVon(), kill, format);
}

QString KvCOnlineAccountSyncManager::transferTextFromOFXTransactionKillUselessSpacesFormatWords(
    const KvOFXStatementTransaction* t, bool kill, bool format) const {
  if (!t || t->payeeName().isEmpty()) return {};
  return formattedBankText(t->payeeName(), kill, format);
}

QString KvCOnlineAccountSyncManager::localizedHTMLDescriptionFromMT940Transaction(
    const KvMT940Transaction* t) {
  if (!t) return {};
  // The account heading is written even if both identifiers are empty. Each identifier is escaped
  // here because htmlPage adds this part unchanged.
  QString account = QStringLiteral("<br><br><b>%1:</b>").arg(kvp::tr("_ACCOUNT").toHtmlEscaped());
  if (!t->bank_id().isEmpty()) account += QStringLiteral("<br>") + t->bank_id().toHtmlEscaped();
  if (!t->account_id().isEmpty())
    account += QStringLiteral("<br>") + t->account_id().toHtmlEscaped();
  // An empty booking date becomes an invalid QDateTime, which makes htmlPage omit the date
  // section.
  const QString booked = KvMT940Transaction::completeBookingDateFromMT940Transaction(*t);
  return htmlPage(t->amount(),
                  booked.isEmpty() ? QDateTime() : mt940DateFormatter()->dateFromString(booked),
                  titleFromMT940TransactionKillUselessSpacesFormatWords(t, true, false), account);
}

QString KvCOnlineAccountSyncManager::localizedHTMLDescriptionFromDKKKUTransaction(
    const KvHBCIDKKKUTransaction* t) const {
  if (!t) return {};
  const QDateTime date =
      t->buchungsdatum().isEmpty()
          ? QDateTime()
          : KvCDateFormatter::standardHBCIDateFormatter()->dateFromString(t->buchungsdatum());
  // The empty last argument means that this page has no account section. The title is fetched with
  // kill on and format off, so the bank's capitalization is not run through the capitalizing
  // helper.
  return htmlPage(t->buchungsBetrag(), date,
                  titleFromDKKKUTransactionKillUselessSpacesFormatWords(t, true, false), QString());
}

QString KvCOnlineAccountSyncManager::localizedHTMLDescriptionFromOFXTransaction(
    const KvOFXStatementTransaction* t) const {
  if (!t) return {};
  return htmlPage(t->amount(), t->datePosted(),
                  titleFromOFXTransactionKillUselessSpacesFormatWords(t, true, false), QString());
}

std::optional<QString>
KvCOnlineAccountSyncManager::ofxTransactionKindWithOriginalKindIsNegativAmount(const QString& type,
                                                                               bool negative) {
  // No type at all gives nullopt, which callers can tell apart from an unknown type, returned
  // below as its own code.
  if (type.isEmpty()) return std::nullopt;
  // The kinds are stored as they stand: they name the OFX standard's types, not interface texts.
  struct Signed {
    const char* type;
    const char* debit;
    const char* credit;
  };
  // These types are worded by the sign of the amount and have no entry in the hash below, so they
  // must be matched first. "ATM" with a negative amount gives "ATM debit", otherwise "ATM credit".
  static const Signed bySign[] = {
      {"ATM", "ATM debit", "ATM credit"},
      {"INT", "Interest paid", "Interest earned"},
      {"POS", "Point of sale debit", "Point of sale credit"},
  };
  for (const Signed& entry : bySign)
    if (type == QLatin1String(entry.type))
      return QString::fromLatin1(negative ? entry.debit : entry.credit);
  static const QHash<QString, QString> ofxTransactionTypeNameDict = {
      {QStringLiteral("CREDIT"), QStringLiteral("Generic credit")},
      {QStringLiteral("DEBIT"), QStringLiteral("Generic debit")},
      {QStringLiteral("DIV"), QStringLiteral("Dividend")},
      {QStringLiteral("FEE"), QStringLiteral("FI fee")},
      {QStringLiteral("SRVCHG"), QStringLiteral("Service charge")},
      {QStringLiteral("DEP"), QStringLiteral("Deposit")},
      {QStringLiteral("XFER"), QStringLiteral("Transfer")},
      {QStringLiteral("CHECK"), QStringLiteral("Check")},
      {QStringLiteral("PAYMENT"), QStringLiteral("Electronic payment")},
      {QStringLiteral("CASH"), QStringLiteral("Cash withdrawal")},
      {QStringLiteral("DIRECTDEP"), QStringLiteral("Direct deposit")},
      {QStringLiteral("DIRECTDEBIT"), QStringLiteral("Merchant initiated debit")},
      {QStringLiteral("REPEATPMT"), QStringLiteral("Repeating payment/standing order")},
      {QStringLiteral("OTHER"), QStringLiteral("Other")},
  };
  // The second argument is the fallback for codes not in the table: "HOLD" comes back as "HOLD".
  // Matching is case-sensitive, so "fee" is also returned unchanged.
  return ofxTransactionTypeNameDict.value(type, type);
}

bool KvCOnlineAccountSyncManager::assignContactToEntryAutoCreateContact(KvCDEntry* entry,
                                                                        bool autoCreateContact) {
  if (!entry || !openDatabaseManager_) return false;
  // The cast yields null if the manager is absent or of another class; the method then returns
  // false without touching the entry.
  auto* contacts = dynamic_cast<KvCContactManager*>(openDatabaseManager_->contactManager());
  KvCContactAutoAssignManager* assigner = contacts ? contacts->contactAutoAssignManager() : nullptr;
  if (!assigner) return false;
  if (assigner->assignAutomaticContactToEntryOnlyWithHBCIImportData(entry, true)) return true;
  // Creation is tried only after automatic assignment has failed. The short-circuit keeps a new
  // contact from being created when autoCreateContact is false.
  return autoCreateContact && assigner->createContactFromEntryAndConnect(entry);
}
