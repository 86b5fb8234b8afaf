/*
 * Shows the popover page in which the partner of one or more entries is picked as text, contact or
 * account. The constructor builds the widgets, derives a starting value from the entries and
 * passes it to changeTransferObjectToObject, which sets the type and ends in updateGui. Each type
 * change runs through updateGui as well, which shows the matching widgets, marks the layout as
 * stale and asks the delegate to resize. A result leaves through editViewChangedTransferObject,
 * with willClose_ set beforehand. The flags syncingSegment_, changingType_ and willClose_ keep
 * callbacks from the widgets from being taken for user choices.
 */
#include "KvTransferPartnerChooserEditView.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QListWidget>

#include <cmath>

#include "KvButton.h"
#include "KvCContactManagerInterface.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDAccountRelationship.h"
#include "KvCDBasisEntry.h"
#include "KvCDContact.h"
#include "KvCDUser.h"
#include "KvCOpenDatabaseManager.h"
#include "KvEntryPaneTexts.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvSearchField.h"
#include "KvSegmentedControl.h"
#include "KvTextField.h"
#include "ThemePalette.h"
#include "KvTransferPartnerChooserEditViewDelegate.h"
#include "KvViewBorderedContainerView.h"

namespace {

using Texts = KvEntryPaneTexts;

// A null contact and a contact with an empty name both give the placeholder text, so a row title
// is never blank.
QString editViewContactName(const KvCDContact* contact) {
  const QString name = contact ? contact->representation_name_with_other_names() : QString();
  return name.isEmpty() ? Texts::core("_CONTACT_WITHOUT_NAME") : name;
}

// The title of a contact row or a bank-account row of the contact table.
QString editViewRowTitle(kvp::ManagedObject* object) {
  // The contact test comes first; an object that is neither contact nor bank account gets an empty
  // title.
  if (auto* contact = dynamic_cast<KvCDContact*>(object)) return editViewContactName(contact);
  auto* relation = dynamic_cast<KvCDAccountRelationship*>(object);
  if (!relation) return QString();
  // The account number wins over the IBAN and the bank number over the BIC, with "-" if both are
  // empty. A contact named Shop with account 4711 and no bank data gives "Shop (4711, -)".
  const QString account = !relation->account_id().isEmpty() ? relation->account_id()
                          : !relation->iban().isEmpty()     ? relation->iban()
                                                            : QStringLiteral("-");
  const QString bank = !relation->bank_id().isEmpty() ? relation->bank_id()
                       : !relation->bic().isEmpty()   ? relation->bic()
                                                      : QStringLiteral("-");
  if (relation->contact())
    return Texts::format(QStringLiteral("%@ (%@, %@)"),
                         {editViewContactName(relation->contact()), account, bank});
  return Texts::format(QStringLiteral("(%@, %@)"), {account, bank});
}

// An account tree node kept for the menu: an account, or a folder with its kept members.
struct EditViewNode {
  // Set for an account, null for a folder. The menu builder tells the two apart by this pointer
  // alone, and folderName and members are filled just for folders.
  KvCDAccount* account = nullptr;
  QString folderName;
  QList<EditViewNode> members;
};

// Copies the account tree depth first and in its own order, leaving out retired and excluded
// accounts. The folder itself is not in the result, only what it holds, so the root list never
// shows up as a menu row.
QList<EditViewNode> editViewKeptNodes(const KvCDAccountList* folder,
                                      const QList<KvCDAccount*>& excluded, int depth) {
  QList<EditViewNode> nodes;
  // The root has depth 0, so folders are opened down to depth 64. One at depth 65 yields no nodes
  // and is then dropped by its parent as empty.
  if (!folder || depth > 64) return nodes;  // a broken tree never loops forever
  for (KvCDAccountListObject* object : folder->listObjects()) {
    if (auto* account = dynamic_cast<KvCDAccount*>(object)) {
      if (!account->old_account() && !excluded.contains(account)) nodes.append({account, {}, {}});
    } else if (auto* sub = dynamic_cast<KvCDAccountList*>(object)) {
      QList<EditViewNode> members = editViewKeptNodes(sub, excluded, depth + 1);
      // Tested after the recursion, so a folder whose subfolders all turn out empty disappears
      // too.
      if (members.isEmpty()) continue;
      const QString title = sub->title();
      nodes.append(
          {nullptr, title.isEmpty() ? Texts::core("_FOLDER_WITHOUT_TITLE") : title, members});
    }
  }
  return nodes;
}

}  // namespace

KvTransferPartnerChooserEditView::KvTransferPartnerChooserEditView(
    const QRectF& frame, const QList<KvCDBasisEntry*>& entries, KvCOpenDatabaseManager* database,
    QWidget* parent)
    : KvView(frame, parent), entries_(entries), database_(database) {
  // The widgets must exist first, because changeTransferObjectToObject and updateGui use them
  // without null checks.
  loadGuiElements();
  changeTransferObjectToObject(transferObjectForSelectedEntries());
  // The delegate is not set yet, so the search for the preset contact is started directly here. If
  // updateGui has already started the timer, this merely restarts it.
  if (currentSelectedType_ == Contact) restartSearchTimer();
}

KvTransferPartnerChooserEditView::~KvTransferPartnerChooserEditView() {
  if (searchTimer_) searchTimer_->stop();
}

void KvTransferPartnerChooserEditView::loadGuiElements() {
  const QRectF small(0, 0, 10, 10);
  segmented_ = new KvSegmentedControl(small, this);
  segmented_->setBorderColor(KvColor(0.8, 0.8, 0.8, 1));
  segmented_->setButtonsSelectedColor(KvColor(0.192157, 0.517647, 0.988235, 1));
  // The unselected segments and the list are fields of the popover: they take the theme's field
  // colours, so a dark theme shows no white boxes with black text.
  segmented_->setButtonsBackgroundColor(KvColor::kavaroTextFieldBackgroundColor());
  segmented_->setButtonsSelectedTitleColor(KvColor::whiteColor());
  segmented_->setButtonsTitleColor(KvColor::kavaroTextFieldFontColor());
  // The order must match Type: the loop index becomes the button's tag and is passed on as the
  // type, so 0 is Text, 1 Contact and 2 Transfer.
  const char* const titles[] = {"_TEXT", "_CONTACT", "_TRANSFER_TRANSACTION"};
  for (qint64 tag = 0; tag < 3; ++tag) {
    KvButton* button = segmented_->addButtonWithTitleImage(
        Texts::core(titles[tag]), QImage(), QStringLiteral("changeTransferPartnerType:"), this,
        [this, tag](const QVariant&) { changeTransferPartnerType(tag); });
    if (button) {
      button->setTag(tag);
      button->setShouldStaySelected(true);
    }
  }
  segmented_->setSegmentedStyle(1);
  segmented_->show();
  freetext_ = new KvTextField(small, this);
  freetext_->setControlType(0);
  // A save on its own leaves the typing and the view open: only the end of the edit chooses.
  freetext_->setTargetAction(this, [this](KvTextField& field) {
    if (!field.isTakingInPendingEdit()) freetextDidFinish();
  });
  freetext_->show();
  doneButton_ = new KvButton(small, this);
  doneButton_->setControlType(0);
  doneButton_->setText(Texts::core("_ACCEPT"));
  doneButton_->setKeyEquivalent(QStringLiteral("\r"));
  doneButton_->setEnabled(false);
  doneButton_->show();
  searchField_ = new KvSearchField(this);
  searchField_->setGeometry(0, 0, 10, 22);
  // textEdited reports typing but not setText, so updateGui has to restart the search itself when
  // it fills the field. Typing starts no search until a delegate is set.
  connect(searchField_, &QLineEdit::textEdited, this, [this] {
    if (delegate_) restartSearchTimer();
  });
  // Lets eventFilter see the arrow keys before the search field does.
  searchField_->installEventFilter(this);
  searchField_->show();
  border_ = new KvViewBorderedContainerView(small, this);
  border_->setBorderColor(KvColor(0.8, 0.8, 0.8, 1));
  table_ = new QListWidget();
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  kvp::ThemePalette::follow(table_);
  border_->setContentView(table_);
  // The accept button is shared with the text type, where it stays enabled, so the list selection
  // may switch it only while contacts are shown.
  connect(table_, &QListWidget::itemSelectionChanged, this, [this] {
    if (currentSelectedType_ == Contact)
      doneButton_->setEnabled(!table_->selectedItems().isEmpty());
  });
  connect(table_, &QListWidget::itemDoubleClicked, this, [this] { selectContact(); });
  border_->show();
  descriptionLabel_ = new KvLabel(small, this);
  descriptionLabel_->setAlignment(Qt::AlignCenter);
  descriptionLabel_->show();
  accountsPopUp_ = new KvPopUpButton(small, this);
  accountsPopUp_->show();
  multipleLabel_ = new KvLabel(small, this);
  multipleLabel_->setText(Texts::core("_ENTRY_MULTIPLE_VALUES"));
  multipleLabel_->setAlignment(Qt::AlignCenter);
  multipleLabel_->show();
}

// Sorts each entry into a kind and returns one value for all of them. Entries of different kinds,
// such as one transfer and one text, give the empty list that stands for multiple values, and so
// do entries with different contacts.
QVariant KvTransferPartnerChooserEditView::transferObjectForSelectedEntries() const {
  if (entries_.isEmpty()) return QVariant();
  // The numbers equal the Type values. A linked transfer entry is tested first and so outranks a
  // contact, and text is what remains.
  auto kind = [](const KvCDBasisEntry* entry) {
    return entry->transfer_entry() ? 2 : entry->transfer_contact() ? 1 : 0;
  };
  const KvCDBasisEntry* first = entries_.first();
  const int k = kind(first);
  for (const KvCDBasisEntry* entry : entries_) {
    if (kind(entry) != k) return QVariantList();
    if (k == 1 && entry->transfer_contact() != first->transfer_contact()) return QVariantList();
  }
  if (k == 1) {
    // The bank account is more precise than its contact, so it is preferred when the entry has
    // one.
    kvp::ManagedObject* object = first->transfer_account_relation();
    if (!object) object = first->transfer_contact();
    return QVariant::fromValue(object);
  }
  if (k == 2) {
    const KvCDBasisEntry* partner = first->transfer_entry();
    // Stored as the base class pointer because QVariant remembers the static type, and
    // changeTransferObjectToObject reads it back as kvp::ManagedObject*.
    return QVariant::fromValue<kvp::ManagedObject*>(partner ? partner->account() : nullptr);
  }
  return first->transfer_text();
}

// Derives the type from what the QVariant holds and keeps just the matching member, clearing the
// others so that no stale partner is shown. An invalid value, a null pointer or an object of
// another class matches no case: type and members stay as they were, which means Text when called
// from the constructor.
void KvTransferPartnerChooserEditView::changeTransferObjectToObject(const QVariant& object) {
  qint64 type = currentSelectedType_;
  if (object.typeId() == QMetaType::QVariantList) {
    type = Multiple;
    transferContact_ = nullptr;
    transferAccount_ = nullptr;
    hasTransferText_ = false;
  } else if (object.canConvert<kvp::ManagedObject*>() && object.value<kvp::ManagedObject*>()) {
    kvp::ManagedObject* managed = object.value<kvp::ManagedObject*>();
    if (dynamic_cast<KvCDContact*>(managed) || dynamic_cast<KvCDAccountRelationship*>(managed)) {
      type = Contact;
      transferContact_ = managed;
      transferAccount_ = nullptr;
      hasTransferText_ = false;
    } else if (auto* account = dynamic_cast<KvCDAccount*>(managed)) {
      type = Transfer;
      transferAccount_ = account;
      transferContact_ = nullptr;
      hasTransferText_ = false;
    }
  } else if (object.typeId() == QMetaType::QString) {
    type = Text;
    transferText_ = object.toString();
    hasTransferText_ = true;
    transferContact_ = nullptr;
    transferAccount_ = nullptr;
  }
  currentSelectedType_ = type;
  // Multiple (999) has no segment, so the control is left alone for it.
  if (type != Multiple && segmented_->selectedIndex() != type) {
    // Setting the index can call changeTransferPartnerType; the flag makes that call return at
    // once, so updateGui runs once, below.
    syncingSegment_ = true;
    segmented_->setSelectedIndex(type);
    syncingSegment_ = false;
  }
  updateGui();
}

void KvTransferPartnerChooserEditView::changeTransferPartnerType(qint64 type) {
  if (syncingSegment_) return;
  if (type >= Text && type <= Transfer && segmented_->selectedIndex() != type) {
    // Called directly, not by a click: show the segment too (its click comes back here).
    syncingSegment_ = true;
    segmented_->setSelectedIndex(type);
    syncingSegment_ = false;
  }
  const qint64 old = currentSelectedType_;
  currentSelectedType_ = type;
  // Hiding the text field can end its edit. Until layoutSubviews clears this flag,
  // freetextDidFinish ignores that, so switching the type does not choose the text.
  changingType_ = true;
  updateGui();
  // Text and Transfer need the same height of 100, so the popover may keep its size when switching
  // between them. Laying out here places the widgets anyway and clears changingType_.
  if (old != type && old != Contact && type != Contact) layoutSubviews();
}

// A preset contact, or the contact of a preset bank account, takes precedence over what the field
// holds. The typed text counts only when transferContact_ is null.
QString KvTransferPartnerChooserEditView::searchTextForContact() const {
  if (transferContact_) {
    const KvCDContact* contact = dynamic_cast<KvCDContact*>(transferContact_);
    if (!contact)
      if (auto* relation = dynamic_cast<KvCDAccountRelationship*>(transferContact_))
        contact = relation->contact();
    return contact ? contact->representation_name_with_other_names() : QString();
  }
  return searchField_->text();
}

// Brings all widgets in line with currentSelectedType_. The result list and the description start
// hidden and just the Contact case shows one of them.
void KvTransferPartnerChooserEditView::updateGui() {
  const qint64 type = currentSelectedType_;
  freetext_->setVisible(type == Text);
  searchField_->setVisible(type == Contact);
  accountsPopUp_->setVisible(type == Transfer);
  multipleLabel_->setVisible(type == Multiple);
  doneButton_->setVisible(type == Text || type == Contact);
  border_->setVisible(false);
  descriptionLabel_->setVisible(false);
  if (type == Text) {
    // An empty preset does not overwrite what the field already holds.
    if (hasTransferText_ && !transferText_.isEmpty()) freetext_->setText(transferText_);
    doneButton_->setEnabled(true);
    // The one accept button serves two types, so its action is exchanged each time the type is
    // shown.
    doneButton_->setActionForTarget(QStringLiteral("finishAndUseTextValue:"), this,
                                    [this](const QVariant&) { finishAndUseTextValue(); });
  } else if (type == Contact) {
    doneButton_->setActionForTarget(QStringLiteral("selectContact:"), this,
                                    [this](const QVariant&) { selectContact(); });
    doneButton_->setEnabled(!table_->selectedItems().isEmpty());
    // Remembered before setText so that a new search starts only if the text really changed;
    // otherwise the rows already found remain valid.
    const QString before = searchField_->text();
    const QString text = searchTextForContact();
    searchField_->setText(text);
    if (!text.isEmpty()) {
      border_->show();
    } else {
      descriptionLabel_->setText(Texts::core("_SEARCH_FOR_CONTACT_DESC"));
      descriptionLabel_->show();
    }
    if (text != before) restartSearchTimer();
  } else if (type == Transfer) {
    // Built anew on each update. It is null without a database, hence the check of menu below.
    accountsPopUp_->setMenu(menuForAvailableAccounts());
    KvMenu* menu = accountsPopUp_->menu();
    KvMenuItem* item =
        menu && transferAccount_ ? menu->itemWithRepresentedObject(transferAccount_) : nullptr;
    if (item)
      accountsPopUp_->selectItem(item);
    else
      accountsPopUp_->selectItemWithTag(-1);
  }
  makeTextFieldForCurrentTypeFirstResponder();
  // Must be set before the delegate is told: if the resize reaches setFrame with an unchanged
  // size, this flag is what still triggers the layout.
  needsLayout_ = true;
  if (delegate_) delegate_->editViewNeedsUpdateForPopoverSize();
}

// Does nothing while the view is in no other window. The focus is set on the next turn of the
// event loop, and the type is read only then, so a further change in between puts the focus in the
// right field.
void KvTransferPartnerChooserEditView::makeTextFieldForCurrentTypeFirstResponder() {
  if (!window() || window() == this) return;
  QPointer<KvTransferPartnerChooserEditView> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    if (self->currentSelectedType_ == Text && self->freetext_)
      self->freetext_->becomeFirstResponder();
    else if (self->currentSelectedType_ == Contact && self->searchField_)
      self->searchField_->setFocus();
  });
}

void KvTransferPartnerChooserEditView::finishAndUseTextValue() {
  // The button reports the text itself, so the field's own action is removed first; otherwise the
  // end of its edit could report the same text too.
  freetext_->setTargetAction(nullptr, {});
  freetextDidFinish();
}

void KvTransferPartnerChooserEditView::freetextDidFinish() {
  // Reports at most once per closing: a type change in progress, a choice already made or a
  // lacking delegate ends it here.
  if (changingType_ || willClose_ || !delegate_) return;
  willClose_ = true;
  delegate_->editViewChangedTransferObject(*this, freetext_->text());
}

// Starting a running single-shot timer begins its delay again, so quick typing leads to one search
// after the last key. The timer is created on first use, which is why other methods test
// searchTimer_ for null.
void KvTransferPartnerChooserEditView::restartSearchTimer() {
  if (!searchTimer_) {
    searchTimer_ = new QTimer(this);
    searchTimer_->setSingleShot(true);
    connect(searchTimer_, &QTimer::timeout, this, [this] { fetchContactsAndUpdateGui(); });
  }
  searchTimer_->start(kSearchDelayMs);
}

void KvTransferPartnerChooserEditView::fetchContactsAndUpdateGui() {
  // A direct call makes a waiting search needless, so it is cancelled.
  if (searchTimer_) searchTimer_->stop();
  foundContacts_.clear();
  const QString text = searchField_->text();
  KvCContactManagerInterface* contacts = database_ ? database_->contactManager() : nullptr;
  // Text of blanks alone is not searched. It still counts as non-empty below, so it shows the
  // "nothing found" description instead of the search hint.
  if (contacts && !text.trimmed().isEmpty()) {
    if (const auto found = contacts->searchDatabaseContacts(text)) {
      for (KvCDContact* contact : *found) {
        foundContacts_ << QVariant::fromValue<kvp::ManagedObject*>(contact);
        // Each contact is followed by its bank accounts. A contact with two accounts takes three
        // places, and these places are also the row numbers of the table.
        for (KvCDAccountRelationship* relation : contact->account_relationship())
          foundContacts_ << QVariant::fromValue<kvp::ManagedObject*>(relation);
      }
    }
  }
  if (!text.isEmpty() && !foundContacts_.isEmpty()) {
    border_->show();
    descriptionLabel_->hide();
    // The refilled list has no selected row yet; selecting one enables the button again.
    doneButton_->setEnabled(false);
    reloadTable();
    return;
  }
  descriptionLabel_->setText(
      Texts::core(text.isEmpty() ? "_SEARCH_FOR_CONTACT_DESC" : "_NO_SUITABLE_CONTACT_FOUND_DESC"));
  border_->hide();
  descriptionLabel_->show();
  // The height of the description depends on its text, so it must be placed again after the text
  // changes.
  layoutSubviews();
  reloadTable();
}

// Adds exactly one row per element of foundContacts_ and in the same order. selectContact relies
// on this to turn a row into its object, so rows must not be sorted, filtered or added here alone.
void KvTransferPartnerChooserEditView::reloadTable() {
  table_->clear();
  for (const QVariant& value : foundContacts_) {
    auto* item = new QListWidgetItem(editViewRowTitle(value.value<kvp::ManagedObject*>()) + u'\n' +
                                     Texts::core("_ENTRY_ASSIGN_AS_CONTACT"));
    item->setSizeHint(QSize(0, 40));
    table_->addItem(item);
  }
}

void KvTransferPartnerChooserEditView::moveContactSelection(int step) {
  const int count = table_->count();
  if (count == 0) return;
  const int current = table_->currentRow();
  int row;
  // With nothing selected, up enters the list at the last row and down at the first. Otherwise the
  // step is clamped: in five rows, down from row 4 stays at row 4.
  if (table_->selectedItems().isEmpty() || current < 0)
    row = step < 0 ? count - 1 : 0;
  else
    row = std::clamp(current + step, 0, count - 1);
  table_->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

// Moves the list selection while the keyboard focus stays in the search field. Returning true
// keeps the arrow keys from the field; other keys take their normal way.
bool KvTransferPartnerChooserEditView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == searchField_ && event->type() == QEvent::KeyPress &&
      currentSelectedType_ == Contact) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
      moveContactSelection(key->key() == Qt::Key_Up ? -1 : 1);
      return true;
    }
  }
  return KvView::eventFilter(watched, event);
}

// Serves both the accept button and a double click. The current row can outlive the selection, so
// both are checked before the row is used as an index into foundContacts_.
void KvTransferPartnerChooserEditView::selectContact() {
  const int row = table_->currentRow();
  if (row < 0 || row >= foundContacts_.size() || table_->selectedItems().isEmpty() || !delegate_)
    return;
  willClose_ = true;
  delegate_->editViewChangedTransferObject(*this, foundContacts_.at(row));
}

void KvTransferPartnerChooserEditView::transferAccountChanged(const QVariant& object) {
  willClose_ = true;
  if (delegate_) delegate_->editViewChangedTransferObject(*this, object);
}

// Builds a flat menu from the kept tree. Without a database there is no menu, and without a
// KvCDUser or a usable account it holds "_NO_TRANSFER" alone.
KvMenu* KvTransferPartnerChooserEditView::menuForAvailableAccounts() {
  if (!database_) return nullptr;
  auto* menu = new KvMenu();
  auto* none = new KvMenuItem(
      Texts::core("_NO_TRANSFER"), QImage(), QStringLiteral("transferAccountChanged:"), this,
      [this](KvMenuItem&) { transferAccountChanged(QString()); }, menu);
  none->setTag(-1);
  menu->addItem(none);
  // An entry cannot be transferred to the account it is already in, so the accounts of all edited
  // entries are left out.
  QList<KvCDAccount*> excluded;
  for (const KvCDBasisEntry* entry : entries_)
    if (entry->account()) excluded << entry->account();
  const auto* user = dynamic_cast<const KvCDUser*>(database_->currentUser());
  const QList<EditViewNode> nodes =
      editViewKeptNodes(user ? user->mainAccountList() : nullptr, excluded, 0);
  if (nodes.isEmpty()) return menu;
  menu->addSeparator();
  // A std::function, captured by reference, because the lambda calls itself for subfolders. Each
  // level adds one tab: an account in a subfolder of a top-level folder gets two.
  std::function<void(const QList<EditViewNode>&, int)> add = [&](const QList<EditViewNode>& list,
                                                                 int depth) {
    const QString indent(depth, u'\t');
    for (const EditViewNode& node : list) {
      if (node.account) {
        KvCDAccount* account = node.account;
        auto* item = new KvMenuItem(
            indent + account->title_for_gui(), QImage(), QStringLiteral("transferAccountChanged:"),
            this,
            [this, account](KvMenuItem&) {
              transferAccountChanged(QVariant::fromValue<kvp::ManagedObject*>(account));
            },
            menu);
        // The empty deleter makes this a plain reference that never frees the account. updateGui
        // finds the item again by this pointer.
        item->setRepresentedObject(std::shared_ptr<const void>(account, [](const void*) {}));
        menu->addItem(item);
      } else {
        auto* folder = new KvMenuItem(indent + node.folderName, menu);
        // Folders serve as headings and cannot be chosen.
        folder->setEnabled(false);
        menu->addItem(folder);
        add(node.members, depth + 1);
      }
    }
  };
  add(nodes, 0);
  return menu;
}

double KvTransferPartnerChooserEditView::neededWidth() const {
  const double segments = segmented_->neededWidth();
  // The 40 are the side margins of 20 each, so the minimum of 540 leaves 500 for the segments.
  // Segments of 520 give 560.
  return segments > 500 ? segments + 40 : 540;
}

double KvTransferPartnerChooserEditView::neededHeightValue() const {
  switch (currentSelectedType_) {
    case Contact:
      // Adds up to 258 and must match layoutSubviews: the list starts at 88 and is 120 high, then
      // come a gap of 8, the button of 22 and a margin of 20.
      return 3 * 40 + 8 + 88 + 22 + 20;
    case Multiple:
      return multipleLabel_->currentNeededSizeForWidth(300).height() + 78;
    default:
      return 100;
  }
}

void KvTransferPartnerChooserEditView::setFrame(const QRectF& frame) {
  // Compared before the base class takes over the new frame, since afterwards both sizes would be
  // equal.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized || needsLayout_) {
    needsLayout_ = false;
    layoutSubviews();
  }
}

// Places all widgets, hidden ones included, from the current width. It also ends a type change:
// from here on the end of a text edit counts as a choice again.
void KvTransferPartnerChooserEditView::layoutSubviews() {
  changingType_ = false;
  const double W = bounds().width();
  const double C = std::ceil(W - 40);
  segmented_->setFrame(QRectF(20, 20, C, 22));
  accountsPopUp_->setFrame(QRectF(20, 58, C, 22));
  searchField_->setGeometry(QRectF(20, 58, C, 22).toRect());
  border_->setFrame(QRectF(20, 88, C, 120));
  const double L = descriptionLabel_->currentNeededSizeForWidth(C).height();
  // Centres the label on y 148, the middle of the list area from 88 to 208. A height of 30 gives a
  // top of 133.
  descriptionLabel_->setFrame(QRectF(20, 88 + 60 - std::ceil(L / 2), C, L));
  const double D = std::ceil(doneButton_->neededWidth());
  multipleLabel_->setFrame(
      QRectF(20, 58, C, multipleLabel_->currentNeededSizeForWidth(C).height()));
  if (currentSelectedType_ == Contact) {
    // For contacts the button sits below the list at the right margin; for other types it shares
    // the row of the text field. With W 540 and D 80 the field ends at 432 and the button spans
    // 440 to 520.
    doneButton_->setFrame(QRectF(W - 20 - D, 216, D, 22));
  } else {
    freetext_->setFrame(QRectF(20, 58, C - D - 8, 22));
    doneButton_->setFrame(QRectF(C - D + 20, 58, D, 22));
  }
}
