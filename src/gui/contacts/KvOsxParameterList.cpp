/*
 * Shows one kind of a contact's properties, chosen by mode_, as rows of label pop-up and value
 * field that become editable in edit mode. A new contact, mode, size or stored value calls
 * needsUpdate, and the rebuild in updateAllNeededGuiElements then reads and sorts the items,
 * reuses the row controls by position and reports new key views and height. Edits travel the other
 * way: a control's tag is its index in values_, itemAt turns it into an item, and the contact
 * manager stores the change. Tags and values_ must therefore be renewed together, which the
 * rebuild does.
 */
#include "KvOsxParameterList.h"

#include <QtCore/QEvent>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>

#include "KvKeyViewChain.h"
#include "KvButton.h"
#include "KvCContactManager.h"
#include "KvCDAccountRelationship.h"
#include "KvCDAddress.h"
#include "KvCDContact.h"
#include "KvCDContactOtherName.h"
#include "KvCDEmail.h"
#include "KvCDPhoneNumber.h"
#include "KvCCountry.h"
#include "KvCCountryManager.h"
#include "KvCNeedsUpdateManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvContactFieldEditability.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOsxAutoResponderScrollView.h"
#include "KvOsxFlippedClipView.h"
#include "KvOsxScroller.h"
#include "KvOsxParameterListHeaderView.h"
#include "KvOsxParameterListPopUpButton.h"
#include "KvOsxTextFieldHover.h"
#include "KvPopover.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"

namespace {

// The stored labels and the keys of their shown titles. The address-book import stores the
// vCard types in lower case, the older form is the "_$!<…>!$_" one; both are recognised.
struct LabelRow {
  const char* stored;
  const char* key;
};
const LabelRow kLabelTable[] = {
    {"work", "_CONTACT_LABEL_WORK"},
    {"home", "_CONTACT_LABEL_HOME"},
    {"other", "_CONTACT_LABEL_OTHER"},
    {"_$!<Mobile>!$_", "_CONTACT_LABEL_MOBILE"},
    {"_$!<HomeFAX>!$_", "_CONTACT_LABEL_HOME_FAX"},
    {"_$!<WorkFAX>!$_", "_CONTACT_LABEL_WORK_FAX"},
    {"_$!<OtherFAX>!$_", "_CONTACT_LABEL_OTHER_FAX"},
    {"_$!<Main>!$_", "_CONTACT_LABEL_MAIN_OFFICE"},
    {"_$!<Pager>!$_", "_CONTACT_LABEL_PAGER"},
};

void setTag(QObject* object, int tag) {
  if (auto* button = dynamic_cast<KvButton*>(object)) button->setTag(tag);
  if (object) object->setProperty("kvRowTag", tag);
}

// Gives -1 for a null object, which itemAt rejects. An object that was never tagged reads as 0,
// the first row, because an invalid QVariant converts to 0; so a control needs its tag before its
// action can run.
int tagOf(const QObject* object) { return object ? object->property("kvRowTag").toInt() : -1; }

}  // namespace

// Stacks an 18-point header above a scroll area that takes the rest of the height, at least 0. No
// rows are made here; they come with a rebuild, once needsUpdate has led to perfomUpdateNow.
KvOsxParameterList::KvOsxParameterList(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  const QRectF b = bounds();
  auto* header = new KvOsxParameterListHeaderView(QRectF(b.x(), b.y(), b.width(), 18));
  header->setAutoresizingMask(kvp::ViewWidthSizable);
  addSubview(header);
  headerView_ = header;
  auto* scroll = new KvOsxAutoResponderScrollView(
      QRectF(b.x(), b.y() + 18, b.width(), std::max(0.0, b.height() - 18)));
  scroll->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidgetResizable(false);
  scroll->setAutoFillBackground(false);
  // A flipped clip view keeps a short document at the top and paints the rest in the lists'
  // colour, as the scroller's slot does.
  auto* clip = new KvOsxFlippedClipView;
  scroll->setViewport(clip);
  clip->setAutoFillBackground(false);
  // The rows are laid out for the clip view's width, which the scroll area changes on its own when
  // its scroller comes or goes: each new width lays the rows out again, or they would run under
  // the scroller or keep a width read before the area placed its clip view.
  clip->installEventFilter(this);
  clipView_ = clip;
  addSubview(scroll);
  scrollView_ = scroll;
  auto* document = new KvView(QRectF(0, 0, b.width(), std::max(0.0, b.height() - 18)));
  document->setAutoresizingMask(kvp::ViewWidthSizable);
  scroll->setDocumentView(document);
  // The scroll area makes its document paint the window colour; the clip view's shows instead.
  document->setAutoFillBackground(false);
  scrollContentView_ = document;
  applyContentBackgroundColor();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
}

// Clears the callbacks first, so that nothing in the teardown can call into an owner that may be
// going away too. The alert is shared and may outlive the list, so it loses its delegate, and the
// manager has to drop its pointer to this object.
KvOsxParameterList::~KvOsxParameterList() {
  keyViewsChanged_ = nullptr;
  neededHeightChanged_ = nullptr;
  closePopover();
  if (customLabelAlert_) customLabelAlert_->setDelegate(nullptr);
  disconnectFromContactManager();
}

// ---- Set-up and state -------------------------------------------------------------------------

void KvOsxParameterList::setMode(int mode) {
  if (mode == mode_) return;
  mode_ = mode;
  needsUpdate();
}

// Keeps the registration in step with the pointer: the old manager forgets this list before the
// new one learns of it, and setting the same manager again registers nothing twice. With null the
// list is unregistered, and createNewEntry or deleteAction return at once.
void KvOsxParameterList::setContactManager(KvCContactManager* manager) {
  if (manager == manager_) return;
  if (manager_) manager_->removeContactListGuiController(this);
  manager_ = manager;
  if (manager_) manager_->addContactListGuiController(this);
}

void KvOsxParameterList::disconnectFromContactManager() { setContactManager(nullptr); }

// Only a different pointer counts; changes inside the same contact arrive through the manager
// callbacks. The popover and the warning signs concern the rows of the former contact, so they go
// before the new rows are requested.
void KvOsxParameterList::setContact(KvCDContact* contact) {
  if (contact == contact_) return;
  contact_ = contact;
  closePopover();
  removeAllWarningSigns();
  needsUpdate();
}

void KvOsxParameterList::setIsEditMode(bool on) {
  if (on == isEditMode_) return;
  if (!on) {
    // A field being edited stores its text before the fields become read-only.
    QWidget* focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus)) KvView::finishFirstResponderOfView(this);
  }
  isEditMode_ = on;
  for (KvOsxParameterListPopUpButton* popUp : usedPopUpButtons()) popUp->setIsEditMode(on);
  showHeaderViews();
  needsUpdate();
}

QString KvOsxParameterList::title() const { return headerView_->title(); }
void KvOsxParameterList::setTitle(const QString& title) { headerView_->setTitle(title); }

void KvOsxParameterList::needsUpdate() { KvCNeedsUpdateManager::needsUpdateFor(this); }

void KvOsxParameterList::perfomUpdateNow() {
  updateAllNeededGuiElements();
  showHeaderViews();
}

// The title is hidden in edit mode because placeNewEntryRow puts the new-entry controls over the
// header's 18 points.
void KvOsxParameterList::showHeaderViews() { headerView_->setDrawTitle(!isEditMode_); }

// Compares sizes before the base call overwrites the frame, so a move alone does nothing further.
// After a resize the scroll area takes the height below the header at once, for example 82 of 100
// points, and the rows get their new widths in the requested rebuild.
void KvOsxParameterList::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized && scrollView_) {
    scrollView_->setFrame(QRectF(0, 18, frame.width(), std::max(0.0, frame.height() - 18)));
    needsUpdate();
  }
}

// When the vertical scroller appears, the clip view narrows, say from 300 to 285, while the
// document is still 300 wide; the mismatch requests a rebuild. That rebuild sets the document to
// 285, so the next comparison is equal and the cycle ends. The event still goes on to the base
// class.
bool KvOsxParameterList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == clipView_ && event->type() == QEvent::Resize && scrollContentView_ &&
      clipView_->width() != int(std::lround(scrollContentView_->frame().width())))
    needsUpdate();
  return KvView::eventFilter(watched, event);
}

// The name must match the key path that reaches updateContactKeyPath, or this list misses its
// updates. An unknown mode gives a null string.
QString KvOsxParameterList::keyPath() const {
  switch (mode_) {
    case 0:
      return QStringLiteral("emails");
    case 1:
      return QStringLiteral("phone_numbers");
    case 2:
      return QStringLiteral("addresses");
    case 3:
      return QStringLiteral("account_relationships");
    case 4:
      return QStringLiteral("other_names");
    default:
      return QString();
  }
}

// ---- Labels -----------------------------------------------------------------------------------

QString KvOsxParameterList::workLabel() { return QStringLiteral("work"); }
QString KvOsxParameterList::homeLabel() { return QStringLiteral("home"); }
QString KvOsxParameterList::otherLabel() { return QStringLiteral("other"); }

QString KvOsxParameterList::convertLabel(const QString& stored) {
  return KvCDContact::localizedLabelTypeForTypeString(stored);
}

// Searches the table by translated title, so the result depends on what kvp::tr returns at the
// time. The first match wins where two keys translate alike, and a title without a row, such as a
// custom label, comes back unchanged.
QString KvOsxParameterList::convertLabelToUnlocalizedFormat(const QString& title) {
  for (const LabelRow& row : kLabelTable)
    if (title == kvp::tr(row.key)) return QLatin1String(row.stored);
  return title;
}

// Builds up to three separated groups: work and home, then the other titles in use among this
// contact's items of the current mode plus the special title if it is new, then the custom-label
// entry. With Boat and attic in use and Cabin as special, the order is work, home, separator,
// attic, Boat, Cabin, separator, custom.
KvMenu* KvOsxParameterList::createLabelPopUpMenuWithSpecialEntry(const QString& special) {
  auto* menu = new KvMenu();
  const QString work = convertLabel(workLabel()), home = convertLabel(homeLabel());
  menu->addItem(new KvMenuItem(work, menu));
  menu->addItem(new KvMenuItem(home, menu));
  QStringList used;
  if (contact_ && !itemIsGone(contact_)) {
    QList<kvp::ManagedObject*> items;
    switch (mode_) {
      case 0:
        for (auto* i : contact_->emails()) items << i;
        break;
      case 1:
        for (auto* i : contact_->phone_numbers()) items << i;
        break;
      case 2:
        for (auto* i : contact_->addresses()) items << i;
        break;
      case 3:
        for (auto* i : contact_->account_relationship()) items << i;
        break;
      case 4:
        for (auto* i : contact_->other_names()) items << i;
        break;
    }
    for (kvp::ManagedObject* item : items) {
      if (itemIsGone(item)) continue;
      const QString label = labelOf(item);
      if (label.isNull()) continue;
      const QString title = convertLabel(label);
      if (title != work && title != home && !used.contains(title)) used << title;
    }
  }
  used.sort(Qt::CaseInsensitive);
  bool separated = false;
  for (const QString& title : used) {
    if (!separated) menu->addSeparator();
    separated = true;
    menu->addItem(new KvMenuItem(title, menu));
  }
  if (!special.isEmpty() && special != work && special != home && !used.contains(special)) {
    if (!separated) menu->addSeparator();
    menu->addItem(new KvMenuItem(special, menu));
  }
  menu->addSeparator();
  auto* custom = new KvMenuItem(kvp::tr("_CONTACT_CUSTOM_LABEL"), menu);
  menu->addItem(custom);
  // The menu exists before it is handed to a pop-up, so the action cannot capture the pop-up. It
  // compares menus when chosen instead, and passes null if no pop-up holds this menu any more,
  // which addCustomLabel ignores.
  QPointer<KvMenu> owner(menu);
  custom->setActionForTarget(QStringLiteral("addCustomLabel:"), this, [this, owner](KvMenuItem&) {
    KvOsxParameterListPopUpButton* popUp = nullptr;
    if (newEntryLabelPopUp_ && newEntryLabelPopUp_->menu() == owner) popUp = newEntryLabelPopUp_;
    for (KvOsxParameterListPopUpButton* row : usedPopUpButtons())
      if (row->menu() == owner) popUp = row;
    addCustomLabel(popUp);
  });
  return menu;
}

// ---- Items ------------------------------------------------------------------------------------

bool KvOsxParameterList::itemIsGone(kvp::ManagedObject* item) const {
  // A deleted object, or one without a context, counts as gone although its pointer is not null.
  // The pointer itself must still be valid, since the object is read here.
  return !item || item->isDeleted() || !item->managedObjectContext();
}

// Turns a control's tag into its item. The new-entry controls carry the row count as tag, one past
// the last row, so they yield null here and no stored item is touched; an item marked deleted
// since the last rebuild yields null too.
kvp::ManagedObject* KvOsxParameterList::itemAt(int index) const {
  if (index < 0 || index >= values_.size()) return nullptr;
  kvp::ManagedObject* item = values_[index];
  return itemIsGone(item) ? nullptr : item;
}

QString KvOsxParameterList::labelOf(kvp::ManagedObject* item) const {
  if (auto* e = dynamic_cast<KvCDEmail*>(item)) return e->email_type();
  if (auto* p = dynamic_cast<KvCDPhoneNumber*>(item)) return p->number_type();
  if (auto* a = dynamic_cast<KvCDAddress*>(item)) return a->address_type();
  if (auto* r = dynamic_cast<KvCDAccountRelationship*>(item)) return r->account_relationship_type();
  if (auto* o = dynamic_cast<KvCDContactOtherName*>(item)) return o->name_type();
  return QString();
}

QString KvOsxParameterList::valueOf(kvp::ManagedObject* item) const {
  if (auto* e = dynamic_cast<KvCDEmail*>(item)) return e->email();
  if (auto* p = dynamic_cast<KvCDPhoneNumber*>(item)) return p->number();
  if (auto* a = dynamic_cast<KvCDAddress*>(item)) return a->street();
  if (auto* r = dynamic_cast<KvCDAccountRelationship*>(item)) return r->account_id();
  if (auto* o = dynamic_cast<KvCDContactOtherName*>(item)) return o->name();
  return QString();
}

// Addresses and accounts count as empty when all the fields tested here are. The country is not
// among them, so a new entry holding just its standard country still counts as empty, and
// deleteAction removes it without asking.
bool KvOsxParameterList::itemIsEmpty(kvp::ManagedObject* item) const {
  if (auto* a = dynamic_cast<KvCDAddress*>(item))
    return a->street().isEmpty() && a->city().isEmpty() && a->state().isEmpty() &&
           a->zip().isEmpty();
  if (auto* r = dynamic_cast<KvCDAccountRelationship*>(item))
    return r->bank_id().isEmpty() && r->account_id().isEmpty() && r->bic().isEmpty() &&
           r->iban().isEmpty() && r->bank_name().isEmpty();
  return valueOf(item).isEmpty();
}

// Reads the contact afresh and returns its items of the current mode in display order; without a
// usable contact the list is empty, which makes the rebuild remove the rows. Stable sorting keeps
// items with equal keys in the order the contact delivered them.
QList<kvp::ManagedObject*> KvOsxParameterList::sortedItems(
    const QList<kvp::ManagedObject*>& previous) const {
  QList<kvp::ManagedObject*> items;
  if (!contact_ || itemIsGone(contact_)) return items;
  auto less = [](const QStringList& a, const QStringList& b) {
    for (qsizetype i = 0; i < a.size(); ++i)
      if (const int order = QString::compare(a[i], b[i])) return order < 0;
    return false;
  };
  switch (mode_) {
    case 0: {
      QList<KvCDEmail*> list = contact_->emails();
      std::stable_sort(list.begin(), list.end(), [](KvCDEmail* a, KvCDEmail* b) {
        return QString::compare(a->email(), b->email(), Qt::CaseInsensitive) < 0;
      });
      for (auto* i : list) items << i;
      break;
    }
    case 1: {
      QList<KvCDPhoneNumber*> list = contact_->phone_numbers();
      std::stable_sort(list.begin(), list.end(), [](KvCDPhoneNumber* a, KvCDPhoneNumber* b) {
        return a->number() < b->number();
      });
      for (auto* i : list) items << i;
      break;
    }
    case 2: {
      QList<KvCDAddress*> list = contact_->addresses();
      std::stable_sort(list.begin(), list.end(), [&](KvCDAddress* a, KvCDAddress* b) {
        return less({a->country(), a->state(), a->city(), a->street()},
                    {b->country(), b->state(), b->city(), b->street()});
      });
      for (auto* i : list) items << i;
      break;
    }
    // While editing, a rebuild with the same set of accounts returns previous unchanged; an added
    // or removed account changes the size and brings the sorted order back.
    case 3: {
      QList<KvCDAccountRelationship*> list = contact_->account_relationship();
      std::stable_sort(list.begin(), list.end(),
                       [&](KvCDAccountRelationship* a, KvCDAccountRelationship* b) {
                         return less({a->bank_id(), a->bic(), a->account_id(), a->iban()},
                                     {b->bank_id(), b->bic(), b->account_id(), b->iban()});
                       });
      for (auto* i : list) items << i;
      // Rows do not move while the user edits their sort keys.
      if (isEditMode_ && previous.size() == items.size() &&
          std::all_of(items.begin(), items.end(),
                      [&](kvp::ManagedObject* i) { return previous.contains(i); }))
        return previous;
      break;
    }
    case 4: {
      QList<KvCDContactOtherName*> list = contact_->other_names();
      std::stable_sort(
          list.begin(), list.end(),
          [](KvCDContactOtherName* a, KvCDContactOtherName* b) { return a->name() < b->name(); });
      for (auto* i : list) items << i;
      break;
    }
  }
  items.erase(std::remove_if(items.begin(), items.end(),
                             [this](kvp::ManagedObject* i) { return itemIsGone(i); }),
              items.end());
  return items;
}

// ---- Rebuild ----------------------------------------------------------------------------------

double KvOsxParameterList::documentWidth() const {
  return scrollView_ ? scrollView_->viewport()->width() : frame().width();
}

QList<KvOsxParameterListPopUpButton*> KvOsxParameterList::usedPopUpButtons() const {
  QList<KvOsxParameterListPopUpButton*> list;
  for (const auto& p : usedPopUpButtons_)
    if (p) list << p;
  return list;
}

QList<KvOsxTextFieldHover*> KvOsxParameterList::usedDataGuiObjects() const {
  QList<KvOsxTextFieldHover*> list;
  for (const auto& p : usedDataGuiObjects_)
    if (p) list << p;
  return list;
}

QList<KvButton*> KvOsxParameterList::usedDeleteButtons() const {
  QList<KvButton*> list;
  for (const auto& p : usedDeleteButtons_)
    if (p) list << p;
  return list;
}

QWidget* KvOsxParameterList::additionalElement(int row, const QString& key) const {
  if (row < 0 || row >= additionalGuiElements_.size()) return nullptr;
  return additionalGuiElements_[row].controls.value(key);
}

KvErrorPtr KvOsxParameterList::rowError(int row, const QString& key) const {
  if (row < 0 || row >= additionalGuiElements_.size()) return nullptr;
  return additionalGuiElements_[row].errors.value(key);
}

KvOsxParameterListPopUpButton* KvOsxParameterList::createPopUpButtonWithFrame(const QRectF& frame) {
  auto* popUp = new KvOsxParameterListPopUpButton(frame);
  return popUp;
}

KvOsxTextFieldHover* KvOsxParameterList::createTextFieldWithFrame(const QRectF& frame) {
  auto* field = new KvOsxTextFieldHover(frame);
  field->setAutoresizingMask(kvp::ViewWidthSizable);
  field->setTextInsets(QMarginsF(0, 1, 0, 1));
  field->setFont(QFont(field->font().family(), int(kValueFontSize)));
  return field;
}

// Removes surplus controls from the end, so the remaining ones keep their row index: going from
// five items to three deletes positions 4 and 3. In reading mode all delete buttons go. Deleting
// through an already null QPointer does nothing.
void KvOsxParameterList::trimPools(int count) {
  auto trim = [count](auto& pool) {
    while (pool.size() > count) delete pool.takeLast().data();
  };
  trim(usedPopUpButtons_);
  trim(usedDataGuiObjects_);
  if (!isEditMode_) {
    for (const auto& button : usedDeleteButtons_) delete button.data();
    usedDeleteButtons_.clear();
  } else {
    trim(usedDeleteButtons_);
  }
  while (additionalGuiElements_.size() > count) {
    Row row = additionalGuiElements_.takeLast();
    for (const auto& control : row.controls) delete control.data();
  }
}

void KvOsxParameterList::updateAllNeededGuiElements() {
  // Moving and creating widgets can lead back here, and rebuilding_ makes such a nested call
  // return. An early return added further down without resetting it would block later rebuilds.
  if (rebuilding_) return;
  rebuilding_ = true;
  ++rebuildCount_;
  const QList<kvp::ManagedObject*> previous = values_;
  // values_ is renewed before the pools are trimmed and the height is computed, as both go by the
  // new items. Until the loop below has run, the tags of reused controls still belong to the old
  // order.
  values_ = sortedItems(previous);
  const int count = int(values_.size());
  trimPools(count);

  const double H = neededScrollViewHeight();
  const QRectF b = bounds();
  // The scroll area is sized first, because the viewport's width, and with it the document's,
  // follows from it. The pop-up starts at 18 and is 100 wide, and the field starts at 118: at a
  // document width of 300, W is 180 and the field ends at 298.
  scrollView_->setFrame(QRectF(b.x(), b.y() + 18, b.width(), std::max(0.0, b.height() - 18)));
  const double docWidth = std::max(0.0, double(scrollView_->viewport()->width()));
  scrollContentView_->setFrame(QRectF(0, 0, docWidth, H));
  const double W = std::floor(docWidth - 120);
  double y = 2;
  QList<QWidget*> order;

  for (int i = 0; i < count; ++i) {
    kvp::ManagedObject* item = values_[i];
    const double rowTop = y;
    if (isEditMode_) {
      // Controls are reused by position: an existing one gets a new frame, tag and content, and a
      // slot whose widget was deleted is refilled in place, so index i stays row i in each pool.
      KvButton* del = i < usedDeleteButtons_.size() ? usedDeleteButtons_[i].data() : nullptr;
      if (!del) {
        del = new KvButton(QRectF(0, 0, 22, 22));
        del->setButtonStyle(1);
        del->setSvgData(SVGData::svgNamed(QStringLiteral("svg/delete_circle.svg")));
        del->setToolTip(kvp::tr("_DELETE"));
        scrollContentView_->addSubview(del);
        // The row is read from the button's tag at the click, not captured as i, so it is the
        // index given by the latest rebuild.
        QPointer<KvButton> guard(del);
        del->setActionForTarget(QStringLiteral("delete:"), this, [this, guard](const QVariant&) {
          if (guard) deleteAction(tagOf(guard));
        });
        if (i < usedDeleteButtons_.size())
          usedDeleteButtons_[i] = del;
        else
          usedDeleteButtons_ << del;
      }
      del->setFrame(QRectF(-2, y - 2, 22, 22));
      setTag(del, i);
      del->show();
      order << del;
    }
    KvOsxParameterListPopUpButton* popUp =
        i < usedPopUpButtons_.size() ? usedPopUpButtons_[i].data() : nullptr;
    if (!popUp) {
      popUp = createPopUpButtonWithFrame(QRectF(18, y, 100, 18));
      popUp->setMenu(createLabelPopUpMenuWithSpecialEntry(QString()));
      popUp->setSelectionAction([this](KvOsxParameterListPopUpButton& p) { changeLabel(p); });
      scrollContentView_->addSubview(popUp);
      if (i < usedPopUpButtons_.size())
        usedPopUpButtons_[i] = popUp;
      else
        usedPopUpButtons_ << popUp;
    }
    popUp->setFrame(QRectF(18, y, 100, 18));
    popUp->show();
    setTag(popUp, i);
    popUp->setEnabled(isEditMode_);
    popUp->setIsEditMode(isEditMode_);
    const QString shown = convertLabel(labelOf(item));
    if (!shown.isEmpty() && !popUp->menu()->itemWithTitle(shown)) {
      // A label that came after the menu was made (another row, an import).
      popUp->setMenu(createLabelPopUpMenuWithSpecialEntry(shown));
    }
    popUp->selectItemWithTitle(shown);
    if (shown.isEmpty()) popUp->setCurrentSelectedItem(nullptr), popUp->update();
    order << popUp;

    KvOsxTextFieldHover* field =
        i < usedDataGuiObjects_.size() ? usedDataGuiObjects_[i].data() : nullptr;
    if (!field) {
      field = createTextFieldWithFrame(QRectF(118, y, W, 18));
      scrollContentView_->addSubview(field);
      if (i < usedDataGuiObjects_.size())
        usedDataGuiObjects_[i] = field;
      else
        usedDataGuiObjects_ << field;
    }
    setTag(field, i);
    field->setStringValue(valueOf(item));
    static const char* const placeholders[] = {"", "", "_CONTACT_ADDRESS_STREET",
                                               "_CONTACT_ACCOUNT_RELATIONSHIP_ACCOUNT_ID", ""};
    field->setPlaceholder(
        mode_ >= 0 && mode_ < 5 && *placeholders[mode_] ? kvp::tr(placeholders[mode_]) : QString());
    field->setEditable(isEditMode_);
    field->setTargetAction(this, [this](KvTextField& f) {
      if (mode_ == 2)
        changeAddressFieldAction(f, QStringLiteral("street"));
      else if (mode_ == 3)
        changeAccountRelationshipFieldAction(f, QStringLiteral("account_id"));
      else
        changeValueAction(f);
    });
    // Address and account rows can have several lines and are placed by their own methods, with
    // one Row in additionalGuiElements_ per index. The other modes have one 18-point line, so y
    // goes 2, 20, 38.
    if (mode_ == 2 || mode_ == 3) {
      while (additionalGuiElements_.size() <= i) additionalGuiElements_ << Row();
      if (mode_ == 2)
        layoutAddressRow(i, item, y, order);
      else
        layoutAccountRow(i, item, y, order);
    } else {
      field->setFrame(QRectF(118, y, W, 18));
      field->show();
      order << field;
      y += 18;
    }
    Q_UNUSED(rowTop);
  }

  placeNewEntryRow(count, order);
  // Keyboard order: row by row, then the new-entry row, back to the first.
  KvKeyViewChain::chain(order);
  keyViews_.clear();
  for (QWidget* view : order) keyViews_ << view;
  // The guard is lifted and the key views are stored before the callbacks run, so that these can
  // read keyViews or start another rebuild. The height is announced only when it changed, and
  // remembered first, so a rebuild started from the callback does not announce the same value
  // again.
  rebuilding_ = false;
  if (keyViewsChanged_) keyViewsChanged_();
  if (H != announcedNeededHeight_) {
    announcedNeededHeight_ = H;
    if (neededHeightChanged_) neededHeightChanged_();
  }
}

QList<QWidget*> KvOsxParameterList::keyViews() const {
  QList<QWidget*> views;
  for (const QPointer<QWidget>& view : keyViews_)
    if (view) views << view;
  return views;
}

// In edit mode lays the new-entry controls over the header. They belong to the list, not to the
// scrolled document, so their width comes from bounds and they stay put while the rows scroll;
// raise keeps them above the header. In reading mode they are deleted, and the QPointers turn null
// by themselves.
void KvOsxParameterList::placeNewEntryRow(int count, QList<QWidget*>& order) {
  if (!isEditMode_) {
    delete newEntryLabelPopUp_.data();
    delete newEntryTextField_.data();
    delete newEntryButton_.data();
    return;
  }
  const QRectF b = bounds();
  const double T = b.y(), Wn = std::floor(b.width() - 120);
  if (!newEntryLabelPopUp_) {
    auto* popUp = createPopUpButtonWithFrame(QRectF(b.x() + 18, T, 100, 18));
    popUp->setMenu(createLabelPopUpMenuWithSpecialEntry(QString()));
    popUp->selectItemWithTitle(convertLabel(workLabel()));
    popUp->setIsEditMode(true);
    addSubview(popUp);
    newEntryLabelPopUp_ = popUp;
  }
  newEntryLabelPopUp_->setFrame(QRectF(b.x() + 18, T, 100, 18));
  newEntryLabelPopUp_->show();
  newEntryLabelPopUp_->raise();
  setTag(newEntryLabelPopUp_, count);
  order << newEntryLabelPopUp_;
  if (mode_ == 2 || mode_ == 3) {
    delete newEntryTextField_.data();
    if (!newEntryButton_) {
      auto* button = new KvButton(QRectF(b.x() + 118, T + 1, Wn, 17));
      button->setFont(QFont(button->font().family(), 10));
      button->setAutoresizingMask(kvp::ViewWidthSizable);
      button->setText(
          kvp::tr(mode_ == 2 ? "_CONTACT_NEW_ADDRESS" : "_CONTACT_NEW_ACCOUNT_RELATIONSHIP"));
      button->setActionForTarget(QStringLiteral("createNew:"), this,
                                 [this](const QVariant&) { createNewEntry(); });
      addSubview(button);
      newEntryButton_ = button;
    }
    newEntryButton_->setFrame(QRectF(b.x() + 118, T + 1, Wn, 17));
    newEntryButton_->show();
    newEntryButton_->raise();
    order << newEntryButton_;
    return;
  }
  delete newEntryButton_.data();
  if (!newEntryTextField_) {
    auto* field = createTextFieldWithFrame(QRectF(b.x() + 118, T, Wn, 18));
    // A save on its own makes no new address, number or name of half-typed text.
    field->setTargetAction(this, [this](KvTextField& typed) {
      if (!typed.isTakingInPendingEdit()) createNewEntry();
    });
    addSubview(field);
    newEntryTextField_ = field;
  }
  static const char* const placeholders[] = {"_CONTACT_NEW_EMAIL_PLACEHOLDER",
                                             "_CONTACT_NEW_PHONENUMBER_PLACEHOLDER", "", "",
                                             "_CONTACT_NEW_OTHER_NAME_PLACEHOLDER"};
  newEntryTextField_->setPlaceholder(kvp::tr(placeholders[std::clamp(mode_, 0, 4)]));
  newEntryTextField_->setFrame(QRectF(b.x() + 118, T, Wn, 18));
  // A rebuild while the user types must not wipe the text, so the field is cleared only when it is
  // not being edited.
  if (!newEntryTextField_->isEditing()) newEntryTextField_->setStringValue(QString());
  setTag(newEntryTextField_, count);
  newEntryTextField_->setEditable(true);
  newEntryTextField_->show();
  newEntryTextField_->raise();
  order << newEntryTextField_;
}

// The one-line modes need 18 points per item plus 4, two above the first row and two below the
// last: three e-mails need 58. For addresses and accounts, reading mode counts only filled lines,
// so one address with street, city and a known country has 3 lines, also 58, while edit mode
// counts all five, 94.
double KvOsxParameterList::neededScrollViewHeight() const {
  if (mode_ != 2 && mode_ != 3) return std::ceil(18.0 * values_.size() + 4);
  double lines = 0;
  for (kvp::ManagedObject* item : values_) {
    if (itemIsGone(item)) continue;
    auto count = [&](const QString& value) { lines += (isEditMode_ || !value.isEmpty()) ? 1 : 0; };
    if (auto* a = dynamic_cast<KvCDAddress*>(item)) {
      count(a->street());
      count(a->zip());
      count(a->city());
      count(a->state());
      lines += (isEditMode_ || KvCCountryManager::sharedManager().countryForIsoCode(a->country()))
                   ? 1
                   : 0;
    } else if (auto* r = dynamic_cast<KvCDAccountRelationship*>(item)) {
      count(r->account_id());
      count(r->bank_id());
      count(r->iban());
      count(r->bic());
      count(r->bank_name());
      lines += (isEditMode_ || KvCCountryManager::sharedManager().countryForHBCICode(r->country()))
                   ? 1
                   : 0;
      if (transferLineShown(r)) lines += 1;
    }
  }
  return std::ceil(18 * lines) + 4;
}

// ---- Actions ----------------------------------------------------------------------------------

void KvOsxParameterList::changeValueAction(KvTextField& field) {
  kvp::ManagedObject* item = itemAt(tagOf(&field));
  if (!manager_ || !item) return;
  const QString text = field.text();
  if (text == valueOf(item)) return;
  if (auto* e = dynamic_cast<KvCDEmail*>(item))
    manager_->changeEmailToType(e, text, QString());
  else if (auto* p = dynamic_cast<KvCDPhoneNumber*>(item))
    manager_->changePhoneNumberToType(p, text, QString());
  else if (auto* o = dynamic_cast<KvCDContactOtherName*>(item))
    manager_->changeOtherNameToType(o, text, QString());
}

void KvOsxParameterList::changeLabel(KvOsxParameterListPopUpButton& popUp) {
  if (&popUp == newEntryLabelPopUp_.data()) return;
  kvp::ManagedObject* item = itemAt(tagOf(&popUp));
  const QString title = popUp.titleOfSelectedItem();
  if (!manager_ || !item || title.isEmpty()) return;
  // The title the row already shows stores nothing: a shown localised word never replaces the
  // stored label it stands for.
  if (title == convertLabel(labelOf(item))) return;
  setTypeForTo(tagOf(&popUp), convertLabelToUnlocalizedFormat(title));
}

// Passes on the label alone; the other values go as null strings and no country. An index without
// an item, such as the new-entry row's, is ignored, and alertDidCloseWithResult relies on that.
void KvOsxParameterList::setTypeForTo(int index, const QString& label) {
  kvp::ManagedObject* item = itemAt(index);
  if (!manager_ || !item) return;
  const QString none;
  if (auto* e = dynamic_cast<KvCDEmail*>(item))
    manager_->changeEmailToType(e, none, label);
  else if (auto* p = dynamic_cast<KvCDPhoneNumber*>(item))
    manager_->changePhoneNumberToType(p, none, label);
  else if (auto* a = dynamic_cast<KvCDAddress*>(item))
    manager_->changeAddressWithStreetCityStateZipCountryType(a, none, none, none, none,
                                                             std::nullopt, label);
  else if (auto* r = dynamic_cast<KvCDAccountRelationship*>(item))
    manager_->changeAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryType(
        r, none, none, none, none, none, std::nullopt, label);
  else if (auto* o = dynamic_cast<KvCDContactOtherName*>(item))
    manager_->changeOtherNameToType(o, none, label);
}

// Editing is ended before the item is looked up, so the emptiness test and the question see text
// stored by that step. An empty item is deleted without asking; otherwise performDeleteFor runs
// from the question's delete button. Without an open-database manager no question appears and the
// item stays.
void KvOsxParameterList::deleteAction(int index) {
  if (!manager_) return;
  kvEndEditingInWindow(this);
  kvp::ManagedObject* item = itemAt(index);
  if (!item) return;
  if (itemIsEmpty(item)) return performDeleteFor(item);
  const char* title = "";
  const char* info = "";
  QString argument;
  if (auto* e = dynamic_cast<KvCDEmail*>(item)) {
    title = "_CONTACT_DELETE_EMAIL_QUEST", info = "_CONTACT_DELETE_EMAIL_QUEST_DESC";
    argument = e->email();
  } else if (auto* p = dynamic_cast<KvCDPhoneNumber*>(item)) {
    title = "_CONTACT_DELETE_PHONE_NUM_QUEST", info = "_CONTACT_DELETE_PHONE_NUM_QUEST_DESC";
    argument = p->number();
  } else if (auto* o = dynamic_cast<KvCDContactOtherName*>(item)) {
    title = "_CONTACT_DELETE_OTHER_NAME_QUEST", info = "_CONTACT_DELETE_OTHER_NAME_QUEST_DESC";
    argument = o->name();
  } else if (auto* a = dynamic_cast<KvCDAddress*>(item)) {
    title = "_CONTACT_DELETE_ADDRESS_QUEST", info = "_CONTACT_DELETE_ADDRESS_QUEST_DESC";
    argument = a->shortDescription();
  } else if (auto* r = dynamic_cast<KvCDAccountRelationship*>(item)) {
    title = "_CONTACT_DELETE_ACCOUNT_REL_QUEST", info = "_CONTACT_DELETE_ACCOUNT_REL_QUEST_DESC";
    argument = r->shortDescription();
  }
  // One pass: a typed "%1" in the value stays as typed.
  KvErrorPtr question = KvError::questionWithInfoText(kvp::tr(title), kvp::tr(info).arg(argument));
  // The question can be answered after the list is gone; the QPointer is null then and the answer
  // does nothing.
  QPointer<KvOsxParameterList> list(this);
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_DELETE"), this,
      [list, item](QObject*, const QVariant&) {
        if (list) list->performDeleteFor(item);
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  question->addCancelButton();
  if (KvCOpenDatabaseManager* database = manager_->openDatabaseManager())
    database->presentError(question);
}

// Deletes only an item that is still in values_, so an answer that comes after the list switched
// to another contact has no effect once the rebuild has run.
void KvOsxParameterList::performDeleteFor(kvp::ManagedObject* item) {
  if (!manager_ || itemIsGone(item) || !values_.contains(item)) return;
  if (auto* e = dynamic_cast<KvCDEmail*>(item))
    manager_->deleteEmail(e);
  else if (auto* p = dynamic_cast<KvCDPhoneNumber*>(item))
    manager_->deletePhoneNumber(p);
  else if (auto* o = dynamic_cast<KvCDContactOtherName*>(item))
    manager_->deleteOtherName(o);
  else if (auto* a = dynamic_cast<KvCDAddress*>(item))
    manager_->deleteAddress(a);
  else if (auto* r = dynamic_cast<KvCDAccountRelationship*>(item))
    manager_->deleteAccountRelationship(r);
}

// Runs from the action of the new-entry field or button. Without a selected label it falls back to
// work. Addresses and accounts are created with a label and the standard country, if there is one;
// the other modes need typed text and add nothing without it.
void KvOsxParameterList::createNewEntry() {
  if (!manager_ || !contact_ || itemIsGone(contact_)) return;
  QString label = newEntryLabelPopUp_ ? newEntryLabelPopUp_->titleOfSelectedItem() : QString();
  label = label.isEmpty() ? workLabel() : convertLabelToUnlocalizedFormat(label);
  if (mode_ == 2 || mode_ == 3) {
    kvEndEditingInWindow(this);
    std::shared_ptr<KvCCountry> country = KvCCountryManager::standardCountry();
    const QString empty(QLatin1String(""));
    if (mode_ == 2) {
      manager_->addAddressWithStreetCityStateZipCountryTypeForContact(
          empty, empty, empty, empty,
          country ? std::optional<KvCContactCountry>(
                        KvCContactCountry{country->iso_code(), country->hbci_code()})
                  : std::nullopt,
          label, contact_);
    } else {
      manager_->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
          QString(), QString(), QString(), QString(), QString(),
          country ? std::optional<KvCContactCountry>(
                        KvCContactCountry{country->iso_code(), country->hbci_code()})
                  : std::nullopt,
          label, contact_);
    }
    return;
  }
  if (!newEntryTextField_) return;
  const QString text = newEntryTextField_->text();
  if (text.isEmpty()) return;
  if (mode_ == 0)
    manager_->addEmailTypeForContact(text, label, contact_);
  else if (mode_ == 1)
    manager_->addPhoneNumberTypeForContact(text, label, contact_);
  else if (mode_ == 4)
    manager_->addOtherNameTypeForContact(text, label, contact_);
}

void KvOsxParameterList::addCustomLabel(KvOsxParameterListPopUpButton* popUp) {
  if (!popUp || tagOf(popUp) < 0) return;
  // Tag and kind travel with the alert instead of a pointer, as the pop-up may be deleted before
  // the alert closes. customLabelAlert_ keeps the alert alive meanwhile, and a new request takes
  // the place of an earlier one.
  QVariantMap context;
  context.insert(QStringLiteral("tag"), tagOf(popUp));
  context.insert(QStringLiteral("isNewEntry"), popUp == newEntryLabelPopUp_.data());
  customLabelAlert_ =
      std::make_shared<KvAlert>(kvp::tr("_CONTACT_ADD_NEW_LABEL"),
                                kvp::tr("_CONTACT_ADD_NEW_LABEL_DESC"), true, this, context, 1);
  if (QWidget* window = this->window()) customLabelAlert_->setSheetHolderWindow(window);
  customLabelAlert_->show();
  // The pop-up keeps showing what it showed before the custom-label entry.
  popUp->update();
}

void KvOsxParameterList::alertDidCloseWithResult(KvAlert& alert, int32_t result,
                                                 const QVariant& userInput,
                                                 const QVariant& contextInfo) {
  // Only the member that refers to this very alert is cleared; an older alert that closes late
  // leaves the newer one in place.
  if (customLabelAlert_.get() == &alert) customLabelAlert_.reset();
  const QVariantMap context = contextInfo.toMap();
  if (result != 0 || context.isEmpty()) return;
  QString text = userInput.toString();
  if (userInput.typeId() == QMetaType::QVariantList || userInput.typeId() == QMetaType::QStringList)
    text = userInput.toList().value(0).toString();
  if (text.isEmpty()) return;
  // For an existing row the tag leads to its item and setTypeForTo stores the label. For the
  // new-entry row the tag is out of range, so nothing is stored and the label is just selected in
  // the pop-up until createNewEntry reads it.
  const int tag = context.value(QStringLiteral("tag")).toInt();
  setTypeForTo(tag, text);
  if (newEntryLabelPopUp_) {
    const QString selected = newEntryLabelPopUp_->titleOfSelectedItem();
    newEntryLabelPopUp_->setMenu(createLabelPopUpMenuWithSpecialEntry(text));
    newEntryLabelPopUp_->selectItemWithTitle(
        context.value(QStringLiteral("isNewEntry")).toBool() ? text : selected);
  }
  for (KvOsxParameterListPopUpButton* popUp : usedPopUpButtons()) {
    // The new menu replaces the one that holds the selection, so the title is read before and
    // selected again after.
    const QString selected = popUp->titleOfSelectedItem();
    popUp->setMenu(createLabelPopUpMenuWithSpecialEntry(text));
    popUp->selectItemWithTitle(selected);
  }
}

// ---- Manager callbacks ------------------------------------------------------------------------

void KvOsxParameterList::personListUpdated() {
  if (contact_ && !itemIsGone(contact_) && contact_->is_person()) needsUpdate();
}

void KvOsxParameterList::companiesListUpdated() {
  if (contact_ && !itemIsGone(contact_) && !contact_->is_person()) needsUpdate();
}

void KvOsxParameterList::bothListsUpdated() {
  if (contact_) needsUpdate();
}

// A null key path counts as a change of any kind and refreshes this list whatever its mode.
void KvOsxParameterList::updateContactKeyPath(KvCDContact* contact, const QString& keyPath) {
  if (!contact || contact != contact_) return;
  if (keyPath.isNull() || keyPath == this->keyPath()) needsUpdate();
}

// Only forgets the pointer: setContactManager(nullptr) would call removeContactListGuiController
// on a manager that is already going away.
void KvOsxParameterList::contactsManagerWillDeallocate(KvCContactManager* manager) {
  if (manager == manager_) manager_ = nullptr;
}

// Scroller and clip view get the same colour, so the area beside and below a short document shows
// no seam. The cast skips a scroll bar that is not a KvOsxScroller.
void KvOsxParameterList::applyContentBackgroundColor() {
  const KvColor background = KvColor::kavaroContactContentBackgroundColor2();
  if (auto* scroller = dynamic_cast<KvOsxScroller*>(scrollView_->verticalScrollBar()))
    scroller->setBackgroundColor(background);
  if (clipView_) clipView_->setBackgroundColor(background);
}

// Called by the observer set in the constructor. The pop-ups are told one by one; no rebuild is
// requested, since the items and their order stay the same.
void KvOsxParameterList::colorThemeDidChange() {
  applyContentBackgroundColor();
  for (KvOsxParameterListPopUpButton* popUp : usedPopUpButtons())
    popUp->colorThemeDidChangeForList();
  update();
}
