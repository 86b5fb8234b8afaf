/*
 * Fills a popover with the contacts an analyser object can be filtered by and passes the user's
 * choices on to the object's manager. A refresh runs through updateFromCurrentAnalyserObject,
 * which lets updateContacts rebuild the row list, reloads the table and adapts the height;
 * cellForRow then turns each row into a cell. Clicks do not alter the object directly but go
 * through applyChange or applyCheckboxChange. The row list and the flag for the contact checkboxes
 * are shared between updateContacts and cellForRow, so the table must be reloaded after each
 * rebuild.
 */
#include "KvAnalyserObjectContactsGuiCtrl.h"

#include <algorithm>
#include <cmath>

#include "FontTable.h"
#include "KvAnalyserDialogGuiSettings.h"
#include "KvAnalyserObjectAccountsTitleCell.h"
#include "KvAnalyserObjectContactCell.h"
#include "KvAnalyserOpenDatabase.h"
#include "KvCAnalyserObjectManagerProtocol.h"
#include "KvCContactManager.h"
#include "KvCDAnalyserObject.h"
#include "KvCDContact.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCheckbox.h"
#include "KvSearchField.h"
#include "KvTableView.h"
#include "KvView.h"
#include "KvViewBorderedContainerView.h"
#include "Localization.h"

namespace {

const KvAnalyserDialogGuiSettings& settings() {
  return KvAnalyserDialogGuiSettings::defaultSettings();
}

QString text(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

// Falls back to the bold system font when the named one is not found. Chosen and other contacts
// may then share a font and differ only in colour.
QFont contactFont(const char* name) {
  if (std::optional<QFont> font = kvp::FontTable::fontWithName(QString::fromLatin1(name), 14))
    return *font;
  return kvp::FontTable::boldSystemFont(14);
}

const QString kNoContactSection = QStringLiteral("noContactSection");
const QString kContactSection = QStringLiteral("contactSection");
const QString kContactCellIdentifier = QStringLiteral("AnalyserObjectContactCell");

}  // namespace

KvAnalyserObjectContactsGuiCtrl::KvAnalyserObjectContactsGuiCtrl() = default;

// Closing here, while this class is still whole, lets virtual calls such as unloadGui reach its
// overrides; from the base destructor they no longer would.
KvAnalyserObjectContactsGuiCtrl::~KvAnalyserObjectContactsGuiCtrl() { closeSettings(); }

double KvAnalyserObjectContactsGuiCtrl::checkboxHeight() const {
  // The height is asked for the fixed popover width; without a loaded checkbox it is 0.
  return useContactsCheckbox_ ? std::ceil(useContactsCheckbox_->neededSizeForWidth(kWidth).height())
                              : 0;
}

std::unique_ptr<KvView> KvAnalyserObjectContactsGuiCtrl::loadGui() {
  const QRectF frame(0, 0, kWidth, kOpenHeight);
  auto content = std::make_unique<KvView>(frame);
  assignedContactFont_ = contactFont("HelveticaNeue-Medium");
  unassignedContactFont_ = contactFont("Helvetica-Light");
  useContactsCheckbox_ = new KvCheckbox(QRectF(0, 0, kWidth, 22), content.get());
  useContactsCheckbox_->setTitle(text("_ANALYSER_USE_CONTACTS"));
  useContactsCheckbox_->setTitleFont(settings().checkboxFont());
  useContactsCheckbox_->setTitleColor(settings().checkBoxFontColor());
  useContactsCheckbox_->setTargetAction(this,
                                        [this](KvCheckbox& sender) { changeUseContacts(&sender); });
  // Search field and table come before layoutContent, which places them together with the
  // checkbox.
  loadSearchField(content.get());
  loadTable(content.get());
  layoutContent(frame);
  return content;
}

void KvAnalyserObjectContactsGuiCtrl::unloadGui() {
  unloadTable();
  // The checkbox belongs to the content view. The null pointer tells layoutContent, the refresh
  // and changeUseContacts that there is no GUI to work on.
  useContactsCheckbox_ = nullptr;
}

void KvAnalyserObjectContactsGuiCtrl::layoutContent(const QRectF& bounds) {
  if (!useContactsCheckbox_ || !borderView()) return;
  const double b = settings().borderDistance(), d = settings().sectionDistance();
  const double x = bounds.x(), y = bounds.y(), w = bounds.width() - 2 * b;
  const double c = checkboxHeight(), sh = settings().searchFieldHeight();
  useContactsCheckbox_->setFrame(QRectF(x + b, y + b, w, c));
  searchField()->setGeometry(QRectF(x + b, y + b + c + d, w, sh).toRect());
  // With y 0, a border of 10, a checkbox of 20, section distances of 8 and a search field of 24,
  // the list starts at 70 and ends 10 above the lower edge.
  const double top = y + b + c + 2 * d + sh;
  borderView()->setFrame(QRectF(x + b, top, w, y + bounds.height() - b - top));
}

void KvAnalyserObjectContactsGuiCtrl::updateContacts() {
  // Cleared before the early returns, so without an object or a contact manager the list is empty
  // and holds no old contact pointers.
  objectsArray_.clear();
  KvCDAnalyserObject* object = currentAnalyserObject();
  if (!object) return;
  // When all contacts count, single ones cannot be chosen and cellForRow hides their checkboxes.
  showContactCheckboxes_ = !object->is_all_contacts();
  KvCOpenDatabaseManager* database = KvAnalyserOpenDatabase::of(analyserObjectMgr());
  auto* contacts =
      database ? dynamic_cast<KvCContactManager*>(database->contactManager()) : nullptr;
  if (!contacts) return;
  QList<KvCDContact*> listed;
  const QString noContactsTitle = text("_TRANSACTIONS_WITHOUT_ASSIGNED_CONTACTS");
  bool showSpecial = true;
  if (!searchString_.isEmpty()) {
    // A search that returns no value counts as one without hits, because listed is still empty
    // here.
    listed = contacts->searchDatabaseContacts(searchString_).value_or(listed);
    // The special row takes part in the search by its translated title, ignoring case.
    showSpecial = noContactsTitle.toLower().contains(searchString_.toLower());
  } else {
    listed = contacts->persons() + contacts->companies();
  }
  // Removed before any name is read, so that sorting and cells deal only with contacts that still
  // belong to a context.
  listed.removeIf([](const KvCDContact* contact) {
    return !contact || contact->isDeleted() || !contact->managedObjectContext();
  });
  // Persons and companies together, by the name they show, ignoring case in the user's locale.
  std::vector<std::pair<QString, KvCDContact*>> keyed;
  keyed.reserve(size_t(listed.size()));
  // Each name is fetched once here and not again in every comparison.
  for (KvCDContact* contact : listed)
    keyed.emplace_back(contact->representation_name_with_other_names(), contact);
  // The stable sort keeps contacts of equal name in their incoming order, which without a search
  // means persons before companies.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return QString::localeAwareCompare(a.first.toLower(), b.first.toLower()) < 0;
  });
  if (showSpecial) {
    KvAnalyserObjectRow title;
    title.kind = KvAnalyserObjectRow::Kind::Title;
    title.title = text("_SPECIAL_FEATURES");
    title.section = kNoContactSection;
    objectsArray_.push_back(title);
    KvAnalyserObjectRow special;
    special.kind = KvAnalyserObjectRow::Kind::Special;
    special.title = noContactsTitle;
    objectsArray_.push_back(special);
    // A default row separates the two sections and is left out when no contact follows. Three
    // contacts without a search give seven rows: title, special row, separator, title and the
    // three contacts.
    if (!keyed.empty()) objectsArray_.push_back(KvAnalyserObjectRow());
  }
  if (!keyed.empty()) {
    KvAnalyserObjectRow title;
    title.kind = KvAnalyserObjectRow::Kind::Title;
    title.title = text("_CONTACTS");
    title.section = kContactSection;
    objectsArray_.push_back(title);
    for (const auto& [name, contact] : keyed) {
      KvAnalyserObjectRow row;
      row.kind = KvAnalyserObjectRow::Kind::Object;
      // A plain pointer without ownership; the rows have to be rebuilt before a listed contact is
      // destroyed.
      row.object = contact;
      objectsArray_.push_back(row);
    }
  }
}

void KvAnalyserObjectContactsGuiCtrl::updateFromCurrentAnalyserObject() {
  KvCDAnalyserObject* object = currentAnalyserObject();
  // Without an object the rows stay as they are and the table is merely reloaded.
  if (object && useContactsCheckbox_) {
    const bool use = object->use_contacts();
    useContactsCheckbox_->setIsON(use);
    if (use)
      updateContacts();
    else
      objectsArray_.clear();
    // With the filter switched off only the checkbox remains, and the height below shrinks to it
    // plus the upper and lower border, for example 40 for a border of 10 and a checkbox of 20.
    searchField()->setHidden(!use);
    borderView()->setHidden(!use);
  }
  // Has to follow the rebuilding of the rows, since the cells are made from them.
  reloadTable();
  if (useContactsCheckbox_ && object)
    applyWantedHeight(object->use_contacts() ? kOpenHeight
                                             : 2 * settings().borderDistance() + checkboxHeight());
}

// Cells are reused for different rows, so every branch sets visibility, state and action anew;
// whatever is left out would remain from the row shown before.
QWidget* KvAnalyserObjectContactsGuiCtrl::cellForRow(KvTableView& table,
                                                     const KvAnalyserObjectRow& row) {
  KvCDAnalyserObject* object = currentAnalyserObject();
  if (row.kind == KvAnalyserObjectRow::Kind::Title) {
    KvAnalyserObjectAccountsTitleCell* cell = reusableTitleCell(table, row.title);
    KvCheckbox* all = cell->allCheckbox();
    if (row.section == kContactSection && object) {
      all->show();
      all->setIsON(object->is_all_contacts());
      all->setTargetAction(this, [this](KvCheckbox& sender) { changeIsAllContacts(&sender); });
    } else {
      all->setHidden(row.section == kNoContactSection);
      all->setIsON(false);
      all->setTargetAction(nullptr, nullptr);
    }
    return cell;
  }
  auto* cell =
      dynamic_cast<KvAnalyserObjectContactCell*>(reusableCell(table, kContactCellIdentifier));
  // Null when there is no cell to reuse or when it is of another type.
  if (!cell) {
    cell = new KvAnalyserObjectContactCell(QRectF(0, 0, kWidth, kRowHeight));
    cell->setObjectName(kContactCellIdentifier);
  }
  // Called after the contact is set, because that loads the symbol in black and would undo the
  // grey of a contact not chosen.
  auto styleByState = [this, cell](bool on) {
    cell->setIsOn(on);
    cell->setCellColor(on ? KvColor::blackColor() : KvColor::grayColor());
    cell->setTitleFont(on ? assignedContactFont_ : unassignedContactFont_);
  };
  if (row.kind == KvAnalyserObjectRow::Kind::Special) {
    cell->setContactToNilAndTitleTo(row.title);
    cell->setShowCheckbox(true);
    styleByState(object && object->is_using_no_contact_objects());
    cell->setCheckboxTargetAndAction(
        this, [this](KvCheckbox& sender) { changeUseNoContactObjects(&sender); });
    return cell;
  }
  // The cast relies on updateContacts, which puts nothing but contacts into rows of kind Object.
  auto* contact = static_cast<KvCDContact*>(row.object);
  cell->setContact(contact);
  if (showContactCheckboxes_) {
    cell->setShowCheckbox(true);
    styleByState(object && object->contacts().contains(contact));
    // The action captures the contact and not the cell, so it still means the right contact when
    // the cell is later reused for another row.
    cell->setCheckboxTargetAndAction(
        this, [this, contact](KvCheckbox&) { toggleConntectionToContact(contact); });
  } else {
    // When all contacts count, each looks chosen. With the action cleared, a click on the row
    // changes nothing in the object.
    cell->setShowCheckbox(false);
    cell->setCellColor(KvColor::blackColor());
    cell->setTitleFont(assignedContactFont_);
    cell->setCheckboxTargetAndAction(nullptr, nullptr);
  }
  return cell;
}

void KvAnalyserObjectContactsGuiCtrl::changeUseContacts(QObject* sender) {
  if (!useContactsCheckbox_ || sender != useContactsCheckbox_) return;
  // Read first and captured by value, because a refresh sets the checkbox again from the object.
  const bool on = useContactsCheckbox_->isON();
  applyChange([on](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
    return manager.changeUseContactsForAnalyserObject(on, object);
  });
}

void KvAnalyserObjectContactsGuiCtrl::changeIsAllContacts(QObject* sender) {
  applyCheckboxChange(sender,
                      &KvCAnalyserObjectManagerProtocol::changeIsAllContactsForAnalyserObject);
}

void KvAnalyserObjectContactsGuiCtrl::changeUseNoContactObjects(QObject* sender) {
  applyCheckboxChange(
      sender, &KvCAnalyserObjectManagerProtocol::changeIsUsingNoContactObjectsForAnalyserObject);
}

void KvAnalyserObjectContactsGuiCtrl::toggleConntectionToContact(KvCDContact* contact) {
  KvCDAnalyserObject* current = currentAnalyserObject();
  if (!contact || !current) return;
  // The object's own contacts decide between adding and removing, not the checkbox, which the
  // click has already switched.
  const bool contained = current->contacts().contains(contact);
  applyChange(
      [contact, contained](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        return contained ? manager.removeContactFromAnalyserObject(contact, object)
                         : manager.addContactToAnalyserObject(contact, object);
      });
}
