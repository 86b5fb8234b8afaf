/*
 * Reads the four kinds of order held at a bank, domestic or SEPA and standing or scheduled,
 * through one variant, so that callers need not know the banking classes. fromVariant builds that
 * variant, kindOf names its kind, and the kind then picks the job names, titles and account
 * caches. The text and amount readers go through two helpers, one for the domestic fields and one
 * for the SEPA message, and answer empty when neither applies. RowTexts remembers formatted dates
 * and periods between rows and may be left out. Nothing here changes an order.
 */
#include "KvHeldOrder.h"

#include <QtCore/QRegularExpression>

#include "DEG_Betrag.h"
#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "DEG_Kreditinstitutskennung.h"
#include "KvCDAccount.h"
#include "KvCDateFormatter.h"
#include "KvHBCISegmentHICDB.h"
#include "KvHBCISegmentHICSB.h"
#include "KvHBCI_ResultObject_HIDAB.h"
#include "KvHBCI_ResultObject_HITUB.h"
#include "KvHelper.h"
#include "Localization.h"
#include "SepaPainMessage.h"

namespace {

using Held = KvTransactionListHeldOrder;
using Hidab = std::shared_ptr<const KvHBCI_ResultObject_HIDAB>;
using Hitub = std::shared_ptr<const KvHBCI_ResultObject_HITUB>;
using Hicdb = std::shared_ptr<const KvHBCISegmentHICDB>;
using Hicsb = std::shared_ptr<const KvHBCISegmentHICSB>;

// The domestic order's fields (a standing order is a scheduled transfer with a rule).
const KvHBCI_ResultObject_HITUB* domestic(const Held& order) {
  // Both domestic types come back as the HITUB base, so the readers below need one branch for
  // them. The pointer is borrowed from the variant, must not outlive it, and is null when the
  // variant holds a null pointer.
  if (const auto* hidab = std::get_if<Hidab>(&order)) return hidab->get();
  if (const auto* hitub = std::get_if<Hitub>(&order)) return hitub->get();
  return nullptr;
}

// The result is null for domestic orders, for a null segment and for a segment without a message,
// so callers test this one pointer. It is borrowed, as in domestic().
const SepaPainMessage* pain(const Held& order) {
  if (const auto* hicdb = std::get_if<Hicdb>(&order); hicdb && *hicdb)
    return (*hicdb)->sepaPainMessage().get();
  if (const auto* hicsb = std::get_if<Hicsb>(&order); hicsb && *hicsb)
    return (*hicsb)->sepaPainMessage().get();
  return nullptr;
}

QString formatted(const char* key, const QString& value) {
  return kvp::tr(key).replace(QStringLiteral("%@"), value);
}

// Text that the reader cannot parse gives an empty string, so a raw bank date is never shown to
// the user.
QString readAndShown(const QString& text, KvCDateFormatter* reader) {
  if (text.isEmpty() || !reader) return QString();
  const QDateTime date = reader->dateFromString(text);
  return date.isValid() ? KvCDateFormatter::standardDateFormatter()->stringFromDate(date)
                        : QString();
}

}  // namespace

// A QVariant yields a shared pointer only for the exact type it was stored with, so const and
// mutable pointers are asked for separately. A null pointer fails its test and falls through,
// which makes an empty or foreign value end as monostate.
KvTransactionListHeldOrder KvHeldOrder::fromVariant(const QVariant& value) {
  if (const auto hidab = value.value<Hidab>()) return hidab;
  if (const auto hitub = value.value<Hitub>()) {
    // A standing order is a scheduled transfer with a rule: it keeps its own kind.
    if (auto standing = std::dynamic_pointer_cast<const KvHBCI_ResultObject_HIDAB>(hitub))
      return Hidab(std::move(standing));
    return hitub;
  }
  if (const auto hicdb = value.value<Hicdb>()) return hicdb;
  if (const auto hicsb = value.value<Hicsb>()) return hicsb;
  // The banking library's own (mutable) objects, as a list job answers them.
  if (const auto hidab = value.value<std::shared_ptr<KvHBCI_ResultObject_HIDAB>>())
    return Hidab(hidab);
  // The mutable pointer goes through this function once more as a const one, so that the check for
  // a hidden standing order applies to it too. The second pass ends in the Hitub branch above.
  if (const auto hitub = value.value<std::shared_ptr<KvHBCI_ResultObject_HITUB>>())
    return fromVariant(QVariant::fromValue(Hitub(hitub)));
  if (const auto hicdb = value.value<std::shared_ptr<KvHBCISegmentHICDB>>()) return Hicdb(hicdb);
  if (const auto hicsb = value.value<std::shared_ptr<KvHBCISegmentHICSB>>()) return Hicsb(hicsb);
  return std::monostate();
}

// A variant that holds a null pointer counts as None, just like an empty one, so any other answer
// promises an object behind the pointer.
KvHeldOrder::Kind KvHeldOrder::kindOf(const KvTransactionListHeldOrder& order) {
  if (const auto* hidab = std::get_if<Hidab>(&order); hidab && *hidab) return Kind::Standing;
  if (const auto* hicdb = std::get_if<Hicdb>(&order); hicdb && *hicdb) return Kind::SepaStanding;
  if (const auto* hitub = std::get_if<Hitub>(&order); hitub && *hitub) {
    // A domestic standing order handed in as a scheduled transfer is still a standing order.
    if (dynamic_cast<const KvHBCI_ResultObject_HIDAB*>(hitub->get())) return Kind::Standing;
    return Kind::Scheduled;
  }
  if (const auto* hicsb = std::get_if<Hicsb>(&order); hicsb && *hicsb) return Kind::SepaScheduled;
  return Kind::None;
}

// The pointer leads to the account's own member and is valid only as long as the account. A null
// result means that there is no account or no such kind, which differs from a cache that exists
// but holds no value.
const std::optional<QVariantList>* KvHeldOrder::cacheOfAccount(const KvCDAccount* account,
                                                               Kind kind) {
  if (!account) return nullptr;
  switch (kind) {
    case Kind::Standing:
      return &account->cached_HBCI_RecurringTransactions;
    case Kind::SepaStanding:
      return &account->cached_HBCI_SepaRecurringTransactions;
    case Kind::Scheduled:
      return &account->cached_HBCI_DateBasedTransactions;
    case Kind::SepaScheduled:
      return &account->cached_HBCI_SepaDateBasedTransactions;
    default:
      return nullptr;
  }
}

// The enumerator's value is the index, so the table must follow the order Standing, SepaStanding,
// Scheduled, SepaScheduled. None has no entry and must be caught before the lookup. The same holds
// for the four tables below, and a new kind needs an entry in each of them.
QString KvHeldOrder::listJobOfKind(Kind kind) {
  static const char* const jobs[] = {"HKDAB", "HKCDB", "HKTUB", "HKCSB"};
  return kind == Kind::None ? QString() : QString::fromLatin1(jobs[int(kind)]);
}

// Besides starting the job, this name is part of the identity under which a delete in doubt is
// remembered, so a changed name would no longer match earlier entries.
QString KvHeldOrder::deleteJobOfKind(Kind kind) {
  static const char* const jobs[] = {"HKDAL", "HKCDL", "HKTUL", "HKCSL"};
  return kind == Kind::None ? QString() : QString::fromLatin1(jobs[int(kind)]);
}

QString KvHeldOrder::groupTitleKeyOfKind(Kind kind) {
  static const char* const keys[] = {"_HBCI_STANDING_ORDERS", "_HBCI_SEPA_STANDING_ORDERS",
                                     "_HBCI_SCHEDULED_TRANSFER_ORDERS",
                                     "_HBCI_SEPA_SCHEDULED_TRANSFER_ORDERS"};
  return kind == Kind::None ? QString() : QString::fromLatin1(keys[int(kind)]);
}

QString KvHeldOrder::cellIdentifierOfKind(Kind kind) {
  static const char* const ids[] = {"HIDABCellView", "HICDBCellView", "HITUBCellView",
                                    "HICSBCellView"};
  return kind == Kind::None ? QString() : QString::fromLatin1(ids[int(kind)]);
}

// These names must match the account members that cacheOfAccount returns for the same kinds.
QString KvHeldOrder::cacheKeyPathOfKind(Kind kind) {
  static const char* const paths[] = {
      "cached_HBCI_RecurringTransactions", "cached_HBCI_SepaRecurringTransactions",
      "cached_HBCI_DateBasedTransactions", "cached_HBCI_SepaDateBasedTransactions"};
  return kind == Kind::None ? QString() : QString::fromLatin1(paths[int(kind)]);
}

// An empty result means that the bank gave no identification. Callers must not take two empty ones
// as equal.
QString KvHeldOrder::identification(const KvTransactionListHeldOrder& order) {
  if (const KvHBCI_ResultObject_HITUB* d = domestic(order))
    return d->auftragsidentifikation().value_or(QString());
  if (const auto* hicdb = std::get_if<Hicdb>(&order); hicdb && *hicdb)
    return (*hicdb)->auftragsidentifikation().value_or(QString());
  if (const auto* hicsb = std::get_if<Hicsb>(&order); hicsb && *hicsb)
    return (*hicsb)->auftragsidentifikation().value_or(QString());
  return QString();
}

// Two empty variants are not the same order. The variant comparison looks at the pointers only, so
// an order that was loaded again is recognised by its identification. Two separate objects without
// one count as different, even if all their fields agree.
bool KvHeldOrder::sameOrder(const KvTransactionListHeldOrder& a,
                            const KvTransactionListHeldOrder& b) {
  if (kindOf(a) == Kind::None || kindOf(a) != kindOf(b)) return false;
  if (a == b) return true;
  const QString id = identification(a);
  return !id.isEmpty() && id == identification(b);
}

// A missing flag on a domestic standing order counts as deletable. The SEPA segments answer with a
// plain value, and a domestic scheduled transfer has no flag to read.
bool KvHeldOrder::deletableFlag(const KvTransactionListHeldOrder& order) {
  if (const auto* hidab = std::get_if<Hidab>(&order); hidab && *hidab)
    return (*hidab)->auftragLoeschbar().value_or(true);
  if (const auto* hicdb = std::get_if<Hicdb>(&order); hicdb && *hicdb)
    return (*hicdb)->auftragLoeschbar();
  if (const auto* hicsb = std::get_if<Hicsb>(&order); hicsb && *hicsb)
    return (*hicsb)->auftragLoeschbar();
  return isOrder(order);
}

QString KvHeldOrder::purpose(const KvTransactionListHeldOrder& order) {
  if (const KvHBCI_ResultObject_HITUB* d = domestic(order))
    return d->verwendungszweck().value_or(QStringList()).join(QString());
  if (const SepaPainMessage* message = pain(order)) return message->remmitanceInformation();
  return QString();
}

QString KvHeldOrder::recipientName(const KvTransactionListHeldOrder& order) {
  if (const KvHBCI_ResultObject_HITUB* d = domestic(order)) {
    QString name = d->nameEmpfaenger1().value_or(QString());
    const QString second = d->nameEmpfaenger2().value_or(QString());
    // The comma is added only between two names: "A" and "B" give "A, B", while a missing first
    // name gives just "B".
    if (!second.isEmpty()) name += (name.isEmpty() ? QString() : QStringLiteral(", ")) + second;
    return name;
  }
  if (const SepaPainMessage* message = pain(order)) return message->creditorName();
  return QString();
}

QString KvHeldOrder::accountIdentifier(const KvTransactionListHeldOrder& order) {
  if (const KvHBCI_ResultObject_HITUB* d = domestic(order)) {
    if (!d->kontoverbindungEmpfaenger()) return QString();
    // The sub-account mark follows the number directly: 1234 with 01 gives 123401.
    return d->kontoverbindungEmpfaenger()->kontonummer() +
           d->kontoverbindungEmpfaenger()->unterkontomerkmal();
  }
  if (const SepaPainMessage* message = pain(order))
    return message->creditorName().isEmpty() ? QString() : message->creditorIBAN();
  return QString();
}

QString KvHeldOrder::bankIdentifier(const KvTransactionListHeldOrder& order) {
  if (const KvHBCI_ResultObject_HITUB* d = domestic(order)) {
    const auto& ktv = d->kontoverbindungEmpfaenger();
    return ktv && ktv->kreditinstitutskennung() ? ktv->kreditinstitutskennung()->BLZ() : QString();
  }
  if (const SepaPainMessage* message = pain(order))
    return message->creditorName().isEmpty() ? QString() : message->creditorBIC();
  return QString();
}

QString KvHeldOrder::recipientLine(const KvTransactionListHeldOrder& order) {
  QString line = recipientName(order);
  const QString account = accountIdentifier(order);
  const QString bank = bankIdentifier(order);
  // With both parts, "A" becomes "A (123, 456)". With one it becomes "A (123)", and with none the
  // name stands alone.
  if (!account.isEmpty() && !bank.isEmpty())
    line += QStringLiteral(" (%1, %2)").arg(account, bank);
  else if (!account.isEmpty() || !bank.isEmpty())
    line += QStringLiteral(" (%1)").arg(account.isEmpty() ? bank : account);
  return line;
}

std::optional<kvp::Decimal> KvHeldOrder::amount(const KvTransactionListHeldOrder& order) {
  // The banking notation has a decimal comma and no grouping, the SEPA one a decimal point; a
  // text that is not wholly such a number (a lenient reading would take "12x" for 12, or a
  // SEPA "1234,50" for 123450) is no amount.
  QString text;
  // The separator stays a null character when the variant holds no readable order. The text is
  // empty then, and the function returns before the separator matters.
  QChar separator;
  if (const KvHBCI_ResultObject_HITUB* d = domestic(order)) {
    text = d->betrag() ? d->betrag()->betrag().value_or(QString()) : QString();
    separator = QLatin1Char(',');
  } else if (const SepaPainMessage* message = pain(order)) {
    text = message->amount();
    separator = QLatin1Char('.');
  }
  text = text.trimmed();
  // At least one digit must come before the separator, while the digits after it may be missing:
  // "12," passes, but ",5" and "1.234,50" do not. The expressions are static so that they are
  // compiled once and not for each row.
  static const QRegularExpression comma(QStringLiteral("^-?[0-9]+(,[0-9]*)?$"));
  static const QRegularExpression point(QStringLiteral("^-?[0-9]+(\\.[0-9]*)?$"));
  if (text.isEmpty() || !(separator == QLatin1Char(',') ? comma : point).match(text).hasMatch())
    return std::nullopt;
  bool ok = false;
  const kvp::Decimal value = kvp::Decimal::fromString(text, &ok, separator);
  if (!ok || value.isNaN()) return std::nullopt;
  return value;
}

QString KvHeldOrder::creditorIBAN(const KvTransactionListHeldOrder& order) {
  const SepaPainMessage* message = pain(order);
  if (!message) return QString();
  // Upper case without spaces makes IBANs comparable however the bank wrote them: "de12 3456"
  // becomes "DE123456".
  QString iban = message->creditorIBAN().toUpper();
  iban.remove(QLatin1Char(' '));
  return iban;
}

QString KvHeldOrder::RowTexts::shownDate(const QString& text, KvCDateFormatter* reader) {
  // Only the two shared readers are remembered; another reader is asked each time.
  QHash<QString, QString>* known =
      reader == KvCDateFormatter::standardHBCIDateFormatter()   ? &hbciDates_
      : reader == KvCDateFormatter::standardSEPADateFormatter() ? &sepaDates_
                                                                : nullptr;
  if (!known) return readAndShown(text, reader);
  if (const auto it = known->constFind(text); it != known->constEnd()) return *it;
  const QString shown = readAndShown(text, reader);
  // Empty results are stored too, so an unreadable date is parsed only once. No entry is dropped
  // here, so a date keeps the format it had when first shown for as long as this object lives.
  known->insert(text, shown);
  return shown;
}

QString KvHeldOrder::RowTexts::periodDescription(const QString& unit, qint64 interval, qint64 day) {
  // The slashes keep the numbers apart: interval 1 with day 12 gives "M/1/12", and interval 11
  // with day 2 gives "M/11/2". Without them both would read "M112".
  const QString key =
      unit + QLatin1Char('/') + QString::number(interval) + QLatin1Char('/') + QString::number(day);
  if (const auto it = periods_.constFind(key); it != periods_.constEnd()) return *it;
  const QString line = KvHeldOrder::periodDescription(unit, interval, day);
  periods_.insert(key, line);
  return line;
}

// A standing order is described by its rule and a scheduled one by its date. Without a RowTexts
// object the text is worked out anew each time.
QString KvHeldOrder::kindLine(const KvTransactionListHeldOrder& order, RowTexts* texts) {
  switch (kindOf(order)) {
    case Kind::Standing:
    case Kind::SepaStanding:
      return periodLine(order, texts);
    case Kind::Scheduled:
    case Kind::SepaScheduled:
      return executionDateText(order, texts);
    default:
      return QString();
  }
}

// The type of order decides the reader, because the domestic date and the one in the SEPA message
// are written differently. Standing orders match neither branch and give an empty text.
QString KvHeldOrder::executionDateText(const KvTransactionListHeldOrder& order, RowTexts* texts) {
  QString text;
  KvCDateFormatter* reader = nullptr;
  if (const auto* hitub = std::get_if<Hitub>(&order); hitub && *hitub) {
    text = (*hitub)->ausfuehrungsdatum().value_or(QString());
    reader = KvCDateFormatter::standardHBCIDateFormatter();
  } else if (const auto* hicsb = std::get_if<Hicsb>(&order); hicsb && *hicsb) {
    text = (*hicsb)->sepaPainMessage() ? (*hicsb)->sepaPainMessage()->requestedExecutionDate()
                                       : QString();
    reader = KvCDateFormatter::standardSEPADateFormatter();
  }
  if (text.isEmpty() || !reader) return QString();
  return texts ? texts->shownDate(text, reader) : readAndShown(text, reader);
}

QString KvHeldOrder::periodDescription(const QString& unit, qint64 interval, qint64 day) {
  const QString ordinal = KvHelper::helper()->localizedOrdinalNumberString(quint64(day));
  // Intervals of 1, 3, 6 and 12 months have wording of their own. Any other number is put into the
  // general text, so 2 takes the "every X months" form.
  if (unit == QLatin1String("M")) {
    QString first;
    switch (interval) {
      case 1:
        first = kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_MONTHLY");
        break;
      case 3:
        first = kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_QUATERLY");
        break;
      case 6:
        first = kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_BIANNUAL");
        break;
      case 12:
        first = kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_ANNUAL");
        break;
      default:
        first = formatted("_HBCI_RECURRENCE_CYCLE_STEP_EVERY_X_MONTHS", QString::number(interval));
    }
    const QString second =
        day == 99 ? kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_ULTIMO")
                  : formatted("_HBCI_RECURRENCE_CYCLE_STEP_EVERY_X_DAY_OF_MONTH", ordinal);
    return first + QStringLiteral(", ") + second;
  }
  if (unit == QLatin1String("W")) {
    const QString first = interval == 1 ? kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_WEEKLY")
                                        : formatted("_HBCI_RECURRENCE_CYCLE_STEP_EVERY_X_WEEK",
                                                    QString::number(interval));
    return first + QStringLiteral(", ") +
           formatted("_HBCI_RECURRENCE_CYCLE_STEP_EVERY_X_DAY_OF_WEEK", ordinal);
  }
  // Units other than "M" and "W" have no wording and give an empty text.
  return QString();
}

QString KvHeldOrder::dateDescriptions(const QString& first, const QString& last, RowTexts* texts) {
  KvCDateFormatter* reader = KvCDateFormatter::standardHBCIDateFormatter();
  // Both dates take the HBCI reader, also for SEPA standing orders, because the rule details are
  // the same class for both.
  const auto shown = [&](const QString& text) {
    return texts ? texts->shownDate(text, reader) : readAndShown(text, reader);
  };
  QStringList parts;
  // Each date is left out on its own if it is missing or unreadable, and the brackets appear only
  // when at least one remains. An order without an end therefore shows just its first date.
  if (const QString date = shown(first); !date.isEmpty())
    parts << formatted("_HBCI_FIRST_TIME_DESC", date);
  if (const QString date = shown(last); !date.isEmpty())
    parts << formatted("_HBCI_LAST_TIME_DESC", date);
  if (parts.isEmpty()) return QString();
  return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
}

QString KvHeldOrder::periodLine(const KvTransactionListHeldOrder& order, RowTexts* texts) {
  // The shared pointer keeps the rule details alive while the line is built. Only the two standing
  // types fill it, and an order without details gives an empty line.
  std::shared_ptr<const DEG_Dauerauftragdetails> details;
  if (const auto* hidab = std::get_if<Hidab>(&order); hidab && *hidab)
    details = (*hidab)->dauerauftragdetails();
  else if (const auto* hicdb = std::get_if<Hicdb>(&order); hicdb && *hicdb)
    details = (*hicdb)->dauerauftragdetails();
  if (!details) return QString();
  const QString unit = details->zeiteinheit();
  // A missing interval or day is passed on as 0, since the key and the wording both need a number.
  const qint64 interval = details->turnus().value_or(0);
  const qint64 day = details->ausfuehrungstag().value_or(0);
  QString line = texts ? texts->periodDescription(unit, interval, day)
                       : periodDescription(unit, interval, day);
  const QString dates =
      dateDescriptions(details->erstmalsAusfuhren(), details->letztmaligeAusfuehrung(), texts);
  if (!dates.isEmpty()) line += QStringLiteral(", ") + dates;
  return line;
}
