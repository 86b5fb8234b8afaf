/*
 * Turns analysed lines or account balances into the key-value dictionaries of a report.
 * reportInfoDictForReportAnalyser picks the path by the analyser's type. For lines, collect makes
 * one pass that sums them per period, category, tag and remittee; a one-sided or a two-sided
 * builder then adds shares, ranks the rows and cuts them to the wanted number. Balances take their
 * own path, which lays day changes over day, week, month, quarter and year rows. Rows are held by
 * shared pointers, so a change made through one list shows in every list holding the row.
 */
#include "KvCReportInfoBuilder.h"

#include "KvCAccountBalanceAnalyser.h"
#include "KvCAnalyserEntryWrapper.h"
#include "KvCAnalyserManager.h"
#include "KvCBalanceHolderObject.h"
#include "KvCContactsStatsHolderObject.h"
#include "KvCDAccount.h"
#include "KvCDBasisEntry.h"
#include "KvCDCategory.h"
#include "KvCDDayBalance.h"
#include "KvCDReport.h"
#include "KvCExpensesAnalyser.h"
#include "KvCIncomeAnalyser.h"
#include "KvCIncomeExpensesAnalyser.h"
#include "KvCNumberFormatter.h"
#include "KvCProfitLossAnalyser.h"
#include "KvCStoredDayBalanceReach.h"
#include "KvCTagKeywordManager.h"
#include "KvCTagStatsHolderObject.h"
#include "KvCategoryStatsHolderObject.h"
#include "KvHelper.h"

#include "DictionaryRows.h"
#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "Calendar.h"
#include "Predicate.h"

#include <QtCore/QHash>

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

const kvp::Decimal kMinusOne(-1);

// Only unsaved entries and day balances change the entry counts; any other unsaved object (the
// report being edited, say) must not send the count to the objects one by one.
bool hasUnsavedEntriesOrDays(const kvp::ManagedObjectContext* context) {
  for (const QSet<kvp::ManagedObject*>& changed :
       {context->insertedObjects(), context->updatedObjects(), context->deletedObjects()})
    for (kvp::ManagedObject* object : changed)
      if (dynamic_cast<KvCDBasisEntry*>(object) || dynamic_cast<KvCDDayBalance*>(object))
        return true;
  return false;
}

// The share in percent: 25 of 200 gives 12.5. A base of 0 gives 0 instead of a division by zero.
float share(const kvp::Decimal& sum, float base) {
  return base != 0.0f ? static_cast<float>(sum.toDouble()) / base * 100.0f : 0.0f;
}

// A missing or null setting means 3. A stored 0 stays 0, which the cutting functions take as no
// limit.
quint64 topCount(const QVariantMap& settings, const char* key) {
  const QVariant value = settings.value(QString::fromLatin1(key));
  return value.isValid() && !value.isNull() ? value.toULongLong() : 3;
}

template <class Row>
void addTo(Row& row, const KvCReportInfoBuilder::Line& line) {
  // One line can stand for several entries, so its count is added and not just 1.
  row.numberOfEntries += line.count;
  row.sum = row.sum.adding(line.sum);
}

// Cuts the rows (sorted by share) to `top`, summing what is cut off.
template <class Rows>
void cut(Rows* rows, quint64 top, float base, QVariantMap* info, const char* sumKey,
         const char* countKey, const char* entriesKey, const char* percentKey) {
  // All four keys are written even if nothing is cut, because the rows are null, the limit is 0 or
  // the list is short enough; they are then zero. With a limit of 3 and shares of 40, 30, 15, 10
  // and 5, the last two rows go: count 2 and 15 percent.
  kvp::Decimal sum = kvp::Decimal::zero();
  quint64 count = 0, entries = 0;
  if (rows && top != 0)
    while (quint64(rows->size()) > top) {
      // Taking from the end removes the smallest share only because the list was sorted before;
      // the removed rows survive just as these sums.
      const auto row = rows->takeLast();
      sum = sum.adding(row->sum);
      entries += row->numberOfEntries;
      ++count;
    }
  info->insert(QString::fromLatin1(sumKey), QVariant::fromValue(sum));
  info->insert(QString::fromLatin1(countKey), QVariant::fromValue<quint64>(count));
  info->insert(QString::fromLatin1(entriesKey), QVariant::fromValue<quint64>(entries));
  info->insert(QString::fromLatin1(percentKey), QVariant::fromValue<float>(share(sum, base)));
}

template <class Rows>
void sortByShare(Rows* rows) {
  // The shares must be set before this. Being stable, the sort leaves rows of equal share in the
  // order in which they were first met.
  std::stable_sort(rows->begin(), rows->end(),
                   [](const auto& a, const auto& b) { return a->percent > b->percent; });
}

}  // namespace

QList<KvCReportInfoBuilder::Line> KvCReportInfoBuilder::linesOfGroups(
    const QList<KvCAnalyserLineGroup>& groups) {
  QList<Line> lines;
  lines.reserve(groups.size());
  // Each group becomes one line that carries the group's count and sum, so collect works on groups
  // without seeing single entries. A group counts as a transfer exactly when it has a transfer
  // account.
  for (const KvCAnalyserLineGroup& g : groups) {
    Line line;
    line.date = g.date;
    line.category = g.category;
    line.tags = g.tags;
    line.transferAccount = g.transferAccount;
    line.isTransfer = g.transferAccount != nullptr;
    line.contact = g.remitteeContact;
    line.transferText = g.transferTextAsWritten;
    line.count = quint64(g.count);
    line.sum = g.sum;
    lines << line;
  }
  return lines;
}

QList<KvCReportInfoBuilder::Line> KvCReportInfoBuilder::linesOfEntryWrappers(
    const QList<KvCAnalyserEntryWrapper>& wrappers) {
  QList<Line> lines;
  lines.reserve(wrappers.size());
  for (const KvCAnalyserEntryWrapper& w : wrappers) {
    // An amount that is not a number would spoil every sum it is added to, so the wrapper gives no
    // line.
    if (w.amount.isNaN()) continue;
    Line line;
    line.date = w.date;
    line.category = w.category;
    line.tags = w.tags;
    // Fields already read into the wrapper are used as they are; only otherwise is the entry
    // object itself asked.
    if (w.entryFieldsRead) {
      line.isTransfer = w.isTransfer;
      line.transferAccount = w.transferAccount;
      line.contact = w.remitteeContact;
      line.transferText = w.transferText;
    } else if (const KvCDBasisEntry* own = w.originalEntry) {
      // A partner entry is what marks a transfer, and the other account is the partner's, not the
      // entry's own.
      if (const KvCDBasisEntry* partner = own->transfer_entry()) {
        line.isTransfer = true;
        line.transferAccount = partner->account();
      }
      std::tie(line.contact, line.transferText) = KvCExpensesAnalyser::payeeOfLineObject(own);
    }
    line.sum = w.amount;
    lines << line;
  }
  return lines;
}

// Builds the rows of one period kind: 2 for weeks, 3 for months, 4 for quarters, any other for
// years. A row spans its whole calendar period even where the report covers only a part; the flag
// and the title tell of the cut. A report from 10 January to 20 February by months gives two
// incomplete rows that span the full months, titled 10 to 31 January and 1 to 20 February. Invalid
// dates, or an end not after the start, give no list.
std::optional<KvCTimeStatsRows>
KvCReportInfoBuilder::getInitialWeekTimeAnalyseObjectsForStartEndTimePeriod(const QDateTime& start,
                                                                            const QDateTime& end,
                                                                            qint64 period) {
  if (!start.isValid() || !end.isValid() || !(end > start)) return std::nullopt;
  const KvHelper* h = KvHelper::helper();
  KvCTimeStatsRows rows;
  for (QDateTime cursor = h->getMiddayTimeOfDay(start); !(cursor > end);) {
    QDateTime first, last;
    switch (period) {
      case 2:
        first = h->getFirstDayOfWeekForDate(cursor);
        last = h->getLastDayOfWeekForDate(cursor);
        break;
      case 3:
        first = h->getFirstDayOfMonthForDate(cursor);
        last = h->getLastDayOfMonthForDate(cursor);
        break;
      case 4:
        first = h->getFirstDayOfQuarterForDate(cursor);
        last = h->getLastDayOfQuarterForDate(cursor);
        break;
      default:
        first = h->getFirstDayOfYearForDate(cursor);
        last = h->getLastDayOfYearForDate(cursor);
        break;
    }
    auto row = std::make_shared<KvCTimeStatsHolderObject>();
    row->start_date = h->getFirstDayTimeOfDay(first);
    row->end_date = h->getLastDayTimeOfDay(last);
    row->sum = kvp::Decimal::zero();
    // The period is cut at the front if it begins on a day before the report's start, and at the
    // back if it ends on a day after the report's end.
    const bool cutStart = h->date1SmallerDate2Date2(first, start);
    const bool cutEnd = h->date1SmallerDate2Date2(end, last);
    row->isCompleteIntervall = !cutStart && !cutEnd;
    row->title = h->periodDescriptionForDate1Date2(cutStart ? start : row->start_date,
                                                   cutEnd ? end : row->end_date);
    rows << row;
    // Stepping from the last day of this period to the day after it lands in the next one, so the
    // rows follow each other without gap or overlap; inDateOrder tests for that order before the
    // quick search is used.
    cursor = h->getMiddayTimeOfDay(h->addOneDay(last));
  }
  if (rows.isEmpty()) return std::nullopt;
  return rows;
}

// Searches from the front and answers the first row that contains the date, or null if none does.
std::shared_ptr<KvCTimeStatsHolderObject> KvCReportInfoBuilder::getTimeObjectFromForDate(
    const KvCTimeStatsRows& rows, const QDateTime& date) {
  for (const auto& row : rows)
    if (row->isDateInTimeSpan(date)) return row;
  return nullptr;
}

namespace {

// The rows, totals and period lists of one walk over the lines, shared by the one-sided and the
// two-sided builders.
struct Collected {
  // These defaults are replaced by collect with the report's settings.
  quint64 topCats = 3, topTags = 3, topRemittees = 3;
  // The index stands for week, month, quarter and year in this order, as in kPeriodKeys; an
  // element is empty if the report's dates allow no list.
  std::optional<KvCTimeStatsRows> periods[4];
  KvCategoryStatsRows categories;
  KvCTagStatsRows tags;
  KvCContactsStatsRows remittees;  // text rows, then contact and account rows
  bool hasRemittees = false;
  // The three figures beside the total gather lines that have no category, no tag or no remittee,
  // and so appear in no row of that kind.
  kvp::Decimal total = kvp::Decimal::zero(), withoutCat = total, withoutTag = total,
               withoutRemittee = total;
  quint64 count = 0, withoutCatCount = 0, withoutTagCount = 0, withoutRemitteeCount = 0;
};

// The order has to match the index of Collected::periods, because both builders pair the two by
// position.
const char* const kPeriodKeys[] = {"weekArray", "monthArray", "quarterArray", "yearArray"};

// Whether the rows follow each other in time without overlapping, as the period lists do.
bool inDateOrder(const KvCTimeStatsRows& rows) {
  // The comparison is strict: a row that ends at the very moment the next one starts makes the
  // list count as unordered. Lists of one row or none are in order.
  for (qsizetype i = 1; i < rows.size(); ++i)
    if (!(rows[i - 1]->end_date < rows[i]->start_date)) return false;
  return true;
}

// The row holding `date`, as getTimeObjectFromForDate finds it: in rows in date order only the
// first one ending on or after the date can hold it.
std::shared_ptr<KvCTimeStatsHolderObject> periodRowFor(const KvCTimeStatsRows& rows, bool ordered,
                                                       const QDateTime& date) {
  // Without date order a binary search could miss the row, so the plain search is used.
  if (!ordered) return KvCReportInfoBuilder::getTimeObjectFromForDate(rows, date);
  // Finds the first row that does not end before the date. With weeks ending on the 7th, 14th and
  // 21st, the 10th leads to the one ending on the 14th. The test afterwards rejects a date that
  // lies before that row's start.
  const auto found = std::lower_bound(rows.cbegin(), rows.cend(), date,
                                      [](const std::shared_ptr<KvCTimeStatsHolderObject>& row,
                                         const QDateTime& day) { return row->end_date < day; });
  return found != rows.cend() && (*found)->isDateInTimeSpan(date) ? *found : nullptr;
}

// The report must not be null; both builders test it first. Rows are created when their key is
// first met, and each hash maps a key to a position in its row list. These positions hold because
// rows are only appended during the walk.
Collected collect(const QList<KvCReportInfoBuilder::Line>& lines, KvCDReport* report) {
  using Line = KvCReportInfoBuilder::Line;
  Collected c;
  const QVariantMap settings = report->gui_settings_dict().value_or(QVariantMap());
  c.topCats = topCount(settings, "top_cats_count");
  c.topTags = topCount(settings, "top_tags_count");
  c.topRemittees = topCount(settings, "top_contacts_count");
  // Adding 2 turns the index into the period number, 2 for weeks up to 5 for years, where 5 is
  // served by the default case.
  for (int k = 0; k < 4; ++k)
    c.periods[k] = KvCReportInfoBuilder::getInitialWeekTimeAnalyseObjectsForStartEndTimePeriod(
        report->start_date(), report->end_date(), k + 2);
  auto& periods = c.periods;
  auto& categories = c.categories;
  auto& tags = c.tags;
  auto& total = c.total;
  auto& count = c.count;
  auto& withoutCat = c.withoutCat;
  auto& withoutTag = c.withoutTag;
  auto& withoutRemittee = c.withoutRemittee;
  auto& withoutCatCount = c.withoutCatCount;
  auto& withoutTagCount = c.withoutTagCount;
  auto& withoutRemitteeCount = c.withoutRemitteeCount;
  bool ordered[4];
  // The order is tested once per list here, so that the loop can do a binary search for each line
  // without testing it again.
  for (int k = 0; k < 4; ++k) ordered[k] = periods[k] && inDateOrder(*periods[k]);
  QHash<KvCDCategory*, qsizetype> categoryIndex;
  QHash<QString, qsizetype> tagIndex;
  KvCContactsStatsRows textRemittees, objectRemittees;
  QHash<QString, qsizetype> textIndex;
  QHash<const void*, qsizetype> objectIndex;
  for (const Line& line : lines) {
    // One sum that is not a number would carry over into the total and every row it touches; a
    // line without entries is left out as well.
    if (line.sum.isNaN() || line.count == 0) continue;
    total = total.adding(line.sum);
    count += line.count;
    // A line whose date lies in no row of a list is missing from that list but still counts in the
    // totals.
    for (int k = 0; k < 4; ++k)
      if (periods[k])
        if (const auto row = periodRowFor(*periods[k], ordered[k], line.date)) addTo(*row, line);
    if (line.category) {
      auto at = categoryIndex.constFind(line.category);
      if (at == categoryIndex.constEnd()) {
        auto row = std::make_shared<KvCategoryStatsHolderObject>();
        // The row keeps its category pointer, and categories are told apart by that pointer, not
        // by name.
        row->original_category = line.category;
        row->sum = kvp::Decimal::zero();
        at = categoryIndex.insert(line.category, categories.size());
        categories << row;
      }
      addTo(*categories[at.value()], line);
    } else {
      withoutCat = withoutCat.adding(line.sum);
      withoutCatCount += line.count;
    }
    if (!line.tags.isEmpty()) {
      // The line counts in full for each of its tags: 50 with two tags adds 50 to both rows. The
      // tag rows together can therefore exceed the total.
      for (const QString& tag : KvCTagKeywordManager::tagsFromString(line.tags)) {
        auto at = tagIndex.constFind(tag);
        if (at == tagIndex.constEnd()) {
          auto row = std::make_shared<KvCTagStatsHolderObject>();
          row->tag = tag;
          row->sum = kvp::Decimal::zero();
          at = tagIndex.insert(tag, tags.size());
          tags << row;
        }
        addTo(*tags[at.value()], line);
      }
    } else {
      withoutTag = withoutTag.adding(line.sum);
      withoutTagCount += line.count;
    }
    // The lower-case text is the key, so "Shop" and "SHOP" share a row; the spelling met first is
    // kept for display.
    const QString text = line.transferText.toLower();
    std::shared_ptr<KvCContactsStatsHolderObject> remittee;
    if (line.isTransfer) {
      // A transfer is listed under its other account only. If that account is not known, the line
      // goes to the figures without remittee, even if it has a contact or a text.
      if (line.transferAccount) {
        auto at = objectIndex.constFind(line.transferAccount);
        if (at == objectIndex.constEnd()) {
          auto row = std::make_shared<KvCContactsStatsHolderObject>();
          row->account = line.transferAccount;
          row->sum = kvp::Decimal::zero();
          at = objectIndex.insert(line.transferAccount, objectRemittees.size());
          objectRemittees << row;
        }
        remittee = objectRemittees[at.value()];
      }
    } else if (line.contact) {
      // Contacts share the index and the row list with the accounts above. Keys are object
      // addresses, so a contact and an account cannot be mistaken for one another.
      auto at = objectIndex.constFind(line.contact);
      if (at == objectIndex.constEnd()) {
        auto row = std::make_shared<KvCContactsStatsHolderObject>();
        row->contact = line.contact;
        row->sum = kvp::Decimal::zero();
        at = objectIndex.insert(line.contact, objectRemittees.size());
        objectRemittees << row;
      }
      remittee = objectRemittees[at.value()];
    } else if (!text.isEmpty()) {
      auto at = textIndex.constFind(text);
      if (at == textIndex.constEnd()) {
        auto row = std::make_shared<KvCContactsStatsHolderObject>();
        row->text = text;
        row->storedDisplayName = line.transferText;
        row->sum = kvp::Decimal::zero();
        at = textIndex.insert(text, textRemittees.size());
        textRemittees << row;
      }
      remittee = textRemittees[at.value()];
    }
    // No remittee was found if the line is a transfer without account, or has neither contact nor
    // text.
    if (remittee) {
      addTo(*remittee, line);
    } else {
      withoutRemittee = withoutRemittee.adding(line.sum);
      withoutRemitteeCount += line.count;
    }
  }

  // Joined only after the walk, as the positions in objectIndex refer to the separate list. Text
  // rows come first and, through the stable sorts, stay ahead of other rows with an equal sort
  // value.
  c.remittees = textRemittees + objectRemittees;
  c.hasRemittees = !c.remittees.isEmpty();
  return c;
}

}  // namespace

// Builds the dictionary for one side, either expenses or income. The order matters: signs and
// shares first, then the ranking that needs the shares, then the cut that needs the ranking.
// Without a report there is no dictionary; without lines there is one with zero figures.
std::optional<QVariantMap> KvCReportInfoBuilder::createExpensesOrIncomeInfosDict(
    const QList<Line>& lines, KvCDReport* report, bool isExpenses) {
  if (!report) return std::nullopt;
  Collected c = collect(lines, report);
  auto& periods = c.periods;
  auto& categories = c.categories;
  auto& tags = c.tags;
  auto& remittees = c.remittees;
  const bool hasRemittees = c.hasRemittees;
  kvp::Decimal total = c.total, withoutCat = c.withoutCat, withoutTag = c.withoutTag,
               withoutRemittee = c.withoutRemittee;
  const quint64 count = c.count, withoutCatCount = c.withoutCatCount,
                withoutTagCount = c.withoutTagCount, withoutRemitteeCount = c.withoutRemitteeCount;
  const quint64 topCats = c.topCats, topTags = c.topTags, topRemittees = c.topRemittees;
  const char* const* periodKeys = kPeriodKeys;
  // Expense sums arrive negative and are shown positive. The total is turned before the base is
  // taken, to match rows turned in finish: a total of -200 and a row of -50 become 200 and 50,
  // which gives 25 percent. A refund row of 10 becomes -10, or -5 percent, and ranks behind the
  // others.
  if (isExpenses) total = total.multiplyingBy(kMinusOne);
  const float base = static_cast<float>(total.toDouble());
  // Changes the row in place, so it must run once per row; a second run would turn an expense sum
  // back to negative.
  auto finish = [&](auto& row) {
    if (isExpenses) row->sum = row->sum.multiplyingBy(kMinusOne);
    row->percent = base != 0.0f && !row->sum.isZero() ? share(row->sum, base) : 0.0f;
  };
  for (auto& list : periods)
    if (list)
      for (auto& row : *list) finish(row);
  for (auto& row : categories) finish(row);
  for (auto& row : tags) finish(row);
  for (auto& row : remittees) finish(row);

  QVariantMap info;
  // The numbers of different categories, tags and remittees are taken before the cut and therefore
  // include the rows cut off later.
  info.insert(QStringLiteral("numOfDifferentCats"),
              QVariant::fromValue<quint64>(quint64(categories.size())));
  info.insert(QStringLiteral("numOfDifferentTags"),
              QVariant::fromValue<quint64>(quint64(tags.size())));
  info.insert(QStringLiteral("numberOfDifferentRemittees"),
              QVariant::fromValue<quint64>(quint64(remittees.size())));
  sortByShare(&categories);
  sortByShare(&tags);
  sortByShare(&remittees);
  for (int k = 0; k < 4; ++k) {
    if (!periods[k]) continue;
    // Copying the list copies only the pointers. The positions set through the ranked copy thus
    // appear on the rows of the list that is stored, which stays in date order.
    KvCTimeStatsRows ranked = *periods[k];
    sortByShare(&ranked);
    for (qsizetype i = 0; i < ranked.size(); ++i) ranked[i]->position = quint64(i + 1);
    info.insert(QString::fromLatin1(periodKeys[k]), QVariant::fromValue(*periods[k]));
  }
  cut(&categories, topCats, base, &info, "sumOfRemainderCats", "numOfRemainderCats",
      "numOfRemainderEntries", "percentOfRemainderEntries");
  cut(&tags, topTags, base, &info, "sumOfRemainderTags", "numOfRemainderTags",
      "numOfRemainderTagEntries", "percentOfRemainderTagEntries");
  // Without remittee rows a null pointer is passed: the remainder keys are still written, as
  // zeros, while topRemitteesArray is left out below.
  cut(hasRemittees ? &remittees : nullptr, topRemittees, base, &info, "sumOfRemainderRemittees",
      "numOfRemainderRemittees", "numOfRemainderRemitteeEntries",
      "percentOfRemainderRemitteeEntries");
  // These sums belong to no row, so finish did not turn them; they need the sign of the base
  // before their shares are taken.
  if (isExpenses) {
    withoutCat = withoutCat.multiplyingBy(kMinusOne);
    withoutTag = withoutTag.multiplyingBy(kMinusOne);
    withoutRemittee = withoutRemittee.multiplyingBy(kMinusOne);
  }
  info.insert(QStringLiteral("numOfAllEntries"), QVariant::fromValue<quint64>(count));
  info.insert(QStringLiteral("sumOfAllEntries"), QVariant::fromValue(total));
  // From here the lists hold only the top rows; the remainder went into the figures written by
  // cut.
  info.insert(QStringLiteral("topCatsArray"), QVariant::fromValue(categories));
  info.insert(QStringLiteral("topTagsArray"), QVariant::fromValue(tags));
  if (hasRemittees)
    info.insert(QStringLiteral("topRemitteesArray"), QVariant::fromValue(remittees));
  info.insert(QStringLiteral("numOfEntriesWithoutCat"),
              QVariant::fromValue<quint64>(withoutCatCount));
  info.insert(QStringLiteral("sumOfEntriesWithoutCat"), QVariant::fromValue(withoutCat));
  info.insert(QStringLiteral("percentOfEntriesWithoutCat"),
              QVariant::fromValue<float>(share(withoutCat, base)));
  info.insert(QStringLiteral("numOfEntriesWithoutTag"),
              QVariant::fromValue<quint64>(withoutTagCount));
  info.insert(QStringLiteral("sumOfEntriesWithoutTag"), QVariant::fromValue(withoutTag));
  info.insert(QStringLiteral("percentOfEntriesWithoutTag"),
              QVariant::fromValue<float>(share(withoutTag, base)));
  info.insert(QStringLiteral("numOfEntriesWithoutRemittee"),
              QVariant::fromValue<quint64>(withoutRemitteeCount));
  info.insert(QStringLiteral("sumOfEntriesWithoutRemittee"), QVariant::fromValue(withoutRemittee));
  info.insert(QStringLiteral("percentOfEntriesWithoutRemittee"),
              QVariant::fromValue<float>(share(withoutRemittee, base)));
  return info;
}

namespace {

// Splits rows by the sign of their sums; the neutral ones are only counted.
template <class Rows>
void splitBySign(const Rows& rows, Rows* left, Rows* right, kvp::Decimal* leftTotal,
                 kvp::Decimal* rightTotal, quint64* neutral) {
  // The rows are shared with the source list, not copied. The right total stays negative here,
  // which the shares and the sorting on that side rely on.
  for (const auto& row : rows) {
    if (row->sum > kvp::Decimal::zero()) {
      *left << row;
      *leftTotal = leftTotal->adding(row->sum);
    } else if (row->sum < kvp::Decimal::zero()) {
      *right << row;
      *rightTotal = rightTotal->adding(row->sum);
    } else {
      ++*neutral;
    }
  }
}

template <class Rows>
void shareOf(Rows* rows, const kvp::Decimal& total) {
  // On the right side both row and total are negative, so the share comes out positive: -30 of
  // -120 gives 25.
  const float base = static_cast<float>(total.toDouble());
  for (auto& row : *rows)
    row->percent = base != 0.0f && !row->sum.isZero() ? share(row->sum, base) : 0.0f;
}

// Cuts one side to `top`; answers the remainder sum (with its sign), rows and entries.
template <class Rows>
std::tuple<kvp::Decimal, quint64, quint64> cutSide(Rows* rows, quint64 top) {
  // Expects the largest amounts first, since it removes from the end; a limit of 0 keeps every
  // row. The sum keeps its sign so that its share can be taken against a total of the same sign.
  kvp::Decimal sum = kvp::Decimal::zero();
  quint64 count = 0, entries = 0;
  if (top != 0)
    while (quint64(rows->size()) > top) {
      const auto row = rows->takeLast();
      sum = sum.adding(row->sum);
      entries += row->numberOfEntries;
      ++count;
    }
  return {sum, count, entries};
}

float remainderShare(const kvp::Decimal& sum, const kvp::Decimal& total) {
  const float base = static_cast<float>(total.toDouble());
  return base != 0.0f && !sum.isZero() ? share(sum, base) : 0.0f;
}

}  // namespace

// Unlike the one-sided builder, this one measures each row against the total of its own side, not
// against the net of all lines. Each kind is split by the sign of its row sums: left for gains,
// right for losses. A row's sign is that of its net sum, so a category with 100 in and 130 out
// stands on the right with 30.
std::optional<QVariantMap> KvCReportInfoBuilder::createProfitAndLossInfosDict(
    const QList<Line>& lines, KvCDReport* report) {
  if (!report) return std::nullopt;
  Collected c = collect(lines, report);
  QVariantMap info;
  auto put = [&](const char* key, const QVariant& value) {
    info.insert(QString::fromLatin1(key), value);
  };
  auto dec = [](const kvp::Decimal& d) { return QVariant::fromValue(d); };
  auto cnt = [](quint64 n) { return QVariant::fromValue<quint64>(n); };
  auto flt = [](float f) { return QVariant::fromValue<float>(f); };
  put("numOfDifferentCats", cnt(quint64(c.categories.size())));
  put("numOfDifferentTags", cnt(quint64(c.tags.size())));
  put("numberOfDifferentRemittees", cnt(quint64(c.remittees.size())));
  put("numOfAllEntries", cnt(c.count));
  put("sumOfAllEntries", dec(c.total));

  // One kind (categories, tags or remittees) with its keys.
  struct Keys {
    // The members are filled by position from the brace lists below, so their order and the order
    // of the strings there must change together.
    const char *neutral, *left, *right, *leftTotal, *rightTotal;
    const char *remLeftSum, *remLeftCount, *remLeftEntries, *remLeftPercent;
    const char *remRightSum, *remRightCount, *remRightEntries, *remRightPercent;
    const char *leftWithoutSum, *leftWithoutCount, *leftWithoutPercent;
    const char *rightWithoutSum, *rightWithoutCount, *rightWithoutPercent;
  };
  // The list is taken by value so that its plain type can also serve for the two halves; the rows
  // behind it are still shared.
  auto side = [&](auto rows, quint64 top, const kvp::Decimal& without, quint64 withoutCount,
                  const Keys& k) {
    using Rows = decltype(rows);
    Rows left, right;
    kvp::Decimal leftTotal = kvp::Decimal::zero(), rightTotal = kvp::Decimal::zero();
    quint64 neutral = 0;
    splitBySign(rows, &left, &right, &leftTotal, &rightTotal, &neutral);
    // The lines without category, tag or remittee are one net figure, which joins the side of its
    // sign as a whole. With gains of 100 and 50 and another 50 without category, the left total is
    // 200 and the shares are 50, 25 and 25 percent. A zero goes to the right total and changes
    // nothing.
    const bool withoutLeft = without > kvp::Decimal::zero();
    if (withoutLeft)
      leftTotal = leftTotal.adding(without);
    else
      rightTotal = rightTotal.adding(without);
    // Taken only after the figure has been added, so that the rows and this share refer to the
    // same total.
    const float withoutShare = remainderShare(without, withoutLeft ? leftTotal : rightTotal);
    shareOf(&left, leftTotal);
    shareOf(&right, rightTotal);
    // Both sides put the largest amount first, which on the right means the most negative sum, so
    // that cutSide removes the smallest amounts.
    std::stable_sort(left.begin(), left.end(),
                     [](const auto& a, const auto& b) { return a->sum > b->sum; });
    std::stable_sort(right.begin(), right.end(),
                     [](const auto& a, const auto& b) { return a->sum < b->sum; });
    const auto [leftRest, leftCut, leftEntries] = cutSide(&left, top);
    const auto [rightRest, rightCut, rightEntries] = cutSide(&right, top);
    // Losses are shown as positive amounts. The sign is turned only now because splitting, shares,
    // sorting and cutting all work on the negative sums.
    for (auto& row : right) row->sum = row->sum.multiplyingBy(kMinusOne);
    put(k.neutral, cnt(neutral));
    put(k.left, QVariant::fromValue(left));
    put(k.right, QVariant::fromValue(right));
    put(k.leftTotal, dec(leftTotal));
    put(k.rightTotal, dec(rightTotal.multiplyingBy(kMinusOne)));
    put(k.remLeftSum, dec(leftRest));
    put(k.remLeftCount, cnt(leftCut));
    put(k.remLeftEntries, cnt(leftEntries));
    // Remainder and total have the same sign on either side, so this share is not negative.
    put(k.remLeftPercent, flt(remainderShare(leftRest, leftTotal)));
    put(k.remRightSum, dec(rightRest.multiplyingBy(kMinusOne)));
    put(k.remRightCount, cnt(rightCut));
    put(k.remRightEntries, cnt(rightEntries));
    put(k.remRightPercent, flt(remainderShare(rightRest, rightTotal)));
    // Only the keys of one side are written, with a zero on the left. extractSide takes the
    // presence of the sum key as the sign that this side has such a figure.
    if (without < kvp::Decimal::zero()) {
      put(k.rightWithoutSum, dec(without.multiplyingBy(kMinusOne)));
      put(k.rightWithoutCount, cnt(withoutCount));
      put(k.rightWithoutPercent, flt(withoutShare));
    } else {
      put(k.leftWithoutSum, dec(without));
      put(k.leftWithoutCount, cnt(withoutCount));
      put(k.leftWithoutPercent, flt(withoutShare));
    }
  };
  side(c.categories, c.topCats, c.withoutCat, c.withoutCatCount,
       {"numOfNeutralCats", "topLeftCatsArray", "topRightCatsArray", "sumOfAllLeftCats",
        "sumOfAllRightCats", "sumOfRemainderLeftCats", "numOfRemainderLeftCats",
        "numOfRemainderLeftEntries", "percentOfRemainderLeftEntries", "sumOfRemainderRightCats",
        "numOfRemainderRightCats", "numOfRemainderRightEntries", "percentOfRemainderRightEntries",
        "sumOfLeftEntriesWithoutCat", "numOfLeftEntriesWithoutCat",
        "percentOfLeftEntriesWithoutCat", "sumOfRightEntriesWithoutCat",
        "numOfRightEntriesWithoutCat", "percentOfRightEntriesWithoutCat"});
  // The two totals of the tags are keyed with Win and Loss, where categories and remittees use
  // Left and Right.
  side(c.tags, c.topTags, c.withoutTag, c.withoutTagCount,
       {"numOfNeutralTags", "topLeftTagsArray", "topRightTagsArray", "sumOfAllWinTags",
        "sumOfAllLossTags", "sumOfRemainderLeftTags", "numOfRemainderLeftTags",
        "numOfRemainderLeftTagEntries", "percentOfRemainderLeftTagEntries",
        "sumOfRemainderRightTags", "numOfRemainderRightTags", "numOfRemainderRightTagEntries",
        "percentOfRemainderRightTagEntries", "sumOfLeftEntriesWithoutTag",
        "numOfLeftEntriesWithoutTag", "percentOfLeftEntriesWithoutTag",
        "sumOfRightEntriesWithoutTag", "numOfRightEntriesWithoutTag",
        "percentOfRightEntriesWithoutTag"});
  // The count keys for lines without remittee end in the plural, the sum and percent keys in the
  // singular. extractSide and the merge table repeat this spelling, so a change has to be made in
  // all three places.
  side(c.remittees, c.topRemittees, c.withoutRemittee, c.withoutRemitteeCount,
       {"numOfNeutralRemittees", "topLeftRemitteesArray", "topRightRemitteesArray",
        "sumOfAllLeftRemittees", "sumOfAllRightRemittees", "sumOfRemainderLeftRemittees",
        "numOfRemainderLeftRemittees", "numOfRemainderLeftRemitteeEntries",
        "percentOfRemainderLeftRemitteeEntries", "sumOfRemainderRightRemittees",
        "numOfRemainderRightRemittees", "numOfRemainderRightRemitteeEntries",
        "percentOfRemainderRightRemitteeEntries", "sumOfLeftEntriesWithoutRemittee",
        "numOfLeftEntriesWithoutRemittees", "percentOfLeftEntriesWithoutRemittee",
        "sumOfRightEntriesWithoutRemittee", "numOfRightEntriesWithoutRemittees",
        "percentOfRightEntriesWithoutRemittee"});
  for (int k = 0; k < 4; ++k) {
    if (!c.periods[k]) continue;
    // The best net result gets position 1, and the rows keep their signed sums. extractSide uses
    // both facts when it derives the profit or the loss view.
    KvCTimeStatsRows ranked = *c.periods[k];
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a->sum > b->sum; });
    for (qsizetype i = 0; i < ranked.size(); ++i) ranked[i]->position = quint64(i + 1);
    info.insert(QString::fromLatin1(kPeriodKeys[k]), QVariant::fromValue(*c.periods[k]));
  }
  return info;
}

namespace {

// Translates one side of the two-sided dictionary into the keys of the one-sided one, so that a
// reader of the latter can show a profit or a loss report. Most values are copied; the net sum,
// the row numbers and the periods are worked out anew.
std::optional<QVariantMap> extractSide(const std::optional<QVariantMap>& whole, bool profit) {
  if (!whole) return std::nullopt;
  const char* L = profit ? "Left" : "Right";
  // Puts the side into the pattern: "top%1CatsArray" becomes "topLeftCatsArray" for profits.
  auto key = [&](const char* format) {
    return QString::fromLatin1(format).arg(QString::fromLatin1(L));
  };
  QVariantMap view;
  auto copy = [&](const char* target, const QString& source) {
    // A key absent from the source stays absent from the view instead of turning into an empty
    // value.
    const auto found = whole->constFind(source);
    if (found != whole->constEnd()) view.insert(QString::fromLatin1(target), found.value());
  };
  copy("numOfAllEntries", QStringLiteral("numOfAllEntries"));
  const kvp::Decimal net = whole->value(QStringLiteral("sumOfAllEntries")).value<kvp::Decimal>();
  // The net counts only for the view it belongs to: a net of 80 is passed on to the profit view
  // and leaves 0 in the loss view.
  const bool keeps = profit ? net > kvp::Decimal::zero() : net < kvp::Decimal::zero();
  view.insert(QStringLiteral("sumOfAllEntries"),
              QVariant::fromValue(keeps ? net : kvp::Decimal::zero()));
  struct Kind {
    const char* rows;
    const char* remainderCount;
    const char* different;
    // The row list must be the first pair, because the row count below reads its key from there.
    QList<std::pair<const char*, const char*>> keys;
    const char* withoutSum;
    QList<std::pair<const char*, const char*>> without;
  };
  const Kind kinds[] = {
      {"topCatsArray",
       "numOfRemainderCats",
       "numOfDifferentCats",
       {{"topCatsArray", "top%1CatsArray"},
        {"numOfRemainderCats", "numOfRemainder%1Cats"},
        {"sumOfRemainderCats", "sumOfRemainder%1Cats"},
        {"numOfRemainderEntries", "numOfRemainder%1Entries"},
        {"percentOfRemainderEntries", "percentOfRemainder%1Entries"}},
       "sumOf%1EntriesWithoutCat",
       {{"numOfEntriesWithoutCat", "numOf%1EntriesWithoutCat"},
        {"sumOfEntriesWithoutCat", "sumOf%1EntriesWithoutCat"},
        {"percentOfEntriesWithoutCat", "percentOf%1EntriesWithoutCat"}}},
      {"topTagsArray",
       "numOfRemainderTags",
       "numOfDifferentTags",
       {{"topTagsArray", "top%1TagsArray"},
        {"numOfRemainderTags", "numOfRemainder%1Tags"},
        {"sumOfRemainderTags", "sumOfRemainder%1Tags"},
        {"numOfRemainderTagEntries", "numOfRemainder%1TagEntries"},
        {"percentOfRemainderTagEntries", "percentOfRemainder%1TagEntries"}},
       "sumOf%1EntriesWithoutTag",
       {{"numOfEntriesWithoutTag", "numOf%1EntriesWithoutTag"},
        {"sumOfEntriesWithoutTag", "sumOf%1EntriesWithoutTag"},
        {"percentOfEntriesWithoutTag", "percentOf%1EntriesWithoutTag"}}},
      {"topRemitteesArray",
       "numOfRemainderRemittees",
       "numberOfDifferentRemittees",
       {{"topRemitteesArray", "top%1RemitteesArray"},
        {"numOfRemainderRemittees", "numOfRemainder%1Remittees"},
        {"sumOfRemainderRemittees", "sumOfRemainder%1Remittees"},
        {"numOfRemainderRemitteeEntries", "numOfRemainder%1RemitteeEntries"},
        {"percentOfRemainderRemitteeEntries", "percentOfRemainder%1RemitteeEntries"}},
       "sumOf%1EntriesWithoutRemittee",
       {{"numOfEntriesWithoutRemittee", "numOf%1EntriesWithoutRemittees"},
        {"sumOfEntriesWithoutRemittee", "sumOf%1EntriesWithoutRemittee"},
        {"percentOfEntriesWithoutRemittee", "percentOf%1EntriesWithoutRemittee"}}},
  };
  for (const Kind& kind : kinds) {
    for (const auto& [target, source] : kind.keys) copy(target, key(source));
    qsizetype rows = 0;
    const QVariant list = whole->value(key(kind.keys.first().second));
    // The three kinds of rows are stored under different list types, so the type held by the
    // variant decides how to read its size; with no list the count stays 0.
    if (list.metaType() == QMetaType::fromType<KvCategoryStatsRows>())
      rows = list.value<KvCategoryStatsRows>().size();
    else if (list.metaType() == QMetaType::fromType<KvCTagStatsRows>())
      rows = list.value<KvCTagStatsRows>().size();
    else if (list.metaType() == QMetaType::fromType<KvCContactsStatsRows>())
      rows = list.value<KvCContactsStatsRows>().size();
    // The two-sided dictionary counts both sides together, so this side's number is rebuilt from
    // rows shown plus rows cut: 3 and 2 give 5. It reads the remainder count from the view, so the
    // copying above has to come first.
    view.insert(
        QString::fromLatin1(kind.different),
        QVariant::fromValue<quint64>(
            quint64(rows) + view.value(QString::fromLatin1(kind.remainderCount)).value<quint64>()));
    // If the net figure fell to the other side, its three keys are left out of this view.
    if (whole->contains(key(kind.withoutSum)))
      for (const auto& [target, source] : kind.without) copy(target, key(source));
  }
  for (const char* periodKey : kPeriodKeys) {
    const auto found = whole->constFind(QString::fromLatin1(periodKey));
    if (found == whole->constEnd()) continue;
    // The copied list points to the same rows as the given dictionary, so the changes below show
    // there too. One two-sided dictionary can therefore serve for one of the two views, not for
    // both in turn.
    const KvCTimeStatsRows rows = found.value().value<KvCTimeStatsRows>();
    for (const auto& row : rows) {
      if (profit) {
        if (row->sum < kvp::Decimal::zero()) row->sum = kvp::Decimal::zero();
      } else {
        // Reverses the ranking so that the heaviest loss comes first: of 12 rows, position 12
        // becomes 1 and position 1 becomes 12.
        row->position = quint64(rows.size() + 1) - row->position;
        // Loss rows show positive amounts; a period that closed with a gain or at zero shows 0.
        row->sum = row->sum < kvp::Decimal::zero() ? row->sum.multiplyingBy(kMinusOne)
                                                   : kvp::Decimal::zero();
      }
    }
    view.insert(QString::fromLatin1(periodKey), found.value());
  }
  return view;
}

}  // namespace

std::optional<QVariantMap> KvCReportInfoBuilder::extractProfitDict(
    const std::optional<QVariantMap>& profitAndLoss) {
  return extractSide(profitAndLoss, true);
}

std::optional<QVariantMap> KvCReportInfoBuilder::extractLossDict(
    const std::optional<QVariantMap>& profitAndLoss) {
  return extractSide(profitAndLoss, false);
}

// Computes the balance report in steps: empty rows for each period kind, the common start balance,
// the entry counts, then the daily changes of each account, and last a running balance along each
// list. No dictionary is given without analyser or report, for invalid dates, or for an end on a
// day before the start; start and end on the same day are allowed.
std::optional<QVariantMap> KvCReportInfoBuilder::createBalanceInfosDict(
    KvCAccountBalanceAnalyser* analyser, KvCDReport* report, kvp::ManagedObjectContext* context,
    const std::function<std::optional<kvp::Decimal>(const QString&, const QString&)>& rate) {
  if (!analyser || !report) return std::nullopt;
  const KvHelper* h = KvHelper::helper();
  const QDateTime start = report->start_date();
  const QDateTime end = report->end_date();
  if (!start.isValid() || !end.isValid() || h->date1SmallerDate2Date2(end, start))
    return std::nullopt;
  const kvp::DecimalHandler& cents = KvCNumberFormatter::standardKavaroNumberHandler();

  // The calendar days of the dates compared below, each worked out once: the helper's day
  // comparisons (date1SmallerDate2Date2, sameDateDate2) on ordinal days, none for an invalid date.
  // Remembered by instant: the rows and the day balances of a day mostly share their times.
  QHash<qint64, qint64> dayNumbers;
  auto dayOf = [&](const QDateTime& date) -> std::optional<qint64> {
    if (!date.isValid()) return std::nullopt;
    const qint64 instant = date.toMSecsSinceEpoch();
    const auto known = dayNumbers.constFind(instant);
    if (known != dayNumbers.constEnd()) return known.value();
    const kvp::DateComponents c = h->gregorian_calendar().components(date);
    // 5 March 2024 becomes 20240305. Such numbers keep the order of the days but not their
    // distance, so they may be compared and not subtracted.
    return dayNumbers.insert(instant, qint64(c.year) * 10000 + c.month * 100 + c.day).value();
  };
  // A missing day makes both comparisons false, so false alone does not prove the opposite order.
  auto smaller = [](const std::optional<qint64>& a, const std::optional<qint64>& b) {
    return a && b && *a < *b;
  };
  auto same = [](const std::optional<qint64>& a, const std::optional<qint64>& b) {
    return a && b && *a == *b;
  };
  const std::optional<qint64> startDay = dayOf(start), endDay = dayOf(end);

  // Index 0 holds days, 1 weeks, 2 months, 3 quarters and 4 years; rowDays, cursors and keys below
  // use the same order.
  KvCBalanceRows lists[5];
  // The end day is included: from the 1st to the 31st there are 31 rows, including the days
  // without any movement.
  for (QDateTime day = start; !smaller(endDay, dayOf(day)); day = h->addOneDay(day)) {
    auto row = std::make_shared<KvCBalanceHolderObject>();
    row->start_date = row->end_date = day;
    row->time_span_description = h->periodDescriptionForDate1Date2(day, day);
    lists[0] << row;
  }
  for (int kind = 1; kind <= 4; ++kind) {
    auto firstOf = [&](const QDateTime& d) {
      switch (kind) {
        case 1:
          return h->getFirstDayOfWeekForDate(d);
        case 2:
          return h->getFirstDayOfMonthForDate(d);
        case 3:
          return h->getFirstDayOfQuarterForDate(d);
        default:
          return h->getFirstDayOfYearForDate(d);
      }
    };
    auto lastOf = [&](const QDateTime& d) {
      switch (kind) {
        case 1:
          return h->getLastDayOfWeekForDate(d);
        case 2:
          return h->getLastDayOfMonthForDate(d);
        case 3:
          return h->getLastDayOfQuarterForDate(d);
        default:
          return h->getLastDayOfYearForDate(d);
      }
    };
    auto next = [&](const QDateTime& d) {
      switch (kind) {
        case 1:
          return h->addOneWeek(d);
        case 2:
          return h->addOneMonth(d);
        case 3:
          return h->addOneQuarter(d);
        default:
          return h->addOneYear(d);
      }
    };
    // Starts at the beginning of the period that contains the report's start and steps by whole
    // periods until the end day is passed.
    for (QDateTime cursor = h->getFirstDayTimeOfDay(firstOf(start));
         !smaller(endDay, dayOf(cursor)); cursor = next(cursor)) {
      const QDateTime last = lastOf(cursor);
      auto row = std::make_shared<KvCBalanceHolderObject>();
      // Here the row's own dates are cut to the report, unlike the time rows above: for 10 January
      // to 20 February the month rows run from 10 to 31 January and from 1 to 20 February.
      const bool cutStart = h->date1SmallerDate2Date2(cursor, start);
      const bool cutEnd = h->date1SmallerDate2Date2(end, last);
      row->start_date = cutStart ? start : cursor;
      row->end_date = cutEnd ? end : last;
      row->isCompleteIntervall = !cutStart && !cutEnd;
      row->time_span_description =
          h->periodDescriptionForDate1Date2(row->start_date, row->end_date);
      lists[kind] << row;
    }
  }

  const QList<KvCAccountBalanceAnalyser::AccountBalances>& accounts =
      analyser->structuredRelevantObjects();
  const QString reportCurrency = report->currency();
  bool circa = false;
  // A foreign account's rate into the report's currency. Without one (none known, or a zero
  // rate) the account is left out of every figure, and the report names the missing rate:
  // its balance added as it is would be a wrong total drawn as exact.
  QStringList missingRates;
  auto rateOf = [&](const QString& currency, bool* missing) -> std::optional<kvp::Decimal> {
    *missing = false;
    // An empty result has two meanings, told apart by the flag: no conversion is needed, as here
    // for equal or unknown currencies, or no usable rate exists. Callers must test the flag before
    // they take the amount as it is.
    if (currency.isEmpty() || reportCurrency.isEmpty() || currency == reportCurrency)
      return std::nullopt;
    const std::optional<kvp::Decimal> found = rate ? rate(currency, reportCurrency) : std::nullopt;
    if (found && !found->isNaN() && !found->isZero()) return found;
    *missing = true;
    // The same currency is asked for again for other accounts and in the second pass, so it is
    // listed only once.
    if (!missingRates.contains(currency)) missingRates.append(currency);
    return std::nullopt;
  };
  kvp::Decimal startBalance = kvp::Decimal::zero();
  for (const auto& account : accounts) {
    bool missing = false;
    const std::optional<kvp::Decimal> r = rateOf(account.currency, &missing);
    // An account without a rate or without a start balance adds nothing to the common start.
    if (missing || !account.startBalance) continue;
    kvp::Decimal value = *account.startBalance;
    if (r) {
      value = value.multiplyingBy(*r, cents);
      circa = true;
    }
    startBalance = startBalance.adding(value, cents);
  }
  // Only the first row of each list gets the start balance here; the running pass further down
  // gives the others theirs.
  for (auto& list : lists)
    if (!list.isEmpty()) list.first()->start_balance = startBalance;

  // Entries per day balance: one grouped count over the accounts and the dates the day balances
  // span (a list of thousands of day balances is more than one statement takes).
  QHash<kvp::ObjectID, quint64> entriesOf;
  QList<kvp::ManagedObject*> balanceAccounts;
  QDateTime firstDay, lastDay;
  for (const auto& account : accounts) {
    if (!account.account || account.dayBalancesArray.isEmpty()) continue;
    balanceAccounts << account.account;
    for (KvCDDayBalance* balance : account.dayBalancesArray) {
      const QDateTime date = balance->date();
      // Widens one common range over all accounts, so a single request covers every day balance
      // that is looked up later.
      if (!firstDay.isValid() || date < firstDay) firstDay = date;
      if (!lastDay.isValid() || date > lastDay) lastDay = date;
    }
  }
  if (context && !balanceAccounts.isEmpty() && firstDay.isValid()) {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Entry"));
    request.setIncludesSubentities(false);
    // Unsaved objects are taken into account only if entries or day balances are among them; the
    // same answer decides below whether the filter may be left out.
    const bool unsaved = hasUnsavedEntriesOrDays(context);
    request.setIncludesPendingChanges(unsaved);
    request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
    // Over every saved day balance the filter keeps all entries; left out, the store reads the
    // entries in file order (entries of other day balances are never looked up below).
    if (unsaved || !KvCStoredDayBalanceReach::ofContext(context).isCoveredBy(balanceAccounts,
                                                                             firstDay, lastDay))
      request.setPredicate(kvp::Predicate::withFormat(
          QStringLiteral("day_balance.account IN %@ AND day_balance.date >= %@ AND "
                         "day_balance.date <= %@"),
          {kvp::Predicate::argument(balanceAccounts), firstDay, lastDay}));
    // Grouping by day balance gives one row per day balance together with the number of its
    // entries.
    request.setPropertiesToGroupBy({QStringLiteral("day_balance")});
    request.setAggregates(
        {{QStringLiteral("count"), kvp::FetchRequest::Aggregate::Function::Count, QString()}});
    // If the request fails, an empty table takes its place: the entry counts are 0 and the
    // balances are still worked out.
    const kvp::DictionaryRows rows =
        context->executeFetchRequestForRows(request).value_or(kvp::DictionaryRows());
    const qsizetype dayColumn = rows.column(QStringLiteral("day_balance"));
    const qsizetype countColumn = rows.column(QStringLiteral("count"));
    entriesOf.reserve(rows.size());
    for (qsizetype row = 0; row < rows.size(); ++row)
      entriesOf.insert(rows.value(row, dayColumn).value<kvp::ObjectID>(),
                       quint64(rows.value(row, countColumn).value<qint64>()));
  }

  QList<std::optional<qint64>> rowDays[5];  // days: start dates; the others: end dates
  for (int k = 0; k < 5; ++k) {
    rowDays[k].reserve(lists[k].size());
    // The calendar days are worked out once per row, so that the walk below compares only numbers.
    for (const auto& row : lists[k]) rowDays[k] << dayOf(k == 0 ? row->start_date : row->end_date);
  }

  quint64 allEntries = 0;
  for (const auto& account : accounts) {
    bool missing = false;
    const std::optional<kvp::Decimal> r = rateOf(account.currency, &missing);
    if (missing) continue;
    struct Dated {
      QDateTime date;
      KvCDDayBalance* balance;
    };
    QList<Dated> sorted;
    sorted.reserve(account.dayBalancesArray.size());
    for (KvCDDayBalance* balance : account.dayBalancesArray)
      sorted << Dated{balance->date(), balance};
    // The cursors below only move forward, so each account's balances have to come in date order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Dated& a, const Dated& b) { return a.date < b.date; });
    // Each account starts again at the first row of every list, because its balances begin anew at
    // the earliest date.
    qsizetype cursors[5] = {0, 0, 0, 0, 0};
    for (const Dated& dated : sorted) {
      KvCDDayBalance* balance = dated.balance;
      const std::optional<qint64> day = dayOf(dated.date);
      // Day balances outside the report change neither the differences nor the entry count.
      if (smaller(day, startDay) || smaller(endDay, day)) continue;
      // What counts is the day's movement, not its level: from 100 to 80 gives -20. Only movements
      // can be added up over accounts and days.
      kvp::Decimal change = balance->end_balance().subtracting(balance->start_balance());
      if (r) change = change.multiplyingBy(*r, cents);
      // A day balance without a counted row gives 0.
      const quint64 entries = entriesOf.value(balance->objectID());
      allEntries += entries;
      while (cursors[0] + 1 < rowDays[0].size() && !same(rowDays[0][cursors[0]], day)) ++cursors[0];
      // Moves on while the row ends before the day: with weeks ending on the 7th and the 14th, a
      // balance of the 9th goes from the first row to the second. The size test stops the cursor
      // at the last row, so it remains a valid index.
      for (int k = 1; k < 5; ++k)
        while (cursors[k] + 1 < rowDays[k].size() && smaller(rowDays[k][cursors[k]], day))
          ++cursors[k];
      for (int k = 0; k < 5; ++k) {
        if (lists[k].isEmpty()) continue;
        KvCBalanceHolderObject& row = *lists[k][cursors[k]];
        // The difference is unset until a first movement arrives; changes of several days and
        // accounts then add up in the same row.
        row.difference = row.difference.value_or(kvp::Decimal::zero()).adding(change);
        row.numberOfEntries += entries;
      }
    }
  }
  for (auto& list : lists) {
    if (list.isEmpty()) continue;
    // Each row starts where the one before it ended: from 100, differences of -20 and 50 give end
    // balances of 80 and 130. A row without movement gets the difference 0, which the daily sums
    // below read without a test.
    kvp::Decimal running = list.first()->start_balance;
    for (qsizetype i = 0; i < list.size(); ++i) {
      KvCBalanceHolderObject& row = *list[i];
      if (i > 0) row.start_balance = running;
      if (!row.difference) row.difference = kvp::Decimal::zero();
      running = running.adding(*row.difference);
      row.end_balance = running;
    }
  }
  const KvCBalanceRows& days = lists[0];
  if (days.isEmpty()) return std::nullopt;
  const kvp::Decimal endBalance = days.last()->end_balance;
  // Both extremes start from a real balance and not from zero, so they also hold if all balances
  // lie on one side of zero.
  kvp::Decimal max = endBalance, min = endBalance, sumEnd = kvp::Decimal::zero(),
               sumDiff = kvp::Decimal::zero();
  for (const auto& row : days) {
    if (row->end_balance > max) max = row->end_balance;
    if (row->end_balance < min) min = row->end_balance;
    sumEnd = sumEnd.adding(row->end_balance);
    sumDiff = sumDiff.adding(*row->difference);
  }
  // At least 1, since an empty day list has returned above. The averages are taken over calendar
  // days, including those without movement.
  const kvp::Decimal n(qint64(days.size()));
  QVariantMap info;
  const char* keys[] = {"dayBalanceArray", "weekBalanceArray", "monthBalanceArray",
                        "quarterBalanceArray", "yearBalanceArray"};
  for (int k = 0; k < 5; ++k)
    info.insert(QString::fromLatin1(keys[k]), QVariant::fromValue(lists[k]));
  info.insert(QStringLiteral("hasCircaValues"), circa);
  // The key exists only if a rate was missing, so its presence alone tells that accounts were left
  // out.
  if (!missingRates.isEmpty()) {
    missingRates.sort();
    info.insert(QStringLiteral("missingRateCurrencies"), missingRates);
  }
  info.insert(QStringLiteral("startBalance"), QVariant::fromValue(startBalance));
  info.insert(QStringLiteral("endBalance"), QVariant::fromValue(endBalance));
  info.insert(QStringLiteral("diffValue"),
              QVariant::fromValue(endBalance.subtracting(startBalance)));
  info.insert(QStringLiteral("numOfAllEntries"), QVariant::fromValue<quint64>(allEntries));
  info.insert(QStringLiteral("maxEndBalance"), QVariant::fromValue(max));
  info.insert(QStringLiteral("minEndBalance"), QVariant::fromValue(min));
  info.insert(QStringLiteral("avgEndBalance"), QVariant::fromValue(sumEnd.dividingBy(n, cents)));
  info.insert(QStringLiteral("avgDiffValue"), QVariant::fromValue(sumDiff.dividingBy(n, cents)));
  return info;
}

// Joins two one-sided dictionaries into the left and right keys of the two-sided layout, income to
// the left and expenses to the right. Only if both are absent is there no result; a single one
// fills its own side.
std::optional<QVariantMap> KvCReportInfoBuilder::mergeIncomeDictAndExpensesDict(
    const std::optional<QVariantMap>& income, const std::optional<QVariantMap>& expenses,
    quint64 countOfAllEntries) {
  if (!income && !expenses) return std::nullopt;
  // Each row holds the source key, the target for income and the target for expenses; a bar
  // separates several targets. A source key that is not listed here is dropped from the joined
  // dictionary.
  static const QList<QStringList> table = {
      {"sumOfAllEntries", "sumOfAllIncomeEntries|sumOfAllLeftCats|sumOfAllLeftRemittees",
       "sumOfAllExpensesEntries|sumOfAllRightCats|sumOfAllRightRemittees"},
      {"numOfDifferentCats", "numOfDifferentIncomeCats", "numOfDifferentExpensesCats"},
      {"numOfDifferentTags", "numOfDifferentIncomeTags", "numOfDifferentExpensesTags"},
      {"numberOfDifferentRemittees", "numOfDifferentIncomeRemittees",
       "numOfDifferentExpensesRemittees"},
      {"topCatsArray", "topLeftCatsArray", "topRightCatsArray"},
      {"numOfRemainderCats", "numOfRemainderLeftCats", "numOfRemainderRightCats"},
      {"sumOfRemainderCats", "sumOfRemainderLeftCats", "sumOfRemainderRightCats"},
      {"numOfRemainderEntries", "numOfRemainderLeftEntries", "numOfRemainderRightEntries"},
      {"percentOfRemainderEntries", "percentOfRemainderLeftEntries",
       "percentOfRemainderRightEntries"},
      {"numOfEntriesWithoutCat", "numOfLeftEntriesWithoutCat", "numOfRightEntriesWithoutCat"},
      {"sumOfEntriesWithoutCat", "sumOfLeftEntriesWithoutCat", "sumOfRightEntriesWithoutCat"},
      {"percentOfEntriesWithoutCat", "percentOfLeftEntriesWithoutCat",
       "percentOfRightEntriesWithoutCat"},
      {"topTagsArray", "topLeftTagsArray", "topRightTagsArray"},
      {"numOfRemainderTags", "numOfRemainderLeftTags", "numOfRemainderRightTags"},
      {"sumOfRemainderTags", "sumOfRemainderLeftTags", "sumOfRemainderRightTags"},
      {"numOfRemainderTagEntries", "numOfRemainderLeftTagEntries", "numOfRemainderRightTagEntries"},
      {"numOfEntriesWithoutTag", "numOfLeftEntriesWithoutTag", "numOfRightEntriesWithoutTag"},
      {"sumOfEntriesWithoutTag", "sumOfLeftEntriesWithoutTag", "sumOfRightEntriesWithoutTag"},
      {"topRemitteesArray", "topLeftRemitteesArray", "topRightRemitteesArray"},
      {"numOfRemainderRemittees", "numOfRemainderLeftRemittees", "numOfRemainderRightRemittees"},
      {"sumOfRemainderRemittees", "sumOfRemainderLeftRemittees", "sumOfRemainderRightRemittees"},
      {"numOfRemainderRemitteeEntries", "numOfRemainderLeftRemitteeEntries",
       "numOfRemainderRightRemitteeEntries"},
      {"percentOfRemainderRemitteeEntries", "percentOfRemainderLeftRemitteeEntries",
       "percentOfRemainderRightRemitteeEntries"},
      {"numOfEntriesWithoutRemittee", "numOfLeftEntriesWithoutRemittees",
       "numOfRightEntriesWithoutRemittees"},
      {"sumOfEntriesWithoutRemittee", "sumOfLeftEntriesWithoutRemittee",
       "sumOfRightEntriesWithoutRemittee"},
      {"percentOfEntriesWithoutRemittee", "percentOfLeftEntriesWithoutRemittee",
       "percentOfRightEntriesWithoutRemittee"},
  };
  QVariantMap joined;
  // The count comes from the caller because both sides use the same key for theirs, and the table
  // does not carry it over.
  joined.insert(QStringLiteral("numOfAllEntries"), QVariant::fromValue<quint64>(countOfAllEntries));
  // The side number is also the column of the table: 1 picks the income targets, 2 the expenses
  // targets.
  for (int side = 1; side <= 2; ++side) {
    const std::optional<QVariantMap>& source = side == 1 ? income : expenses;
    if (!source) continue;
    for (const QStringList& row : table) {
      const auto value = source->constFind(row[0]);
      if (value == source->constEnd()) continue;
      // The income value of sumOfAllEntries is stored under three keys this way, for the entries,
      // the categories and the remittees.
      for (const QString& target : row[side].split(QLatin1Char('|')))
        joined.insert(target, value.value());
    }
  }
  return joined;
}

// Chooses the builder by the analyser's type and adds the currencies whose rates are missing. A
// null argument or an analyser of another type gives an empty dictionary.
QVariantMap KvCReportInfoBuilder::reportInfoDictForReportAnalyser(
    KvCDReport* report, KvCStandardAnalyserObject* analyser) {
  if (!report || !analyser) return {};
  KvCAnalyserManager* manager = analyser->analyserManager();
  if (auto* balances = dynamic_cast<KvCAccountBalanceAnalyser*>(analyser)) {
    // Without a manager no rate is known, so accounts in other currencies are left out and named
    // as missing.
    auto rate = [manager](const QString& from, const QString& to) -> std::optional<kvp::Decimal> {
      return manager ? manager->currentExchangeRateFromTo(from, to) : std::nullopt;
    };
    return createBalanceInfosDict(balances, report,
                                  manager ? manager->analyserManagedObjectContext() : nullptr, rate)
        .value_or(QVariantMap());
  }
  // Lines left out for want of a rate: the report names the currencies.
  auto naming = [](QVariantMap info, QStringList missing) {
    // Two inner analysers can name the same currency, so duplicates are removed; with nothing
    // missing the key is not added.
    missing.removeDuplicates();
    missing.sort();
    if (!missing.isEmpty()) info.insert(QStringLiteral("missingRateCurrencies"), missing);
    return info;
  };
  // The exact type is compared because KvCProfitLossAnalyser derives from KvCExpensesAnalyser; a
  // dynamic_cast to the base would accept it and lead it to the one-sided builder.
  const std::type_info& kind = typeid(*analyser);
  if (kind == typeid(KvCExpensesAnalyser) || kind == typeid(KvCIncomeAnalyser)) {
    // The report type, not the analyser's class, decides about the sign: type 0 has its sums
    // turned as expenses.
    auto* lines = static_cast<KvCExpensesAnalyser*>(analyser);
    // The groups first: computing them is what finds the missing rates (the order in which a
    // call's arguments are evaluated is the compiler's choice).
    const QVariantMap info = createExpensesOrIncomeInfosDict(linesOfGroups(lines->lineGroups()),
                                                             report, report->report_type() == 0)
                                 .value_or(QVariantMap());
    return naming(info, lines->missingRateCurrencies());
  }
  if (kind == typeid(KvCProfitLossAnalyser)) {
    auto* lines = static_cast<KvCExpensesAnalyser*>(analyser);
    const std::optional<QVariantMap> whole =
        createProfitAndLossInfosDict(linesOfGroups(lines->lineGroups()), report);
    if (!whole) return {};
    // Read after lineGroups has run, for the same reason as in the branch above.
    const QStringList missing = lines->missingRateCurrencies();
    // Type 3 shows the profit side, type 4 the loss side and any other type both. Just one
    // extraction runs per dictionary, which matters because it changes the shared period rows.
    if (report->report_type() == 3)
      return naming(extractProfitDict(whole).value_or(QVariantMap()), missing);
    if (report->report_type() == 4)
      return naming(extractLossDict(whole).value_or(QVariantMap()), missing);
    return naming(*whole, missing);
  }
  if (kind == typeid(KvCIncomeExpensesAnalyser)) {
    auto* both = static_cast<KvCIncomeExpensesAnalyser*>(analyser);
    // The inner analysers come into being in this call; before it, both pointers can be null.
    both->updateAnalyse();
    std::optional<QVariantMap> expenses, income;
    quint64 count = 0;
    if (KvCExpensesAnalyser* inner = both->internal_expensesAnalyser()) {
      const QList<KvCAnalyserLineGroup>& groups = inner->lineGroups();
      // Counts the entries of both sides together, as the joined dictionary takes its number of
      // entries from this sum.
      for (const KvCAnalyserLineGroup& g : groups) count += quint64(g.count);
      expenses = createExpensesOrIncomeInfosDict(linesOfGroups(groups), report, true);
    }
    if (KvCIncomeAnalyser* inner = both->internal_incomeAnalyser()) {
      const QList<KvCAnalyserLineGroup>& groups = inner->lineGroups();
      for (const KvCAnalyserLineGroup& g : groups) count += quint64(g.count);
      income = createExpensesOrIncomeInfosDict(linesOfGroups(groups), report, false);
    }
    // The currencies are collected only now, after the groups of both sides have been computed.
    QStringList missing;
    if (KvCExpensesAnalyser* inner = both->internal_expensesAnalyser())
      missing += inner->missingRateCurrencies();
    if (KvCIncomeAnalyser* inner = both->internal_incomeAnalyser())
      missing += inner->missingRateCurrencies();
    // A side without an inner analyser is passed as an empty dictionary, so the join still gives a
    // result that holds at least the entry count.
    return naming(mergeIncomeDictAndExpensesDict(income.value_or(QVariantMap()),
                                                 expenses.value_or(QVariantMap()), count)
                      .value_or(QVariantMap()),
                  missing);
  }
  return {};
}
