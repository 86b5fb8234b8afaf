// Merging two transactions: the checks, the questions on each differing value, and the merge
// itself in one batch.
#include "KvCTransactionsManager.h"

#include "KvCDAccountRelationship.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDEntry.h"
#include "KvCDMediaObject.h"
#include "KvCDRecurringRule.h"
#include "KvCDSplitEntry.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "KvCTagKeywordManager.h"
#include "KvCTempMergeTransaction.h"
#include "KvHelper.h"

#include "Localization.h"
#include "ManagedObjectContext.h"

#include <QtCore/QDebug>

#include <algorithm>

namespace {

using MergePtr = std::shared_ptr<KvCTempMergeTransaction>;

// Merges two entries or splits into one by asking about differing values and then applying the
// answers in a single batch. mergeTransactionsATransactionB checks the pair and decides or asks
// which one is kept; control then runs through title, category, check number and payee to
// performMergeWithoutMoreQuests. Each step either goes straight on or shows a question whose
// button resumes the chain. The answers travel in a shared KvCTempMergeTransaction that refers to
// objects by ID, and each step looks them up again because they may vanish while a question is
// open. Until the last step neither transaction's values are edited.
void makePermanent(kvp::ManagedObject* object) {
  // The ID outlives this call inside the merge state, so a temporary one is exchanged for a
  // permanent one before it is stored.
  if (object && object->objectID().isTemporaryID())
    if (kvp::ManagedObjectContext* context = object->managedObjectContext())
      context->obtainPermanentIDsForObjects({object});
}

// A title of 22 characters becomes 20 plus the ellipsis. One of 21 stays whole, as cutting it
// would save nothing.
QString shortTitle(const QString& title) {
  return title.size() >= 22 ? title.left(20) + QStringLiteral("…") : title;
}

// Keeps the end of the number, where similar numbers tend to differ: 1234567 becomes …34567, while
// six characters stay as they are.
QString shortCheckNumber(const QString& number) {
  return number.size() >= 7 ? QStringLiteral("…") + number.right(5) : number;
}

// Gives entries and splits a comparable signed amount. Split amounts are relative to the sign of
// their entry: a split of 40 in an entry of -100 counts as -40 and so matches an entry of -40. NaN
// comes back for a missing amount or a split without an entry, which ends the merge with the
// amounts error.
kvp::Decimal mergeAmount(KvCDBasisEntry* object) {
  const kvp::Decimal amount = object->amount();
  if (amount.isNaN()) return amount;
  kvp::Decimal rounded =
      amount.adding(kvp::Decimal::zero(), KvCNumberFormatter::standardKavaroNumberHandler());
  if (auto* split = dynamic_cast<KvCDSplitEntry*>(object)) {
    KvCDEntry* entry = split->entry();
    if (!entry) return kvp::Decimal::notANumber();
    if (entry->amount().isNegative()) rounded = rounded.negated();
  }
  return rounded;
}

// A split has no date of its own for this purpose, so its entry's date is used; without an entry
// the date is invalid.
QDateTime mergeDate(KvCDBasisEntry* object) {
  if (auto* split = dynamic_cast<KvCDSplitEntry*>(object))
    return split->entry() ? split->entry()->date() : QDateTime();
  return object->date();
}

// A payee arrives either as an object or as plain text in the same variant. For text or an empty
// variant this returns nullptr, and callers use that to tell the two apart.
kvp::ManagedObject* payeeObject(const QVariant& payee) {
  return payee.metaType() == QMetaType::fromType<kvp::ManagedObject*>()
             ? payee.value<kvp::ManagedObject*>()
             : nullptr;
}

// The payee as kept in the merge state: an ID for an object, the text for a text.
QVariant payeeForState(const QVariant& payee) {
  if (kvp::ManagedObject* object = payeeObject(payee)) {
    makePermanent(object);
    return QVariant::fromValue(object->objectID());
  }
  return payee;
}

}  // namespace

// Run at the start of each step, since the user can delete a transaction while a question is on
// screen. Both sides must still resolve to an entry or split.
bool KvCTransactionsManager::isMergeStateLive(const MergePtr& merge) const {
  if (!merge) return false;
  if (!dynamic_cast<KvCDBasisEntry*>(liveObject(QVariant::fromValue(merge->entryA()))) ||
      !dynamic_cast<KvCDBasisEntry*>(liveObject(QVariant::fromValue(merge->entryB())))) {
    qWarning() << "merge abandoned: one of its transactions is gone";
    return false;
  }
  return true;
}

// Shows a question in which each button is tied to the member function that continues the merge.
// Cancelling calls no step, so the merge simply ends with both transactions as they were.
void KvCTransactionsManager::askMergeQuestion(
    const QString& title, const QString& text,
    const QList<QPair<QString, void (KvCTransactionsManager::*)(const MergePtr&)>>& buttons,
    const MergePtr& merge) {
  KvErrorPtr question = KvError::questionWithInfoText(title, text);
  if (!question) return;
  for (const auto& [name, step] : buttons) {
    // A structured binding cannot be captured by a lambda before C++20, hence the plain copy.
    const auto action = step;
    // The merge state travels inside the button's parameter as a shared pointer, which keeps it
    // alive after the asking step has returned.
    addAnswerButton(
        question, name,
        [action](KvCTransactionsManager* manager, const QVariant& parameter) {
          (manager->*action)(parameter.value<MergePtr>());
        },
        QVariant::fromValue(merge));
  }
  question->addCancelButton();
  presentError(question);
}

// Entry point. It rejects pairs that cannot be merged, then settles which of the two is kept; the
// other is deleted at the end.
void KvCTransactionsManager::mergeTransactionsATransactionB(KvCDBasisEntry* a, KvCDBasisEntry* b) {
  const QString errorTitle = kvp::tr("_ENTRIES_MERGE_ERROR_TITLE");
  if (!a || !b) {
    presentError(KvError::errorWithTitleDescription(
        errorTitle, kvp::tr("_ENTRIES_MERGE_ERROR_EXACT_TWO_DESC")));
    return;
  }
  if (a == b) return;
  // mergeAmount is called only for known kinds; any other object is treated as having no amount
  // and is refused below.
  const bool kindsKnown = (dynamic_cast<KvCDEntry*>(a) || dynamic_cast<KvCDSplitEntry*>(a)) &&
                          (dynamic_cast<KvCDEntry*>(b) || dynamic_cast<KvCDSplitEntry*>(b));
  const kvp::Decimal amountA = kindsKnown ? mergeAmount(a) : kvp::Decimal::notANumber();
  const kvp::Decimal amountB = kindsKnown ? mergeAmount(b) : kvp::Decimal::notANumber();
  // The amounts have to agree because the final step copies no amount to the kept transaction. NaN
  // is tested separately so that a missing value is refused as well, and it appears as empty text
  // in the message.
  if (amountA.isNaN() || amountB.isNaN() || amountA != amountB) {
    KvCNumberFormatter* numbers = KvCNumberFormatter::standardNumberFormatter();
    const QString textA = amountA.isNaN() ? QString() : numbers->stringFromNumber(amountA);
    const QString textB = amountB.isNaN() ? QString() : numbers->stringFromNumber(amountB);
    presentError(KvError::errorWithTitleDescription(
        errorTitle,
        kvp::filledInOrder(kvp::tr("_ENTRIES_MERGE_ERROR_DIFF_AMOUNTS_DESC"), {textA, textB})));
    return;
  }
  auto* splitA = dynamic_cast<KvCDSplitEntry*>(a);
  auto* splitB = dynamic_cast<KvCDSplitEntry*>(b);
  // Merging a split with its own entry is refused: if the split were kept, deleting the entry
  // would take the split along.
  if ((splitA && splitA->entry() == b) || (splitB && splitB->entry() == a)) {
    presentError(KvError::errorWithTitleDescription(
        errorTitle, kvp::tr("_ENTRIES_MERGE_ERROR_SPLIT_INTO_SUPER_ENTRY_DESC")));
    return;
  }
  const QDateTime dateA = mergeDate(a);
  const QDateTime dateB = mergeDate(b);
  if (!dateA.isValid() || !dateB.isValid()) {
    presentError(KvError::errorWithTitleDescription(
        errorTitle, kvp::tr("_ENTRIES_MERGE_ERROR_MISSING_DATE_DESC")));
    return;
  }
  // Done before the merge state is built, because that state identifies the pair by ID.
  makePermanent(a);
  makePermanent(b);
  const MergePtr merge = std::make_shared<KvCTempMergeTransaction>(a, b);
  // On different days the user picks the date, and with it the transaction that is kept, since the
  // kept one simply retains its own date.
  if (!KvHelper::helper()->sameDateDate2(dateA, dateB)) {
    KvCDateFormatter* dates = KvCDateFormatter::standardDateFormatter();
    const QString shownA = dates->stringFromDate(dateA);
    const QString shownB = dates->stringFromDate(dateB);
    askMergeQuestion(
        kvp::tr("_ENTRIES_MERGE_QUEST_DATE_TITLE"),
        kvp::filledInOrder(kvp::tr("_ENTRIES_MERGE_QUEST_DATE_DESC"), {shownA, shownB}),
        {{QStringLiteral("A: %1").arg(shownA), &KvCTransactionsManager::chooseDateA},
         {QStringLiteral("B: %1").arg(shownB), &KvCTransactionsManager::chooseDateB}},
        merge);
    return;
  }
  // On the same day a split wins over an entry, whichever side it is on, so the other entry is
  // absorbed into it. Two entries, or two splits of one entry, need no question and A is kept.
  if (!splitA && !splitB) return chooseDateA(merge);
  if (!splitA && splitB) return chooseDateB(merge);
  if (splitA && !splitB) return chooseDateA(merge);
  if (splitA->entry() == splitB->entry()) return chooseDateA(merge);
  const auto titleOf = [](KvCDEntry* entry) {
    const QString title = entry ? entry->title() : QString();
    return title.isEmpty() ? kvp::tr("_NO_TITLE") : title;
  };
  // Two splits of different entries remain: the answer decides under which entry the merged split
  // stays.
  askMergeQuestion(
      kvp::tr("_ENTRIES_MERGE_QUEST_MAIN_ENTRY_TITLE"),
      kvp::filledInOrder(kvp::tr("_ENTRIES_MERGE_QUEST_MAIN_ENTRY_DESC"),
                         {titleOf(splitA->entry()), titleOf(splitB->entry())}),
      {{kvp::tr("_ENTRIES_MERGE_ENTRY_A"), &KvCTransactionsManager::chooseEntryAToSolvedEntry},
       {kvp::tr("_ENTRIES_MERGE_ENTRY_B"), &KvCTransactionsManager::chooseEntryBToSolvedEntry}},
      merge);
}

// Declares a and b for the current step and leaves the calling method if either has gone, so it
// must come first and fits only void methods. The void casts silence warnings in steps that use
// just one of them.
#define KV_MERGE_OBJECTS(merge)                                                                \
  if (!isMergeStateLive(merge)) return;                                                        \
  auto* a = dynamic_cast<KvCDBasisEntry*>(liveObject(QVariant::fromValue((merge)->entryA()))); \
  auto* b = dynamic_cast<KvCDBasisEntry*>(liveObject(QVariant::fromValue((merge)->entryB()))); \
  (void)a;                                                                                     \
  (void)b

// Despite the name, this stores which transaction is kept, not a date. It also serves as the
// direct way on when no date question is needed.
void KvCTransactionsManager::chooseDateA(const MergePtr& merge) {
  KV_MERGE_OBJECTS(merge);
  merge->setSolverEntry(a);
  ceckTitle(merge);
}

void KvCTransactionsManager::chooseDateB(const MergePtr& merge) {
  KV_MERGE_OBJECTS(merge);
  merge->setSolverEntry(b);
  ceckTitle(merge);
}

// Answers the question about the main entry; choosing an entry means keeping the split that lies
// in it, which is the same as choosing its date.
void KvCTransactionsManager::chooseEntryAToSolvedEntry(const MergePtr& merge) {
  chooseDateA(merge);
}

void KvCTransactionsManager::chooseEntryBToSolvedEntry(const MergePtr& merge) {
  chooseDateB(merge);
}

// Asks only if both titles are filled and differ. A single filled title wins, and with two empty
// ones A's empty title is taken.
void KvCTransactionsManager::ceckTitle(const MergePtr& merge) {
  KV_MERGE_OBJECTS(merge);
  const QString titleA = a->title(), titleB = b->title();
  if (!titleA.isEmpty() && !titleB.isEmpty()) {
    if (titleA == titleB) return chooseTitleA(merge);
    askMergeQuestion(
        kvp::tr("_ENTRIES_MERGE_QUEST_TITLE_TITLE"),
        kvp::filledInOrder(kvp::tr("_ENTRIES_MERGE_QUEST_TITLE_DESC"),
                           {shortTitle(titleA), shortTitle(titleB)}),
        {{kvp::tr("_ENTRIES_MERGE_BOTH_ENTRIES"), &KvCTransactionsManager::chooseTitleAandB},
         {kvp::tr("_ENTRIES_MERGE_ENTRY_A"), &KvCTransactionsManager::chooseTitleA},
         {kvp::tr("_ENTRIES_MERGE_ENTRY_B"), &KvCTransactionsManager::chooseTitleB}},
        merge);
    return;
  }
  if (titleA.isEmpty() && !titleB.isEmpty()) return chooseTitleB(merge);
  chooseTitleA(merge);
}

void KvCTransactionsManager::chooseTitleA(const MergePtr& merge) {
  KV_MERGE_OBJECTS(merge);
  merge->setSolvedTitle(a->title());
  checkCategory(merge);
}

void KvCTransactionsManager::chooseTitleB(const MergePtr& merge) {
  KV_MERGE_OBJECTS(merge);
  merge->setSolvedTitle(b->title());
  checkCategory(merge);
}

void KvCTransactionsManager::chooseTitleAandB(const MergePtr& merge) {
  KV_MERGE_OBJECTS(merge);
  // The two-argument form of arg replaces both markers in one pass, so a "%2" occurring in title A
  // is not mistaken for a marker.
  merge->setSolvedTitle(QStringLiteral("%1\n\n%2").arg(a->title(), b->title()));
  checkCategory(merge);
}

// Asks only if both have a category and they differ. When neither has one, the first test already
// leads to A.
void KvCTransactionsManager::checkCategory(const MergePtr& merge) {
  KV_MERGE_OBJECTS(merge);
  KvCDCategory* categoryA = a->category();
  KvCDCategory* categoryB = b->category();
  if (categoryA == categoryB || !categoryB) return chooseCategoryA(merge);
  if (!categoryA) return chooseCategoryB(merge);
  // A category without a name is shown as the translated word for category plus A or B, so the two
  // buttons stay distinguishable.
  const auto label = [](KvCDCategory* category, const char* format) {
    const QString name = category->name();
    return name.isEmpty()
               ? QString::fromLatin1(format).replace(QLatin1String("%@"), kvp::tr("_CATEGORY"))
               : name;
  };
  const QString labelA = label(categoryA, "%@ A");
  const QString labelB = label(categoryB, "%@ B");
  askMergeQuestion(kvp::tr("_ENTRIES_MERGE_QUEST_CAT_TITLE"),
                   kvp::filledInOrder(kvp::tr("_ENTRIES_MERGE_QUEST_CAT_DESC"), {labelA, labelB}),
                   {{labelA, &KvCTransactionsManager::chooseCategoryA},
                    {labelB, &KvCTransactionsManager::chooseCategoryB}},
                   merge);
}

void KvCTransactionsManager::chooseCategoryA(const MergePtr& merge) {
  KV_MERGE_OBJECTS(merge);
  // The category can be null here when neither side has one. makePermanent accepts that, and the
  // final step leaves the category alone if the stored ID is null.
  makePermanent(a->category());
  merge->setSolvedCategory(a->category());
  checkCheckNumber(merge);
}

void KvCTransactionsManager::chooseCategoryB(const MergePtr& merge) {
  KV_MERGE_OBJECTS(merge);
  makePermanent(b->category());
  merge->setSolvedCategory(b->category());
  checkCheckNumber(merge);
}

// Tells a null number from an empty one. If A is null, B is taken unless it is null too; otherwise
// a filled number beats an empty one, and equal numbers need no question. A null with B empty thus
// gives B, A empty with B null gives A.
void KvCTransactionsManager::checkCheckNumber(const MergePtr& merge) {
  KV_MERGE_OBJECTS(merge);
  const QString numberA = a->check_number(), numberB = b->check_number();
  if (numberA.isNull())
    return numberB.isNull() ? chooseCheckNumberA(merge) : chooseCheckNumberB(merge);
  if (numberB.isEmpty()) return chooseCheckNumberA(merge);
  if (numberA.isEmpty()) return chooseCheckNumberB(merge);
  if (numberA == numberB) return chooseCheckNumberA(merge);
  askMergeQuestion(
      kvp::tr("_ENTRIES_MERGE_QUEST_CHECKNUM_TITLE"),
      kvp::filledInOrder(kvp::tr("_ENTRIES_MERGE_QUEST_CHECKNUM_DESC"), {numberA, numberB}),
      {{QStringLiteral("A: %1").arg(shortCheckNumber(numberA)),
        &KvCTransactionsManager::chooseCheckNumberA},
       {QStringLiteral("B: %1").arg(shortCheckNumber(numberB)),
        &KvCTransactionsManager::chooseCheckNumberB}},
      merge);
}

void KvCTransactionsManager::chooseCheckNumberA(const MergePtr& merge) {
  KV_MERGE_OBJECTS(merge);
  merge->setSolvedCheckNumber(a->check_number());
  checkPayee(merge);
}

void KvCTransactionsManager::chooseCheckNumberB(const MergePtr& merge) {
  KV_MERGE_OBJECTS(merge);
  merge->setSolvedCheckNumber(b->check_number());
  checkPayee(merge);
}

// If either payee is an object, the two are the same only if they are the identical object, so an
// object and a text with equal names still lead to a question. Two texts are compared by content.
void KvCTransactionsManager::checkPayee(const MergePtr& merge) {
  KV_MERGE_OBJECTS(merge);
  const QVariant payeeA = a->transfer_partner_relevant_object();
  const QVariant payeeB = b->transfer_partner_relevant_object();
  kvp::ManagedObject* objectA = payeeObject(payeeA);
  kvp::ManagedObject* objectB = payeeObject(payeeB);
  const bool same =
      objectA || objectB ? objectA == objectB : payeeA.toString() == payeeB.toString();
  if (same || !payeeB.isValid()) return choosePayeeA(merge);
  if (!payeeA.isValid()) return choosePayeeB(merge);
  QString shownA = a->transfer_partner_description();
  QString shownB = b->transfer_partner_description();
  // A payee can exist without a description, and a button needs some label, so the letter stands
  // in.
  if (shownA.isEmpty()) shownA = QStringLiteral("A");
  if (shownB.isEmpty()) shownB = QStringLiteral("B");
  askMergeQuestion(kvp::tr("_ENTRIES_MERGE_QUEST_PAYEE_TITLE"),
                   kvp::filledInOrder(kvp::tr("_ENTRIES_MERGE_QUEST_PAYEE_DESC"), {shownA, shownB}),
                   {{shownA, &KvCTransactionsManager::choosePayeeA},
                    {shownB, &KvCTransactionsManager::choosePayeeB}},
                   merge);
}

// Stores the payee as an object ID or as text; the final step tells the two apart by the type of
// the variant.
void KvCTransactionsManager::choosePayeeA(const MergePtr& merge) {
  KV_MERGE_OBJECTS(merge);
  merge->setSolvedTransferObject(payeeForState(a->transfer_partner_relevant_object()));
  performMergeWithoutMoreQuests(merge);
}

void KvCTransactionsManager::choosePayeeB(const MergePtr& merge) {
  KV_MERGE_OBJECTS(merge);
  merge->setSolvedTransferObject(payeeForState(b->transfer_partner_relevant_object()));
  performMergeWithoutMoreQuests(merge);
}

// Applies the answers to the kept transaction, fills its gaps from the other one, and deletes that
// last. Values that were not asked about follow one pattern: what the kept one already has stays,
// and the other one supplies what is missing.
void KvCTransactionsManager::performMergeWithoutMoreQuests(const MergePtr& merge) {
  KV_MERGE_OBJECTS(merge);
  if (merge->solverEntry().isNull()) return;
  KvCDBasisEntry* keep = merge->solverIsA() ? a : b;
  KvCDBasisEntry* other = merge->solverIsA() ? b : a;
  // Every chosen object must still be there; else the merge ends with nothing changed.
  KvCDCategory* category = nullptr;
  if (!merge->solvedCategory().isNull()) {
    category =
        dynamic_cast<KvCDCategory*>(liveObject(QVariant::fromValue(merge->solvedCategory())));
    if (!category) return;
  }
  const QVariant payee = merge->solvedTransferObject();
  kvp::ManagedObject* payeeTarget = nullptr;
  // An ID means that the payee was an object, which must still exist. This is the last early
  // return, so the batch opened below is sure to be closed.
  if (payee.metaType() == QMetaType::fromType<kvp::ObjectID>()) {
    payeeTarget = liveObject(payee);
    if (!payeeTarget) return;
  }
  auto* keepEntry = dynamic_cast<KvCDEntry*>(keep);
  auto* keepSplit = dynamic_cast<KvCDSplitEntry*>(keep);
  auto* otherEntry = dynamic_cast<KvCDEntry*>(other);

  beginBatchImport();
  // 1. Category.
  if (category && category != keep->category())
    changeCategoryToForTransactionsAndSplits(category, {keep});
  // 2. Payee.
  const QVariant keepPayee = keep->transfer_partner_relevant_object();
  // An object payee is compared by identity. A text payee counts as different if the kept one has
  // an object or another text, and an invalid payee changes nothing.
  const bool payeeDiffers =
      payeeTarget ? payeeObject(keepPayee) != payeeTarget
                  : (payee.isValid() &&
                     (payeeObject(keepPayee) || keepPayee.toString() != payee.toString()));
  if (payeeDiffers) {
    if (auto* counterpart = dynamic_cast<KvCDBasisEntry*>(payeeTarget)) {
      if (keep->transfer_entry() != counterpart) {
        // The kept side gives up its present transfer before it is linked to a new partner.
        if (keep->transfer_entry()) removeTransferForEntryDeleteTransferPartner(keep, 2);
        // If the partner belongs to the transaction about to be deleted, the link is cut on both
        // sides. Otherwise deleting that transaction in step 15 would treat the partner as its own
        // and undo the transfer just handed over.
        if (other->transfer_entry() == counterpart) {
          other->setTransfer_entry(nullptr);
          counterpart->setTransfer_entry(nullptr);
        }
        transferEntryToExistingEntryB(keep, counterpart);
      }
    } else if (auto* relation = dynamic_cast<KvCDAccountRelationship*>(payeeTarget)) {
      if (keep->transfer_entry()) removeTransferForEntryDeleteTransferPartner(keep, 2);
      changeTransferAccountRelationForEntry(relation, keep);
    } else if (auto* contact = dynamic_cast<KvCDContact*>(payeeTarget)) {
      if (keep->transfer_entry()) removeTransferForEntryDeleteTransferPartner(keep, 2);
      changeTransferContactForEntry(contact, keep);
    } else if (payee.metaType() == QMetaType::fromType<QString>()) {
      if (keep->transfer_entry()) removeTransferForEntryDeleteTransferPartner(keep, 2);
      // A relation or contact is cleared before the text is set, so that no object payee remains
      // beside it.
      if (keep->transfer_account_relation() || keep->transfer_contact())
        changeTransferContactForEntry(nullptr, keep);
      changeTransferTextForEntry(payee.toString(), keep);
    }
  }
  // 3. Comment.
  const QString otherComment = other->comment();
  // An empty comment is filled and two different ones are joined with a blank line, the kept one
  // first. Equal comments are not doubled.
  if (!otherComment.isEmpty()) {
    const QString keepComment = keep->comment();
    if (keepComment.isEmpty())
      changeCommentForTransactionsAndSplits(otherComment, {keep});
    else if (keepComment != otherComment)
      changeCommentForTransactionsAndSplits(
          QStringLiteral("%1\n\n%2").arg(keepComment, otherComment), {keep});
  }
  // 4. Title.
  setTitleForTransactionsAndSplits(merge->solvedTitle(), {keep});
  // 5. Flag colour.
  if (keepEntry && otherEntry && keepEntry->flagColor() == 0 && otherEntry->flagColor() != 0)
    setFlagColorToForTransaction(otherEntry->flagColor(), keepEntry);
  // 6. Imported bank data.
  if (const std::optional<QStringList> sources = other->availableImportDataKeys()) {
    // Import data is taken over per source, and where both have the same source the kept one's
    // data stays.
    const QStringList keepSources = keep->availableImportDataKeys().value_or(QStringList());
    for (const QString& source : *sources)
      if (!keepSources.contains(source))
        if (const std::optional<QVariantMap> data =
                other->importDataDictionaryForDataSource(source))
          keep->setImportDataDictionaryForDataSource(*data, source);
  }
  // 7. Import identifier.
  if (keep->import_data_identifier().isEmpty() && !other->import_data_identifier().isEmpty())
    keep->setImport_data_identifier(other->import_data_identifier());
  // 8. Kind.
  if (keep->kind().isEmpty() && !other->kind().isEmpty()) {
    if (keepSplit)
      changeKindForSplit(other->kind(), keepSplit);
    else
      changeKindForTransaction(other->kind(), keep);
  }
  // 9. Check number.
  changeCheckNumberForTransactionsAndSplits(merge->solvedCheckNumber(), {keep});
  // 10. Tags.
  const QString otherTags = other->tags();
  if (!otherTags.isEmpty()) {
    if (keep->tags().isEmpty()) {
      changeTagsForTransactionsAndSplits(otherTags, {keep});
    } else {
      // Tags are united without regard to case, the kept spelling winning: Travel and Food with
      // food and Car give Car, Food, Travel. If the kept one had no tags, the other's string is
      // taken as it is.
      QStringList tags = KvCTagKeywordManager::tagsFromString(keep->tags());
      for (const QString& tag : KvCTagKeywordManager::tagsFromString(otherTags)) {
        const bool present = std::any_of(tags.cbegin(), tags.cend(), [&](const QString& t) {
          return t.compare(tag, Qt::CaseInsensitive) == 0;
        });
        if (!present) tags.append(tag);
      }
      std::sort(tags.begin(), tags.end(),
                [](const QString& x, const QString& y) { return x.localeAwareCompare(y) < 0; });
      const QString joined = KvCTagKeywordManager::tagsStringFromTagsArray(tags);
      if (!joined.isEmpty()) changeTagsForTransactionsAndSplits(joined, {keep});
    }
  }
  // 11. Attachments.
  for (KvCDMediaObject* media : other->media_objects()) addMediaObjectForBasisEntry(media, keep);
  // 12. Recurring rule.
  if (keepEntry && otherEntry && otherEntry->recurring_rule() && !keepEntry->recurring_rule()) {
    // The rule is detached from the other entry before it goes to the kept one, so it is no longer
    // attached when the other is deleted. The original date belongs with the rule and moves along.
    KvCDRecurringRule* rule = otherEntry->recurring_rule();
    const QDateTime original = otherEntry->original_date();
    otherEntry->setRecurring_rule(nullptr);
    keepEntry->setRecurring_rule(rule);
    keepEntry->setOriginal_date(original);
  }
  // 13. Value date.
  if (keepEntry && otherEntry && !keepEntry->valuta_date().isValid() &&
      otherEntry->valuta_date().isValid())
    changeValutaDateToForTransaction(otherEntry->valuta_date(), keepEntry);
  // 14. Splits.
  if (otherEntry && !otherEntry->splits().isEmpty()) {
    // Splits cannot hang on a split, so if a split is kept they go to its parent entry. They must
    // move before step 15, because deleting an entry deletes the splits it still has.
    KvCDEntry* target = keepEntry ? keepEntry : (keepSplit ? keepSplit->entry() : nullptr);
    if (target) {
      // The list is taken beforehand because setEntry changes what otherEntry->splits() contains.
      const QList<KvCDSplitEntry*> moved = otherEntry->splits();
      for (KvCDSplitEntry* split : moved) split->setEntry(target);
      // Split signs are relative to their entry. Take a kept split of -40 in an entry of -100,
      // which counts as +40, and another entry of +40 with splits of 25 and 15: under -100 these
      // must become -25 and -15 to still count as +25 and +15.
      if (keepSplit && keep->amount().isNegative()) changeAmountSignForSplits(moved);
      addEntryAsBatchChanged(target);
    }
  }
  addEntryAsBatchChanged(keep);
  // 15. The other one goes.
  deleteTransactionsOrSplitsDeleteTransferPartner({other}, 2);
  // Closed after the deletion, which runs a batch of its own inside this one, so edits and
  // deletion belong to the same outer batch.
  endBatchImport();
}

#undef KV_MERGE_OBJECTS
