/*
 * Shows who a selection of entries exchanges money with and writes the user's choice back through
 * the transactions manager. Setting the entries derives one style from them, and that style
 * decides the text, the placeholder and which buttons are laid out. Changes come in two ways:
 * typed text goes through transferTextFieldAction and may first raise a question, while an object
 * picked from the completion or the edit popover is sent by its runtime type to the matching
 * change method. The flag textChanged_ ties the paths together: typing sets it, a refresh clears
 * it, and a commit or a database close looks at it. The open database is looked up through the
 * manager on each use, so unregistering has to come before the manager pointer is dropped.
 */
#include "KvTransferPartnerChooser.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <algorithm>

#include "BreloraStats.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountRelationship.h"
#include "KvCDBasisEntry.h"
#include "KvCDContact.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvError.h"
#include "KvExchangeRateQuestion.h"
#include "KvEntryPaneTexts.h"
#include "KvEntryTakeIn.h"
#include "KvOsxFieldEditor.h"
#include "KvPopover.h"
#include "KvTextField.h"
#include "KvTransactionListDrawing.h"
#include "KvTransferPartnerAutoCompletionCtrl.h"
#include "KvTransferPartnerChooserEditView.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "NotificationCenter.h"

namespace {

using Texts = KvEntryPaneTexts;

// 2 for a transfer, 1 for a contact, 0 for free text or nothing.
qint64 chooserKindOf(const KvCDBasisEntry* entry) {
  // The transfer is tested first, so an entry that has both a counterpart entry and a contact
  // counts as Account. The account relation is not consulted here.
  if (entry->transfer_entry()) return KvTransferPartnerChooser::Account;
  if (entry->transfer_contact()) return KvTransferPartnerChooser::Contact;
  return KvTransferPartnerChooser::Text;
}

// Null has two meanings: the entry has no counterpart, or the counterpart has no account. Callers
// that need to tell them apart must look at transfer_entry() themselves.
KvCDAccount* chooserPartnerAccount(const KvCDBasisEntry* entry) {
  const KvCDBasisEntry* partner = entry->transfer_entry();
  return partner ? partner->account() : nullptr;
}

// Wraps the pointer as its base type, because changeToTextValue reads that type back from the
// variant before casting down to an entry.
QVariant chooserObject(kvp::ManagedObject* object) { return QVariant::fromValue(object); }

}  // namespace

// The children are created before the completion controller, which is given the text field. The
// closing layoutSubviews() is needed because the refresh before it finds no entries and the style
// already at Text, so it returns without laying anything out.
KvTransferPartnerChooser::KvTransferPartnerChooser(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  autoTransferButton_ = new KvButton(bounds(), this);
  autoTransferButton_->setDrawsBackground(false);
  autoTransferButton_->setActionForTarget(QStringLiteral("autoTransferButtonAction:"), this,
                                          [this](const QVariant&) { autoTransferButtonAction(); });
  autoTransferButton_->setImage(
      KvTransactionListDrawing::symbolImage(QStringLiteral("svg/auto_contact.svg"),
                                            KvColor::kavaroButtonFontColor(), QSizeF(16, 16), 2.0));
  autoTransferButton_->setToolTip(Texts::tooltip("ASSIGN_CONTACT_AUTOMATICALLY"));
  autoTransferButton_->show();
  editButton_ = new KvButton(QRectF(0, 0, 10, 10), this);
  editButton_->setDrawsBackground(false);
  editButton_->setButtonStyle(5);
  editButton_->setImage(KvTransactionListDrawing::symbolImage(
      QStringLiteral("svg/edit.svg"), KvColor::kavaroButtonFontColor(), QSizeF(16, 16), 2.0));
  editButton_->setToolTip(Texts::tooltip("SHOW_TRANSFER_CONTACT_ASSISTENT"));
  editButton_->setActionForTarget(QStringLiteral("showEditPopover:"), this,
                                  [this](const QVariant&) { showEditPopover(); });
  editButton_->show();
  textField_ = new KvTextField(bounds(), this);
  textField_->setControlType(3);
  textField_->setVerticalTextAlignment(1);
  textField_->setPlaceholder(QString());
  textField_->setTargetAction(this, [this](KvTextField&) { transferTextFieldAction(); });
  textField_->setAccessibleName(Texts::accessibility("_TRANSFERPARTNER_TEXTFIELD_TITLE"));
  textField_->setAccessibleDescription(
      Texts::accessibility("_TRANSFERPARTNER_AUTO_CANTACT_BUTTON_TITLE"));
  textField_->show();
  // The returned token is kept so that the destructor can remove this observer, whose callback
  // captures the chooser.
  themeObserver_ = kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr, [this](const auto&) { colorThemeDidChange(); },
      this);
  // The completion starts without a database; setTransactionsManager hands it one as soon as a
  // manager is set.
  completion_ = std::make_unique<KvTransferPartnerAutoCompletionCtrl>(
      textField_, this, nullptr,
      [this](const QVariant& object) { userDidSelectAutocompletionObject(object); }, this);
  completion_->setAccountsOfSelectedEntries([this] { return accountsOfSelectedEntries(); });
  updateGUIFromCurrentEntries();
  layoutSubviews();
}

// The order matters. Dropping the manager still uses completion_, so that goes last, and it is
// destroyed while the text field it was given still exists. The popover loses its delegate before
// it closes, so closing does not call back into a chooser that is being destroyed.
KvTransferPartnerChooser::~KvTransferPartnerChooser() {
  kvp::NotificationCenter::defaultCenter().removeObserver(themeObserver_);
  setTransactionsManager(nullptr);
  if (editPopover_) {
    editPopover_->setDelegate(nullptr);
    editPopover_->close();
  }
  if (textField_) textField_->setDelegate(nullptr);
  completion_.reset();
}

// Null when there is no manager or the manager has no accounts manager, so callers check the
// result. The answer follows manager_ and changes the moment that pointer does.
KvCOpenDatabaseManager* KvTransferPartnerChooser::openDatabaseManager() const {
  KvCAccountsManager* accounts = manager_ ? manager_->accountsManager() : nullptr;
  return accounts ? accounts->openDatabaseManager() : nullptr;
}

// Moves both registrations, as GUI controller and as object to close, from the old manager to the
// new one. Setting the same manager again returns early, so the chooser is not registered twice.
void KvTransferPartnerChooser::setTransactionsManager(KvCTransactionsManager* manager) {
  if (manager == manager_) return;
  if (manager_) {
    // This must run while manager_ still holds the old manager, because openDatabaseManager()
    // finds the database through it.
    if (KvCOpenDatabaseManager* database = openDatabaseManager())
      database->removeObjectToCloseOnDatabaseClose(this);
    manager_->removeTransactionsGuiController(this);
  }
  manager_ = manager;
  if (manager_) {
    manager_->addTransactionsGuiController(this);
    if (KvCOpenDatabaseManager* database = openDatabaseManager())
      database->addObjectToCloseOnDatabaseClose(this);
  }
  // Passes on null as well, so the completion lets go of the old database when the manager is
  // cleared.
  if (completion_) completion_->setOpenDatabaseManager(openDatabaseManager());
}

QFont KvTransferPartnerChooser::font() const { return textField_->font(); }

void KvTransferPartnerChooser::setFont(const QFont& font) { textField_->setFont(font); }

QWidget* KvTransferPartnerChooser::keyView() const { return textField_; }

void KvTransferPartnerChooser::setControlStyle(qint64 style) {
  // Callers set the style on every refresh, so an unchanged value skips the layout.
  if (style == controlStyle_) return;
  controlStyle_ = style;
  layoutSubviews();
}

// Replaces the selection and reloads the field from it. Text that was typed but not yet committed
// is overwritten, and its changed flag is cleared.
void KvTransferPartnerChooser::setCurrentEntries(const QList<KvCDBasisEntry*>& entries) {
  currentEntries_ = entries;
  updateGUIFromCurrentEntries();
}

void KvTransferPartnerChooser::updateGUIFromCurrentEntries() {
  // Each way out of this method runs this last, so the icon matches the final style and the field
  // counts as unedited, whatever setText() may have set off before.
  auto finish = [this] {
    updateConnectionButton();
    textChanged_ = false;
  };
  if (currentEntries_.isEmpty()) {
    setControlStyle(Text);
    textField_->setText(QString());
    textField_->setPlaceholder(QString());
    finish();
    return;
  }
  const KvCDBasisEntry* first = currentEntries_.first();
  const qint64 kind = chooserKindOf(first);
  bool differs = false;
  // Two questions are answered in one pass: whether all entries are of the same kind, and whether
  // they share the same value. A mixed kind ends the method at once with the Different style.
  for (const KvCDBasisEntry* entry : currentEntries_) {
    if (chooserKindOf(entry) != kind) {
      setControlStyle(Different);
      textField_->setText(QString());
      textField_->setPlaceholder(Texts::core("_ENTRY_MULTIPLE_VALUES"));
      finish();
      return;
    }
    // Once a value differs, only the kinds are still checked. With contact A, contact B and a free
    // text, the second entry sets differs, and the third still turns the result from Contact into
    // Different.
    if (differs) continue;
    // Accounts are compared rather than counterpart entries, since each transfer has its own
    // counterpart. For contacts the account relation counts too, so one contact used with two
    // relations shows as multiple values.
    if (kind == Account)
      differs = chooserPartnerAccount(entry) != chooserPartnerAccount(first);
    else if (kind == Contact)
      differs = entry->transfer_contact() != first->transfer_contact() ||
                entry->transfer_account_relation() != first->transfer_account_relation();
    else
      differs = entry->transfer_text() != first->transfer_text();
  }
  // The kind can be passed straight on, because chooserKindOf returns values of the Style enum.
  // Setting it before the tooltip below also lets the layout create or remove the connection
  // button first.
  setControlStyle(kind);
  if (differs) {
    textField_->setText(QString());
    textField_->setPlaceholder(Texts::core("_ENTRY_MULTIPLE_VALUES"));
    finish();
    return;
  }
  textField_->setPlaceholder(QString());
  if (kind == Account) {
    const KvCDAccount* account = chooserPartnerAccount(first);
    const QString title = account ? account->title() : QString();
    // A counterpart without an account and an account with an empty title both show the same
    // replacement text, so the field does not look unlinked.
    textField_->setText(title.isEmpty() ? Texts::core("_ACCOUNT_WITHOUT_TITLE") : title);
  } else if (kind == Contact) {
    textField_->setText(first->transfer_partner_description());
  } else {
    textField_->setText(first->transfer_text());
  }
  layoutSubviews();
  if (connectionButton_)
    connectionButton_->setToolTip(
        Texts::tooltip(kind == Account ? "JUMP_TO_TRANSFER_ENTRY" : "JUMP_TO_CONTACT"));
  finish();
}

void KvTransferPartnerChooser::updateConnectionButton() {
  // The button exists only in the linked and mixed styles. Text therefore needs no branch below.
  if (!connectionButton_) return;
  if (controlStyle_ == Contact)
    connectionButton_->setImage(KvTransactionListDrawing::symbolImage(
        QStringLiteral("svg/contact_person.svg"), KvColor::kavaroButtonFontColor(), QSizeF(16, 16),
        2.0));
  else if (controlStyle_ == Account)
    connectionButton_->setImage(KvTransactionListDrawing::symbolImage(
        QStringLiteral("svg/bank.svg"), KvColor::kavaroButtonFontColor(), QSizeF(16, 16), 2.0));
  else if (controlStyle_ == Different)
    connectionButton_->setImage(KvTransactionListDrawing::symbolImage(
        QStringLiteral("svg/warning.svg"), KvColor::kavaroWarningColor(), QSizeF(16, 16), 2.0));
}

// Collects the accounts the entries themselves belong to, not those of their partners. Duplicates
// and entries without an account are skipped, and the order is that of first appearance.
QList<KvCDAccount*> KvTransferPartnerChooser::accountsOfSelectedEntries() const {
  QList<KvCDAccount*> accounts;
  for (const KvCDBasisEntry* entry : currentEntries_)
    if (KvCDAccount* account = entry->account(); account && !accounts.contains(account))
      accounts << account;
  return accounts;
}

// ---- Layout ---------------------------------------------------------------------------------

void KvTransferPartnerChooser::layoutSubviews() {
  if (!textField_) return;
  const QRectF b = bounds();
  const double h = b.height();
  // c is the space for the connection button, a for the automatic button, e for the edit button
  // and g for the gap before it. In a 200 by 20 frame at x 0, Contact gives text from 20 to 180
  // and the edit button at 180. Text gives text from 0 to 155, the automatic button at 155 and the
  // edit button at 180. Different starts the text at 20 instead and keeps both buttons at 155 and
  // 180.
  double c = 0;
  if (controlStyle_ != Text) {
    if (!connectionButton_) {
      connectionButton_ = new KvButton(QRectF(b.x(), b.y(), h, h), this);
      connectionButton_->setDrawsBackground(false);
      connectionButton_->setActionForTarget(QStringLiteral("connectionButtonAction:"), this,
                                            [this](const QVariant&) { connectionButtonAction(); });
      connectionButton_->setAccessibleDescription(
          Texts::accessibility("_TRANSFERPARTNER_BUTTON_TITLE"));
      connectionButton_->show();
      // The new button needs its image now, since a layout caused by a style change or a resize is
      // not always followed by a refresh.
      updateConnectionButton();
    }
    connectionButton_->setFrame(QRectF(b.x(), b.y(), h, h));
    c = h;
  } else if (connectionButton_) {
    // Hidden at once but deleted later, so a button whose own click led to this layout is not
    // destroyed while its handler runs. Clearing the pointer makes the rest of the class treat it
    // as gone immediately.
    connectionButton_->hide();
    connectionButton_->deleteLater();
    connectionButton_ = nullptr;
  }
  const bool linked = controlStyle_ == Contact || controlStyle_ == Account;
  const double a = linked ? 0 : h;
  const double e = editButton_ ? h : 0;
  const double g = editButton_ && !linked ? 5 : 0;
  textField_->setFrame(QRectF(b.x() + c, b.y(), b.width() - c - a - e - g, h));
  const double textRight = b.x() + c + b.width() - c - a - e - g;
  autoTransferButton_->setVisible(!linked);
  if (!linked) autoTransferButton_->setFrame(QRectF(textRight, b.y(), h, h));
  if (editButton_)
    editButton_->setFrame(QRectF(linked ? textRight : textRight + h + 5, b.y(), h, h));
}

void KvTransferPartnerChooser::setFrame(const QRectF& frame) {
  // Compared before the base call, after which the old size could no longer be read. A pure move
  // needs no new layout, because the children are placed relative to this view.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvTransferPartnerChooser::setFrameSize(const QSizeF& size) {
  const bool resized = size != frame().size();
  KvView::setFrameSize(size);
  if (resized) layoutSubviews();
}

void KvTransferPartnerChooser::colorThemeDidChange() {
  updateConnectionButton();
  autoTransferButton_->setImage(KvTransactionListDrawing::symbolImage(
      QStringLiteral("svg/auto_contact.svg"), KvColor::kavaroTextFieldFontColor(), QSizeF(16, 16),
      2.0));
  update();
}

// ---- Typing and committing ------------------------------------------------------------------

void KvTransferPartnerChooser::controlTextDidChange(KvTextField& field) {
  if (&field == textField_) textChanged_ = true;
}

bool KvTransferPartnerChooser::controlTextShouldEndEditing(KvTextField& field) {
  // The flag is good for one request. It is set after a choice from the completion, so that ending
  // the edit then does not open the suggestions again.
  if (endTextField_) {
    endTextField_ = false;
    return true;
  }
  if (completion_->showsAutocompletionView()) return true;
  // The first attempt to leave the field offers the suggestions and is refused if they appear.
  // With the list already showing, the next attempt passes through the check above.
  completion_->autocompletionShouldShowForTextField(field);
  return !completion_->showsAutocompletionView();
}

void KvTransferPartnerChooser::controlTextDidEndEditing(KvTextField&) { transferTextFieldAction(); }

void KvTransferPartnerChooser::transferTextFieldAction() {
  // The field's action and the end of editing both lead here, so one commit may arrive twice.
  // After the first has cleared the flag, the second does nothing.
  if (!textChanged_) return;
  if (textField_->isTakingInPendingEdit()) {
    takeInPartnerText();
    return;
  }
  changeTransferPartnerText();
  // Cleared even if a question was just presented, because that question carries its own copy of
  // the text.
  textChanged_ = false;
}

void KvTransferPartnerChooser::takeInPartnerText() {
  if (!manager_ || currentEntries_.isEmpty()) return;
  // Text typed over a contact or an account replaces it only once the user has answered the
  // question the end of the edit asks: till then the typing stays in the field, and the text
  // stays changed for that end.
  for (const KvCDBasisEntry* entry : currentEntries_)
    if (KvEntryTakeIn::hasLinkedPartner(entry) || KvEntryTakeIn::belongsToRecurringRule(entry))
      return;
  // Reached only when no entry is linked or belongs to a recurring rule. One such entry holds back
  // the whole selection, so the text is not stored for just a part of it.
  applyText(textField_->text(), currentEntries_, manager_);
  textChanged_ = false;
}

void KvTransferPartnerChooser::applyText(const QString& text, const QList<KvCDBasisEntry*>& entries,
                                         KvCTransactionsManager* manager) {
  // A single entry goes through the manager's call that respects recurring rules; several entries
  // take the batch calls below.
  if (entries.size() == 1) {
    manager->changeTransferTextAndRemoveOtherTransfersRespectingRecurringRuleForEntry(
        text, entries.first());
    return;
  }
  // Contact and transfer connections are removed before the text is set. Since chooserKindOf ranks
  // both above free text, an entry that kept either would go on showing its old partner instead of
  // the new text.
  manager->changeTransferContactForEntries(nullptr, entries);
  manager->removeSmartTransferEntryConnectionsExcludingTransfersTo(entries, nullptr);
  manager->changeTransferTextForEntries(text, entries);
}

// Writes the typed text at once if no entry is linked. Otherwise it only prepares and presents a
// question, and the writing is left to changeToTextValue once the user agrees.
void KvTransferPartnerChooser::changeTransferPartnerText() {
  if (!manager_ || currentEntries_.isEmpty()) return;
  const QString text = textField_->text();
  bool contactFound = false;
  bool accountsSeen = false;
  KvCDAccount* account = nullptr;
  for (const KvCDBasisEntry* entry : currentEntries_) {
    // A relation without a contact also counts as a contact here, unlike in chooserKindOf, so
    // replacing it asks first as well.
    if (entry->transfer_contact() || entry->transfer_account_relation()) {
      contactFound = true;
      break;
    }
    if (entry->transfer_entry()) {
      accountsSeen = true;
      account = chooserPartnerAccount(entry);
    }
  }
  if (!contactFound && !accountsSeen) {
    applyText(text, currentEntries_, manager_);
    return;
  }
  const bool single = currentEntries_.size() == 1;
  const bool hasText = !text.isEmpty();
  QString title;
  QString info;
  // Text in the field asks whether to use it in place of the partner, while an empty field asks
  // whether to remove the partner. The wording then depends on one or several entries and on what
  // was found: one entry linked to an account, with the field emptied, gets the removal question
  // with that account's name.
  if (hasText) {
    title = Texts::core("_CONTACT_USE_TEXT_VALUE_QUEST");
    if (single)
      info = Texts::core(contactFound ? "_CONTACT_USE_TEXT_VALUE_CONTACT_DESC"
                                      : "_CONTACT_USE_TEXT_VALUE_ACCOUNT_DESC");
    else if (contactFound && !accountsSeen)
      info = Texts::core("_CONTACT_USE_TEXT_VALUE_CONTACTS_DESC");
    else if (contactFound)
      info = Texts::core("_CONTACT_USE_TEXT_VALUE_CONTACTS_AND_ACCOUNTS_DESC");
    else
      info = Texts::core("_CONTACT_USE_TEXT_VALUE_ACCOUNTS_DESC");
  } else if (single && contactFound) {
    title = Texts::core("_CONTACT_REMOVE_OBJECT_VALUE_QUEST_CONTACT");
    info = Texts::core("_CONTACT_REMOVE_OBJECT_VALUE_QUEST_CONTACT_DESC");
  } else if (single) {
    // The account is null when the counterpart has none; that case and an empty title both fall
    // back to the word for unknown.
    const QString name = account && !account->title_for_gui().isEmpty() ? account->title_for_gui()
                                                                        : Texts::core("_UNKNOWN");
    title = Texts::coreFormat("_CONTACT_REMOVE_OBJECT_VALUE_QUEST_ACCOUNT", {name});
    info = Texts::core("_CONTACT_REMOVE_OBJECT_VALUE_QUEST_ACCOUNT_DESC");
  } else if (contactFound && !accountsSeen) {
    title = Texts::core("_CONTACT_REMOVE_OBJECT_VALUE_QUEST_CONTACTS");
    info = Texts::core("_CONTACT_REMOVE_OBJECT_VALUE_QUEST_CONTACTS_DESC");
  } else if (contactFound) {
    title = Texts::core("_CONTACT_REMOVE_OBJECT_VALUE_QUEST_ACCOUNTS_AND_CONTACTS");
    info = Texts::core("_CONTACT_REMOVE_OBJECT_VALUE_QUEST_ACCOUNTS_AND_CONTACTS_DESC");
  } else {
    title = Texts::core("_CONTACT_REMOVE_OBJECT_VALUE_QUEST_ACCOUNTS");
    info = Texts::core("_CONTACT_REMOVE_OBJECT_VALUE_QUEST_ACCOUNTS_DESC");
  }
  KvErrorPtr question = KvError::questionWithInfoText(title, info);
  QVariantList entries;
  for (KvCDBasisEntry* entry : currentEntries_) entries << chooserObject(entry);
  // Text, entries and manager are recorded now, so the answer applies to what was asked about even
  // if the selection or the field changes in the meantime.
  QVariantMap parameters{
      {QStringLiteral("stringValue"), text},
      {QStringLiteral("entries"), entries},
      {QStringLiteral("transactionsManager"), QVariant::fromValue(static_cast<void*>(manager_))}};
  // The buttons can be pressed after the chooser has been destroyed; the guarded pointer then
  // turns null and the answer is ignored.
  QPointer<KvTransferPartnerChooser> self(this);
  question->addButtonWithNameTargetActionParameterObject(
      Texts::core(hasText ? "_CONTACT_USE_TEXT_VALUE" : "_REMOVE"), this,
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
  // The character is Escape, so that key answers with Cancel.
  cancel->setKeyEquivalent(QStringLiteral("\x1b"));
  // Without an open database the question is not presented and the entries stay as they were.
  if (KvCOpenDatabaseManager* database = openDatabaseManager()) database->presentError(question);
}

void KvTransferPartnerChooser::changeToTextValue(const QVariant& parameter) {
  const QVariantMap parameters = parameter.toMap();
  const QVariant text = parameters.value(QStringLiteral("stringValue"));
  const QVariantList stored = parameters.value(QStringLiteral("entries")).toList();
  auto* manager = static_cast<KvCTransactionsManager*>(
      parameters.value(QStringLiteral("transactionsManager")).value<void*>());
  // The answer may come after the manager went away: only the chooser's current one is used.
  if (!text.isValid() || stored.isEmpty() || !manager || manager != manager_) return;
  // Entries deleted or removed from their context while the question was open are left out, and
  // the rest still get the text. If two were asked about and one is gone, applyText takes its path
  // for a single entry.
  QList<KvCDBasisEntry*> entries;
  for (const QVariant& value : stored) {
    auto* entry = dynamic_cast<KvCDBasisEntry*>(value.value<kvp::ManagedObject*>());
    if (entry && !entry->isDeleted() && entry->managedObjectContext()) entries << entry;
  }
  if (entries.isEmpty()) return;
  applyText(text.toString(), entries, manager);
}

// Reloading from the unchanged entries puts the linked partner's name back in place of the typed
// text.
void KvTransferPartnerChooser::cancelTextChange() { updateGUIFromCurrentEntries(); }

// ---- Choosing an object ---------------------------------------------------------------------

void KvTransferPartnerChooser::userDidSelectAutocompletionObject(const QVariant& object) {
  // A variant that holds no managed object gives null here, so all three casts below fail and only
  // the string case can match.
  auto* managed =
      object.canConvert<kvp::ManagedObject*>() ? object.value<kvp::ManagedObject*>() : nullptr;
  if (auto* contact = dynamic_cast<KvCDContact*>(managed))
    changeTransferPartnerContact(contact);
  else if (auto* relation = dynamic_cast<KvCDAccountRelationship*>(managed))
    changeTransferPartnerContactAccountRelation(relation);
  else if (auto* account = dynamic_cast<KvCDAccount*>(managed))
    changeTransferPartnerAccount(account);
  else if (object.typeId() == QMetaType::QString)
    textField_->setText(object.toString());
  // The choice has been handled, so the list closes, and the flag set next lets the coming end of
  // editing pass without reopening it.
  completion_->close();
  endTextField_ = true;
  // Selecting the whole text lets the next keystroke replace the chosen value.
  if (textField_->isEditing())
    if (KvOsxFieldEditor* editor = textField_->currentEditor()) editor->selectAll();
}

void KvTransferPartnerChooser::changeTransferPartnerContact(KvCDContact* contact) {
  if (!manager_ || !contact || currentEntries_.isEmpty()) return;
  if (currentEntries_.size() == 1) {
    manager_->changeTransferContactAndRemoveOtherTransfersRespectingRecurringRuleForEntry(
        contact, currentEntries_.first());
    return;
  }
  // A copy keeps both manager calls on the same entries, even if a refresh replaces
  // currentEntries_ between them.
  const QList<KvCDBasisEntry*> entries = currentEntries_;
  manager_->removeSmartTransferEntryConnectionsExcludingTransfersTo(entries, nullptr);
  // If the manager reports failure, the field is reloaded to show what the entries really hold. On
  // success the typed text counts as dealt with.
  if (!manager_->changeTransferContactForEntries(contact, entries))
    updateGUIFromCurrentEntries();
  else
    textChanged_ = false;
}

// Follows the same steps as the contact method, but hands the manager the relation; no contact is
// passed separately.
void KvTransferPartnerChooser::changeTransferPartnerContactAccountRelation(
    KvCDAccountRelationship* relation) {
  if (!manager_ || !relation || currentEntries_.isEmpty()) return;
  if (currentEntries_.size() == 1) {
    manager_->changeTransferAccountRelationAndRemoveOtherTransfersRespectingRecurringRuleForEntry(
        relation, currentEntries_.first());
    return;
  }
  const QList<KvCDBasisEntry*> entries = currentEntries_;
  manager_->removeSmartTransferEntryConnectionsExcludingTransfersTo(entries, nullptr);
  if (!manager_->changeTransferAccountRelationForEntries(relation, entries))
    updateGUIFromCurrentEntries();
  else
    textChanged_ = false;
}

void KvTransferPartnerChooser::changeTransferPartnerAccount(KvCDAccount* account) {
  if (!manager_ || !account || currentEntries_.isEmpty()) return;
  KvErrorPtr error;
  const QList<KvCDBasisEntry*> entries = currentEntries_;
  if (entries.size() == 1) {
    manager_->transferAndRemoveOtherTransfersForEntryRespectingRecurringRuleToAccountError(
        entries.first(), account, &error);
  } else {
    manager_->changeTransferContactForEntries(nullptr, entries);
    // The contact has been cleared above. Connections that already lead to the chosen account are
    // excluded from the removal, while those to other accounts go before the new transfers are
    // made.
    manager_->removeSmartTransferEntryConnectionsExcludingTransfersTo(entries, account);
    if (!manager_->transferEntriesToAccountError(entries, account, &error))
      updateGUIFromCurrentEntries();
  }
  if (error)
    if (KvCOpenDatabaseManager* database = openDatabaseManager()) {
      // A transfer refused for want of an exchange rate is made once the user gave the rate.
      QPointer<KvTransferPartnerChooser> self(this);
      QPointer<KvCOpenDatabaseManager> guarded(database);
      // The account is remembered by its ID and looked up again in the callback, because the
      // object may be gone by the time the user has given a rate.
      const kvp::ObjectID accountID = account->objectID();
      KvExchangeRateQuestion::offerRateForError(
          error, database, this, [self, guarded, entries, accountID] {
            // The retry runs only if chooser and database still exist and the same entries are
            // selected; otherwise the transfer would land on a selection the user has left. It
            // goes through this whole method again, so a further error is presented in the same
            // way.
            if (!self || !guarded || self->currentEntries_ != entries) return;
            kvp::ManagedObjectContext* context = guarded->managedObjectContext();
            auto* target =
                context ? dynamic_cast<KvCDAccount*>(context->existingObjectWithID(accountID))
                        : nullptr;
            if (target && !target->isDeleted()) self->changeTransferPartnerAccount(target);
          });
      database->presentError(error);
    }
  // Cleared after a failure too, since choosing an account replaces whatever had been typed.
  textChanged_ = false;
}

// ---- Buttons --------------------------------------------------------------------------------

bool KvTransferPartnerChooser::inspectorAgreesToEndEditing() {
  // Without an inspector there is no other edit to finish, so the answer is yes. Otherwise the
  // inspector can stop the jump by returning false.
  return !inspector_ || inspector_->finishFirstResponder();
}

void KvTransferPartnerChooser::connectionButtonAction() {
  KvCOpenDatabaseManager* database = openDatabaseManager();
  if (!database || currentEntries_.isEmpty()) return;
  const bool single = currentEntries_.size() == 1;
  // Mixed partners and several entries with contacts have no single target, so they get a summary.
  // Several transfers do not need one, because their counterparts can be shown together.
  if (controlStyle_ == Different || (controlStyle_ == Contact && !single)) {
    showInfoWithConnectedContacts();
  } else if (controlStyle_ == Account) {
    QList<kvp::ManagedObject*> partners;
    for (const KvCDBasisEntry* entry : currentEntries_)
      if (KvCDBasisEntry* partner = entry->transfer_entry()) partners << partner;
    // The empty check comes first, so the inspector's edit is not ended when there is nothing to
    // jump to.
    if (partners.isEmpty() || !inspectorAgreesToEndEditing()) return;
    if (single)
      database->showEntryInGui(partners.first());
    else
      database->showEntriesInGui(partners);
    BreloraStats::sharedStats().incrementCounterForStatsKey(
        QStringLiteral("show_connected_entry_inspector"));
  } else if (controlStyle_ == Contact) {
    KvCDContact* contact = currentEntries_.first()->transfer_contact();
    if (!contact || !inspectorAgreesToEndEditing()) return;
    database->showContactInGui(contact);
    BreloraStats::sharedStats().incrementCounterForStatsKey(
        QStringLiteral("show_conected_contact_inspector"));
  }
}

void KvTransferPartnerChooser::showInfoWithConnectedContacts() {
  KvCOpenDatabaseManager* database = openDatabaseManager();
  if (!database || currentEntries_.isEmpty()) return;
  QList<KvCDAccount*> accounts;
  QList<KvCDContact*> contacts;
  QStringList texts;
  // Each entry is counted under one heading, with a transfer before a contact and a contact before
  // text. Repeated values are listed once.
  for (const KvCDBasisEntry* entry : currentEntries_) {
    if (const KvCDBasisEntry* partner = entry->transfer_entry()) {
      if (KvCDAccount* account = partner->account(); account && !accounts.contains(account))
        accounts << account;
    } else if (KvCDContact* contact = entry->transfer_contact()) {
      if (!contacts.contains(contact)) contacts << contact;
    } else if (!entry->transfer_text().isEmpty() && !texts.contains(entry->transfer_text())) {
      texts << entry->transfer_text();
    }
  }
  // Accounts alone are not worth a summary here; the connection button handles a selection of
  // transfers by opening the counterpart entries.
  if (contacts.isEmpty() && texts.isEmpty()) return;
  // A single contact shared by the selection is opened directly instead of being shown as a list
  // of one.
  if (contacts.size() == 1 && accounts.isEmpty() && texts.isEmpty()) {
    database->showContactInGui(contacts.first());
    return;
  }
  QString description;
  // One line for each partner: contacts, then accounts, then texts. Two entries with the same
  // contact and a third with the text Rent give two lines.
  for (const KvCDContact* contact : contacts) {
    const QString name = contact->representation_name();
    description += (name.isEmpty() ? Texts::core("_CONTACT_WITHOUT_NAME") : name) + u'\n';
  }
  for (const KvCDAccount* account : accounts)
    if (!account->title_for_gui().isEmpty()) description += account->title_for_gui() + u'\n';
  for (const QString& text : texts) description += text + u'\n';
  if (description.isEmpty()) return;
  database->presentError(
      KvError::informationWithTitleDescription(Texts::core("_CONTACTS_ASSIGNED"), description));
}

void KvTransferPartnerChooser::autoTransferButtonAction() {
  // Finishing the inspector's current edit first gives typed values a chance to be stored before
  // the assignment looks at the entries. The result is not checked, so the assignment goes ahead
  // either way.
  if (inspector_) inspector_->finishFirstResponder();
  if (!manager_ || currentEntries_.isEmpty()) return;
  KvErrorPtr error;
  manager_->autoAssignContactsOrTransfersForTransactionsAndSplitsError(currentEntries_, &error);
  if (error)
    if (KvCOpenDatabaseManager* database = openDatabaseManager()) database->presentError(error);
}

// ---- Edit popover ---------------------------------------------------------------------------

KvTransferPartnerChooserEditView* KvTransferPartnerChooser::editView() const { return editView_; }

void KvTransferPartnerChooser::closeEditPopover() {
  if (!editPopover_) return;
  // Moving the pointer out makes the popover count as closed before close() runs, while the local
  // copy keeps it alive until that call has returned.
  std::shared_ptr<KvPopover> popover = std::move(editPopover_);
  editView_ = nullptr;  // owned by the popover's frame
  popover->setDelegate(nullptr);
  popover->close();
}

void KvTransferPartnerChooser::showEditPopover() {
  // The edit button works as a switch: pressing it while the popover is open closes it.
  if (editPopover_) {
    closeEditPopover();
    return;
  }
  auto* view = new KvTransferPartnerChooserEditView(QRectF(0, 0, 10, 10), currentEntries_,
                                                    openDatabaseManager());
  editView_ = view;
  view->setDelegate(this);
  // The view is created with a provisional size, and its real size can be asked for only once it
  // exists. It is set before the popover is built around the view.
  view->setFrame(QRectF(0, 0, view->neededWidth(), view->neededHeightValue()));
  editPopover_ = std::make_shared<KvPopover>(view);
  editPopover_->setDelegate(this);
  editPopover_->showAtPositionOfViewWithArrowDirectionAnimated(editButton_->rect(), editButton_, 3,
                                                               true);
}

void KvTransferPartnerChooser::popoverWillClose(KvPopover& popover) {
  // Only the current popover is passed on, so a late message from one already replaced does not
  // mark the new view as closing.
  if (&popover == editPopover_.get() && editView_) editView_->setWillClose(true);
}

void KvTransferPartnerChooser::popoverDidClose(KvPopover& popover) {
  if (&popover != editPopover_.get()) return;
  // The local copy holds the popover until the method ends, so editView_ is cleared before the
  // popover can take its view with it.
  std::shared_ptr<KvPopover> keep = std::move(editPopover_);
  editView_ = nullptr;
}

void KvTransferPartnerChooser::editViewNeedsUpdateForPopoverSize() {
  if (!editPopover_ || !editView_) return;
  // The width stays as it is and only the height follows the content.
  editPopover_->setContentSizeAnimated(QSizeF(editView_->width(), editView_->neededHeightValue()),
                                       true);
}

void KvTransferPartnerChooser::editViewChangedTransferObject(KvTransferPartnerChooserEditView&,
                                                             const QVariant& object) {
  if (!object.isValid()) return;
  userDidSelectAutocompletionObject(object);
  closeEditPopover();
  // A chosen string has so far only been placed in the field. Setting the flag makes the action
  // below commit it like typed text, including the question when an entry is linked; with the flag
  // unset that action would return at once.
  if (object.typeId() == QMetaType::QString) textChanged_ = true;
  transferTextFieldAction();
}

// ---- Closing the database -------------------------------------------------------------------

bool KvTransferPartnerChooser::canBeCancelClosed(KvErrorPtr* error) {
  // Uncommitted text is the one reason to refuse. The explanation is added only if the caller
  // passed somewhere to put it.
  if (!textChanged_) return true;
  if (error)
    KvError::chainError(error, KvError::informationWithTitleDescription(
                                   Texts::core("_ENTRY_TRANSFER_VALUE_IS_IN_EDIT_MODE"),
                                   Texts::core("_ENTRY_PLEASE_FINISH_EDITING_TRANSFER_VALUE")));
  return false;
}

bool KvTransferPartnerChooser::performCancelClose(void*) {
  // Gives up the uncommitted text, so a later canBeCancelClosed() no longer refuses, and takes the
  // chooser off the list of objects to close.
  textChanged_ = false;
  if (KvCOpenDatabaseManager* database = openDatabaseManager())
    database->removeObjectToCloseOnDatabaseClose(this);
  return true;
}

void KvTransferPartnerChooser::openDatabaseManagerWillDeallocate(KvCOpenDatabaseManager* manager) {
  // A message about some other database is ignored. Clearing manager_ also makes
  // openDatabaseManager() return null from here on.
  if (manager && manager == openDatabaseManager()) {
    manager_ = nullptr;
    if (completion_) completion_->setOpenDatabaseManager(nullptr);
  }
}

void KvTransferPartnerChooser::transactionsManagerWillDeallocate(KvCTransactionsManager* manager) {
  if (manager != manager_) return;
  // The database is reached through manager_, so the chooser unregisters before that pointer is
  // cleared.
  if (KvCOpenDatabaseManager* database = openDatabaseManager())
    database->removeObjectToCloseOnDatabaseClose(this);
  manager_ = nullptr;
  // The entries are plain pointers that are not owned, so they are dropped together with the
  // manager; methods that work on the selection then return early.
  currentEntries_.clear();
  if (completion_) completion_->setOpenDatabaseManager(nullptr);
}
