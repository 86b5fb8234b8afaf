/*
 * Turns the active entries of the selected accounts in a date range into filtered, converted lines
 * or into summed groups of lines, and spreads either over the period columns of a chart. Groups
 * are summed by the store in aggregateGroupsOfAnalysers; when unsaved changes rule that out it
 * answers false, and the callers make single lines with LineMaker and group those. Both ways have
 * to apply the same rules, so a change to one belongs in the other. Lines, groups and missing
 * rates are kept per analyser until updateAnalyse drops them, and the chart is filled from the
 * groups.
 */
#include "KvCExpensesAnalyser.h"

#include "KvAnalyserSettingsObjectProtocol.h"
#include "KvCAnalyserManager.h"
#include "KvCAnalyserPeriods.h"
#include "KvCChartDataMatrixInterface.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDChart.h"
#include "KvCDContact.h"
#include "KvCDDayBalance.h"
#include "KvCDBasisEntry.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCNumberFormatter.h"
#include "KvCStoredDayBalanceReach.h"
#include "KvCTagKeywordManager.h"
#include "KvError.h"
#include "KvHelper.h"

#include "DictionaryRows.h"
#include "FetchRequest.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"
#include "StringMatching.h"

#include <QtCore/QVarLengthArray>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

// The text becomes the type of a line, which GroupKey compares, so LineMaker and
// aggregateGroupsOfAnalysers have to look up the same keys for the same kind of line.
QString lineType(const char* key) {
  return kvp::Localization::localizedStringOrEmpty(QString::fromLatin1(key),
                                                   QStringLiteral("KvCoreLocalizable"));
}

// Case and diacritics folded away, for the key order.
QString folded(const QString& text) {
  // Names such as "Äpfel" and "apfel" fold to one text; sortKeys then leaves them in the order it
  // found them.
  return kvp::StringMatching::fold(text, kvp::CaseInsensitive | kvp::DiacriticInsensitive);
}

// Compares whole tags without regard to case: "Food" finds "food", but "foo" does not. Diacritics
// still count here, unlike in folded().
bool containsTag(const QStringList& tags, const QString& tag) {
  for (const QString& own : tags)
    if (own.compare(tag, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The filters of one selection, read once from the settings.
struct Filters {
  // When this is false the other category fields keep their defaults, and categoryPasses and
  // merged return before they read them. The contact and tag fields hang on their own switch in
  // the same way.
  bool useCategories = false;
  bool allCategories = false;
  bool mergeSubcategories = false;
  bool noCategory = false;
  // Filled only when allCategories is false. An empty set then lets no line with a category pass.
  QSet<KvCDCategory*> categories;
  bool useContacts = false;
  bool allContacts = false;
  bool noContact = false;
  QSet<KvCDContact*> contacts;
  bool useTags = false;
  bool andTags = false;
  QStringList positiveTags;
  QStringList negativeTags;
  // 1 drops transfers, 2 drops those whose partner account is selected as well, and any other
  // value keeps them.
  qint64 transferOption = 0;
  // When empty, each account counts as foreign, and a line without a rate keeps its amount and is
  // marked circa instead of being left out.
  QString currency;

  // A line without a category is decided by noCategory alone, even when all categories are
  // selected.
  bool categoryPasses(KvCDCategory* category) const {
    if (!useCategories) return true;
    if (!category) return noCategory;
    return allCategories || categories.contains(category);
  }
  // Climbs from a category to the highest ancestor that can be reached through selected parents.
  // With Bread and its parent Food selected but not Food's parent Home, a line of Bread counts for
  // Food.
  KvCDCategory* merged(KvCDCategory* category) const {
    if (!useCategories || !mergeSubcategories || !category) return category;
    // Remembers the categories already visited, so that a chain of parents that leads back to
    // itself ends the loop.
    QSet<KvCDCategory*> seen{category};
    for (KvCDCategory* parent = category->super_category(); parent && !seen.contains(parent);
         parent = parent->super_category()) {
      // The first parent that is not selected ends the climb, even if one further up is selected
      // again.
      if (!allCategories && !categories.contains(parent)) break;
      category = parent;
      seen.insert(parent);
    }
    return category;
  }
  // Callers pass no contact for a transfer, so under a contact filter transfers pass or drop
  // together with the lines that have no contact.
  bool contactPasses(KvCDContact* contact) const {
    if (!useContacts) return true;
    if (!contact) return noContact;
    return allContacts || contacts.contains(contact);
  }
  // Callers pass the tags of the line itself: a split does not take over the tags of its
  // transaction, unlike its category and contact.
  bool tagsPass(const QString& tags) const {
    return !useTags ||
           KvCExpensesAnalyser::isEntryTagsCompatible(tags, positiveTags, negativeTags, andTags);
  }
};

// The filters of the settings, read once.
Filters filtersForSettings(const KvCStandardAnalyserObject* analyser,
                           KvAnalyserSettingsObjectProtocol* settings) {
  // The dependent settings are read only when their switch is on. The result is a plain copy, so a
  // later change of the settings does not reach a reading that is under way.
  Filters f;
  f.useCategories = settings->use_categories();
  if (f.useCategories) {
    f.allCategories = settings->is_all_categories();
    f.mergeSubcategories = settings->is_merge_subcategories();
    f.noCategory = settings->is_using_no_category_objects();
    // If the analyser gives no list, the selection counts as empty: only lines without a category
    // can pass, and those only with noCategory.
    if (!f.allCategories)
      for (KvCDCategory* c :
           analyser->relevantCategoriesFromAnalyserSettingsObject(settings).value_or(
               QList<KvCDCategory*>()))
        f.categories.insert(c);
  }
  f.useContacts = settings->use_contacts();
  if (f.useContacts) {
    f.allContacts = settings->is_all_contacts();
    f.noContact = settings->is_using_no_contact_objects();
    if (!f.allContacts)
      for (KvCDContact* c : analyser->relevantContactsFromAnalyserSettingsObject(settings).value_or(
               QList<KvCDContact*>()))
        f.contacts.insert(c);
  }
  f.useTags = settings->use_tags();
  if (f.useTags) {
    f.andTags = settings->use_AND_tags();
    const QString positive = settings->tags();
    const QString negative = settings->tags_negative();
    // An empty string is not parsed, so its list stays empty, which isEntryTagsCompatible takes as
    // no condition from that side.
    if (!positive.isEmpty()) f.positiveTags = KvCTagKeywordManager::tagsFromString(positive);
    if (!negative.isEmpty()) f.negativeTags = KvCTagKeywordManager::tagsFromString(negative);
  }
  f.transferOption = settings->transfer_entry_option();
  f.currency = settings->currency();
  return f;
}

}  // namespace

// Without an entry the answer is no; an entry that is not a transfer passes under each option.
// LineMaker::transferPasses and rowTransferPasses apply the same options to data already read and
// have to change along with this.
bool KvCExpensesAnalyser::isTransferModeCompatibleToEntry(
    qint64 option, const KvCDBasisEntry* entry, const QSet<KvCDAccount*>& relevantAccounts) {
  if (!entry) return false;
  const KvCDBasisEntry* partner = entry->transfer_entry();
  if (!partner) return true;
  if (option == 1) return false;
  // With accounts A and B selected, a transfer from A to B drops out, while one from A to C still
  // counts as money leaving the selection.
  if (option == 2) return !relevantAccounts.contains(partner->account());
  return true;
}

// The positive tags have to be met and none of the negative ones may occur. For an entry tagged
// only "a" and the positive tags "a" and "b", the answer is yes without useANDTags and no with it;
// a negative "a" makes it no in both cases.
bool KvCExpensesAnalyser::isEntryTagsCompatible(const QString& entryTags,
                                                const QStringList& positive,
                                                const QStringList& negative, bool useANDTags) {
  if (positive.isEmpty() && negative.isEmpty()) return true;
  const QStringList own =
      entryTags.isEmpty() ? QStringList() : KvCTagKeywordManager::tagsFromString(entryTags);
  if (!positive.isEmpty()) {
    // An entry without tags cannot meet a positive tag, whichever way these are combined.
    if (own.isEmpty()) return false;
    bool all = true, any = false;
    for (const QString& tag : positive) {
      const bool found = containsTag(own, tag);
      all = all && found;
      any = any || found;
    }
    if (useANDTags ? !all : !any) return false;
  }
  // useANDTags has no say here: a single negative tag that is found drops the entry. An entry
  // without tags has nothing to exclude.
  if (!negative.isEmpty() && !own.isEmpty())
    for (const QString& tag : negative)
      if (containsTag(own, tag)) return false;
  return true;
}

namespace {

// The key paths of a transfer partner's account: an entry's own, or a split's transaction's.
const QString kPartnerAccount = QStringLiteral("transfer_entry.day_balance.account");
const QString kPartnerSplitAccount = QStringLiteral("transfer_entry.entry.day_balance.account");

// A value that holds no object ID, as for a relationship that is not set, gives nullptr without
// asking the context. The cast also gives nullptr when the object found is of another class than
// T.
template <class T>
T* objectFor(kvp::ManagedObjectContext* context, const QVariant& id) {
  if (id.metaType() != QMetaType::fromType<kvp::ObjectID>()) return nullptr;
  return dynamic_cast<T*>(context->objectWithID(id.value<kvp::ObjectID>()));
}

// Tests the type of the value only. Callers use it before value<kvp::ObjectID>(), which would turn
// a null column into a default ID.
bool isStoredObjectID(const QVariant& id) {
  return id.metaType() == QMetaType::fromType<kvp::ObjectID>();
}

// Unsaved entries, splits and day balances are not in the store yet.
bool hasUnsavedLines(const kvp::ManagedObjectContext* context) {
  // A changed category, contact or account does not count, as only entries, splits and day
  // balances are tested for. One hit is enough to make aggregateGroupsOfAnalysers give up and
  // rowLines look for stale rows.
  for (const QSet<kvp::ManagedObject*>& changed :
       {context->insertedObjects(), context->updatedObjects(), context->deletedObjects()})
    for (kvp::ManagedObject* object : changed)
      if (dynamic_cast<KvCDBasisEntry*>(object) || dynamic_cast<KvCDDayBalance*>(object))
        return true;
  return false;
}

// One line as the store rows give it, before the rules of the selection.
struct RowLine {
  KvCDCategory* category = nullptr;
  KvCDContact* contact = nullptr;  // as stored, also on transfers
  KvCDAccount* partner = nullptr;
  bool transfer = false;
  QString tags;
  QString text;
  kvp::Decimal amount;  // the line's, or the sum of a group
  // A split or a remainder keeps this 1; for a grouped row it is replaced by the count from the
  // store.
  qint64 count = 1;
};

// The columns of a row's line fields, under a prefix ("" or "entry."), looked up once per rows.
struct RowColumns {
  qsizetype category, contact, partner, partnerSplit, tags, text;
  RowColumns(const kvp::DictionaryRows& rows, const QString& prefix)
      : category(rows.column(prefix + QStringLiteral("category"))),
        contact(rows.column(prefix + QStringLiteral("transfer_contact"))),
        partner(rows.column(prefix + kPartnerAccount)),
        partnerSplit(rows.column(prefix + kPartnerSplitAccount)),
        tags(rows.column(prefix + QStringLiteral("tags"))),
        text(rows.column(prefix + QStringLiteral("transfer_text"))) {}
};

// Fills the related objects and texts of a line but leaves amount and count to the caller, because
// these come from other columns for a split, a remainder and a grouped row.
RowLine rowLine(kvp::ManagedObjectContext* context, const kvp::DictionaryRows& rows, qsizetype row,
                const RowColumns& columns) {
  RowLine line;
  line.category = objectFor<KvCDCategory>(context, rows.value(row, columns.category));
  line.contact = objectFor<KvCDContact>(context, rows.value(row, columns.contact));
  line.partner = objectFor<KvCDAccount>(context, rows.value(row, columns.partner));
  // The partner may be a transaction, whose own day balance names the account, or a split, which
  // has it through its transaction. The second path is tried only when the first gives nothing.
  if (!line.partner)
    line.partner = objectFor<KvCDAccount>(context, rows.value(row, columns.partnerSplit));
  line.transfer = line.partner != nullptr;
  line.tags = rows.value(row, columns.tags).toString();
  line.text = rows.value(row, columns.text).toString();
  return line;
}

// The rule of isTransferModeCompatibleToEntry for a line read from a row. A partner account
// outside the relevant ones lets the line pass under option 2.
bool rowTransferPasses(qint64 option, const RowLine& line, const QSet<KvCDAccount*>& relevant) {
  if (!line.transfer) return true;
  if (option == 1) return false;
  if (option == 2) return !relevant.contains(line.partner);
  return true;
}

// A transaction with splits among the grouped rows: the splits statement's first row for it,
// its amount and its side (0 below zero, 1 above).
struct SplitEntryTotal {
  qsizetype row = -1;
  // Neither NaN nor zero: such transactions are passed over when the list is made, because the
  // grouped statement asks for amounts below or above zero and never has them in its rows.
  kvp::Decimal total;
  int side = 0;
};

// An amount whose cents are its decimal: the statement sums its row in cents (a double within
// 1e-7 of them) or decimally, and either sum less this amount is the sum without it. Below a
// million, a double's error on it stays far below 1e-7 cents.
bool isWholeCents(const kvp::Decimal& amount) {
  // Normalizing first drops trailing zeros, so 12.300 is judged as 12.3 and passes, while 12.345
  // with its exponent of -3 does not. The limit itself is excluded: 1000000 fails, 999999.99
  // passes.
  return amount.normalized().exponent() >= -2 && amount < kvp::Decimal(1000000) &&
         amount > kvp::Decimal(-1000000);
}

// The columns of a grouped row's keys (under `prefix`, "" or "entry."), the amount last.
QList<qsizetype> groupRowColumns(const kvp::DictionaryRows& rows, const QString& prefix) {
  // The order is relied on: the day balance comes first, the five related objects take the places
  // GroupRowKey::kObjects counts, and the amount is last so that groupRowKey can leave it out by
  // stopping one column earlier.
  QList<qsizetype> columns;
  for (const QString& key :
       {QStringLiteral("day_balance"), QStringLiteral("category"),
        QStringLiteral("transfer_contact"), kPartnerAccount, kPartnerSplitAccount,
        QStringLiteral("tags"), QStringLiteral("transfer_text"), QStringLiteral("amount")})
    columns << rows.column(prefix + key);
  return columns;
}

// A grouped row's keys (in `columns`, see groupRowColumns) as one value: what makes two rows
// one. The related objects by their keys, the texts (and the amount) as one text.
struct GroupRowKey {
  static constexpr int kObjects = 5;  // day balance, category, contact and both partners
  qint64 objects[kObjects] = {};
  // Tells a missing object from one whose key is 0, since both leave a 0 in objects.
  int present = 0;  // a bit per related object the row has
  QString texts;    // each text apart, a null apart from an empty text
  bool operator==(const GroupRowKey& other) const {
    return present == other.present && texts == other.texts &&
           std::equal(objects, objects + kObjects, other.objects);
  }
};

// Hashes the same fields that operator== compares, so that equal keys land in the same bucket.
size_t qHash(const GroupRowKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.texts, key.present, key.objects[0], key.objects[1], key.objects[2],
                    key.objects[3], key.objects[4]);
}

// Builds the key for a grouped row and for the transaction fields of a split row alike, which lets
// one be looked up by the other. The amount belongs to the key only for foreign accounts, whose
// rows are grouped by it too.
GroupRowKey groupRowKey(const kvp::DictionaryRows& rows, qsizetype row,
                        const QList<qsizetype>& columns, bool withAmount) {
  GroupRowKey key;
  for (qsizetype i = 0; i < columns.size() - (withAmount ? 0 : 1); ++i) {
    const QVariant& value = rows.value(row, columns[i]);
    // An object is put in the slot of its column, so a category and a contact with the same key
    // number do not get mixed up.
    if (i < GroupRowKey::kObjects && value.metaType() == QMetaType::fromType<kvp::ObjectID>()) {
      key.objects[i] = value.value<kvp::ObjectID>().referenceObject();
      key.present |= 1 << i;
      continue;
    }
    if (!value.isValid()) {
      key.texts += QStringLiteral("\x1f-");  // null: apart from an empty text
      continue;
    }
    // The separator keeps neighbouring texts apart; without it "ab" followed by "c" and "a"
    // followed by "bc" would join to the same key.
    key.texts += QStringLiteral("\x1f+");
    // The amount is compared as text. If the two statements write one amount differently, the key
    // is not found in the rows, and the groups are then read again without the split transactions.
    if (value.metaType() == QMetaType::fromType<kvp::Decimal>())
      key.texts += value.value<kvp::Decimal>().toString();
    else
      key.texts += value.toString();
  }
  return key;
}

// What makes two lines one group: every field a consumer reads but the count and the sum.
struct GroupKey {
  qint64 date = 0;
  // The pointers are only compared, never followed: two lines share a group when they name the
  // same object in memory.
  const void* account = nullptr;
  const void* category = nullptr;
  const void* transferContact = nullptr;
  const void* transferAccount = nullptr;
  const void* remitteeContact = nullptr;
  // The transfer text is the lower-cased one. Lines whose texts differ only in case therefore
  // share a group, and the text as written is no part of the key.
  QString transferText, tags, type, currency, originalCurrency;
  bool isCircaAmount = false;

  // The date is taken in milliseconds since the epoch, so the same instant given in two time zones
  // makes one key.
  explicit GroupKey(const KvCAnalyserLineGroup& g)
      : date(g.date.toMSecsSinceEpoch()),
        account(g.account),
        category(g.category),
        transferContact(g.transfer_contact),
        transferAccount(g.transferAccount),
        remitteeContact(g.remitteeContact),
        transferText(g.transferText),
        tags(g.tags),
        type(g.type),
        currency(g.currency),
        originalCurrency(g.originalCurrency),
        isCircaAmount(g.isCircaAmount) {}
  bool operator==(const GroupKey& o) const {
    return date == o.date && account == o.account && category == o.category &&
           transferContact == o.transferContact && transferAccount == o.transferAccount &&
           remitteeContact == o.remitteeContact && isCircaAmount == o.isCircaAmount &&
           transferText == o.transferText && tags == o.tags && type == o.type &&
           currency == o.currency && originalCurrency == o.originalCurrency;
  }
};

// A field added to the key has to go into the constructor, operator== and this hash together. If
// it were only hashed, equal keys could miss each other; if it were in none of them, lines that
// differ in it would be summed.
size_t qHash(const GroupKey& k, size_t seed = 0) {
  return qHashMulti(seed, k.date, k.account, k.category, k.transferContact, k.transferAccount,
                    k.remitteeContact, k.transferText, k.tags, k.type, k.currency,
                    k.originalCurrency, k.isCircaAmount);
}

// Lines into groups: equal keys add up.
class GroupCollector {
 public:
  // Indexes the groups the list already holds, so that new lines add to them as well. The list is
  // not owned, and nobody else may insert or remove groups while the collector is in use, as the
  // index holds positions.
  explicit GroupCollector(QList<KvCAnalyserLineGroup>* target) : m_target(target) {
    for (qsizetype i = 0; i < target->size(); ++i) m_index.insert(GroupKey((*target)[i]), i);
  }
  void add(const KvCAnalyserLineGroup& line) {
    GroupKey key(line);
    const auto found = m_index.constFind(key);
    if (found == m_index.constEnd()) {
      // The size before the append is the position the new group is about to take, so the index
      // has to be written first.
      m_index.insert(std::move(key), m_target->size());
      m_target->append(line);
      return;
    }
    // Only count and sum change, and the rest stays as the first line gave it, the text as written
    // included. A group of 1 line with -12.50 that gets 2 more with -7.50 together holds 3 lines
    // and -20.
    KvCAnalyserLineGroup& group = (*m_target)[found.value()];
    group.count += line.count;
    group.sum = group.sum.adding(line.sum);
  }

 private:
  QList<KvCAnalyserLineGroup>* m_target;
  // Positions instead of pointers, because appending to the list may move its groups in memory.
  QHash<GroupKey, qsizetype> m_index;
};

// One entry or split as its lines read it, from its object or from a store row.
struct LineFacts {
  KvCDBasisEntry* object = nullptr;  // from a row: found by `id` when a line needs it
  // Set for a line that comes from a row. A line read from an object leaves it at its default and
  // has `object` instead.
  kvp::ObjectID id;
  kvp::Decimal amount;
  KvCDCategory* category = nullptr;
  KvCDContact* contact = nullptr;  // as stored, also on transfers
  // Kept apart from partner, since a transfer may have a partner entry whose account is not known.
  // Such a line is still treated as a transfer.
  bool transfer = false;
  KvCDAccount* partner = nullptr;  // the transfer partner's account
  QString tags;
  QString text;
};

// A transaction with its day, its account and its splits (in their order).
struct EntryFacts {
  LineFacts own;
  QDateTime date;
  KvCDAccount* account = nullptr;
  QList<LineFacts> splits;
};

// Reads through the object and so takes in changes that are not saved yet, which the rows of the
// store do not show.
LineFacts factsOfObject(KvCDBasisEntry* object) {
  LineFacts facts;
  facts.object = object;
  facts.amount = object->amount();
  facts.category = object->category();
  facts.contact = object->transfer_contact();
  if (const KvCDBasisEntry* partner = object->transfer_entry()) {
    facts.transfer = true;
    facts.partner = partner->account();
  }
  facts.tags = object->tags();
  facts.text = object->transfer_text();
  return facts;
}

EntryFacts factsOfEntry(KvCDEntry* entry) {
  EntryFacts facts;
  facts.own = factsOfObject(entry);
  facts.date = entry->date();
  facts.account = entry->account();
  // The order of the splits is kept, because LineMaker makes the lines in this order.
  for (KvCDSplitEntry* split : entry->splits()) facts.splits << factsOfObject(split);
  return facts;
}

// The lines of transactions by the rules of the selection: each split signed like its
// transaction, then the remainder; transfers, categories, contacts and tags filtered; foreign
// amounts converted (rounded to cents per line). One set of rules for transactions read as
// objects and for those read from rows.
class LineMaker {
 public:
  // Analyser, manager and context are not owned and have to outlive the maker. Filters and
  // accounts are held as its own copies, so each line of one reading meets the same rules.
  LineMaker(const KvCExpensesAnalyser* analyser, KvCAnalyserManager* manager,
            kvp::ManagedObjectContext* context, Filters filters, QSet<KvCDAccount*> relevant)
      : m_analyser(analyser),
        m_manager(manager),
        m_context(context),
        m_f(std::move(filters)),
        m_relevant(std::move(relevant)) {}

  const QSet<KvCDAccount*>& relevant() const { return m_relevant; }

  // Appends nothing, one line, or for a transaction with splits up to one line per split and one
  // for the remainder. If the transaction itself fails the transfer rule, its splits are dropped
  // along with it.
  void add(const EntryFacts& entry, QList<KvCAnalyserEntryWrapper>* target) {
    if (!transferPasses(entry.own)) return;
    KvCDAccount* account = entry.account;
    const QString accountCurrency = account ? account->currency() : QString();
    const bool foreign = m_f.currency.isEmpty() || accountCurrency != m_f.currency;
    const kvp::Decimal& total = entry.own.amount;
    if (total.isNaN()) return;
    if (!entry.splits.isEmpty()) {
      struct Part {
        // Points into the entry facts passed in. A part that points at entry.own is the remainder;
        // the address is what tells it from a split further down.
        const LineFacts* own;
        kvp::Decimal amount;
      };
      QVarLengthArray<Part, 8> parts;
      kvp::Decimal remainder = total;
      // Splits are stored relative to their transaction. One of -100 with splits of 30 and 20
      // gives parts of -30 and -20 and a remainder of -100 + 30 + 20 = -50; one of 100 gives 30,
      // 20 and 50. A total of zero takes the branch for negative ones.
      const bool positive = total > kvp::Decimal::zero();
      for (const LineFacts& split : entry.splits) {
        const kvp::Decimal& stored = split.amount;
        // A split without a usable amount makes no line, and its share stays in the remainder.
        if (stored.isNaN()) continue;
        const kvp::Decimal signedAmount =
            positive ? stored : stored.multiplyingBy(kvp::Decimal(-1), m_cents);
        remainder = positive ? remainder.subtracting(stored) : remainder.adding(stored);
        // Tested only after the split was taken off the remainder. Otherwise the amount of a split
        // this analyser does not count would turn up again in the line of the transaction.
        if (!m_analyser->isAmountCompatibleToAnalyserType(signedAmount)) continue;
        parts.append(Part{&split, signedAmount});
      }
      // The remainder is judged by its own amount and not by the total. When the splits exceed the
      // transaction it changes sign: 100 with a split of 120 leaves -20.
      if (m_analyser->isAmountCompatibleToAnalyserType(remainder))
        parts.append(Part{&entry.own, remainder});
      for (const Part& part : parts) {
        const LineFacts& own = *part.own;
        const bool isSplit = part.own != &entry.own;
        // The transaction has passed this test at the top, so only splits are asked. A split
        // dropped here has already left the remainder.
        if (isSplit && !transferPasses(own)) continue;
        KvCDCategory* category = own.category;
        // A split without a category counts for that of its transaction. This comes before the
        // filter, so the category taken over is the one that is tested.
        if (isSplit && !category) category = entry.own.category;
        if (!m_f.categoryPasses(category)) continue;
        KvCDContact* contact = ownContact(own);
        // A split that is a transfer gets no contact from its transaction, and a transaction that
        // is a transfer has none to give.
        if (isSplit && !contact && !own.transfer) contact = ownContact(entry.own);
        if (!m_f.contactPasses(contact)) continue;
        if (!m_f.tagsPass(own.tags)) continue;
        KvCAnalyserEntryWrapper line;
        line.amount = part.amount;
        if (foreign) {
          const std::optional<kvp::Decimal> rate = rateFor(accountCurrency);
          // Without a rate (or with a zero one) the line is left out and the analyser says so.
          if (!rate || rate->isNaN() || rate->isZero()) {
            // With an empty target currency the line is not dropped: it goes on below with its
            // amount as it is and is still marked circa.
            if (!m_f.currency.isEmpty()) {
              m_analyser->noteMissingRate(accountCurrency);
              line.category = m_f.merged(category);
              line.transfer_contact = contact;
              line.tags = own.tags;
              line.type = isSplit ? (own.transfer ? m_types.splitTransfer : m_types.split)
                                  : (own.transfer ? m_types.remainderTransfer : m_types.remainder);
              noteUnconverted(&line, entry.date, account, accountCurrency, own);
              if (isSplit) takePayeeOfTransaction(&line, own, entry.own);
              continue;
            }
          } else {
            // Converted and rounded for each line by itself; aggregateGroupsOfAnalysers does the
            // same, so that both ways arrive at the same cents.
            const kvp::Decimal converted = line.amount.multiplyingBy(*rate, m_cents);
            if (converted.isNaN()) continue;
            line.amount = converted;
          }
          line.originalCurrency = accountCurrency;
          line.isCircaAmount = true;
        }
        line.category = m_f.merged(category);
        line.transfer_contact = contact;
        line.tags = own.tags;
        line.currency = m_f.currency;
        line.type = isSplit ? (own.transfer ? m_types.splitTransfer : m_types.split)
                            : (own.transfer ? m_types.remainderTransfer : m_types.remainder);
        line.date = entry.date;
        line.account = account;
        setOwn(&line, own);
        // Has to follow setOwn, which writes the contact and text of the split into the same
        // fields and would overwrite those of the transaction.
        if (isSplit) takePayeeOfTransaction(&line, own, entry.own);
        target->append(line);
      }
      return;
    }
    // From here on the transaction has no splits and makes at most one line, with its own
    // category, contact and tags.
    if (!m_analyser->isAmountCompatibleToAnalyserType(total)) return;
    KvCDCategory* category = entry.own.category;
    if (!m_f.categoryPasses(category)) return;
    KvCDContact* contact = ownContact(entry.own);
    if (!m_f.contactPasses(contact)) return;
    if (!m_f.tagsPass(entry.own.tags)) return;
    KvCAnalyserEntryWrapper line;
    line.date = entry.date;
    line.account = account;
    line.tags = entry.own.tags;
    line.transfer_contact = contact;
    line.category = m_f.merged(category);
    const QString& type = entry.own.transfer ? m_types.transfer : m_types.transaction;
    if (!foreign) {
      line.amount = total;
      line.currency = accountCurrency;
      // When merging lifted the line to a parent category, the transaction no longer answers for
      // the category of the line. It then carries a type of its own instead of being a plain
      // entry.
      if (line.category != category) {
        line.type = type;
      } else {
        // The transaction itself: it answers its own category and contact.
        line.isPlainEntry = true;
        // Unlike the contact tested by the filter, this is the stored one even for a transfer.
        line.transfer_contact = entry.own.contact;
      }
      setOwn(&line, entry.own);
      target->append(line);
      return;
    }
    // The converted amount; without a rate (or with a zero one) the line is left out and the
    // analyser says so.
    const std::optional<kvp::Decimal> rate = rateFor(accountCurrency);
    if (!rate || rate->isNaN() || rate->isZero()) {
      if (!m_f.currency.isEmpty()) {
        m_analyser->noteMissingRate(accountCurrency);
        // The noted line keeps the amount in the currency of its account, because there is nothing
        // to convert it with.
        line.amount = total;
        line.type = type;
        noteUnconverted(&line, entry.date, account, accountCurrency, entry.own);
        return;
      }
      line.amount = total;  // no currency to convert into: the amount as it is, marked circa
    } else {
      const kvp::Decimal converted = total.multiplyingBy(*rate, m_cents);
      if (converted.isNaN()) return;
      line.amount = converted;
    }
    // If no target currency is set this stays empty, and the currency of the account can be read
    // from originalCurrency.
    line.currency = m_f.currency;
    line.originalCurrency = accountCurrency;
    line.isCircaAmount = true;
    line.type = type;
    setOwn(&line, entry.own);
    target->append(line);
  }

 private:
  // The contact a line counts for: none for a transfer between own accounts.
  static KvCDContact* ownContact(const LineFacts& line) {
    return line.transfer ? nullptr : line.contact;
  }
  // Works on the facts already read, so no partner entry has to be loaded for a row. A transfer
  // without a known partner account passes under option 2, as an empty pointer is not among the
  // relevant accounts.
  bool transferPasses(const LineFacts& line) const {
    if (!line.transfer) return true;
    if (m_f.transferOption == 1) return false;
    if (m_f.transferOption == 2) return !m_relevant.contains(line.partner);
    return true;
  }
  // A missing rate is remembered too, as an empty optional, so the manager is asked once per
  // currency and maker, however many lines need it.
  std::optional<kvp::Decimal> rateFor(const QString& from) {
    auto it = m_rates.find(from);
    if (it == m_rates.end())
      it = m_rates.insert(from, m_manager->currentExchangeRateFromTo(from, m_f.currency));
    return it.value();
  }
  // The line's entry (a row's found by its ID, as an unloaded object) and its own fields.
  // A line without a rate into the analysed currency, in its account's currency, noted apart.
  void noteUnconverted(KvCAnalyserEntryWrapper* line, const QDateTime& date, KvCDAccount* account,
                       const QString& accountCurrency, const LineFacts& own) const {
    line->date = date;
    line->account = account;
    line->currency = accountCurrency;
    line->notConverted = true;
    setOwn(line, own);
    m_analyser->noteUnconvertedLine(*line);
  }
  // A part of a split transaction without a payee of its own was paid to the transaction's
  // payee: the payee lists count it there, as the contact filter already does.
  static void takePayeeOfTransaction(KvCAnalyserEntryWrapper* line, const LineFacts& split,
                                     const LineFacts& transaction) {
    // Either a contact or a text counts as a payee of its own and keeps the split as it is. A
    // transfer on either side does so as well. payeeOfLineObject and the split loop of
    // aggregateGroupsOfAnalysers repeat these conditions.
    if (split.transfer || split.contact || !split.text.isEmpty() || transaction.transfer) return;
    line->remitteeContact = transaction.contact;
    line->transferText = transaction.text;
  }
  void setOwn(KvCAnalyserEntryWrapper* line, const LineFacts& own) const {
    // For a row the object is looked up only here, after the filters, so rows that make no line
    // cost no look-up.
    line->originalEntry =
        own.object ? own.object : dynamic_cast<KvCDBasisEntry*>(m_context->objectWithID(own.id));
    // Tells groupsOfLines to take partner, contact and text from the line. Without it they would
    // be read from the entry, which would have to be loaded for that.
    line->entryFieldsRead = true;
    line->isTransfer = own.transfer;
    line->transferAccount = own.partner;
    line->remitteeContact = own.contact;
    line->transferText = own.text;
  }

  const KvCExpensesAnalyser* m_analyser;
  KvCAnalyserManager* m_manager;
  kvp::ManagedObjectContext* m_context;
  const Filters m_f;
  const QSet<KvCDAccount*> m_relevant;
  const kvp::DecimalHandler& m_cents = KvCNumberFormatter::standardKavaroNumberHandler();
  QHash<QString, std::optional<kvp::Decimal>> m_rates;
  // The kinds of line, looked up once.
  const struct {
    QString split = lineType("_SPLIT_TRANSACTION");
    QString splitTransfer = lineType("_SPLIT_TRANSFER_TRANSACTION");
    QString remainder = lineType("_REMAINDER_TRANSACTION");
    QString remainderTransfer = lineType("_REMAINDER_TRANSFER_TRANSACTION");
    QString transaction = lineType("_TRANSACTION");
    QString transfer = lineType("_TRANSFER_TRANSACTION");
  } m_types;
};

// The line maker of an analyser's settings with the accounts it selects; none without settings,
// manager, context or accounts.
std::optional<LineMaker> lineMakerFor(const KvCExpensesAnalyser* analyser,
                                      QList<KvCDAccount*>* accounts) {
  KvAnalyserSettingsObjectProtocol* settings = analyser->analyserSettingsObject().get();
  KvCAnalyserManager* manager = analyser->analyserManager();
  if (!settings || !manager) return std::nullopt;
  kvp::ManagedObjectContext* context = manager->analyserManagedObjectContext();
  if (!context) return std::nullopt;
  *accounts = analyser->relevantAccountsFromAnalyserSettingsObject(settings).value_or(
      QList<KvCDAccount*>());
  if (accounts->isEmpty()) return std::nullopt;
  // The maker keeps the accounts as a set for quick tests, while the caller gets the list, which
  // it needs for the predicates of its statements.
  return LineMaker(analyser, manager, context, filtersForSettings(analyser, settings),
                   QSet<KvCDAccount*>(accounts->cbegin(), accounts->cend()));
}

// The entries of [start, end] of `accounts` that are active, as objects (counting unsaved
// changes): the reference the rows are read against.
void objectLines(LineMaker& maker, KvCAnalyserManager* manager, const QList<KvCDAccount*>& accounts,
                 const QDateTime& start, const QDateTime& end,
                 QList<KvCAnalyserEntryWrapper>* target) {
  kvp::ManagedObjectContext* context = manager->analyserManagedObjectContext();
  QList<kvp::ManagedObject*> accountObjects;
  for (KvCDAccount* account : accounts) accountObjects.append(account);
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Entry"));
  request.setIncludesSubentities(false);
  // Both ends of the range count. rangeFor in rowLines and the test on touched entries at its end
  // keep to the same bounds.
  request.setPredicate(kvp::Predicate::withFormat(
      QStringLiteral("day_balance.date >= %@ AND day_balance.date <= %@ AND is_active == YES AND "
                     "day_balance.account IN %@"),
      {start, end, kvp::Predicate::argument(accountObjects)}));
  kvp::StoreError error;
  const std::optional<QList<kvp::ManagedObject*>> fetched =
      context->executeFetchRequest(request, &error);
  // After a failed fetch the error is shown and the loop runs over an empty list, so the target
  // stays as it was.
  if (!fetched) manager->presentError(KvError::errorWithNSError(error));
  for (kvp::ManagedObject* object : fetched.value_or(QList<kvp::ManagedObject*>())) {
    // A cancelled run leaves the lines made so far in the target.
    if (manager->isCancelled()) return;
    if (auto* entry = dynamic_cast<KvCDEntry*>(object)) maker.add(factsOfEntry(entry), target);
  }
}

// A decimal of a row as an object reads it: none stored is zero.
kvp::Decimal rowDecimal(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<kvp::Decimal>()) return value.value<kvp::Decimal>();
  if (!value.isValid() || value.isNull()) return kvp::Decimal();
  // A floating-point value has to be caught before the integer conversion below, where it would
  // lose its cents.
  if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float)
    return kvp::Decimal::fromDouble(value.toDouble());
  return kvp::Decimal(static_cast<long long>(value.toLongLong()));
}

// The same lines from the saved rows of the entries and their splits, read by column in one
// statement each (no object loaded per entry); the entries that unsaved changes touch (their
// own, their splits', their day balances') are taken from their objects instead.
bool rowLines(LineMaker& maker, KvCAnalyserManager* manager, const QList<KvCDAccount*>& accounts,
              const QDateTime& start, const QDateTime& end,
              QList<KvCAnalyserEntryWrapper>* target) {
  kvp::ManagedObjectContext* context = manager->analyserManagedObjectContext();
  // Shows the error and answers false, so that a failed statement can be left with a single
  // return. The statements all run before the first line is made, so the target is unchanged on
  // failure.
  auto fail = [&](const kvp::StoreError& error) {
    manager->presentError(KvError::errorWithNSError(error));
    return false;
  };
  QList<kvp::ManagedObject*> chosen;
  for (KvCDAccount* account : accounts) chosen.append(account);

  // The day and account of each saved day balance of the accounts.
  struct Day {
    QDateTime date;
    KvCDAccount* account = nullptr;
  };
  QHash<kvp::ObjectID, Day> days;
  {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("DayBalance"));
    // Only what is saved is read here. Unsaved changes are worked in further down from the
    // objects, and mixing both would count an entry twice.
    request.setIncludesPendingChanges(false);
    request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
    request.setPredicate(kvp::Predicate::withFormat(QStringLiteral("account IN %@"),
                                                    {kvp::Predicate::argument(chosen)}));
    // The order of these properties sets the column numbers 0, 1 and 2 used in the loop below.
    request.setPropertiesToFetch(
        {QStringLiteral("self"), QStringLiteral("date"), QStringLiteral("account")});
    kvp::StoreError error;
    const std::optional<kvp::DictionaryRows> rows =
        context->executeFetchRequestForRows(request, &error);
    if (!rows) return fail(error);
    days.reserve(rows->size());
    for (qsizetype row = 0; row < rows->size(); ++row) {
      auto* account = objectFor<KvCDAccount>(context, rows->value(row, 2));
      if (!account || !maker.relevant().contains(account)) continue;
      days.insert(rows->value(row, 0).value<kvp::ObjectID>(),
                  Day{rows->value(row, 1).toDateTime(), account});
    }
  }
  // Gives nullptr for a day balance of another account, which is how rows that a statement without
  // an account condition brings along are dropped. The pointer refers to `days`, which must not
  // change while it is in use.
  auto dayOf = [&](const QVariant& id) -> const Day* {
    if (!isStoredObjectID(id)) return nullptr;
    const auto found = days.constFind(id.value<kvp::ObjectID>());
    return found == days.constEnd() ? nullptr : &found.value();
  };

  // A range and accounts that take in every saved day balance filter nothing out: the
  // statements leave them out and the rows without a day balance of the accounts drop here.
  const KvCStoredDayBalanceReach reach = KvCStoredDayBalanceReach::ofContext(context);
  const bool covered = reach.isCoveredBy(chosen, start, end);
  // Returns the condition and adds its arguments to the list. With the prefix "entry." it speaks
  // of the transaction of a split, with an empty one of the entry itself.
  auto rangeFor = [&](const QString& prefix, QVariantList* arguments) -> QString {
    if (covered) return prefix + QStringLiteral("is_active == YES");
    *arguments << start << end << kvp::Predicate::argument(chosen);
    // arg() puts the prefix in for each %1 and leaves the %@ to withFormat, which needs start, end
    // and accounts in just the order they were added.
    return QStringLiteral(
               "%1day_balance.date >= %@ AND %1day_balance.date <= %@ AND "
               "%1is_active == YES AND %1day_balance.account IN %@")
        .arg(prefix);
  };
  // Has to keep the order of the enum below, whose values are used as the column numbers of these
  // properties.
  const QStringList lineKeys{QStringLiteral("self"),
                             QStringLiteral("amount"),
                             QStringLiteral("category"),
                             QStringLiteral("transfer_contact"),
                             QStringLiteral("transfer_entry"),
                             kPartnerAccount,
                             kPartnerSplitAccount,
                             QStringLiteral("tags"),
                             QStringLiteral("transfer_text")};
  // From here on kPartnerAccount and kPartnerSplitAccount mean these column numbers and hide the
  // key paths of the same name. The list of keys has to be built before this point for that
  // reason.
  enum {
    kSelf,
    kAmount,
    kCategory,
    kContact,
    kPartner,
    kPartnerAccount,
    kPartnerSplitAccount,
    kTags,
    kText,
    kLast
  };  // kLast: the entry's day balance, or the split's entry
  // Appends `last` to the common keys, so it can be read as kLast in the rows of entries and of
  // splits. On failure the error is already shown, and the caller just returns.
  auto read = [&](const QString& entity, const QString& last, const QString& predicate,
                  const QVariantList& arguments) -> std::optional<kvp::DictionaryRows> {
    kvp::FetchRequest request;
    request.setEntityName(entity);
    request.setIncludesSubentities(false);
    request.setIncludesPendingChanges(false);
    request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
    if (!predicate.isEmpty())
      request.setPredicate(kvp::Predicate::withFormat(predicate, arguments));
    request.setPropertiesToFetch(lineKeys + QStringList{last});
    kvp::StoreError error;
    std::optional<kvp::DictionaryRows> rows = context->executeFetchRequestForRows(request, &error);
    if (!rows) fail(error);
    return rows;
  };
  QVariantList entryArguments;
  const QString entryPredicate = rangeFor(QString(), &entryArguments);
  const std::optional<kvp::DictionaryRows> entryRows =
      read(QStringLiteral("Entry"), QStringLiteral("day_balance"), entryPredicate, entryArguments);
  if (!entryRows) return false;
  // Every split when every day balance counts (those of other entries are passed over), else
  // those of the entries in range.
  QVariantList splitArguments;
  const QString splitPredicate =
      covered ? QString() : rangeFor(QStringLiteral("entry."), &splitArguments);
  const std::optional<kvp::DictionaryRows> splitRows =
      read(QStringLiteral("SplitEntry"), QStringLiteral("entry"), splitPredicate, splitArguments);
  if (!splitRows) return false;

  // What unsaved changes touch: the rows of those entries are stale, their objects count.
  const bool unsaved = hasUnsavedLines(context);
  // The rows of these entries are skipped in the main loop; fromObjects holds the same entries as
  // objects, to be made into lines after it. An entry missing from one of the two would be lost or
  // counted twice.
  QSet<kvp::ObjectID> staleEntries;
  QList<KvCDEntry*> fromObjects;
  QSet<KvCDEntry*> taken;
  // May be called repeatedly for one entry, through itself, its splits and its day balance;
  // `taken` makes sure it is queued once.
  auto takeObject = [&](KvCDEntry* entry) {
    if (!entry) return;
    staleEntries.insert(entry->objectID());
    if (!taken.contains(entry)) {
      taken.insert(entry);
      fromObjects.append(entry);
    }
  };
  auto takeID = [&](const QVariant& id) {
    if (isStoredObjectID(id)) takeObject(objectFor<KvCDEntry>(context, id));
  };
  // Declared outside the block below because the search for touched transfer partners needs it
  // again.
  QSet<kvp::ObjectID> changedSplits;
  if (unsaved) {
    QSet<kvp::ObjectID> changedDays;
    for (const QSet<kvp::ManagedObject*>& changed :
         {context->insertedObjects(), context->updatedObjects(), context->deletedObjects()})
      for (kvp::ManagedObject* object : changed) {
        if (auto* entry = dynamic_cast<KvCDEntry*>(object)) {
          takeObject(entry);
        } else if (auto* split = dynamic_cast<KvCDSplitEntry*>(object)) {
          changedSplits.insert(split->objectID());
          // A split that was moved touches two transactions: the one it belongs to now is taken
          // here, the one it was saved under is found by its row further down.
          takeObject(split->entry());
        } else if (auto* day = dynamic_cast<KvCDDayBalance*>(object)) {
          // A new balance of the day (as every later day gets after an edit) leaves its
          // entries' rows as they are; a new date or account does not.
          if (!day->isDeleted() && !day->isInserted()) {
            const QVariantMap changes = day->changedValues();
            if (!changes.contains(QStringLiteral("date")) &&
                !changes.contains(QStringLiteral("account")))
              continue;
          }
          changedDays.insert(day->objectID());
          // A deleted day balance is not asked for its entries. Those that were saved under it are
          // found by their rows below.
          if (!day->isDeleted())
            for (KvCDEntry* entry : day->entries()) takeObject(entry);
        }
      }
    // The entries a changed split or day balance belonged to when saved.
    for (qsizetype row = 0; row < splitRows->size(); ++row)
      if (changedSplits.contains(splitRows->value(row, kSelf).value<kvp::ObjectID>()))
        takeID(splitRows->value(row, kLast));
    for (qsizetype row = 0; row < entryRows->size(); ++row) {
      const QVariant& day = entryRows->value(row, kLast);
      if (isStoredObjectID(day) && changedDays.contains(day.value<kvp::ObjectID>()))
        takeID(entryRows->value(row, kSelf));
    }
  }

  // The saved entries and splits (by their keys, unique in their shared table) whose account may
  // have changed: a row naming one of them as its transfer partner takes the partner's account
  // from the objects.
  QSet<qint64> touchedLines;
  if (unsaved) {
    auto touch = [&](const kvp::ObjectID& id) {
      // A temporary ID has no key in the store yet, so no saved row can name it as a partner.
      if (!id.isTemporaryID()) touchedLines.insert(id.referenceObject());
    };
    for (qsizetype row = 0; row < splitRows->size(); ++row) {
      const kvp::ObjectID split = splitRows->value(row, kSelf).value<kvp::ObjectID>();
      const QVariant& entry = splitRows->value(row, kLast);
      // The account of a split is that of its transaction, so a stale transaction touches its
      // splits as well, even those that did not change themselves.
      if (changedSplits.contains(split) ||
          (isStoredObjectID(entry) && staleEntries.contains(entry.value<kvp::ObjectID>())))
        touch(split);
    }
    for (const kvp::ObjectID& entry : staleEntries) touch(entry);
  }

  // Related objects by their IDs, found once each.
  QHash<kvp::ObjectID, kvp::ManagedObject*> related;
  auto relatedObject = [&](const QVariant& id) -> kvp::ManagedObject* {
    if (!isStoredObjectID(id)) return nullptr;
    const kvp::ObjectID objectID = id.value<kvp::ObjectID>();
    auto found = related.constFind(objectID);
    if (found == related.constEnd())
      found = related.insert(objectID, context->objectWithID(objectID));
    return found.value();
  };
  // Reads from a row what factsOfObject reads from an object. Both feed the same LineMaker, so a
  // field added to LineFacts has to be filled in both.
  auto factsOfRow = [&](const kvp::DictionaryRows& rows, qsizetype row) {
    LineFacts facts;
    facts.id = rows.value(row, kSelf).value<kvp::ObjectID>();
    facts.amount = rowDecimal(rows.value(row, kAmount));
    facts.category = dynamic_cast<KvCDCategory*>(relatedObject(rows.value(row, kCategory)));
    facts.contact = dynamic_cast<KvCDContact*>(relatedObject(rows.value(row, kContact)));
    const QVariant& partner = rows.value(row, kPartner);
    // The ID of the partner alone makes the line a transfer, whether or not an account can be
    // found for it afterwards.
    if (isStoredObjectID(partner)) {
      facts.transfer = true;
      if (touchedLines.contains(partner.value<kvp::ObjectID>().referenceObject())) {
        // The partner may have moved since it was saved: its account as it is now. (The row
        // names the partner by the relationship's abstract entity; the line's own ID is exact.)
        const auto* own = objectFor<KvCDBasisEntry>(context, rows.value(row, kSelf));
        if (const KvCDBasisEntry* object = own ? own->transfer_entry() : nullptr)
          facts.partner = object->account();
      } else {
        facts.partner = dynamic_cast<KvCDAccount*>(relatedObject(rows.value(row, kPartnerAccount)));
        if (!facts.partner)
          facts.partner =
              dynamic_cast<KvCDAccount*>(relatedObject(rows.value(row, kPartnerSplitAccount)));
      }
    }
    facts.tags = rows.value(row, kTags).toString();
    facts.text = rows.value(row, kText).toString();
    return facts;
  };

  // The split rows of each transaction, in the order read.
  QHash<kvp::ObjectID, QVarLengthArray<qsizetype, 4>> splitsOf;
  // Collects row numbers only. The facts of a split are read later and just for transactions that
  // are used, which matters when the statement brought the splits of other accounts too.
  for (qsizetype row = 0; row < splitRows->size(); ++row) {
    const QVariant& entry = splitRows->value(row, kLast);
    if (isStoredObjectID(entry)) splitsOf[entry.value<kvp::ObjectID>()].append(row);
  }
  // Room for one line per entry. This is an estimate, as filters take lines away and splits add
  // some.
  target->reserve(target->size() + entryRows->size());
  EntryFacts entry;
  for (qsizetype row = 0; row < entryRows->size(); ++row) {
    // Asked once per 1024 rows to keep the check cheap. The answer is true because a cancelled run
    // is no failed statement; the target then holds only part of the lines.
    if ((row & 1023) == 0 && manager->isCancelled()) return true;
    const Day* day = dayOf(entryRows->value(row, kLast));
    if (!day) continue;
    // Its row shows the state before the changes; the entry is added from its object after this
    // loop if it still qualifies.
    if (unsaved && staleEntries.contains(entryRows->value(row, kSelf).value<kvp::ObjectID>()))
      continue;
    entry.own = factsOfRow(*entryRows, row);
    entry.date = day->date;
    entry.account = day->account;
    // The same EntryFacts serves each row, so the splits of the one before have to go; they would
    // otherwise be taken off this total too.
    entry.splits.clear();
    const auto splits = splitsOf.constFind(entry.own.id);
    if (splits != splitsOf.constEnd())
      for (const qsizetype split : *splits) entry.splits << factsOfRow(*splitRows, split);
    maker.add(entry, target);
  }
  // The touched entries that are in range, active and of the accounts, as they are now.
  for (KvCDEntry* object : fromObjects) {
    // What the predicate of the statement tested for the rows has to be tested by hand for
    // objects, since an unsaved change may have moved an entry out of the range, or into it.
    if (object->isDeleted() || !object->managedObjectContext() || !object->is_active()) continue;
    const KvCDDayBalance* day = object->day_balance();
    if (!day || !maker.relevant().contains(day->account())) continue;
    const QDateTime date = day->date();
    if (!date.isValid() || date < start || date > end) continue;
    maker.add(factsOfEntry(object), target);
  }
  return true;
}

}  // namespace

// Adds to the target and does not clear it. Without valid dates, settings, context or accounts
// nothing is added. The answer of rowLines is not needed, as it has already shown the error.
void KvCExpensesAnalyser::updateAnalyseWithStartDateEndDateAndTargetArray(
    const QDateTime& start, const QDateTime& end, QList<KvCAnalyserEntryWrapper>* target) const {
  if (!target || !start.isValid() || !end.isValid()) return;
  QList<KvCDAccount*> accounts;
  std::optional<LineMaker> maker = lineMakerFor(this, &accounts);
  if (maker) rowLines(*maker, analyserManager(), accounts, start, end, target);
}

// Takes the same arguments and the same LineMaker but loads each entry as an object. It suits
// comparison with the row reading rather than large ranges, for which it is the costlier way.
void KvCExpensesAnalyser::objectLinesWithStartDateEndDate(
    const QDateTime& start, const QDateTime& end, QList<KvCAnalyserEntryWrapper>* target) const {
  if (!target || !start.isValid() || !end.isValid()) return;
  QList<KvCDAccount*> accounts;
  std::optional<LineMaker> maker = lineMakerFor(this, &accounts);
  if (maker) objectLines(*maker, analyserManager(), accounts, start, end, target);
}

std::pair<KvCDContact*, QString> KvCExpensesAnalyser::payeeOfLineObject(const KvCDBasisEntry* own) {
  const auto* split = dynamic_cast<const KvCDSplitEntry*>(own);
  const KvCDEntry* transaction = split ? split->entry() : nullptr;
  // The object form of LineMaker::takePayeeOfTransaction: only a split with neither contact nor
  // text, and with no transfer on either side, answers with the payee of its transaction.
  if (transaction && !own->transfer_entry() && !own->transfer_contact() &&
      own->transfer_text().isEmpty() && !transaction->transfer_entry())
    return {transaction->transfer_contact(), transaction->transfer_text()};
  return {own->transfer_contact(), own->transfer_text()};
}

// Brings lines into the form the store gives directly in aggregateGroupsOfAnalysers. Lines with
// NaN are left out, because one of them would spoil the sum of its group.
QList<KvCAnalyserLineGroup> KvCExpensesAnalyser::groupsOfLines(
    const QList<KvCAnalyserEntryWrapper>& lines) {
  QList<KvCAnalyserLineGroup> groups;
  GroupCollector collector(&groups);
  for (const KvCAnalyserEntryWrapper& line : lines) {
    if (line.amount.isNaN()) continue;
    KvCAnalyserLineGroup group;
    group.date = line.date;
    group.account = line.account;
    group.category = line.category;
    group.transfer_contact = line.transfer_contact;
    // A line made by LineMaker carries these fields itself. For one built elsewhere they are read
    // from its entry, and a line with neither keeps them empty.
    if (line.entryFieldsRead) {
      group.transferAccount = line.transferAccount;
      group.remitteeContact = line.remitteeContact;
      group.transferTextAsWritten = line.transferText;
      group.transferText = group.transferTextAsWritten.toLower();
    } else if (const KvCDBasisEntry* own = line.originalEntry) {
      if (const KvCDBasisEntry* partner = own->transfer_entry())
        group.transferAccount = partner->account();
      std::tie(group.remitteeContact, group.transferTextAsWritten) = payeeOfLineObject(own);
      group.transferText = group.transferTextAsWritten.toLower();
    }
    group.tags = line.tags;
    group.type = line.type;
    group.currency = line.currency;
    group.originalCurrency = line.originalCurrency;
    group.isCircaAmount = line.isCircaAmount;
    group.count = 1;
    group.sum = line.amount;
    collector.add(group);
  }
  return groups;
}

// True means there is nothing left for the caller to do, and that includes a missing target. False
// asks it to go through single lines instead.
bool KvCExpensesAnalyser::aggregateGroupsWithStartDateEndDate(
    const QDateTime& start, const QDateTime& end, QList<KvCAnalyserLineGroup>* target) const {
  if (!target) return true;
  return aggregateGroupsOfAnalysers({{this, target}}, start, end);
}

// Reads the splits first, then lets the store group and sum the transactions without splits, adds
// those groups, and last takes the split transactions apart. False comes only from unsaved
// changes; a failed statement or a cancelled run answers true, since reading single lines would
// not help there.
bool KvCExpensesAnalyser::aggregateGroupsOfAnalysers(const QList<GroupsTarget>& targets,
                                                     const QDateTime& start, const QDateTime& end) {
  QList<GroupsTarget> sides;
  for (const GroupsTarget& t : targets)
    if (t.analyser && t.groups) sides << t;
  if (sides.isEmpty()) return true;
  const KvCExpensesAnalyser* lead = sides.first().analyser;
  KvAnalyserSettingsObjectProtocol* settings = lead->analyserSettingsObject().get();
  KvCAnalyserManager* manager = lead->analyserManager();
  // The statements serve analysers of one settings object and manager only.
  for (const GroupsTarget& t : sides)
    if (t.analyser->analyserSettingsObject().get() != settings ||
        t.analyser->analyserManager() != manager) {
      // The call stands before `&& stored`, so each analyser is read whatever the earlier ones
      // answered. A call with a single target cannot come back to this branch.
      bool stored = true;
      for (const GroupsTarget& single : sides)
        stored = aggregateGroupsOfAnalysers({single}, start, end) && stored;
      return stored;
    }
  if (!settings || !manager || !start.isValid() || !end.isValid()) return true;
  kvp::ManagedObjectContext* context = manager->analyserManagedObjectContext();
  if (!context) return true;
  // Decided before anything is added to the groups, so the caller can fill them from lines without
  // counting twice.
  if (hasUnsavedLines(context)) return false;
  const QList<KvCDAccount*> accounts =
      lead->relevantAccountsFromAnalyserSettingsObject(settings).value_or(QList<KvCDAccount*>());
  if (accounts.isEmpty()) return true;

  const Filters f = filtersForSettings(lead, settings);
  const QSet<KvCDAccount*> relevant(accounts.cbegin(), accounts.cend());
  const kvp::DecimalHandler& cents = KvCNumberFormatter::standardKavaroNumberHandler();
  // Built from the set, not the list, so an account that was listed twice is still read once.
  // Foreign ones go apart because their amounts must be converted one by one and cannot be summed
  // by the store first.
  QList<kvp::ManagedObject*> domestic, foreign;
  for (KvCDAccount* account : relevant)
    (f.currency.isEmpty() || account->currency() != f.currency ? foreign : domestic)
        .append(account);
  QHash<QString, std::optional<kvp::Decimal>> rates;
  auto rateFor = [&](const QString& from) -> std::optional<kvp::Decimal> {
    auto it = rates.find(from);
    if (it == rates.end())
      it = rates.insert(from, manager->currentExchangeRateFromTo(from, f.currency));
    return it.value();
  };
  std::vector<GroupCollector> collectors;
  collectors.reserve(size_t(sides.size()));
  // takers() hands out pointers into this vector, so it must not grow after this loop.
  for (const GroupsTarget& t : sides) collectors.emplace_back(t.groups);
  // The sides a line of `amount` counts for.
  auto takers = [&](const kvp::Decimal& amount) {
    // One line may go to several analysers, for instance when two of them count the same sign, or
    // to none.
    QList<GroupCollector*> chosen;
    for (qsizetype i = 0; i < sides.size(); ++i)
      if (sides[i].analyser->isAmountCompatibleToAnalyserType(amount))
        chosen << &collectors[size_t(i)];
    return chosen;
  };
  // The kinds of line, looked up once.
  const struct {
    QString split = lineType("_SPLIT_TRANSACTION");
    QString splitTransfer = lineType("_SPLIT_TRANSFER_TRANSACTION");
    QString remainder = lineType("_REMAINDER_TRANSACTION");
    QString remainderTransfer = lineType("_REMAINDER_TRANSFER_TRANSACTION");
    QString transaction = lineType("_TRANSACTION");
    QString transfer = lineType("_TRANSFER_TRANSACTION");
  } types;
  // The rules of the object path, on one row line of `account` (a split, a remainder or a
  // transaction); `amount` is one line's, `count` lines of it.
  auto addLine = [&](const QList<GroupCollector*>& to, const RowLine& line, const QDateTime& day,
                     KvCDAccount* account, bool isSplit, bool isRemainder, KvCDCategory* category,
                     KvCDContact* contact) {
    if (to.isEmpty()) return;
    // Category and contact come as arguments of their own because a split may have them from its
    // transaction. The line itself keeps the contact that is used for the payee.
    if (!f.categoryPasses(category)) return;
    if (!f.contactPasses(contact)) return;
    if (!f.tagsPass(line.tags)) return;
    KvCAnalyserLineGroup group;
    group.date = day;
    group.account = account;
    group.category = f.merged(category);
    group.transfer_contact = contact;
    group.transferAccount = line.partner;
    group.remitteeContact = line.contact;
    group.transferTextAsWritten = line.text;
    group.transferText = line.text.toLower();
    group.tags = line.tags;
    group.count = line.count;
    const QString accountCurrency = account ? account->currency() : QString();
    const bool isForeign = f.currency.isEmpty() || accountCurrency != f.currency;
    if (isSplit || isRemainder) {
      group.type = isSplit ? (line.transfer ? types.splitTransfer : types.split)
                           : (line.transfer ? types.remainderTransfer : types.remainder);
      // Holds for domestic accounts as well, as these are the ones whose currency equals the
      // target currency.
      group.currency = f.currency;
    } else if (!isForeign && group.category == category) {
      group.transfer_contact = line.contact;  // the transaction itself answers its own contact
      // The type stays empty here, as LineMaker leaves it for a plain entry. Setting one would put
      // equal transactions into different groups depending on the way they were read.
      group.currency = accountCurrency;
    } else {
      group.type = line.transfer ? types.transfer : types.transaction;
      group.currency = isForeign ? f.currency : accountCurrency;
    }
    // For a domestic row this is already the sum of its lines. For a foreign one it is the amount
    // of a single line and is multiplied by the count below.
    group.sum = line.amount;
    if (isForeign) {
      group.originalCurrency = accountCurrency;
      group.isCircaAmount = true;
      const std::optional<kvp::Decimal> rate = rateFor(accountCurrency);
      // Without a rate (or with a zero one) the line is left out and its analysers say so.
      if (!rate || rate->isNaN() || rate->isZero()) {
        if (!f.currency.isEmpty()) {
          // The place of a collector in the vector is also the place of its analyser in sides, so
          // the difference of the pointers finds the analyser.
          for (GroupCollector* collector : to)
            sides[collector - collectors.data()].analyser->noteMissingRate(accountCurrency);
          return;
        }
        // No currency to convert into: the amount is kept and only multiplied by the number of
        // lines that share it.
        if (line.count != 1) group.sum = line.amount.multiplyingBy(kvp::Decimal(line.count));
      } else {
        // Rounded per line: a converted row holds lines of one amount.
        const kvp::Decimal converted = line.amount.multiplyingBy(*rate, cents);
        if (converted.isNaN()) return;
        // With rounding to the nearest cent, three lines of -0.10 at a rate of 0.52 give -0.05
        // each and -0.15 together. Converting their sum of -0.30 instead would give -0.156 and so
        // -0.16, unlike the single lines.
        group.sum = converted.multiplyingBy(kvp::Decimal(line.count));
      }
    }
    for (GroupCollector* collector : to) collector->add(group);
  };

  // A range and accounts that take in every saved day balance filter nothing out: the statements
  // then leave them out (see KvCStoredDayBalanceReach) and drop rows without a day balance here.
  const KvCStoredDayBalanceReach reach = KvCStoredDayBalanceReach::ofContext(context);
  auto rangeFor = [&](const QList<kvp::ManagedObject*>& chosen, const QString& prefix,
                      QVariantList* arguments) -> QString {
    // Asked for the accounts at hand: domestic and foreign ones may cover the day balances
    // together while neither list does so alone, and their statements then keep the conditions.
    if (reach.isCoveredBy(chosen, start, end)) return prefix + QStringLiteral("is_active == YES");
    *arguments << start << end << kvp::Predicate::argument(chosen);
    return QStringLiteral(
               "%1day_balance.date >= %@ AND %1day_balance.date <= %@ AND "
               "%1is_active == YES AND %1day_balance.account IN %@")
        .arg(prefix);
  };
  // Answers true, unlike its namesake in rowLines: the error has been shown, and a false would
  // send the caller on to read single lines.
  auto fail = [&](const kvp::StoreError& error) {
    manager->presentError(KvError::errorWithNSError(error));
    return true;
  };

  // The day and account of every saved day balance of the accounts, read once: the statements
  // group by the day balance itself instead of joining it for every entry.
  struct Day {
    QDateTime date;
    KvCDAccount* account = nullptr;
  };
  QHash<kvp::ObjectID, Day> days;
  for (kvp::ManagedObject* object : domestic + foreign) {
    // Per account, so that the account is known without reading each one's relationship; the
    // dates read at once, from the rows this fetch brought.
    auto* account = static_cast<KvCDAccount*>(object);
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("DayBalance"));
    request.setIncludesPendingChanges(false);
    request.setPredicate(kvp::Predicate::withFormat(QStringLiteral("account == %@"),
                                                    {kvp::Predicate::argument(account)}));
    kvp::StoreError error;
    const auto balances = context->executeFetchRequest(request, &error);
    if (!balances) return fail(error);
    for (kvp::ManagedObject* found : *balances)
      if (auto* balance = dynamic_cast<KvCDDayBalance*>(found))
        days.insert(balance->objectID(), Day{balance->date(), account});
  }
  auto dayOf = [&](const QVariant& id) -> const Day* {
    if (!isStoredObjectID(id)) return nullptr;
    const auto found = days.constFind(id.value<kvp::ObjectID>());
    return found == days.constEnd() ? nullptr : &found.value();
  };

  // Transactions without splits: grouped and summed by the store, each sign that counts apart
  // in the same statement (one read of the table serves both sides); the lines of foreign
  // accounts keyed by amount too, to be converted one by one.
  const QStringList keys{QStringLiteral("day_balance"),
                         QStringLiteral("category"),
                         QStringLiteral("transfer_contact"),
                         kPartnerAccount,
                         kPartnerSplitAccount,
                         QStringLiteral("tags"),
                         QStringLiteral("transfer_text")};
  using Aggregate = kvp::FetchRequest::Aggregate;
  // The amounts -1 and 1 stand for all amounts of their sign when the takers are chosen. This
  // holds only as long as isAmountCompatibleToAnalyserType goes by the sign and not by the size of
  // an amount.
  const struct Side {
    int sign;
    QString count, sum;
    Aggregate::Only only;
    QList<GroupCollector*> to;
  } sidesBySign[] = {{-1, QStringLiteral("countBelow"), QStringLiteral("sumBelow"),
                      Aggregate::Only::BelowZero, takers(kvp::Decimal(-1))},
                     {1, QStringLiteral("countAbove"), QStringLiteral("sumAbove"),
                      Aggregate::Only::AboveZero, takers(kvp::Decimal(1))}};
  // Decide which signs the grouped statement asks for. With neither, that statement is not run at
  // all, but the splits are still read.
  const bool below = !sidesBySign[0].to.isEmpty(), above = !sidesBySign[1].to.isEmpty();

  // Split transactions: their splits in one statement, each row carrying its transaction's
  // fields; taken apart as the object path does, each line to the sides its amount fits.
  QStringList properties{QStringLiteral("entry"), QStringLiteral("amount")};
  // Each key is fetched twice, once for the split and once for its transaction. The fields of the
  // transaction thus repeat in each of its split rows, and no second statement is needed for them.
  for (const QString& prefix : {QString(), QStringLiteral("entry.")})
    for (const QString& key :
         {QStringLiteral("category"), QStringLiteral("transfer_contact"), kPartnerAccount,
          kPartnerSplitAccount, QStringLiteral("tags"), QStringLiteral("transfer_text")})
      properties << prefix + key;
  properties << QStringLiteral("entry.amount") << QStringLiteral("entry.day_balance");
  QList<kvp::ManagedObject*> all = domestic + foreign;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("SplitEntry"));
  request.setIncludesPendingChanges(false);
  request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
  // When every day balance counts, the only condition is the entry's being active: tested in
  // the statement, SQLite reads every entry and looks each one up among the splits' entries
  // (an index search per entry), where reading the splits and then their entries costs half
  // as much. The flag is read with the rows and the inactive entries are left out here.
  const bool activeTestedHere = reach.isCoveredBy(all, start, end);
  if (activeTestedHere) {
    properties << QStringLiteral("entry.is_active");
  } else {
    QVariantList arguments;
    request.setPredicate(
        kvp::Predicate::withFormat(rangeFor(all, QStringLiteral("entry."), &arguments), arguments));
  }
  request.setPropertiesToFetch(properties);
  kvp::StoreError error;
  const std::optional<kvp::DictionaryRows> fetched =
      context->executeFetchRequestForRows(request, &error);
  if (!fetched) return fail(error);
  const kvp::DictionaryRows& splitRows = *fetched;
  // The column of entry.is_active is part of the statement only when activeTestedHere is set, and
  // entryDayOf reads it only in that case.
  const struct {
    qsizetype entry, amount, entryAmount, entryDay, entryActive;
  } splitColumns{splitRows.column(QStringLiteral("entry")),
                 splitRows.column(QStringLiteral("amount")),
                 splitRows.column(QStringLiteral("entry.amount")),
                 splitRows.column(QStringLiteral("entry.day_balance")),
                 splitRows.column(QStringLiteral("entry.is_active"))};
  // The day of a split row's entry, when the entry is active and its day balance counts.
  auto entryDayOf = [&](qsizetype row) -> const Day* {
    if (activeTestedHere) {
      const QVariant& active = splitRows.value(row, splitColumns.entryActive);
      if (!active.isValid() || !active.toBool()) return nullptr;
    }
    return dayOf(splitRows.value(row, splitColumns.entryDay));
  };
  // Maps a transaction to its place in byEntry. The list keeps the transactions in the order read,
  // which the hash alone would not.
  QHash<kvp::ObjectID, qsizetype> entryIndex;
  QList<QList<qsizetype>> byEntry;  // the split rows of each transaction
  for (qsizetype row = 0; row < splitRows.size(); ++row) {
    const kvp::ObjectID id = splitRows.value(row, splitColumns.entry).value<kvp::ObjectID>();
    auto found = entryIndex.constFind(id);
    if (found == entryIndex.constEnd()) {
      found = entryIndex.insert(id, byEntry.size());
      byEntry.append(QList<qsizetype>());
    }
    byEntry[found.value()].append(row);
  }
  // Transactions with splits are left out of the grouped rows below: the statement either
  // tests each entry for splits (a read of the splits' index and a look-up per entry) or, when
  // every such transaction's amount is in whole cents (its cents are then the sum's own
  // decimal, whether the group is summed in cents or decimally), its amount and count are
  // taken from its row afterwards, keyed by the fields the splits statement gave for it.
  QList<SplitEntryTotal> splitEntries;
  // A single amount that is not in whole cents switches to the slower statement for all groups.
  // With no split transactions it stays true, and there is nothing to subtract.
  bool subtractSplitEntries = true;
  for (const QList<qsizetype>& splits : byEntry) {
    // A list is made only together with its first row, so it is never empty. Any of its rows would
    // do, as they carry the same transaction fields.
    const qsizetype first = splits.first();
    if (!entryDayOf(first)) continue;  // rows skipped too
    const QVariant& entryAmount = splitRows.value(first, splitColumns.entryAmount);
    if (!entryAmount.isValid()) continue;  // not among the rows
    const kvp::Decimal total = entryAmount.value<kvp::Decimal>();
    if (total.isNaN() || total.isZero()) continue;  // not among the rows
    // Has to match the order of sidesBySign, below zero first, because it is used as an index
    // there and in the pending tables.
    const int side = total < kvp::Decimal::zero() ? 0 : 1;
    if (sidesBySign[side].to.isEmpty()) continue;  // not among the rows
    if (!isWholeCents(total)) subtractSplitEntries = false;
    splitEntries << SplitEntryTotal{first, total, side};
  }

  // Takes the transactions with splits out of the grouped rows; false when one is not found.
  auto subtractSplitEntriesFromRows = [&](kvp::DictionaryRows(&rows)[2],
                                          const QList<SplitEntryTotal>& totals,
                                          const Side(&sides)[2]) {
    struct Pending {
      // Collects what the split transactions with one key add to a grouped row, so that each row
      // is corrected in a single step.
      qint64 count = 0;
      kvp::Decimal amount = kvp::Decimal::zero();
    };
    QHash<GroupRowKey, Pending> pending[2][2];  // [foreign][side]
    QSet<kvp::ObjectID> splitDays;
    qsizetype left = 0;
    const QList<qsizetype> entryColumns = groupRowColumns(splitRows, QStringLiteral("entry."));
    for (const SplitEntryTotal& total : totals) {
      const QVariant& dayID = splitRows.value(total.row, splitColumns.entryDay);
      // The day is known to exist here: the list of totals holds only transactions for which
      // entryDayOf found one.
      const bool isForeign = foreign.contains(dayOf(dayID)->account);
      Pending& entry = pending[isForeign][total.side]
                              [groupRowKey(splitRows, total.row, entryColumns, isForeign)];
      // Counts distinct keys and not transactions, because two transactions with the same key are
      // taken off the same row at once.
      if (entry.count++ == 0) ++left;
      entry.amount = entry.amount.adding(total.total);
      splitDays.insert(dayID.value<kvp::ObjectID>());
    }
    for (const bool isForeign : {false, true}) {
      kvp::DictionaryRows& grouped = rows[isForeign];
      const QList<qsizetype> columns = groupRowColumns(grouped, QString());
      const qsizetype dayColumn = columns.first();
      qsizetype countColumn[2], sumColumn[2];
      for (int side = 0; side < 2; ++side) {
        countColumn[side] = grouped.column(sides[side].count);
        sumColumn[side] = grouped.column(sides[side].sum);
      }
      for (qsizetype row = 0; row < grouped.size(); ++row) {
        // Once each key has been found, the remaining rows hold no split transactions and need not
        // be looked at.
        if (left == 0) return true;
        const QVariant& dayID = grouped.value(row, dayColumn);
        // Comparing the day first saves building the key, with its joined texts, for the rows that
        // cannot match.
        if (!isStoredObjectID(dayID) || !splitDays.contains(dayID.value<kvp::ObjectID>())) continue;
        const GroupRowKey key = groupRowKey(grouped, row, columns, isForeign);
        for (int side = 0; side < 2; ++side) {
          const auto found = pending[isForeign][side].constFind(key);
          if (found == pending[isForeign][side].constEnd()) continue;
          // A row of 5 lines with -80 that took in split transactions of -10 and -20 is left with
          // 3 lines and -50. A row that drops to 0 stays in place and is passed over when the
          // groups are added.
          const qint64 count = grouped.value(row, countColumn[side]).value<qint64>() - found->count;
          // Fewer lines in the row than are to be taken off means the match is wrong. The rows may
          // be half corrected by then, but the caller reads them anew after a false.
          if (count < 0) return false;
          grouped.setValue(row, countColumn[side], QVariant::fromValue<qint64>(count));
          grouped.setValue(row, sumColumn[side],
                           QVariant::fromValue(grouped.value(row, sumColumn[side])
                                                   .value<kvp::Decimal>()
                                                   .subtracting(found->amount)));
          --left;
        }
      }
    }
    return left == 0;
  };
  kvp::DictionaryRows rowsOf[2];  // domestic, foreign
  auto readGroups = [&](bool withSplitEntries) {
    for (const bool isForeign : {false, true}) {
      // Emptied first, so that a second reading does not keep rows that were already corrected by
      // the subtraction.
      rowsOf[isForeign] = kvp::DictionaryRows();
      const QList<kvp::ManagedObject*>& chosen = isForeign ? foreign : domestic;
      if (chosen.isEmpty() || (!below && !above)) continue;
      kvp::FetchRequest request;
      request.setEntityName(QStringLiteral("Entry"));
      request.setIncludesSubentities(false);
      request.setIncludesPendingChanges(false);
      request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
      QVariantList arguments;
      request.setPredicate(kvp::Predicate::withFormat(
          rangeFor(chosen, QString(), &arguments) +
              (below && above ? QStringLiteral(" AND (amount < 0 OR amount > 0)")
               : below        ? QStringLiteral(" AND amount < 0")
                              : QStringLiteral(" AND amount > 0")) +
              (withSplitEntries ? QString() : QStringLiteral(" AND splits.@count == 0")),
          arguments));
      // Grouping by amount as well makes each foreign row hold lines of one amount, which can be
      // converted once and then multiplied by their count.
      request.setPropertiesToGroupBy(isForeign ? keys + QStringList{QStringLiteral("amount")}
                                               : keys);
      QList<Aggregate> aggregates;
      // Asks only for the signs that some analyser takes. With both, one domestic row can carry a
      // count and a sum for each side.
      for (const Side& side : sidesBySign)
        if (!side.to.isEmpty())
          aggregates << Aggregate{side.count, Aggregate::Function::Count, QStringLiteral("amount"),
                                  side.only}
                     << Aggregate{side.sum, Aggregate::Function::Sum, QStringLiteral("amount"),
                                  side.only};
      request.setAggregates(aggregates);
      kvp::StoreError error;
      auto rows = context->executeFetchRequestForRows(request, &error);
      if (!rows) {
        fail(error);
        return false;
      }
      rowsOf[isForeign] = std::move(*rows);
    }
    return true;
  };
  // The failed statement has been shown by then, and true keeps the caller from reading single
  // lines.
  if (!readGroups(subtractSplitEntries)) return true;
  // Split transactions taken out of the rows they were summed into; read again without them
  // when one is not found there.
  if (subtractSplitEntries && !subtractSplitEntriesFromRows(rowsOf, splitEntries, sidesBySign) &&
      !readGroups(false))
    return true;
  // The rows below zero first, then those above, as the lines always came.
  for (const Side& side : sidesBySign) {
    if (side.to.isEmpty()) continue;
    for (const bool isForeign : {false, true}) {
      const kvp::DictionaryRows& grouped = rowsOf[isForeign];
      const RowColumns columns(grouped, QString());
      const qsizetype countColumn = grouped.column(side.count);
      const qsizetype dayColumn = grouped.column(QStringLiteral("day_balance"));
      // Three foreign lines of -10 are read as the amount -10 with a count of 3, three domestic
      // ones as the sum -30 with the same count. addLine relies on this difference.
      const qsizetype amountColumn =
          grouped.column(isForeign ? QStringLiteral("amount") : side.sum);
      for (qsizetype row = 0; row < grouped.size(); ++row) {
        if (manager->isCancelled()) return true;
        const qint64 count = grouped.value(row, countColumn).value<qint64>();
        // Nothing is left for this side when the lines of the row all have the other sign, or when
        // they were split transactions that have been taken off.
        if (count <= 0) continue;
        const Day* day = dayOf(grouped.value(row, dayColumn));
        // Drops the rows of other accounts, which come along when the statement had no account
        // condition.
        if (!day) continue;
        RowLine line = rowLine(context, grouped, row, columns);
        if (!rowTransferPasses(f.transferOption, line, relevant)) continue;
        line.count = count;
        line.amount = grouped.value(row, amountColumn).value<kvp::Decimal>();
        if (line.amount.isNaN()) continue;
        addLine(side.to, line, day->date, day->account, false, false, line.category,
                line.transfer ? nullptr : line.contact);
      }
    }
  }

  // Two views of the same rows: the fields of the split itself and, under "entry.", those of its
  // transaction.
  const RowColumns ownColumns(splitRows, QString()),
      entryColumns(splitRows, QStringLiteral("entry."));
  for (const QList<qsizetype>& splits : byEntry) {
    if (manager->isCancelled()) return true;
    const qsizetype first = splits.first();
    const Day* entryDay = entryDayOf(first);
    if (!entryDay) continue;
    const RowLine entry = rowLine(context, splitRows, first, entryColumns);
    if (!rowTransferPasses(f.transferOption, entry, relevant)) continue;
    const QVariant& entryAmount = splitRows.value(first, splitColumns.entryAmount);
    const kvp::Decimal total = entryAmount.value<kvp::Decimal>();
    if (!entryAmount.isValid() || total.isNaN()) continue;
    const QDateTime day = entryDay->date;
    KvCDAccount* account = entryDay->account;
    // Signs and remainder follow LineMaker::add. An inflow of 80 with one split of 50 gives lines
    // of 50 and 30; an outflow of -80 gives -50 and -30.
    const bool positive = total > kvp::Decimal::zero();
    kvp::Decimal remainder = total;
    KvCDContact* entryContact = entry.transfer ? nullptr : entry.contact;
    for (const qsizetype row : splits) {
      const QVariant& amount = splitRows.value(row, splitColumns.amount);
      if (!amount.isValid()) continue;
      const kvp::Decimal stored = amount.value<kvp::Decimal>();
      if (stored.isNaN()) continue;
      const kvp::Decimal signedAmount =
          positive ? stored : stored.multiplyingBy(kvp::Decimal(-1), cents);
      remainder = positive ? remainder.subtracting(stored) : remainder.adding(stored);
      // Chosen after the remainder was reduced, so a split that no analyser takes does not fall
      // back to its transaction. Leaving early also saves finding the related objects of such a
      // split.
      const QList<GroupCollector*> to = takers(signedAmount);
      if (to.isEmpty()) continue;
      RowLine split = rowLine(context, splitRows, row, ownColumns);
      if (!rowTransferPasses(f.transferOption, split, relevant)) continue;
      split.amount = signedAmount;
      KvCDCategory* category = split.category ? split.category : entry.category;
      KvCDContact* contact = split.transfer ? nullptr : split.contact;
      if (!contact && !split.transfer) contact = entryContact;
      // Without a payee of its own, the part was paid to the transaction's payee.
      if (!split.transfer && !split.contact && split.text.isEmpty() && !entry.transfer) {
        split.contact = entry.contact;
        split.text = entry.text;
      }
      addLine(to, split, day, account, true, false, category, contact);
    }
    // Starts as a copy of the transaction, so the rest keeps its partner, tags and text, and only
    // the amount is replaced. The amount left over decides which analysers take it, not the sign
    // of the total.
    RowLine rest = entry;
    rest.amount = remainder;
    addLine(takers(remainder), rest, day, account, false, true, entry.category, entryContact);
  }
  return true;
}

void KvCExpensesAnalyser::updateAnalysesTogether(const QList<KvCExpensesAnalyser*>& analysers) {
  // Those that need it and share the first one's settings, manager and range read together.
  QList<GroupsTarget> together;
  QDateTime start, end;
  for (KvCExpensesAnalyser* analyser : analysers) {
    if (!analyser) continue;
    // These have nothing to read now or no settings to read by, and updateAnalyse only settles
    // their flag and caches.
    if (!analyser->needsUpdate() || !analyser->analyserSettingsObject()) {
      analyser->updateAnalyse();
      continue;
    }
    analyser->m_relevant.reset();
    analyser->m_unconverted.reset();
    // Made before the range is checked: an analyser without a valid range then has an empty list,
    // which lineGroups takes as done instead of trying again.
    QList<KvCAnalyserLineGroup>& groups = analyser->m_groups.emplace();
    // Cleared before the reading, because the reading itself notes the currencies that lack a
    // rate.
    analyser->m_missingRates.clear();
    analyser->setNeedsUpdate(false);
    QDateTime from, to;
    if (!analyser->mainRange(&from, &to)) continue;
    const GroupsTarget* first = together.isEmpty() ? nullptr : &together.first();
    if (!first) {
      // The first analyser that has a range sets it for the shared reading; later ones join only
      // if theirs is the same.
      start = from;
      end = to;
    }
    // One that differs in range, settings or manager is read by itself, since a single set of
    // statements could not serve both.
    if (!first ||
        (from == start && to == end &&
         analyser->analyserSettingsObject() == first->analyser->analyserSettingsObject() &&
         analyser->analyserManager() == first->analyser->analyserManager()))
      together << GroupsTarget{analyser, &groups};
    else
      analyser->updateGroupsWithStartDateEndDate(from, to, &groups);
  }
  // Only a false goes on to the loop. Nothing has been added to the groups in that case, so the
  // lines fill them from the start.
  if (together.isEmpty() || aggregateGroupsOfAnalysers(together, start, end)) return;
  for (const GroupsTarget& t : together) {
    QList<KvCAnalyserEntryWrapper> lines;
    t.analyser->updateAnalyseWithStartDateEndDateAndTargetArray(start, end, &lines);
    *t.groups += groupsOfLines(lines);
  }
}

// Adds to the target: first by the store, and if that declines, by way of single lines. Groups
// made from lines are appended as they are and not summed with equal ones already there, so
// callers pass an empty list.
void KvCExpensesAnalyser::updateGroupsWithStartDateEndDate(
    const QDateTime& start, const QDateTime& end, QList<KvCAnalyserLineGroup>* target) const {
  if (!target) return;
  if (aggregateGroupsWithStartDateEndDate(start, end, target)) return;
  QList<KvCAnalyserEntryWrapper> lines;
  updateAnalyseWithStartDateEndDateAndTargetArray(start, end, &lines);
  *target += groupsOfLines(lines);
}

// Sorts a copy, so the text made from it does not depend on the order in which the currencies were
// met.
QStringList KvCExpensesAnalyser::missingRateCurrencies() const {
  QStringList sorted = m_missingRates;
  sorted.sort();
  return sorted;
}

// Two missing currencies are joined as "CHF, USD", put into the translated text and set behind the
// subtitle after a dot. An empty subtitle leaves just this text, and with none missing the
// subtitle is unchanged.
QString KvCExpensesAnalyser::subtitleNamingMissingRates(const QString& subtitle,
                                                        const QStringList& missing) {
  if (missing.isEmpty()) return subtitle;
  const QString mark =
      kvp::tr("_ANALYSIS_INCOMPLETE_NO_RATE").arg(missing.join(QStringLiteral(", ")));
  return subtitle.isEmpty() ? mark : subtitle + QStringLiteral(" · ") + mark;
}

QList<KvCAnalyserEntryWrapper> KvCExpensesAnalyser::relevantDataObjects() const {
  // Read on the first call and then kept until updateAnalyse drops the lines. Without a valid
  // range the empty list is kept in the same way.
  if (!m_relevant) {
    QList<KvCAnalyserEntryWrapper>& lines = m_relevant.emplace();
    // Points at the list only while this reading runs and is taken back below, so that later
    // readings for groups or neighbouring periods do not write into it.
    m_unconvertedTarget = &m_unconverted.emplace();
    QDateTime start, end;
    if (mainRange(&start, &end))
      updateAnalyseWithStartDateEndDateAndTargetArray(start, end, &lines);
    m_unconvertedTarget = nullptr;
  }
  return *m_relevant;
}

QList<KvCAnalyserEntryWrapper> KvCExpensesAnalyser::unconvertedDataObjects() const {
  // Called for its side effect: the unconverted lines are collected while the relevant ones are
  // read.
  relevantDataObjects();
  return m_unconverted.value_or(QList<KvCAnalyserEntryWrapper>());
}

// Hands out a reference to the kept groups, which is good only until the next update. Reading
// happens here on demand, because updateAnalyse merely drops what is outdated.
const QList<KvCAnalyserLineGroup>& KvCExpensesAnalyser::lineGroups() {
  if (needsUpdate()) updateAnalyse();
  if (!m_groups && analyserSettingsObject()) {
    QList<KvCAnalyserLineGroup>& groups = m_groups.emplace();
    m_missingRates.clear();
    QDateTime start, end;
    if (mainRange(&start, &end)) updateGroupsWithStartDateEndDate(start, end, &groups);
  }
  // Gives the reference something lasting to point at when there are no settings and so no groups.
  static const QList<KvCAnalyserLineGroup> none;
  return m_groups ? *m_groups : none;
}

// Puts each group into the column of its period and sums per key. The list of the caller is sorted
// by date in place. A column without a group stays empty in structData, which tells it from one
// whose sums are zero.
std::optional<KvCExpensesAnalyser::StructuredData> KvCExpensesAnalyser::structuredDataFromGroups(
    QList<KvCAnalyserLineGroup>* groups, const QDateTime& start, const QDateTime& end) const {
  if (!analyserSettingsObject() || !groups || !start.isValid() || !end.isValid())
    return std::nullopt;
  const quint64 mode = periodMergeMode();
  const qint64 columns = KvCAnalyserPeriods::columnCount(mode, start, end);
  QDateTime reference = KvCAnalyserPeriods::firstReferenceDay(mode, start, end);
  // The single pass below needs ascending dates. Being stable, the sort keeps groups of one date
  // in their order, and with it the order in which the keys are first met.
  std::stable_sort(
      groups->begin(), groups->end(),
      [](const KvCAnalyserLineGroup& a, const KvCAnalyserLineGroup& b) { return a.date < b.date; });
  const qint64 keyMode = resultMode();
  StructuredData data;
  QSet<kvp::ManagedObject*> met;
  const KvHelper* h = KvHelper::helper();
  qsizetype position = 0;
  for (qint64 column = 0; column < columns; ++column) {
    // The limit is the start of the day after the reference day: with a reference day of 31
    // January, the whole of that day still belongs to the column.
    const QDateTime limit = h->getFirstDayTimeOfNextDay(reference);
    std::optional<ColumnSums> sums;
    // position runs on from column to column, so each group is visited once. There is no lower
    // bound, so anything dated before the first column falls into it, and what lies past the last
    // limit is left out.
    for (; position < groups->size() && (*groups)[position].date < limit; ++position) {
      const KvCAnalyserLineGroup& group = (*groups)[position];
      if (group.sum.isNaN()) continue;
      // In any other mode all groups share the null key and add up to one row. The null key also
      // stands for groups without an account, category or contact in the modes above.
      kvp::ManagedObject* key = keyMode == 0   ? static_cast<kvp::ManagedObject*>(group.account)
                                : keyMode == 1 ? static_cast<kvp::ManagedObject*>(group.category)
                                : keyMode == 2
                                    ? static_cast<kvp::ManagedObject*>(group.transfer_contact)
                                    : nullptr;
      if (!met.contains(key)) {
        met.insert(key);
        data.allKeys.append(key);
      }
      if (!sums) sums.emplace();
      kvp::Decimal& sum = (*sums)[key];
      sum = sum.adding(group.sum);
    }
    data.structData.append(std::move(sums));
    // Mode 5 gets no labels. In the other modes there is one per column, which
    // updateChartDataSource checks before it sets them.
    if (mode <= 4) data.periodLabels.append(KvCAnalyserPeriods::columnLabel(mode, reference));
    reference = KvCAnalyserPeriods::nextReferenceDay(mode, reference);
  }
  return data;
}

// Drops the kept results but reads nothing. Without settings they stay as they are, and the flag
// is cleared all the same.
void KvCExpensesAnalyser::updateAnalyse() {
  // The groups and the lines are made when first asked for: a reader of the lines alone (the
  // overview, the budgets) never pays for the groups.
  if (needsUpdate() && analyserSettingsObject()) {
    m_relevant.reset();
    m_unconverted.reset();
    m_groups.reset();
    m_missingRates.clear();
  }
  setNeedsUpdate(false);
}

// The choice of key for single lines; structuredDataFromGroups makes the same one for groups, and
// both have to agree on the modes.
kvp::ManagedObject* KvCExpensesAnalyser::groupKey(const KvCAnalyserEntryWrapper& line,
                                                  qint64 mode) const {
  switch (mode) {
    case 0:
      return line.account;
    case 1:
      return line.category;
    case 2:
      return line.transfer_contact;
    default:
      return nullptr;
  }
}

// The counterpart of structuredDataFromGroups for single lines, with the same columns, limits and
// keys. It likewise sorts the list of the caller in place.
std::optional<KvCExpensesAnalyser::StructuredData>
KvCExpensesAnalyser::structuredDataFromRelevantObjectsOfArray(QList<KvCAnalyserEntryWrapper>* list,
                                                              const QDateTime& start,
                                                              const QDateTime& end) {
  if (!analyserSettingsObject() || !list || !start.isValid() || !end.isValid()) return std::nullopt;
  const quint64 mode = periodMergeMode();
  const qint64 columns = KvCAnalyserPeriods::columnCount(mode, start, end);
  QDateTime reference = KvCAnalyserPeriods::firstReferenceDay(mode, start, end);
  std::stable_sort(list->begin(), list->end(),
                   [](const KvCAnalyserEntryWrapper& a, const KvCAnalyserEntryWrapper& b) {
                     return a.date < b.date;
                   });
  const qint64 keyMode = resultMode();
  StructuredData data;
  QSet<kvp::ManagedObject*> met;
  const KvHelper* h = KvHelper::helper();
  qsizetype position = 0;
  for (qint64 column = 0; column < columns; ++column) {
    const QDateTime limit = h->getFirstDayTimeOfNextDay(reference);
    std::optional<ColumnSums> sums;
    // Moves through the sorted lines once. A line with NaN is skipped and neither opens a column
    // nor adds its key.
    for (; position < list->size() && (*list)[position].date < limit; ++position) {
      const KvCAnalyserEntryWrapper& line = (*list)[position];
      if (line.amount.isNaN()) continue;
      kvp::ManagedObject* key = groupKey(line, keyMode);
      if (!met.contains(key)) {
        met.insert(key);
        data.allKeys.append(key);
      }
      if (!sums) sums.emplace();
      kvp::Decimal& sum = (*sums)[key];
      sum = sum.adding(line.amount);
    }
    data.structData.append(std::move(sums));
    if (mode <= 4) data.periodLabels.append(KvCAnalyserPeriods::columnLabel(mode, reference));
    reference = KvCAnalyserPeriods::nextReferenceDay(mode, reference);
  }
  return data;
}

// Settings that do not belong to a chart are treated as mode 0, which groups by account.
qint64 KvCExpensesAnalyser::resultMode() const {
  const KvCDChart* settingsChart = chart();
  return settingsChart ? settingsChart->chart_result_mode() : 0;
}

// The settings may stand for another kind of object than a chart; the cast then gives nullptr, and
// callers have to expect that.
KvCDChart* KvCExpensesAnalyser::chart() const {
  KvAnalyserSettingsObjectProtocol* settings = analyserSettingsObject().get();
  return settings ? dynamic_cast<KvCDChart*>(settings->analyserObject()) : nullptr;
}

// The text for the null key in the current mode. In modes other than 0 to 2 each line has that
// key, so the one row there is called unknown.
QString KvCExpensesAnalyser::nullGroupLabel() const {
  const KvCDChart* settingsChart = chart();
  if (!settingsChart) return kvp::tr("_TRANSACTIONS_WITHOUT_ASSIGNED_ACCOUNT");
  switch (settingsChart->chart_result_mode()) {
    case 0:
      return kvp::tr("_TRANSACTIONS_WITHOUT_ASSIGNED_ACCOUNT");
    case 1:
      return kvp::tr("_TRANSACTIONS_WITHOUT_ASSIGNED_CATEGORIES");
    case 2:
      return kvp::tr("_TRANSACTIONS_WITHOUT_ASSIGNED_CONTACTS");
    default:
      return kvp::tr("_UNKNOWN");
  }
}

// The name for sorting only; what is shown comes from keyLabel, which uses another title for
// accounts and has texts for empty names.
std::optional<QString> KvCExpensesAnalyser::keyName(kvp::ManagedObject* key) {
  if (auto* account = dynamic_cast<KvCDAccount*>(key)) return account->title();
  if (auto* category = dynamic_cast<KvCDCategory*>(key)) return category->name();
  if (auto* contact = dynamic_cast<KvCDContact*>(key))
    return contact->representation_name_with_other_names();
  return std::nullopt;
}

// Puts the null key first, then the named objects by folded name, then those without a name. The
// keys "Birne", none, unnamed, "apfel" come out as none, "apfel", "Birne", unnamed.
void KvCExpensesAnalyser::sortKeys(QList<kvp::ManagedObject*>* keys) {
  QHash<kvp::ManagedObject*, std::optional<QString>> names;
  for (kvp::ManagedObject* key : *keys) {
    std::optional<QString> name = key ? keyName(key) : std::nullopt;
    // An empty name counts as none, so the object goes to the end instead of ahead of the named
    // ones.
    if (name && name->isEmpty()) name.reset();
    names.insert(key, name ? std::optional<QString>(folded(*name)) : std::nullopt);
  }
  std::stable_sort(keys->begin(), keys->end(), [&](kvp::ManagedObject* a, kvp::ManagedObject* b) {
    if (!a || !b) return !a && b;
    // Each key was put into names above, so these look-ups insert nothing and the two references
    // stay valid side by side.
    const std::optional<QString>& na = names[a];
    const std::optional<QString>& nb = names[b];
    if (!na || !nb) return na.has_value() && !nb.has_value();
    return na->compare(*nb) < 0;
  });
}

// Empty names of categories and contacts get a text of their own, so that their rows can be told
// from the row of the null key, which shows nullLabel.
QString KvCExpensesAnalyser::keyLabel(kvp::ManagedObject* key, const QString& nullLabel) {
  if (auto* account = dynamic_cast<KvCDAccount*>(key)) return account->title_for_gui();
  if (auto* category = dynamic_cast<KvCDCategory*>(key)) {
    const QString name = category->name();
    return name.isEmpty() ? kvp::tr("_CATEGORY_WITHOUT_TITLE") : name;
  }
  if (auto* contact = dynamic_cast<KvCDContact*>(key)) {
    const QString name = contact->representation_name_with_other_names();
    return name.isEmpty() ? kvp::tr("_CONTACT_WITHOUT_NAME") : name;
  }
  return nullLabel;
}

// Grey is for the null key. An object of another kind gives no colour at all, and the chart is
// then left as it is for that row.
std::optional<KvColor> KvCExpensesAnalyser::keyColor(kvp::ManagedObject* key) {
  if (!key) return KvColor::grayColor();
  if (auto* account = dynamic_cast<KvCDAccount*>(key)) return account->colorObject();
  if (auto* category = dynamic_cast<KvCDCategory*>(key)) return category->colorObject();
  if (auto* contact = dynamic_cast<KvCDContact*>(key)) return contact->colorObject();
  return std::nullopt;
}

// The symbol takes the place of %@ in the translated text. Without settings or a known currency a
// question mark stands there.
QString KvCExpensesAnalyser::valuesLabelForSettings(KvAnalyserSettingsObjectProtocol* settings,
                                                    const char* key) {
  const std::shared_ptr<KvCCurrency> currency =
      settings ? KvCCurrencyManager::sharedManager().currencyForIsoCode(settings->currency())
               : nullptr;
  const QString symbol = currency ? currency->symbol() : QStringLiteral("?");
  return kvp::tr(key).replace(QStringLiteral("%@"), symbol);
}

KvColor KvCExpensesAnalyser::mergedRowColor() const { return KvColor::redColor(); }

QString KvCExpensesAnalyser::valuesLabel() { return valuesLabelWithKey("_EXPENSES_IN"); }

void KvCExpensesAnalyser::setFloatValueIntoDataSourceAtRowColumn(const kvp::Decimal& value,
                                                                 qint64 row, qint64 column) {
  KvCChartDataMatrixInterface* chart = m_chart.get();
  if (!chart) return;
  // Charts show magnitudes, so a sum of -30 is drawn as 30. The sign is dropped before merging:
  // keys with -30 and -20 add up to 50 in the merged row.
  const kvp::Decimal shown = value.isNegative() ? value.negated() : value;
  if (mergeValues())
    chart->setDecimalValueForRowColumn(mergedSumWith(shown, column), 0, column);
  else
    chart->setDecimalValueForRowColumn(shown, row, column);
}

// Adds to what the cell of row 0 already holds. That works only if the row was set to zero before
// the update, as updateChartDataSource does; otherwise old values would be counted again.
kvp::Decimal KvCExpensesAnalyser::mergedSumWith(const kvp::Decimal& value, qint64 column) const {
  const KvCChartDataMatrixInterface* chart = m_chart.get();
  const std::optional<kvp::Decimal> sum =
      chart ? chart->decimalValueAtRowColumn(0, column) : std::nullopt;
  return sum ? sum->adding(value) : value;
}

KvCChartDataMatrixInterface* KvCExpensesAnalyser::chartDataSource() {
  if (!m_chart) {
    // The size is only a start, since the update sets rows and columns itself. The matrix has to
    // be stored before that call, which returns at once when there is none.
    m_chart = newChartDataMatrix(2, 4);
    updateChartDataSource();
  }
  return m_chart.get();
}

// The dates of the settings, widened to whole periods of the merge mode. The two outputs may have
// been written even when the answer is false, so they are of use only after a true.
bool KvCExpensesAnalyser::mainRange(QDateTime* start, QDateTime* end) const {
  KvAnalyserSettingsObjectProtocol* settings = analyserSettingsObject().get();
  if (!settings) return false;
  *start = settings->start_date();
  *end = settings->end_date();
  if (!start->isValid() || !end->isValid()) return false;
  KvCAnalyserPeriods::widen(periodMergeMode(), start, end);
  return true;
}

// Reads a neighbouring period afresh on each call; nothing of it is kept, unlike the groups of the
// main range.
std::optional<KvCExpensesAnalyser::StructuredData> KvCExpensesAnalyser::groupingOfPeriod(
    const QDateTime& from, const QDateTime& to) {
  QList<KvCAnalyserLineGroup> groups;
  updateGroupsWithStartDateEndDate(from, to, &groups);
  return structuredDataFromGroups(&groups, from, to);
}

void KvCExpensesAnalyser::updateChartDataSource() {
  KvCChartDataMatrixInterface* chart = m_chart.get();
  if (!chart) return;
  // Called to make sure that m_groups is filled; its result is not needed here.
  lineGroups();
  QDateTime start, end;
  if (!mainRange(&start, &end) || !m_groups) return;
  const quint64 mode = periodMergeMode();
  std::optional<StructuredData> before, after;
  // Mode 5 has a single column and no neighbours. In the others the periods just before and after
  // the range are read too, for the extra columns at both ends.
  if (mode != 5) {
    QDateTime from, to;
    KvCAnalyserPeriods::periodBefore(mode, start, &from, &to);
    before = groupingOfPeriod(from, to);
    KvCAnalyserPeriods::periodAfter(mode, end, &from, &to);
    after = groupingOfPeriod(from, to);
  }
  const std::optional<StructuredData> data = structuredDataFromGroups(&*m_groups, start, end);
  if (!data) return;
  // The rows come from the main range alone. A key that occurs only in a neighbouring period gets
  // no row, and its sum is not shown.
  QList<kvp::ManagedObject*> keys = data->allKeys;
  sortKeys(&keys);
  const qint64 n = keys.size();
  const qint64 c = data->structData.size();
  const bool merge = mergeValues();
  chart->setRows(merge ? (n > 0 ? 1 : 0) : n);
  if (mode == 5) {
    chart->setColumns(1);
    chart->setFirstColumnIsStartValue(false);
    chart->setLastColumnIsEndValue(false);
  } else {
    // Two more than the periods: with 12 of them column 0 is the period before, 1 to 12 are the
    // periods themselves, and 13 is the one after.
    chart->setColumns(c + 2);
    chart->setFirstColumnIsStartValue(true);
    chart->setLastColumnIsEndValue(true);
  }
  chart->setUseAutoMinMaxValues(true);
  KvAnalyserSettingsObjectProtocol* settings = analyserSettingsObject().get();
  chart->setValuesLineLabel(valuesLabel());
  chart->setChartTitle(settings->name());
  chart->setChartSubtitle(
      subtitleNamingMissingRates(KvHelper::helper()->periodDescriptionForDate1Date2(
                                     settings->start_date(), settings->end_date()),
                                 missingRateCurrencies()));
  const QString nullLabel = nullGroupLabel();
  // mergedSumWith adds to the cells of row 0, so they have to start at zero. This needs the number
  // of columns and so comes after setColumns.
  for (qint64 column = 0; column < chart->columns() && merge && n > 0; ++column)
    chart->setDecimalValueForRowColumn(kvp::Decimal::zero(), 0, column);
  auto sideSum = [](const std::optional<StructuredData>& side,
                    kvp::ManagedObject* key) -> kvp::Decimal {
    // A neighbouring period has to come out as exactly one column to be used. If it has none,
    // several or an empty one, its value is zero.
    if (!side || side->structData.size() != 1 || !side->structData[0]) return kvp::Decimal::zero();
    const auto it = side->structData[0]->constFind(key);
    return it == side->structData[0]->constEnd() ? kvp::Decimal::zero() : it.value();
  };
  QStringList names;
  for (qint64 i = 0; i < n; ++i) {
    kvp::ManagedObject* key = keys[i];
    auto sumAt = [&](qint64 column) -> kvp::Decimal {
      const std::optional<ColumnSums>& sums = data->structData[column];
      if (!sums) return kvp::Decimal::zero();
      const auto it = sums->constFind(key);
      return it == sums->constEnd() ? kvp::Decimal::zero() : it.value();
    };
    if (mode == 5) {
      // The range may have given no column at all, in which case there is nothing to look up and
      // the cell is set to zero.
      setFloatValueIntoDataSourceAtRowColumn(c > 0 ? sumAt(0) : kvp::Decimal::zero(), i, 0);
    } else {
      setFloatValueIntoDataSourceAtRowColumn(sideSum(before, key), i, 0);
      for (qint64 column = 0; column < c; ++column)
        setFloatValueIntoDataSourceAtRowColumn(sumAt(column), i, column + 1);
      setFloatValueIntoDataSourceAtRowColumn(sideSum(after, key), i, c + 1);
    }
    const QString label = keyLabel(key, nullLabel);
    if (merge) {
      names << label;
    } else {
      chart->setRowLabelStringAtIndex(label, i);
      // Without a colour the row keeps the one the chart gives it.
      if (const std::optional<KvColor> color = keyColor(key)) chart->setColorForRow(*color, i);
    }
  }
  // The merged row stands for all keys at once, so it bears their joined names and one common
  // colour, set after the loop has gathered the names.
  if (merge && n > 0) {
    chart->setRowLabelStringAtIndex(names.join(QStringLiteral(", ")), 0);
    chart->setColorForRow(mergedRowColor(), 0);
  }
  // The labels move by one because column 0 is the period before. The outer two columns get none,
  // and nothing is set unless there is a label for each period.
  if (mode != 5 && data->periodLabels.size() == c)
    for (qint64 k = 0; k < c; ++k) chart->setColumnLabelStringAtIndex(data->periodLabels[k], k + 1);
}
