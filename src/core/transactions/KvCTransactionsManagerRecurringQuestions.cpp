// Questions on recurring entries (only this one, all, this and the following) and their answers;
// the matching of splits across the entries of a rule.
#include "KvCTransactionsManager.h"

#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountRelationship.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDEntry.h"
#include "KvCDRecurringRule.h"
#include "KvCDRecurringSplit.h"
#include "KvCDSplitEntry.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHelper.h"

#include "Localization.h"
#include "ManagedObjectContext.h"
#include "ObjectID.h"

#include <QtCore/QDebug>

namespace {

// Keys of the parameter maps that travel with a question to its answer. The map of the attribute
// question comes from its caller, which has to use these same names.
const QString kEntry = QStringLiteral("entry");
const QString kNewValue = QStringLiteral("newValue");
const QString kParameterName = QStringLiteral("parameterName");
const QString kEntryToDelete = QStringLiteral("entryToDelete");
const QString kSplitToDelete = QStringLiteral("splitToDelete");
// Holds a number and not an object, so it passes through liveParameters unchanged.
const QString kMode = QStringLiteral("deleteTransferPartner");

// The localised message with the object's title in its placeholder ("_NO_TITLE" for none).
QString messageWithTitle(const char* key, const QString& title) {
  const QString shown = title.isEmpty() ? kvp::tr("_NO_TITLE") : title;
  QString text = kvp::tr(key);
  // A translation may mark the title's place with Qt's %1 or with another placeholder; the second
  // kind is left to filledInOrder.
  if (text.contains(QLatin1String("%1"))) return text.arg(shown);
  return kvp::filledInOrder(text, {shown});
}

// A null and an empty text count as equal, so a template without a comment still matches a split
// whose comment is empty.
bool sameText(const QString& a, const QString& b) { return (a.isEmpty() && b.isEmpty()) || a == b; }

// A permanent ID: a temporary one no longer finds its object once the database is saved.
QVariant idOf(kvp::ManagedObject* object) {
  // No object gives an empty value, which the answers later read as "none". An object without a
  // context keeps its temporary ID, as there is nothing to ask for a permanent one.
  if (!object) return {};
  if (object->objectID().isTemporaryID())
    if (kvp::ManagedObjectContext* context = object->managedObjectContext())
      context->obtainPermanentIDsForObjects({object});
  return QVariant::fromValue(object->objectID());
}

kvp::Decimal minusOne() { return kvp::Decimal::fromString(QStringLiteral("-1")); }

}  // namespace

// ---- Object IDs in question parameters.

kvp::ManagedObject* KvCTransactionsManager::liveObject(const QVariant& id) const {
  // A value that is not an object ID gives null without a warning; a closed database or a vanished
  // object is logged below.
  if (id.metaType() != QMetaType::fromType<kvp::ObjectID>()) return nullptr;
  // Looked up when the answer comes and not when the question is asked, since the database may
  // close in between.
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context) {
    qWarning() << "question answered after its database closed; nothing done";
    return nullptr;
  }
  kvp::ManagedObject* object = context->existingObjectWithID(id.value<kvp::ObjectID>());
  // An object can still be found by its ID and yet be marked deleted or have left its context;
  // such an object is treated as gone.
  if (!object || object->isDeleted() || !object->managedObjectContext()) {
    qWarning() << "question answered for an object that is gone; nothing done";
    return nullptr;
  }
  return object;
}

// Turns the object IDs of a question back into objects, all or nothing: if one is gone, the whole
// map comes back empty and the answer does nothing. Dropping just the dead value would be harmful:
// a category deleted while the question was open would read as "none" and clear the entry's
// category.
QVariantMap KvCTransactionsManager::liveParameters(const QVariantMap& parameters) const {
  QVariantMap live = parameters;
  for (const QString& key : {kEntry, kEntryToDelete, kSplitToDelete, kNewValue}) {
    const QVariant value = parameters.value(key);
    // Texts, amounts, the mode and missing keys stay as they are in the copy.
    if (value.metaType() != QMetaType::fromType<kvp::ObjectID>()) continue;
    kvp::ManagedObject* object = liveObject(value);
    if (!object) return {};
    // Stored as a pointer to the base class, the exact type objectValue looks for.
    live.insert(key, QVariant::fromValue(object));
  }
  return live;
}

void KvCTransactionsManager::presentError(const KvErrorPtr& error) {
  // Without an open database manager there is nowhere to show the error, and it is dropped.
  KvCOpenDatabaseManager* database = m_accounts ? m_accounts->openDatabaseManager() : nullptr;
  if (error && database) database->presentError(error);
}

void KvCTransactionsManager::addAnswerButton(
    const KvErrorPtr& question, const QString& name,
    const std::function<void(KvCTransactionsManager*, const QVariant&)>& answer,
    const QVariant& parameter) {
  // A question can outlive the manager, so the button holds a weak reference to a cell with the
  // manager's pointer and not the pointer itself.
  std::weak_ptr<KvCTransactionsManager*> alive = m_alive;
  auto button = question->addButtonWithNameTargetActionParameterObject(
      name, nullptr,
      [alive, answer](QObject*, const QVariant& value) {
        // The lock tells whether the manager still holds the cell. It keeps the cell alive while
        // the answer runs, not the manager.
        const auto manager = alive.lock();
        if (!manager) {
          qWarning() << "question answered after its ledger closed; nothing done";
          return;
        }
        answer(*manager, value);
      },
      parameter);
  // The first button added gets Return as its key, so the order in which a question adds its
  // answers matters.
  if (question->buttonDefinitions().size() == 1) button->setKeyEquivalent(QStringLiteral("\r"));
}

namespace {

// What an attribute question asks for: the parameters with object IDs.
QVariantMap idParameters(const QVariantMap& parameters) {
  QVariantMap ids = parameters;
  for (const QString& key : {kEntry, kNewValue, kEntryToDelete, kSplitToDelete}) {
    const QVariant value = parameters.value(key);
    // Just pointers stored as kvp::ManagedObject* become IDs. A pointer stored under a subclass
    // type stays in the map as it is, and objectValue later reads it as null.
    if (value.metaType() == QMetaType::fromType<kvp::ManagedObject*>())
      ids.insert(key, idOf(value.value<kvp::ManagedObject*>()));
  }
  return ids;
}

// Every choice a deletion question offers deletes: Return and the first focus stay with Cancel.
void markChoicesDestructive(const KvErrorPtr& question) {
  // Marks the buttons present at the time of the call, so it has to run before addCancelButton, or
  // Cancel would be marked as well.
  for (const auto& button : question->buttonDefinitions())
    button->setRole(KvErrorButtonDefinition::Destructive);
}

}  // namespace

// ---- Questions.

void KvCTransactionsManager::askRecurringAttributeChangeQuestionForEntryParameterDict(
    KvCDBasisEntry* object, const QVariantMap& parameters) {
  // Nothing is changed here. The question carries the caller's parameters, and the chosen button
  // hands them to one of the recurringAnswer methods.
  if (!object || parameters.isEmpty()) return;
  KvErrorPtr question = KvError::questionWithInfoText(
      messageWithTitle("_LOCAL_REC_ENTRIES_WARNING_PARAMETER_CHANGE_MESSAGE", object->title()),
      QString());
  if (!question) return;
  // Converted once and shared by the four buttons, so each answer starts from the same IDs.
  const QVariant ids = idParameters(parameters);
  addAnswerButton(
      question, kvp::tr("_LOCAL_REC_ENTRIES_ATTR_CHANGE_THIS"),
      [](KvCTransactionsManager* m, const QVariant& p) {
        m->recurringAnswerOnlyThisEntry(p.toMap());
      },
      ids);
  addAnswerButton(
      question, kvp::tr("_LOCAL_REC_ENTRIES_ATTR_CHANGE_ALL"),
      [](KvCTransactionsManager* m, const QVariant& p) { m->recurringAnswerAll(p.toMap()); }, ids);
  addAnswerButton(
      question, kvp::tr("_LOCAL_REC_ENTRIES_ATTR_CHANGE_THIS_AND_FOLLOWING"),
      [](KvCTransactionsManager* m, const QVariant& p) {
        m->recurringAnswerThisAndFuture(p.toMap());
      },
      ids);
  // The count before adding is the index of the button added next: with three choices present,
  // Cancel gets index 3.
  auto cancel = question->buttonDefinitions().size();
  // Cancel has an answer of its own here and is not made by addCancelButton, because the object
  // must still be reported as changed.
  addAnswerButton(
      question, kvp::tr("_CANCEL"),
      [](KvCTransactionsManager* m, const QVariant& p) { m->recurringAnswerCancel(p.toMap()); },
      ids);
  // Escape picks this button.
  question->buttonDefinitions().at(cancel)->setKeyEquivalent(QStringLiteral("\x1b"));
  presentError(question);
}

void KvCTransactionsManager::askRecurringAddSplitQuestionForEntry(KvCDEntry* entry) {
  if (!entry) return;
  KvErrorPtr question = KvError::questionWithInfoText(
      messageWithTitle("_LOCAL_REC_ENTRIES_WARNING_ADD_SPLIT_MESSAGE", entry->title()), QString());
  if (!question) return;
  // This question passes the bare ID and no map, so its answers call liveObject themselves.
  const QVariant id = idOf(entry);
  // Only this entry: the split is already there; the button has no action.
  question
      ->addButtonWithNameTargetActionParameterObject(kvp::tr("_LOCAL_REC_ENTRIES_ATTR_CHANGE_THIS"),
                                                     nullptr, {}, id)
      ->setKeyEquivalent(QStringLiteral("\r"));
  addAnswerButton(
      question, kvp::tr("_LOCAL_REC_ENTRIES_ATTR_CHANGE_ALL"),
      [](KvCTransactionsManager* m, const QVariant& p) {
        // The cast of a null pointer is null too, so an entry that is gone ends here and nothing
        // is added.
        if (auto* e = dynamic_cast<KvCDEntry*>(m->liveObject(p)))
          m->recurringAnswerAddSplitToAll(e);
      },
      id);
  addAnswerButton(
      question, kvp::tr("_LOCAL_REC_ENTRIES_ATTR_CHANGE_THIS_AND_FOLLOWING"),
      [](KvCTransactionsManager* m, const QVariant& p) {
        if (auto* e = dynamic_cast<KvCDEntry*>(m->liveObject(p)))
          m->recurringAnswerAddSplitToThisAndFuture(e);
      },
      id);
  question->addCancelButton();
  presentError(question);
}

void KvCTransactionsManager::askRecurringDeleteSplitQuestionForSplitDeleteTransferPartner(
    KvCDSplitEntry* split, quint64 mode) {
  if (!split) return;
  KvErrorPtr question = KvError::questionWithInfoText(
      messageWithTitle("_LOCAL_REC_ENTRIES_WARNING_DELETE_SPLIT_MESSAGE", split->title()),
      QString());
  if (!question) return;
  // The mode travels with the question so that the answer treats transfer partners as the caller
  // of the question wanted.
  const QVariantMap parameters{{kSplitToDelete, idOf(split)}, {kMode, mode}};
  addAnswerButton(
      question, kvp::tr("_LOCAL_REC_ENTRIES_ATTR_CHANGE_THIS"),
      [](KvCTransactionsManager* m, const QVariant& p) {
        m->recurringAnswerDeleteSplitOnlyFromThis(p.toMap());
      },
      parameters);
  addAnswerButton(
      question, kvp::tr("_LOCAL_REC_ENTRIES_ATTR_CHANGE_ALL"),
      [](KvCTransactionsManager* m, const QVariant& p) {
        m->recurringAnswerDeleteSplitFromAll(p.toMap());
      },
      parameters);
  addAnswerButton(
      question, kvp::tr("_LOCAL_REC_ENTRIES_ATTR_CHANGE_THIS_AND_FOLLOWING"),
      [](KvCTransactionsManager* m, const QVariant& p) {
        m->recurringAnswerDeleteSplitFromThisAndFuture(p.toMap());
      },
      parameters);
  markChoicesDestructive(question);
  question->addCancelButton();
  presentError(question);
}

void KvCTransactionsManager::askRecurringDeleteQuestionForTransactionDeleteTransferPartner(
    KvCDEntry* entry, quint64 mode) {
  if (!entry) return;
  KvErrorPtr question = KvError::questionWithInfoText(
      messageWithTitle("_LOCAL_REC_ENTRIES_WARNING_DELETE_TRANSACTION_MESSAGE", entry->title()),
      QString());
  if (!question) return;
  // The entry goes under the key for deletions, not under the one for attribute changes; the three
  // deletion answers look there.
  const QVariantMap parameters{{kEntryToDelete, idOf(entry)}, {kMode, mode}};
  addAnswerButton(
      question, kvp::tr("_LOCAL_REC_ENTRIES_DELETE_ONLY_THIS"),
      [](KvCTransactionsManager* m, const QVariant& p) {
        m->recurringAnswerDeleteTransactionOnlyThisTransaction(p.toMap());
      },
      parameters);
  addAnswerButton(
      question, kvp::tr("_LOCAL_REC_ENTRIES_DELETE_ALL"),
      [](KvCTransactionsManager* m, const QVariant& p) {
        m->recurringAnswerDeleteAllTransactions(p.toMap());
      },
      parameters);
  addAnswerButton(
      question, kvp::tr("_LOCAL_REC_ENTRIES_DELETE_THIS_AND_FOLLOWING"),
      [](KvCTransactionsManager* m, const QVariant& p) {
        m->recurringAnswerDeleteThisAndFutureTransactions(p.toMap());
      },
      parameters);
  markChoicesDestructive(question);
  question->addCancelButton();
  presentError(question);
}

void KvCTransactionsManager::askRecurringDeleteCalendarReminderForTransaction(KvCDEntry* entry) {
  if (!entry) return;
  KvErrorPtr question =
      KvError::questionWithInfoText(kvp::tr("_CALENDAR_DELETE_REMINDER_DESC"), QString());
  if (!question) return;
  // No mode is needed: the reminder answers read nothing but the entry.
  const QVariantMap parameters{{kEntryToDelete, idOf(entry)}};
  addAnswerButton(
      question, kvp::tr("_LOCAL_REC_ENTRIES_DELETE_ONLY_THIS"),
      [](KvCTransactionsManager* m, const QVariant& p) {
        m->recurringAnswerDeleteReminderOnlyForThisTransaction(p.toMap());
      },
      parameters);
  addAnswerButton(
      question, kvp::tr("_LOCAL_REC_ENTRIES_DELETE_ALL"),
      [](KvCTransactionsManager* m, const QVariant& p) {
        m->recurringAnswerDeleteReminderForAllTransactions(p.toMap());
      },
      parameters);
  addAnswerButton(
      question, kvp::tr("_LOCAL_REC_ENTRIES_DELETE_THIS_AND_FOLLOWING"),
      [](KvCTransactionsManager* m, const QVariant& p) {
        m->recurringAnswerDeleteReminderForThisAndFutureTransactions(p.toMap());
      },
      parameters);
  markChoicesDestructive(question);
  question->addCancelButton();
  presentError(question);
}

// ---- Attribute answers.

namespace {

// Null for a value that holds something other than a base class pointer, and for an object of
// another class than T, so callers need one null check for both.
template <typename T>
T* objectValue(const QVariant& value) {
  return value.metaType() == QMetaType::fromType<kvp::ManagedObject*>()
             ? dynamic_cast<T*>(value.value<kvp::ManagedObject*>())
             : nullptr;
}

// A value of the kind the change needs; false for another kind.
bool isTextValue(const QVariant& value) {
  // An empty value counts as text, because toString makes it an empty string and so clears the
  // field.
  return !value.isValid() || value.metaType() == QMetaType::fromType<QString>();
}

// Tells "none" from "wrong kind": an empty value passes and sets the field to null, while an
// object of another class fails and leaves the field alone.
template <typename T>
bool isObjectValue(const QVariant& value) {
  return !value.isValid() || objectValue<T>(value) != nullptr;
}

}  // namespace

// Applies one named change to a single entry or split and leaves the rule and its templates as
// they are. A name not listed here, or a value of the wrong kind, changes nothing.
void KvCTransactionsManager::applyAttributeToOne(KvCDBasisEntry* object, const QString& name,
                                                 const QVariant& value) {
  auto* entry = dynamic_cast<KvCDEntry*>(object);
  auto* split = dynamic_cast<KvCDSplitEntry*>(object);
  if (!entry && !split) return;
  if (name == QLatin1String("title") && isTextValue(value)) {
    entry ? setTitleForTransaction(value.toString(), entry)
          : setTitleForSplit(value.toString(), split);
  } else if (name == QLatin1String("amount") &&
             value.metaType() == QMetaType::fromType<kvp::Decimal>()) {
    entry ? changeAmountToForTransaction(value.value<kvp::Decimal>(), entry)
          : changeAmountToForSplit(value.value<kvp::Decimal>(), split);
  } else if (name == QLatin1String("amount_sign")) {
    // A sign change needs no value; whatever came with the question is ignored.
    entry ? changeAmountSignForTransactions({entry}) : changeAmountSignForSplits({split});
  } else if (name == QLatin1String("category") && isObjectValue<KvCDCategory>(value)) {
    entry ? changeCategoryToForTransaction(objectValue<KvCDCategory>(value), entry)
          : changeCategoryToForSplit(objectValue<KvCDCategory>(value), split);
  } else if (name == QLatin1String("comment") && isTextValue(value)) {
    entry ? changeCommentForTransaction(value.toString(), entry)
          : changeCommentForSplit(value.toString(), split);
  } else if (name == QLatin1String("tags") && isTextValue(value)) {
    entry ? changeTagsForTransaction(value.toString(), entry)
          : changeTagsForSplit(value.toString(), split);
  } else if (name == QLatin1String("transfer_text_and_remove_other_transfers") &&
             isTextValue(value)) {
    // The new text goes in last, after the steps that take away the other kinds of transfer.
    changeTransferContactForEntry(nullptr, object);
    removeSmartTransferEntryConnectionsExcludingTransfersTo({object}, nullptr);
    changeTransferTextForEntry(value.toString(), object);
  } else if (name == QLatin1String("transfer_contact_and_remove_other_transfers") &&
             isObjectValue<KvCDContact>(value)) {
    removeSmartTransferEntryConnectionsExcludingTransfersTo({object}, nullptr);
    changeTransferContactForEntry(objectValue<KvCDContact>(value), object);
  } else if (name == QLatin1String("transfer_account_relation_and_remove_other_transfers") &&
             isObjectValue<KvCDAccountRelationship>(value)) {
    removeSmartTransferEntryConnectionsExcludingTransfersTo({object}, nullptr);
    changeTransferAccountRelationForEntry(objectValue<KvCDAccountRelationship>(value), object);
  } else if (name == QLatin1String("transferToAccount_and_remove_other_transfers") &&
             isObjectValue<KvCDAccount>(value)) {
    KvCDAccount* account = objectValue<KvCDAccount>(value);
    changeTransferContactForEntry(nullptr, object);
    // Transfers that already lead to the chosen account are excluded from the removal. With no
    // account nothing is excluded, and the change amounts to removing the transfers.
    removeSmartTransferEntryConnectionsExcludingTransfersTo({object}, account);
    if (account) {
      KvErrorPtr error;
      // A failed transfer is shown if it came with an error; the contact and the connections
      // removed before it are not put back here.
      if (!transferEntryToAccountError(object, account, &error) && error) presentError(error);
    }
  }
}

// Changes the rule or its split template together with the existing entries, so that the pattern
// and what it has produced stay alike. For a split it works through the rule of the entry the
// split belongs to. After splitRuleOnReccuringEntry the same code serves "this and following".
void KvCTransactionsManager::applyAttributeToAll(KvCDBasisEntry* object, const QString& name,
                                                 const QVariant& value) {
  auto* entry = dynamic_cast<KvCDEntry*>(object);
  auto* split = dynamic_cast<KvCDSplitEntry*>(object);
  KvCDEntry* owner = entry ? entry : (split ? split->entry() : nullptr);
  KvCDRecurringRule* rule = owner ? owner->recurring_rule() : nullptr;
  // An object whose entry belongs to no rule is left unchanged, the object itself included.
  if (!rule) return;
  QList<KvCDEntry*> entries;
  for (KvCDEntry* e : rule->entries())
    if (!e->isDeleted()) entries.append(e);
  // The same entries as base class pointers, for the methods that take entries and splits alike.
  const QList<KvCDBasisEntry*> objects(entries.cbegin(), entries.cend());
  if (split) {
    // Has to be found before the first change: the template is recognised by comparing its fields
    // with the split's, and a split with a new title would no longer match its own template. Null
    // if the split differs from every template; the matching splits are changed even so.
    KvCDRecurringSplit* template_ = recurringSplitForSplitEntry(split);
    if (name == QLatin1String("title") && isTextValue(value)) {
      if (template_) template_->setTitle(value.toString());
      setTitleForAllMatchingSplitsInEntriesSetMatchingSplitEntry(value.toString(), entries, split);
    } else if (name == QLatin1String("amount") &&
               value.metaType() == QMetaType::fromType<kvp::Decimal>()) {
      if (template_) template_->setAmount(value.value<kvp::Decimal>());
      changeAmountToForAllMatchingSplitsInEntriesSetMatchingSplitEntry(value.value<kvp::Decimal>(),
                                                                       entries, split);
    } else if (name == QLatin1String("amount_sign")) {
      // An amount that is not set stays so; there is no sign to turn.
      if (template_ && !template_->amount().isNaN())
        template_->setAmount(template_->amount().multiplyingBy(
            minusOne(), KvCNumberFormatter::standardKavaroNumberHandler()));
      changeAmountSignForAllMatchingSplitsInEntriesSetMatchingSplitEntry(entries, split);
    } else if (name == QLatin1String("category") && isObjectValue<KvCDCategory>(value)) {
      if (template_) template_->setCategory(objectValue<KvCDCategory>(value));
      changeCategoryToForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
          objectValue<KvCDCategory>(value), entries, split);
    } else if (name == QLatin1String("comment") && isTextValue(value)) {
      if (template_) template_->setComment(value.toString());
      changeCommentForAllMatchingSplitsInEntriesSetMatchingSplitEntry(value.toString(), entries,
                                                                      split);
    } else if (name == QLatin1String("tags") && isTextValue(value)) {
      if (template_) template_->setTags(value.toString());
      changeTagsForAllMatchingSplitsInEntriesSetMatchingSplitEntry(value.toString(), entries,
                                                                   split);
    } else if (name == QLatin1String("transfer_text_and_remove_other_transfers") &&
               isTextValue(value)) {
      if (template_) {
        // A template holds one kind of transfer at a time, so account, amount, relation and
        // contact are cleared before the text is set. The branches below follow the same rule.
        template_->setTransfer_account(nullptr);
        template_->setTransfer_amount(kvp::Decimal::notANumber());
        template_->setTransfer_account_relation(nullptr);
        template_->setTransfer_contact(nullptr);
        template_->setTransfer_text(value.toString());
      }
      changeTransferTextAndRemoveOtherTransfersForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
          value.toString(), entries, split);
    } else if (name == QLatin1String("transfer_contact_and_remove_other_transfers") &&
               isObjectValue<KvCDContact>(value)) {
      if (template_) {
        template_->setTransfer_account(nullptr);
        template_->setTransfer_amount(kvp::Decimal::notANumber());
        template_->setTransfer_account_relation(nullptr);
        template_->setTransfer_contact(objectValue<KvCDContact>(value));
        template_->setTransfer_text(QString());
      }
      changeTransferContactAndRemoveOtherTransfersForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
          objectValue<KvCDContact>(value), entries, split);
    } else if (name == QLatin1String("transfer_account_relation_and_remove_other_transfers") &&
               isObjectValue<KvCDAccountRelationship>(value)) {
      auto* relation = objectValue<KvCDAccountRelationship>(value);
      if (template_) {
        template_->setTransfer_account(nullptr);
        template_->setTransfer_amount(kvp::Decimal::notANumber());
        template_->setTransfer_account_relation(relation);
        // The contact follows from the relation, so the two fields cannot disagree; without a
        // relation both are null.
        template_->setTransfer_contact(relation ? relation->contact() : nullptr);
        template_->setTransfer_text(QString());
      }
      changeTransferAccountRelationAndRemoveOtherTransfersForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
          relation, entries, split);
    } else if (name == QLatin1String("transferToAccount_and_remove_other_transfers") &&
               isObjectValue<KvCDAccount>(value)) {
      auto* account = objectValue<KvCDAccount>(value);
      if (template_) {
        template_->setTransfer_account(account);
        // The amount on the other side is not known yet; it is filled in after the transfer has
        // been made.
        template_->setTransfer_amount(kvp::Decimal::notANumber());
        template_->setTransfer_account_relation(nullptr);
        template_->setTransfer_contact(nullptr);
        template_->setTransfer_text(QString());
      }
      changeTransferAccountAndRemoveOtherTransfersForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
          account, entries, split);
      // The partner's amount exists once the transfer has been made, so it is read back from the
      // split that was answered for and kept in the template.
      if (template_ && !split->isDeleted() && split->transfer_entry())
        template_->setTransfer_amount(split->transfer_entry()->amount());
    }
    // Ends the split case here, also for an unknown name; the code below would write the split's
    // value into the fields of the rule itself.
    return;
  }
  if (name == QLatin1String("title") && isTextValue(value)) {
    // The rule gets the value as well as its entries. The branches below do the same for their
    // fields.
    rule->setTitle(value.toString());
    setTitleForTransactionsAndSplits(value.toString(), objects);
  } else if (name == QLatin1String("amount") &&
             value.metaType() == QMetaType::fromType<kvp::Decimal>()) {
    rule->setAmount(value.value<kvp::Decimal>());
    changeAmountToForTransactions(value.value<kvp::Decimal>(), entries);
  } else if (name == QLatin1String("amount_sign")) {
    // The rule's own amount is turned separately from those of the entries, which may differ from
    // it.
    if (!rule->amount().isNaN())
      rule->setAmount(rule->amount().multiplyingBy(
          minusOne(), KvCNumberFormatter::standardKavaroNumberHandler()));
    changeAmountSignForTransactions(entries);
  } else if (name == QLatin1String("category") && isObjectValue<KvCDCategory>(value)) {
    rule->setCategory(objectValue<KvCDCategory>(value));
    changeCategoryToForTransactionsAndSplits(objectValue<KvCDCategory>(value), objects);
  } else if (name == QLatin1String("comment") && isTextValue(value)) {
    rule->setComment(value.toString());
    changeCommentForTransactionsAndSplits(value.toString(), objects);
  } else if (name == QLatin1String("tags") && isTextValue(value)) {
    rule->setTags(value.toString());
    changeTagsForTransactionsAndSplits(value.toString(), objects);
  } else if (name == QLatin1String("transfer_text_and_remove_other_transfers") &&
             isTextValue(value)) {
    rule->setTransfer_contact(nullptr);
    rule->setTransfer_account_relation(nullptr);
    rule->setTransfer_amount(kvp::Decimal::notANumber());
    rule->setTransfer_account(nullptr);
    rule->setTransfer_text(value.toString());
    // The steps up to endBatchImport form one batch. A return added between the two calls would
    // leave the batch open.
    beginBatchImport();
    changeTransferContactForEntries(nullptr, objects);
    removeSmartTransferEntryConnectionsExcludingTransfersTo(objects, nullptr);
    changeTransferTextForEntries(value.toString(), objects);
    endBatchImport();
  } else if (name == QLatin1String("transfer_contact_and_remove_other_transfers") &&
             isObjectValue<KvCDContact>(value)) {
    rule->setTransfer_account(nullptr);
    rule->setTransfer_amount(kvp::Decimal::notANumber());
    rule->setTransfer_contact(objectValue<KvCDContact>(value));
    rule->setTransfer_account_relation(nullptr);
    rule->setTransfer_text(QString());
    beginBatchImport();
    changeTransferTextForEntries(QString(), objects);
    removeSmartTransferEntryConnectionsExcludingTransfersTo(objects, nullptr);
    changeTransferContactForEntries(objectValue<KvCDContact>(value), objects);
    endBatchImport();
  } else if (name == QLatin1String("transfer_account_relation_and_remove_other_transfers") &&
             isObjectValue<KvCDAccountRelationship>(value)) {
    auto* relation = objectValue<KvCDAccountRelationship>(value);
    rule->setTransfer_account(nullptr);
    rule->setTransfer_amount(kvp::Decimal::notANumber());
    // Taken from the relation, as for the split template, so that rule and contact agree.
    rule->setTransfer_contact(relation ? relation->contact() : nullptr);
    rule->setTransfer_account_relation(relation);
    rule->setTransfer_text(QString());
    beginBatchImport();
    changeTransferTextForEntries(QString(), objects);
    removeSmartTransferEntryConnectionsExcludingTransfersTo(objects, nullptr);
    changeTransferAccountRelationForEntries(relation, objects);
    endBatchImport();
  } else if (name == QLatin1String("transferToAccount_and_remove_other_transfers") &&
             isObjectValue<KvCDAccount>(value)) {
    auto* account = objectValue<KvCDAccount>(value);
    rule->setTransfer_account(account);
    rule->setTransfer_amount(kvp::Decimal::notANumber());
    rule->setTransfer_contact(nullptr);
    rule->setTransfer_account_relation(nullptr);
    rule->setTransfer_text(QString());
    beginBatchImport();
    changeTransferTextForEntries(QString(), objects);
    changeTransferContactForEntries(nullptr, objects);
    // Connections to the chosen account are spared; those to other accounts go before the new
    // transfer is made.
    removeSmartTransferEntryConnectionsExcludingTransfersTo(objects, account);
    KvErrorPtr error;
    // Without an account the old transfers are removed and no new one is made.
    if (account && !transferEntriesToAccountError(objects, account, &error) && error)
      presentError(error);
    endBatchImport();
    // Read after the batch, when the transfer entry of the answered entry is there; the rule then
    // keeps the amount of the other side.
    if (entry && !entry->isDeleted() && entry->transfer_entry())
      rule->setTransfer_amount(entry->transfer_entry()->amount());
  }
}

void KvCTransactionsManager::recurringAnswerOnlyThisEntry(const QVariantMap& parameters) {
  const QVariantMap live = liveParameters(parameters);
  auto* object = objectValue<KvCDBasisEntry>(live.value(kEntry));
  const QString name = live.value(kParameterName).toString();
  // If an object of the question is gone, the map is empty and so is the name, and nothing
  // happens.
  if (!object || name.isEmpty()) return;
  applyAttributeToOne(object, name, live.value(kNewValue));
}

// No split of the rule here: entries before the one answered for change too.
void KvCTransactionsManager::recurringAnswerAll(const QVariantMap& parameters) {
  const QVariantMap live = liveParameters(parameters);
  auto* object = objectValue<KvCDBasisEntry>(live.value(kEntry));
  const QString name = live.value(kParameterName).toString();
  if (!object || name.isEmpty()) return;
  applyAttributeToAll(object, name, live.value(kNewValue));
}

void KvCTransactionsManager::recurringAnswerThisAndFuture(const QVariantMap& parameters) {
  const QVariantMap live = liveParameters(parameters);
  auto* object = objectValue<KvCDBasisEntry>(live.value(kEntry));
  const QString name = live.value(kParameterName).toString();
  if (!object || name.isEmpty()) return;
  auto* entry = dynamic_cast<KvCDEntry*>(object);
  // A split has no rule of its own, so the rule is divided at the entry that holds it.
  if (auto* split = dynamic_cast<KvCDSplitEntry*>(object)) entry = split->entry();
  // The split comes before the change. From then on the entry's rule covers this and the following
  // entries, and applyAttributeToAll, which reads the rule afresh, cannot reach the earlier ones.
  if (!entry || !splitRuleOnReccuringEntry(entry)) return;
  applyAttributeToAll(object, name, live.value(kNewValue));
}

// No value was changed. The object is still reported as changed, with an empty string as the
// second argument.
void KvCTransactionsManager::recurringAnswerCancel(const QVariantMap& parameters) {
  const QVariantMap live = liveParameters(parameters);
  if (auto* object = objectValue<KvCDBasisEntry>(live.value(kEntry)))
    reportChanged(object, QString());
}

// ---- Split answers.

void KvCTransactionsManager::addSplitToAllOfRule(KvCDEntry* entry) {
  KvCDRecurringRule* rule = entry ? entry->recurring_rule() : nullptr;
  if (!rule) return;
  // A local list, so that adding splits does not disturb the loop.
  const QList<KvCDEntry*> entries = rule->entries();
  // The given entry is passed over because it already has the new split; adding here would give it
  // two.
  for (KvCDEntry* other : entries)
    if (other != entry && !other->isDeleted()) addNewSplitToTransaction(other);
  if (KvCDRecurringSplit* template_ =
          KvCDRecurringSplit::insertNewObjectInContext(entry->managedObjectContext())) {
    // Set to zero because fieldsMatch tells zero from an amount that is not set: this template
    // matches a split with amount zero and not one without an amount.
    template_->setAmount(kvp::Decimal::zero());
    rule->addSplitsObject(template_);
  }
}

void KvCTransactionsManager::recurringAnswerAddSplitToAll(KvCDEntry* entry) {
  addSplitToAllOfRule(entry);
}

void KvCTransactionsManager::recurringAnswerAddSplitToThisAndFuture(KvCDEntry* entry) {
  // Divides the rule first, so the split and its template are added to the new rule and the
  // earlier entries stay as they are.
  if (!entry || !splitRuleOnReccuringEntry(entry)) return;
  addSplitToAllOfRule(entry);
}

void KvCTransactionsManager::deleteSplitFromAllOfRule(KvCDSplitEntry* split, quint64 mode) {
  KvCDEntry* entry = split ? split->entry() : nullptr;
  KvCDRecurringRule* rule = entry ? entry->recurring_rule() : nullptr;
  // Without a rule there are no other entries to search, so the split alone is deleted.
  if (!rule) {
    deleteSplitDeleteTransferPartner(split, mode);
    return;
  }
  beginBatchImport();
  // Template and matching splits are collected while the given split still has its entry and its
  // fields, since both searches compare against them. After its deletion there would be nothing
  // reliable to compare with.
  KvCDRecurringSplit* template_ = recurringSplitForSplitEntry(split);
  QList<KvCDBasisEntry*> identical;
  for (KvCDEntry* other : rule->entries()) {
    // The split's own entry is skipped; the split is deleted separately below, after the others.
    if (other == entry || other->isDeleted()) continue;
    if (KvCDSplitEntry* match = searchIdenticalSplitEntryInEntry(split, other))
      identical.append(match);
  }
  if (!identical.isEmpty()) deleteTransactionsOrSplitsDeleteTransferPartner(identical, mode);
  // The deletion of the others may already have taken this split along, for instance as a transfer
  // partner, so it is checked again.
  if (!split->isDeleted()) deleteSplitDeleteTransferPartner(split, mode);
  if (template_) {
    // Taken out of the rule before it is deleted, so that the rule does not go on listing a
    // deleted template.
    rule->removeSplitsObject(template_);
    deleteObject(template_);
  }
  endBatchImport();
}

// The template stays in the rule, so the rule itself is not changed by this answer.
void KvCTransactionsManager::recurringAnswerDeleteSplitOnlyFromThis(const QVariantMap& parameters) {
  const QVariantMap live = liveParameters(parameters);
  if (auto* split = objectValue<KvCDSplitEntry>(live.value(kSplitToDelete)))
    deleteSplitDeleteTransferPartner(split, live.value(kMode).toULongLong());
}

void KvCTransactionsManager::recurringAnswerDeleteSplitFromAll(const QVariantMap& parameters) {
  const QVariantMap live = liveParameters(parameters);
  if (auto* split = objectValue<KvCDSplitEntry>(live.value(kSplitToDelete)))
    deleteSplitFromAllOfRule(split, live.value(kMode).toULongLong());
}

void KvCTransactionsManager::recurringAnswerDeleteSplitFromThisAndFuture(
    const QVariantMap& parameters) {
  const QVariantMap live = liveParameters(parameters);
  auto* split = objectValue<KvCDSplitEntry>(live.value(kSplitToDelete));
  // The rule is divided at the split's entry before anything is deleted; the deletion then finds
  // the new rule through that entry, and the earlier entries keep their split.
  if (!split || !split->entry() || !splitRuleOnReccuringEntry(split->entry())) return;
  deleteSplitFromAllOfRule(split, live.value(kMode).toULongLong());
}

// ---- Entry answers.

void KvCTransactionsManager::recurringAnswerDeleteTransactionOnlyThisTransaction(
    const QVariantMap& parameters) {
  const QVariantMap live = liveParameters(parameters);
  if (auto* entry = objectValue<KvCDEntry>(live.value(kEntryToDelete)))
    deleteTransactionDeleteTransferPartner(entry, live.value(kMode).toULongLong());
}

void KvCTransactionsManager::recurringAnswerDeleteAllTransactions(const QVariantMap& parameters) {
  const QVariantMap live = liveParameters(parameters);
  auto* entry = objectValue<KvCDEntry>(live.value(kEntryToDelete));
  // An entry that has lost its rule in the meantime is not deleted either.
  if (entry && entry->recurring_rule())
    deleteRuleAndAllConnectedTransactionsDeleteTransferPartner(entry->recurring_rule(),
                                                               live.value(kMode).toULongLong());
}

// Does not divide the rule but ends it before the entry;
// changeEndModeToDateForRuleDeleteTransferPartnerError then deletes what lies after the new end.
// If nothing would remain, the rule goes with its entries.
void KvCTransactionsManager::recurringAnswerDeleteThisAndFutureTransactions(
    const QVariantMap& parameters) {
  const QVariantMap live = liveParameters(parameters);
  auto* entry = objectValue<KvCDEntry>(live.value(kEntryToDelete));
  KvCDRecurringRule* rule = entry ? entry->recurring_rule() : nullptr;
  if (!rule || !entry->date().isValid()) return;
  const quint64 mode = live.value(kMode).toULongLong();
  KvHelper* helper = KvHelper::helper();
  // The close of the day before: for an entry on 15 March at 10:00 this is the end of 14 March, so
  // other entries of 15 March go as well.
  const QDateTime dayBefore = helper->getLastDayTimeOfDay(entry->date().addSecs(-86400));
  const QDateTime start = rule->start_date();
  QDateTime end;
  // Pulls the end back to the last entry that stays. For a monthly rule from 1 January whose 1
  // April entry is chosen, the day before is 31 March, the latest entry left is from 1 March, and
  // the rule ends with 1 March.
  if (start.isValid() && start.toUTC().date() < dayBefore.toUTC().date()) {
    QDateTime latest;
    for (KvCDEntry* other : rule->entries())
      if (!other->isDeleted() && other->date().isValid() && other->date() <= dayBefore &&
          (!latest.isValid() || other->date() > latest))
        latest = other->date();
    // If no live entry is left before the chosen one, the rule ends on its start day.
    end = helper->getLastDayTimeOfDay(latest.isValid() ? latest : start);
  } else {
    // Taken when the rule starts on the day before, later, or has no start date; there is no
    // earlier span to search.
    end = dayBefore;
  }
  // The chosen entry lies on the start day or before it, so no day is left for the rule. Start and
  // entry both on 1 January give an end of 31 December, which the change of the end would refuse.
  if (start.isValid() && end.toUTC().date() < start.toUTC().date()) {
    deleteRuleAndAllConnectedTransactionsDeleteTransferPartner(rule, mode);
    return;
  }
  KvErrorPtr error;
  // False without an error means there is nothing to show.
  if (!changeEndModeToDateForRuleDeleteTransferPartnerError(end, rule, mode, &error) && error)
    presentError(error);
}

// ---- Reminder answers.

void KvCTransactionsManager::deleteReminderForAllOfRule(KvCDEntry* entry) {
  KvCDRecurringRule* rule = entry ? entry->recurring_rule() : nullptr;
  if (!rule) return;
  // Collected first, so the reminders are deleted in one call on a fixed list.
  QList<KvCDEntry*> entries;
  for (KvCDEntry* other : rule->entries())
    if (!other->isDeleted()) entries.append(other);
  if (!entries.isEmpty()) deleteCalendarReminderForTransactions(entries);
  // Cleared together with the reminders. Settings left on the rule would make a later deletion ask
  // about the whole rule again.
  rule->setCalendarEventSettings(std::nullopt);
}

void KvCTransactionsManager::recurringAnswerDeleteReminderOnlyForThisTransaction(
    const QVariantMap& parameters) {
  const QVariantMap live = liveParameters(parameters);
  // The reminder settings on the rule stay, as the other entries still have their reminders.
  if (auto* entry = objectValue<KvCDEntry>(live.value(kEntryToDelete)))
    deleteCalendarReminderForTransaction(entry);
}

void KvCTransactionsManager::recurringAnswerDeleteReminderForAllTransactions(
    const QVariantMap& parameters) {
  const QVariantMap live = liveParameters(parameters);
  deleteReminderForAllOfRule(objectValue<KvCDEntry>(live.value(kEntryToDelete)));
}

void KvCTransactionsManager::recurringAnswerDeleteReminderForThisAndFutureTransactions(
    const QVariantMap& parameters) {
  const QVariantMap live = liveParameters(parameters);
  auto* entry = objectValue<KvCDEntry>(live.value(kEntryToDelete));
  // The earlier entries remain with the old rule and keep their reminders; the call below works on
  // the entry's rule as it is after the split.
  if (!entry || !splitRuleOnReccuringEntry(entry)) return;
  deleteReminderForAllOfRule(entry);
}

// ---- Matching splits.

namespace {

// The account on the other side of a transfer, reached through the partner entry; null if there is
// no partner.
KvCDAccount* counterpartAccount(const KvCDBasisEntry* object) {
  const KvCDBasisEntry* partner = object ? object->transfer_entry() : nullptr;
  return partner ? KvCTransactionsManager::accountOf(partner) : nullptr;
}

// Compares a split with a template or with another split. The accounts come as arguments because a
// template stores its transfer account directly, while a split reaches it through its partner
// entry.
template <typename A, typename B>
bool fieldsMatch(const A* a, const B* b, KvCDAccount* accountA, KvCDAccount* accountB) {
  // Amounts that are not set need their own case: two of them match, one against a number does
  // not. So -50 matches -50, but neither -45 nor a missing amount.
  const kvp::Decimal amountA = a->amount(), amountB = b->amount();
  const bool amounts = (amountA.isNaN() && amountB.isNaN()) ||
                       (!amountA.isNaN() && !amountB.isNaN() && amountA == amountB);
  // Categories, contacts and relations are compared as pointers: it must be the same object, not
  // one with the same name. The transfer amount is left out of the comparison.
  return amounts && sameText(a->title(), b->title()) &&
         sameText(a->transfer_text(), b->transfer_text()) && sameText(a->comment(), b->comment()) &&
         sameText(a->tags(), b->tags()) && a->category() == b->category() &&
         a->transfer_contact() == b->transfer_contact() &&
         a->transfer_account_relation() == b->transfer_account_relation() && accountA == accountB;
}

}  // namespace

// There is no stored link between a split and its template, so the template is found by its
// content. The first match wins if two templates are alike. A split that was edited in one entry
// alone matches none and gives null.
KvCDRecurringSplit* KvCTransactionsManager::recurringSplitForSplitEntry(
    KvCDSplitEntry* split) const {
  KvCDRecurringRule* rule = split && split->entry() ? split->entry()->recurring_rule() : nullptr;
  if (!rule) return nullptr;
  for (KvCDRecurringSplit* template_ : rule->splits())
    if (fieldsMatch(template_, split, template_->transfer_account(), counterpartAccount(split)))
      return template_;
  return nullptr;
}

KvCDSplitEntry* KvCTransactionsManager::searchIdenticalSplitEntryInEntry(KvCDSplitEntry* split,
                                                                         KvCDEntry* entry) const {
  if (!split || !entry) return nullptr;
  // In its own entry the split stands for itself, even if a twin with the same fields comes before
  // it in the list.
  if (split->entry() == entry) return split;
  // The first live match is returned, so of two identical splits in another entry just one is
  // found.
  for (KvCDSplitEntry* other : entry->splits())
    if (!other->isDeleted() &&
        fieldsMatch(other, split, counterpartAccount(other), counterpartAccount(split)))
      return other;
  return nullptr;
}

namespace {

// The identical split of every entry, the given split last.
QList<KvCDSplitEntry*> matchingSplits(const KvCTransactionsManager* manager,
                                      const QList<KvCDEntry*>& entries, KvCDSplitEntry* split) {
  QList<KvCDSplitEntry*> found;
  // Set when the given split turns up through its own entry; it is then held back for the end of
  // the list.
  bool own = false;
  for (KvCDEntry* entry : entries) {
    KvCDSplitEntry* match = manager->searchIdenticalSplitEntryInEntry(split, entry);
    if (!match) continue;
    if (match == split)
      own = true;
    else
      found.append(match);
  }
  // A split whose entry is not among the given ones is not added.
  if (own) found.append(split);
  return found;
}

// The transfer changes of the matching splits run as one batch over the same list.
template <class Change>
void changeTransferOfMatchingSplits(KvCTransactionsManager* manager,
                                    const QList<KvCDEntry*>& entries, KvCDSplitEntry* split,
                                    const Change& change) {
  // Leaves before the batch begins, so begin and end stay paired.
  if (entries.isEmpty() || !split) return;
  manager->beginBatchImport();
  // Searched once, before the first step. Each step of the change alters fields the search
  // compares, so a second search between steps could miss splits.
  const QList<KvCDSplitEntry*> splits = matchingSplits(manager, entries, split);
  change(QList<KvCDBasisEntry*>(splits.cbegin(), splits.cend()));
  manager->endBatchImport();
}

}  // namespace

void KvCTransactionsManager::setTitleForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
    const QString& title, const QList<KvCDEntry*>& entries, KvCDSplitEntry* split) {
  if (entries.isEmpty() || !split) return;
  // The list is complete before the first title is written; once the given split had its new
  // title, the others would no longer match it.
  const QList<KvCDSplitEntry*> splits = matchingSplits(this, entries, split);
  beginBatchImport();
  for (KvCDSplitEntry* s : splits) setTitleForSplit(title, s);
  endBatchImport();
}

void KvCTransactionsManager::changeCommentForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
    const QString& comment, const QList<KvCDEntry*>& entries, KvCDSplitEntry* split) {
  if (entries.isEmpty() || !split) return;
  // As with the title, the search comes first, since the comment is one of the compared fields.
  const QList<KvCDSplitEntry*> splits = matchingSplits(this, entries, split);
  beginBatchImport();
  for (KvCDSplitEntry* s : splits) changeCommentForSplit(comment, s);
  endBatchImport();
}

void KvCTransactionsManager::changeTagsForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
    const QString& tags, const QList<KvCDEntry*>& entries, KvCDSplitEntry* split) {
  if (entries.isEmpty() || !split) return;
  // Tags are compared as well, so here too the splits are found before one of them is written.
  const QList<KvCDSplitEntry*> splits = matchingSplits(this, entries, split);
  beginBatchImport();
  for (KvCDSplitEntry* s : splits) changeTagsForSplit(tags, s);
  endBatchImport();
}

void KvCTransactionsManager::changeAmountToForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
    const kvp::Decimal& amount, const QList<KvCDEntry*>& entries, KvCDSplitEntry* split) {
  // An amount that is not set is turned away here, so the splits keep theirs.
  if (entries.isEmpty() || !split || amount.isNaN()) return;
  changeAmountToForSplits(amount, matchingSplits(this, entries, split));
}

void KvCTransactionsManager::changeAmountSignForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
    const QList<KvCDEntry*>& entries, KvCDSplitEntry* split) {
  if (entries.isEmpty() || !split) return;
  // Matching splits have equal amounts, so they turn together: where the given split goes from -50
  // to 50, the others do too.
  changeAmountSignForSplits(matchingSplits(this, entries, split));
}

void KvCTransactionsManager::changeCategoryToForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
    KvCDCategory* category, const QList<KvCDEntry*>& entries, KvCDSplitEntry* split) {
  if (entries.isEmpty() || !split) return;
  const QList<KvCDSplitEntry*> splits = matchingSplits(this, entries, split);
  // The category method takes entries and splits mixed, hence the list of base class pointers.
  changeCategoryToForTransactionsAndSplits(category,
                                           QList<KvCDBasisEntry*>(splits.cbegin(), splits.cend()));
}

void KvCTransactionsManager::
    changeTransferTextAndRemoveOtherTransfersForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
        const QString& text, const QList<KvCDEntry*>& entries, KvCDSplitEntry* split) {
  changeTransferOfMatchingSplits(this, entries, split, [&](const QList<KvCDBasisEntry*>& objects) {
    // Contact and connections are taken away before the text is set, the same order as for a
    // single object.
    changeTransferContactForEntries(nullptr, objects);
    removeSmartTransferEntryConnectionsExcludingTransfersTo(objects, nullptr);
    changeTransferTextForEntries(text, objects);
  });
}

void KvCTransactionsManager::
    changeTransferContactAndRemoveOtherTransfersForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
        KvCDContact* contact, const QList<KvCDEntry*>& entries, KvCDSplitEntry* split) {
  changeTransferOfMatchingSplits(this, entries, split, [&](const QList<KvCDBasisEntry*>& objects) {
    // The text is emptied first, so that the contact is the one transfer target left on the
    // splits.
    changeTransferTextForEntries(QString(), objects);
    removeSmartTransferEntryConnectionsExcludingTransfersTo(objects, nullptr);
    changeTransferContactForEntries(contact, objects);
  });
}

void KvCTransactionsManager::
    changeTransferAccountRelationAndRemoveOtherTransfersForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
        KvCDAccountRelationship* relation, const QList<KvCDEntry*>& entries,
        KvCDSplitEntry* split) {
  changeTransferOfMatchingSplits(this, entries, split, [&](const QList<KvCDBasisEntry*>& objects) {
    // Text and old connections go before the relation is set; a null relation leaves the splits
    // without a new target.
    changeTransferTextForEntries(QString(), objects);
    removeSmartTransferEntryConnectionsExcludingTransfersTo(objects, nullptr);
    changeTransferAccountRelationForEntries(relation, objects);
  });
}

void KvCTransactionsManager::
    changeTransferAccountAndRemoveOtherTransfersForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
        KvCDAccount* account, const QList<KvCDEntry*>& entries, KvCDSplitEntry* split) {
  changeTransferOfMatchingSplits(this, entries, split, [&](const QList<KvCDBasisEntry*>& objects) {
    changeTransferTextForEntries(QString(), objects);
    changeTransferContactForEntries(nullptr, objects);
    // Connections that already lead to the chosen account are kept, and the transfer is then made
    // for the whole list at once.
    removeSmartTransferEntryConnectionsExcludingTransfersTo(objects, account);
    // Without an account the work ends with the removal. An error is shown inside the batch, which
    // changeTransferOfMatchingSplits closes afterwards.
    if (account) {
      KvErrorPtr error;
      if (!transferEntriesToAccountError(objects, account, &error) && error) presentError(error);
    }
  });
}
