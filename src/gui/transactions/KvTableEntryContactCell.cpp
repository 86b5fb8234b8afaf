/*
 * Edits the transfer partner of an entry as text, with completion and a button for a linked
 * partner. Each refresh first runs makeCorrectGuiElemntsAvailable, which fits the completion
 * controller, button and field to the shown entry, and then lets the text cell fill in the
 * description. Typed text goes through commitText, which stores it directly or puts a question
 * whose answer arrives later in changeToTextValue or cancelTextChange. A picked completion is
 * stored by userDidSelectAutocompletionObject, which then sets endTextField_ so that the edit may
 * end without the list opening again.
 */
#include "KvTableEntryContactCell.h"

#include <QtCore/QPointer>

#include "BreloraStats.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountRelationship.h"
#include "KvCDContact.h"
#include "KvCDEntry.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvEntryPaneTexts.h"
#include "KvError.h"
#include "KvOsxFieldEditor.h"
#include "KvTableEntryIconCell.h"
#include "KvEntryTakeIn.h"
#include "KvTextField.h"
#include "KvTransactionListDrawing.h"
#include "KvTransferPartnerAutoCompletionCtrl.h"

namespace {

using Texts = KvEntryPaneTexts;

// A change under one of these keys redraws the cell, since the description, the button or its icon
// may depend on it.
const QStringList& contactRefreshKeys() {
  static const QStringList keys{
      QStringLiteral("transfer_contact"), QStringLiteral("transfer_account_relation"),
      QStringLiteral("transfer_text"), QStringLiteral("transfer_entry"), QStringLiteral("amount")};
  return keys;
}

}  // namespace

KvTableEntryContactCell::KvTableEntryContactCell(const QRectF& frame, QWidget* parent)
    : KvTableEntryTextCell(frame, parent) {}

// The controller works on the field and this cell, so it is dropped while both are still whole.
KvTableEntryContactCell::~KvTableEntryContactCell() { dropAutocompletion(); }

void KvTableEntryContactCell::setTransactionsManager(KvCTransactionsManager* manager) {
  KvTableEntryTextCell::setTransactionsManager(manager);
  KvCAccountsManager* accounts = manager ? manager->accountsManager() : nullptr;
  openDatabase_ = accounts ? accounts->openDatabaseManager() : nullptr;
  // A controller built earlier still holds the previous database, so it is given the new one, or
  // null when the manager is gone.
  if (autocompletion_) autocompletion_->setOpenDatabaseManager(openDatabase_);
}

// The controller is closed but kept for reuse. Clearing endTextField_ stops a leftover permission
// from ending the first edit of the next row without offering the list.
void KvTableEntryContactCell::removeFromSuperview() {
  if (autocompletion_) autocompletion_->invalidateTimerAndClose();
  endTextField_ = false;
  KvTableEntryTextCell::removeFromSuperview();
}

void KvTableEntryContactCell::dropAutocompletion() {
  if (!autocompletion_) return;
  autocompletion_->close();
  // Gives the field the cell back as its delegate.
  autocompletion_.reset();
}

QList<KvCDAccount*> KvTableEntryContactCell::accountsOfSelectedEntries() const {
  if (!entry() || !entry()->account()) return {};
  return {entry()->account()};
}

QString KvTableEntryContactCell::entryText() const {
  return entry()->transfer_partner_description();
}

void KvTableEntryContactCell::updateDataFromEntry() {
  makeCorrectGuiElemntsAvailable();
  KvTableEntryTextCell::updateDataFromEntry();
}

void KvTableEntryContactCell::updateDataFromSplitRemainderObject() {
  makeCorrectGuiElemntsAvailable();
  KvTableEntryTextCell::updateDataFromSplitRemainderObject();
}

// Brings the controller, link button and field in line with the shown entry. Without an entry the
// controller and the button go and the field is hidden; an unlinked entry has the field alone, and
// a linked one has both field and button.
void KvTableEntryContactCell::makeCorrectGuiElemntsAvailable() {
  const KvCDBasisEntry* item = entry();
  const bool linked = item && (item->transfer_entry() || item->transfer_account_relation() ||
                               item->transfer_contact());
  if (!item) {
    dropAutocompletion();
  } else if (!autocompletion_) {
    // Built once and kept while the cell moves from entry to entry. This works because the
    // callbacks ask for the current entry when they run instead of capturing it.
    autocompletion_ = std::make_unique<KvTransferPartnerAutoCompletionCtrl>(
        field_, this, openDatabase_,
        [this](const QVariant& object) { userDidSelectAutocompletionObject(object); }, this);
    autocompletion_->setMinWidth(200);
    autocompletion_->setAccountsOfSelectedEntries([this] { return accountsOfSelectedEntries(); });
  }
  // From here on an entry is certain, because linked is false without one.
  if (!linked) {
    if (linkButton_) {
      linkButton_->hide();
      linkButton_->deleteLater();
      linkButton_ = nullptr;
    }
    field_->setVisible(item != nullptr);
    place();
    return;
  }
  if (!linkButton_) {
    linkButton_ = new KvButton(QRectF(0, 0, 22, bounds().height()), this);
    linkButton_->setButtonStyle(1);
    linkButton_->setAutoresizingMask(kvp::ViewHeightSizable);
    linkButton_->setSvgMaxSize(QSizeF(16, 16));
    linkButton_->setActionForTarget(QStringLiteral("jumpToAction:"), this,
                                    [this](const QVariant&) { jumpToAction(); });
    linkButton_->show();
  }
  // A linked counter-booking gets the bank icon even if a contact is set too. Otherwise a contact
  // that is no person gets the company icon, and the rest, including an account relation without a
  // contact, get the person icon.
  QString icon = QStringLiteral("bank.svg");
  if (!item->transfer_entry())
    icon = item->transfer_contact() && !item->transfer_contact()->is_person()
               ? QStringLiteral("contact_company.svg")
               : QStringLiteral("contact_person.svg");
  // Set on each refresh of a linked entry, since the button is kept while the kind of partner can
  // change.
  linkButton_->setImage(KvTableEntryIconCell::symbolImage(icon, KvColor::blackColor(),
                                                          QSizeF(16, 16), devicePixelRatioF()));
  field_->setVisible(true);
  place();
}

void KvTableEntryContactCell::place() {
  const QRectF b = bounds();
  // The button takes 22 at the left: in a cell 200 wide the field starts at 22 and is 178 wide.
  // Without a button it fills the cell.
  field_->setFrame(linkButton_ ? QRectF(b.x() + 22, b.y(), b.width() - 22, b.height()) : b);
}

void KvTableEntryContactCell::resizeEvent(QResizeEvent* event) {
  KvTableEntryTextCell::resizeEvent(event);
  place();
}

void KvTableEntryContactCell::updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                                                   const QString& keyPath) {
  // An empty key path counts as a change of anything and refreshes too. The call below goes
  // straight to the basis cell, since this test uses a list of keys instead of the single
  // refreshKey.
  if (entry() && entries.contains(entry()) &&
      (keyPath.isEmpty() || contactRefreshKeys().contains(keyPath)))
    updateDataFromEntry();
  KvTableBasisEntryCell::updateEntriesKeyPath(entries, keyPath);
}

// Stores the text at once when no partner is linked. Otherwise nothing is changed here, and the
// question built below decides.
bool KvTableEntryContactCell::commitText(const QString& text) {
  KvCDBasisEntry* item = entry();
  KvCTransactionsManager* manager = transactionsManager();
  const bool contactLinked = item->transfer_contact() || item->transfer_account_relation();
  if (!item->transfer_entry() && !contactLinked)
    return manager->changeTransferTextAndRemoveOtherTransfersRespectingRecurringRuleForEntry(text,
                                                                                             item);
  QString title, info;
  // Contact wording wins when both a counter-booking and a contact or account relation are linked;
  // the account wording is for a counter-booking alone.
  const bool accountQuestion = item->transfer_entry() && !contactLinked;
  // Text asks whether to replace the partner with it, while an emptied field asks whether to
  // remove the partner.
  if (!text.isEmpty()) {
    title = Texts::core("_CONTACT_USE_TEXT_VALUE_QUEST");
    info = Texts::core(accountQuestion ? "_CONTACT_USE_TEXT_VALUE_ACCOUNT_DESC"
                                       : "_CONTACT_USE_TEXT_VALUE_CONTACT_DESC");
  } else if (accountQuestion) {
    // The removal question names the account on the other side, falling back to a text for unknown
    // when that account is missing or has no title.
    const KvCDAccount* other = item->transfer_entry()->account();
    const QString name = other && !other->title_for_gui().isEmpty() ? other->title_for_gui()
                                                                    : Texts::core("_UNKNOWN");
    title = Texts::coreFormat("_CONTACT_REMOVE_OBJECT_VALUE_QUEST_ACCOUNT", {name});
    info = Texts::core("_CONTACT_REMOVE_OBJECT_VALUE_QUEST_ACCOUNT_DESC");
  } else {
    title = Texts::core("_CONTACT_REMOVE_OBJECT_VALUE_QUEST_CONTACT");
    info = Texts::core("_CONTACT_REMOVE_OBJECT_VALUE_QUEST_CONTACT_DESC");
  }
  KvErrorPtr question = KvError::questionWithInfoText(title, info);
  // The answer works on these values, not on what the cell shows by then: if the question was
  // about one entry and the cell has moved to another, the first is still the one changed.
  const QVariantMap parameters{
      {QStringLiteral("stringValue"), text},
      {QStringLiteral("entry"), QVariant::fromValue(static_cast<kvp::ManagedObject*>(item))},
      {QStringLiteral("transactionsManager"), QVariant::fromValue(static_cast<void*>(manager))}};
  // The cell may be destroyed before the answer comes, and the guarded pointer then turns both
  // buttons into no-ops.
  QPointer<KvTableEntryContactCell> self(this);
  question->addButtonWithNameTargetActionParameterObject(
      Texts::core(text.isEmpty() ? "_REMOVE" : "_CONTACT_USE_TEXT_VALUE"), this,
      [self](QObject*, const QVariant& parameter) {
        if (self) self->changeToTextValue(parameter);
      },
      parameters);
  auto cancel = question->addButtonWithNameTargetActionParameterObject(
      Texts::core("_CANCEL"), this,
      [self](QObject*, const QVariant&) {
        if (self) self->cancelTextChange();
      },
      QVariant());
  // This is the Escape character, so that key cancels.
  cancel->setKeyEquivalent(QStringLiteral("\x1b"));
  if (openDatabase_) openDatabase_->presentError(question);
  // Returns true although the old partner is still stored; the chosen button finishes the change
  // or restores the text.
  return true;
}

// Adds the linked partner to the text cell's own conditions, because replacing one needs the
// question from commitText.
bool KvTableEntryContactCell::canTakeInWithoutAsking() const {
  return KvTableEntryTextCell::canTakeInWithoutAsking() &&
         !KvEntryTakeIn::hasLinkedPartner(entry());
}

void KvTableEntryContactCell::changeToTextValue(const QVariant& parameter) {
  const QVariantMap parameters = parameter.toMap();
  const QVariant text = parameters.value(QStringLiteral("stringValue"));
  auto* item = dynamic_cast<KvCDBasisEntry*>(
      parameters.value(QStringLiteral("entry")).value<kvp::ManagedObject*>());
  auto* manager = static_cast<KvCTransactionsManager*>(
      parameters.value(QStringLiteral("transactionsManager")).value<void*>());
  // The answer may come after the cell showed another row or lost its manager.
  if (!text.isValid() || !item || !manager || manager != transactionsManager()) return;
  // A refused change leaves the typed text in the field, so the stored description is loaded
  // again.
  if (!manager->changeTransferTextAndRemoveOtherTransfersRespectingRecurringRuleForEntry(
          text.toString(), item))
    updateDataFromEntry();
}

// With the list closed, a first attempt to end the edit tries to open it and is held back if it
// appears. A second attempt finds the list showing and goes through, as does the first when there
// is nothing to offer.
bool KvTableEntryContactCell::controlTextShouldEndEditing(KvTextField& field) {
  // This permission holds for one attempt and is used up here, so the next edit offers the list
  // again.
  if (endTextField_) {
    endTextField_ = false;
    return true;
  }
  if (!autocompletion_ || &field != field_) return true;
  if (autocompletion_->showsAutocompletionView()) return true;
  autocompletion_->autocompletionShouldShowForTextField(field);
  return !autocompletion_->showsAutocompletionView();
}

// The type of the picked object selects the manager call. Contacts, account relations and accounts
// are linked immediately, while a plain string only fills the field.
void KvTableEntryContactCell::userDidSelectAutocompletionObject(const QVariant& object) {
  KvCDBasisEntry* item = entry();
  KvCTransactionsManager* manager = transactionsManager();
  if (item && manager) {
    auto* managed =
        object.canConvert<kvp::ManagedObject*>() ? object.value<kvp::ManagedObject*>() : nullptr;
    // Stays true for a string or an unknown object, where no manager call can fail.
    bool done = true;
    if (auto* contact = dynamic_cast<KvCDContact*>(managed)) {
      done = manager->changeTransferContactAndRemoveOtherTransfersRespectingRecurringRuleForEntry(
          contact, item);
    } else if (auto* relation = dynamic_cast<KvCDAccountRelationship*>(managed)) {
      done =
          manager
              ->changeTransferAccountRelationAndRemoveOtherTransfersRespectingRecurringRuleForEntry(
                  relation, item);
    } else if (auto* account = dynamic_cast<KvCDAccount*>(managed)) {
      KvErrorPtr error;
      done = manager->transferAndRemoveOtherTransfersForEntryRespectingRecurringRuleToAccountError(
          item, account, &error);
      if (error && openDatabase_) openDatabase_->presentError(error);
    } else if (object.typeId() == QMetaType::QString) {
      // Committed like typed text when editing ends.
      field_->setText(object.toString());
      // Marks the text as edited so that the end of the edit commits it through commitText,
      // including its question if a partner is linked.
      textChanged_ = true;
    }
    // After a refusal the field would still show the typed prefix, so the stored partner is shown
    // again.
    if (!done) updateDataFromEntry();
    // A linked partner is already stored: the end of editing must not commit the typed prefix.
    if (managed) textChanged_ = false;
  }
  if (autocompletion_) autocompletion_->close();
  // Set even if nothing could be stored, because the choice has been made and the coming end of
  // the edit must not reopen the list.
  endTextField_ = true;
  if (field_->isEditing())
    if (KvOsxFieldEditor* editor = field_->currentEditor()) editor->selectAll();
}

void KvTableEntryContactCell::jumpToAction() {
  KvCDBasisEntry* item = entry();
  if (!item || !openDatabase_) return;
  // The counter-booking comes before the contact, in the same order as the icon, so the button
  // leads to what it depicts.
  if (KvCDBasisEntry* other = item->transfer_entry()) {
    BreloraStats::sharedStats().incrementCounterForStatsKey(
        QStringLiteral("show_connected_entry_cell"));
    openDatabase_->showEntryInGui(other);
  } else if (KvCDContact* contact = item->transfer_contact()) {
    BreloraStats::sharedStats().incrementCounterForStatsKey(
        QStringLiteral("show_conected_contact_cell"));
    openDatabase_->showContactInGui(contact);
  }
}
