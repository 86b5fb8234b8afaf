/*
 * Fills the contacts table and keeps the section's pane in step with the selected rows. The
 * manager's persons and companies are joined in contactsToShow_, while a search string fills
 * searchResult_ and sets searchIsActive_. Row 0 is a header, so the entry at index i stands in row
 * i + 1. A changed selection ends in updateGuiFromSelection, which turns rows into entries and
 * picks the pane. When the manager reports new lists, a selection with a vanished contact is
 * cleared first, then the lists are rebuilt, and last the remaining entries are selected at their
 * new rows.
 */
#include "KvContactDatasourceCtrl.h"

#include <QtCore/QEvent>
#include <QtCore/QSet>

#include <algorithm>

#include "KvCAddressBookPerson.h"
#include "KvCContactManager.h"
#include "KvCDAccountRelationship.h"
#include "KvCDContact.h"
#include "KvContactABImportViewCtrl.h"
#include "KvContactCellView.h"
#include "KvContactEditPaneCtrl.h"
#include "KvContactHeaderCellView.h"
#include "KvContactMergeInfoViewCtrl.h"
#include "KvContactTableRowView.h"
#include "KvContactsSectionGuiCtrl.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "StringMatching.h"

namespace {

const int kFold = 3;  // case- and diacritic-insensitive

int compareFolded(const QString& a, const QString& b) {
  return QString::compare(kvp::StringMatching::fold(a, kFold), kvp::StringMatching::fold(b, kFold));
}

// Sorts by name: non-empty names first, alphabetically ignoring case and diacritics; empty ones
// equal among themselves. Each name is folded once, not at every comparison.
void sortByName(QList<KvCDContact*>& contacts) {
  // The sort is stable, so contacts with equal folded names keep the manager's order. The names
  // "Zoe", "" and "adam" come out as "adam", "Zoe", "".
  std::vector<std::pair<QString, KvCDContact*>> keyed;
  keyed.reserve(size_t(contacts.size()));
  for (KvCDContact* contact : contacts)
    keyed.emplace_back(
        kvp::StringMatching::fold(contact->representation_name_with_other_names(), kFold), contact);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    // Decided before the texts are compared, since an empty string would otherwise sort to the
    // front.
    if (a.first.isEmpty() || b.first.isEmpty()) return !a.first.isEmpty() && b.first.isEmpty();
    return QString::compare(a.first, b.first) < 0;
  });
  for (qsizetype i = 0; i < contacts.size(); ++i) contacts[i] = keyed[size_t(i)].second;
}

// One key of the search order: a present value (empty counts) before a missing one.
int compareKey(const QString& a, const QString& b) {
  // Null and empty differ here: an empty value against a null one gives -1, while an empty value
  // against "Eva" is compared as text and also comes first. Two nulls tie, which lets the next key
  // decide.
  if (!a.isNull() && !b.isNull()) return compareFolded(a, b);
  if (!a.isNull()) return -1;
  if (!b.isNull()) return 1;
  return 0;
}

// The values both kinds of entry are ordered by, so that searchOrderLess need not care whether a
// name comes from the database or the address book.
struct SearchKeys {
  bool isPerson;
  QString first, last, nick, company;
};

SearchKeys keysOf(const KvContactDatasourceCtrl::Entry& entry) {
  if (entry.contact)
    return {entry.contact->is_person(), entry.contact->first_name(), entry.contact->last_name(),
            entry.contact->nick_name(), entry.contact->company_name()};
  // An entry without a contact must carry a person here, as the pointer is followed unchecked.
  const KvCAddressBookPerson& p = *entry.person;
  return {!p.is_company_contact(), p.first_name(), p.last_name(), p.nick_name(), p.company_name()};
}

std::shared_ptr<SVGData> contactSymbol(bool person, const KvColor& color) {
  std::shared_ptr<SVGData> svg =
      SVGData::svgNamed(person ? QStringLiteral("svg/contact_person.svg")
                               : QStringLiteral("svg/contact_company.svg"));
  if (svg) svg->setMainColor(color.systemColor());
  return svg;
}

bool isGone(const KvCDContact* contact) {
  // A null contact does not count as gone: entries from the address book have none, and
  // validateSelections must not clear the selection because of them.
  return contact && (contact->isDeleted() || !contact->managedObjectContext());
}

}  // namespace

bool KvContactDatasourceCtrl::Entry::operator==(const Entry& other) const {
  // Contacts are equal by identity, not by content, and a contact never equals an address-book
  // person. The lookups with Entry{contact, nullptr} in this class rely on that.
  if (contact || other.contact) return contact == other.contact;
  if (!person || !other.person) return person == other.person;
  return person->isEqual(*other.person);
}

KvContactDatasourceCtrl::KvContactDatasourceCtrl(KvContactsSectionGuiCtrl* section)
    : section_(section) {
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
}

KvContactDatasourceCtrl::~KvContactDatasourceCtrl() {
  // Takes this object out of the table's data source and event filter and off the manager's list,
  // so that neither calls it after its end.
  setTableView(nullptr);
  if (manager_) manager_->removeContactListGuiController(this);
}

void KvContactDatasourceCtrl::setContactManager(KvCContactManagerInterface* manager) {
  // Any other implementation of the interface casts to null and is treated like no manager at all,
  // which empties both lists.
  auto* contacts = dynamic_cast<KvCContactManager*>(manager);
  if (contacts == manager_) return;
  if (manager_) manager_->removeContactListGuiController(this);
  manager_ = contacts;
  // Both lists anew, the table reloaded once.
  reloadDeferred_ = true;
  updatePersonArray();
  updateCompaniesArray();
  reloadDeferred_ = false;
  reloadData();
  if (manager_) manager_->addContactListGuiController(this);
}

void KvContactDatasourceCtrl::setTableView(KvTableView* table) {
  if (table_ == table) return;
  if (table_) {
    // Without this the old table would go on asking this object for rows, and its events would
    // still be filtered here.
    table_->setDataSource(nullptr);
    if (table_->osxTableView()) table_->osxTableView()->removeEventFilter(this);
  }
  table_ = table;
  if (!table_) return;
  table_->setDataSource(this);
  if (KvOsxTableView* inner = table_->osxTableView()) {
    inner->setAllowsMultipleSelection(true);
    inner->installEventFilter(this);
  }
  table_->reloadData();
}

QList<KvContactElement> KvContactDatasourceCtrl::currentSelectedContacts() const {
  QList<KvContactElement> elements;
  for (const Entry& entry : currentSelectedContacts_) elements << entry.element();
  return elements;
}

void KvContactDatasourceCtrl::reloadData() {
  if (table_ && !reloadDeferred_) table_->reloadData();
}

// ---- Lists ------------------------------------------------------------------------------------

void KvContactDatasourceCtrl::updatePersonArray() {
  const QSet<KvCDContact*> old(personsArray_.begin(), personsArray_.end());
  // The old contacts are compared by address only and never followed, so this also works for
  // contacts deleted since the last update.
  contactsToShow_.erase(std::remove_if(contactsToShow_.begin(), contactsToShow_.end(),
                                       [&old](const Entry& e) { return old.contains(e.contact); }),
                        contactsToShow_.end());
  personsArray_ = manager_ ? manager_->persons() : QList<KvCDContact*>();
  sortByName(personsArray_);
  QList<Entry> persons;
  for (KvCDContact* contact : personsArray_) persons << Entry{contact, nullptr};
  // Persons go in front of what is left, and updateCompaniesArray appends at the end. Persons
  // therefore stay before companies whichever of the two lists is renewed.
  contactsToShow_ = persons + contactsToShow_;
  reloadData();
}

void KvContactDatasourceCtrl::updateCompaniesArray() {
  const QSet<KvCDContact*> old(companiesArray_.begin(), companiesArray_.end());
  contactsToShow_.erase(std::remove_if(contactsToShow_.begin(), contactsToShow_.end(),
                                       [&old](const Entry& e) { return old.contains(e.contact); }),
                        contactsToShow_.end());
  companiesArray_ = manager_ ? manager_->companies() : QList<KvCDContact*>();
  sortByName(companiesArray_);
  for (KvCDContact* contact : companiesArray_) contactsToShow_ << Entry{contact, nullptr};
  reloadData();
}

// ---- Search -----------------------------------------------------------------------------------

void KvContactDatasourceCtrl::setSearchString(const QString& text) {
  // QString calls a null and an empty string equal, so nullness is compared as well; a change from
  // null to empty still runs the update.
  if (text == searchString_ && text.isNull() == searchString_.isNull()) return;
  searchString_ = text;
  updateSearch();
}

void KvContactDatasourceCtrl::updateSearch() {
  if (!searchString_.isEmpty()) {
    searchForContactsWithString(searchString_);
    searchIsActive_ = true;
  } else {
    // Without a search text the full list is put together anew from the two arrays, each already
    // sorted by name.
    contactsToShow_.clear();
    for (KvCDContact* contact : personsArray_) contactsToShow_ << Entry{contact, nullptr};
    for (KvCDContact* contact : companiesArray_) contactsToShow_ << Entry{contact, nullptr};
    searchIsActive_ = false;
  }
  reloadData();
}

void KvContactDatasourceCtrl::searchForContactsWithString(const QString& text) {
  searchResult_.clear();
  if (!manager_) return;
  // For both searches nullopt counts as no hits, so contacts from the database are shown even when
  // the address book answers nothing.
  const std::optional<QList<KvCAddressBookPerson>> people =
      text.isEmpty() ? std::nullopt : manager_->searchAddressbookContacts(text);
  const std::optional<QList<KvCDContact*>> found = manager_->searchDatabaseContacts(text);
  const QList<KvCDContact*> database = found.value_or(QList<KvCDContact*>());
  for (KvCDContact* contact : database) searchResult_ << Entry{contact, nullptr};
  for (const KvCAddressBookPerson& person : people.value_or(QList<KvCAddressBookPerson>())) {
    // A person who matches a database hit is left out. With Anna in the database and Anna and Bert
    // in the address book, Anna appears once, as a contact. Bert gets an entry with its own copy,
    // because the list of people ends with this call.
    const bool twin = std::any_of(database.begin(), database.end(), [&](KvCDContact* contact) {
      return KvCContactManager::isEqualContactToAddressBookContact(contact, &person);
    });
    if (!twin)
      searchResult_ << Entry{nullptr, std::make_shared<const KvCAddressBookPerson>(person)};
  }
  std::stable_sort(searchResult_.begin(), searchResult_.end(), searchOrderLess);
}

bool KvContactDatasourceCtrl::searchOrderLess(const Entry& a, const Entry& b) {
  // Database contacts come before address-book persons, and within each group persons before
  // companies; names decide only after that. Of two persons called Adler, one with the first name
  // Eva and one with none, the last names tie and Eva goes first, because a present key beats a
  // missing one.
  if (bool(a.contact) != bool(b.contact)) return bool(a.contact);
  const SearchKeys x = keysOf(a), y = keysOf(b);
  if (x.isPerson != y.isPerson) return x.isPerson;
  const QList<std::pair<QString, QString>> keys =
      x.isPerson
          ? QList<std::pair<QString, QString>>{{x.last, y.last},
                                               {x.first, y.first},
                                               {x.nick, y.nick}}
          : QList<std::pair<QString, QString>>{
                {x.company, y.company}, {x.last, y.last}, {x.first, y.first}, {x.nick, y.nick}};
  for (const auto& [left, right] : keys)
    if (const int order = compareKey(left, right)) return order < 0;
  return false;
}

// ---- Table ------------------------------------------------------------------------------------

int KvContactDatasourceCtrl::numberOfRowsInTableView(KvTableView& table) {
  // Any other table gets no rows, not even the header. For the section's own table 5 entries make
  // 6 rows.
  if (!section_ || &table != section_->contactsTableView()) return 0;
  return int(shownEntries().size()) + 1;
}

std::optional<double> KvContactDatasourceCtrl::heightOfRow(KvTableView&, int row) {
  return row == 0 ? 20.0 : 40.0;
}

QWidget* KvContactDatasourceCtrl::rowViewForRow(KvTableView& table, int /*row*/) {
  if (KvTableRowView* reused =
          table.osxTableView()->makeRowViewWithIdentifier(QStringLiteral("rowView")))
    return reused;
  return new KvContactTableRowView();
}

QWidget* KvContactDatasourceCtrl::viewForRow(KvTableView& table, int row) {
  KvOsxTableView* inner = table.osxTableView();
  if (row == 0) {
    auto* header = dynamic_cast<KvContactHeaderCellView*>(
        inner->makeViewWithIdentifier(QStringLiteral("ContactHeaderCell")));
    if (!header) {
      header = new KvContactHeaderCellView(QRectF(0, 0, 200, 20));
      header->setObjectName(QStringLiteral("ContactHeaderCell"));
    }
    header->setTitleColor(KvColor::kavaroContactTextFontColor());
    header->setCountColor(KvColor::kavaroContactLabelFontColor());
    header->setDetailText(searchIsActive_ ? kvp::tr("_CONTACT_FOUND_CONTACTS")
                                          : kvp::tr("_CONTACTS"));
    header->setCountText(QString::number(shownEntries().size()));
    return header;
  }
  const QList<Entry>& entries = shownEntries();
  // Row 1 shows entries[0]. A row past the end gets no view instead of an access outside the list.
  if (row - 1 >= entries.size()) return nullptr;
  const Entry& entry = entries[row - 1];
  auto* cell = dynamic_cast<KvContactCellView*>(
      inner->makeViewWithIdentifier(QStringLiteral("ContactCellView")));
  if (!cell) {
    cell = new KvContactCellView(QRectF(0, 0, 200, 40));
    cell->setObjectName(QStringLiteral("ContactCellView"));
  }
  // A reused cell still has the background and the badge of the row it showed before.
  cell->setBgColor(std::nullopt);
  cell->setIsAddressbookContact(false);
  if (searchIsActive_ && entry.person)
    adjustContactRowViewWithABContact(cell, entry.person.get());
  else
    adjustContactRowViewWithNormalContact(cell, entry.contact);
  // Comes after the texts: setContactName colours by the style the cell remembers, which in a
  // reused cell belongs to its former row. This call sets the style and both colours for the
  // present one.
  cell->setBackgroundStyle(inner->selectedRowIndexes().count(row) ? 1 : 0);
  return cell;
}

QString KvContactDatasourceCtrl::firstBankNameOfContact(KvCDContact* contact) {
  if (!contact) return QString();
  QList<KvCDAccountRelationship*> relations = contact->account_relationship();
  // Sorting makes the chosen bank independent of the order in which the relations are delivered.
  // The keys are compared as text, one after the other: a bank_id of "100" comes before "20". If
  // the relation with "100" has no bank name, the name of the one with "20" is used.
  std::stable_sort(relations.begin(), relations.end(),
                   [](KvCDAccountRelationship* a, KvCDAccountRelationship* b) {
                     const QString x[] = {a->bank_id(), a->bic(), a->account_id(), a->iban()};
                     const QString y[] = {b->bank_id(), b->bic(), b->account_id(), b->iban()};
                     for (int i = 0; i < 4; ++i)
                       if (const int order = QString::compare(x[i], y[i])) return order < 0;
                     return false;
                   });
  for (KvCDAccountRelationship* relation : relations)
    if (!relation->isDeleted() && !relation->bank_name().isEmpty()) return relation->bank_name();
  return QString();
}

void KvContactDatasourceCtrl::adjustContactRowViewWithNormalContact(KvContactCellView* cell,
                                                                    KvCDContact* contact) {
  if (!cell || !contact || isGone(contact)) return;
  const QImage image = contact->image();
  if (!image.isNull() && image.width() > 0 && image.height() > 0) {
    cell->setContactImage(image);
  } else {
    cell->setContactSVG(contactSymbol(
        contact->is_person(), contact->colorObject().value_or(KvColor(0.1, 0.1, 0.1, 1.0))));
  }
  const QString name = contact->representation_name_with_other_names();
  // An empty name is passed on as null, since only null makes the cell show its placeholder.
  cell->setContactName(name.isEmpty() ? QString() : name);
  // The second line prefers a bank name. Without one a person shows the company's name, and a
  // company shows full_name.
  QString second = firstBankNameOfContact(contact);
  if (second.isEmpty())
    second = contact->is_person() ? contact->company_name() : contact->full_name();
  cell->setAdditionalText(second);
  cell->setIsAddressbookContact(false);
}

void KvContactDatasourceCtrl::adjustContactRowViewWithABContact(
    KvContactCellView* cell, const KvCAddressBookPerson* person) {
  if (!cell || !person) return;
  const QImage image = person->image();
  if (!image.isNull() && image.width() > 0 && image.height() > 0)
    cell->setContactImage(image);
  else
    cell->setContactSVG(contactSymbol(!person->is_company_contact(), KvColor(0.1, 0.1, 0.1, 1.0)));
  cell->setContactName(person->is_company_contact() ? person->company_name() : person->full_name());
  // Only the first e-mail entry is used. With no entry, or none under the key "email", the second
  // line is empty.
  const QVariantList emails = person->emails();
  cell->setAdditionalText(emails.isEmpty()
                              ? QString()
                              : emails.first().toMap().value(QStringLiteral("email")).toString());
  cell->setIsAddressbookContact(true);
}

// ---- Selection --------------------------------------------------------------------------------

bool KvContactDatasourceCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (!table_ || watched != table_->osxTableView()) return QObject::eventFilter(watched, event);
  if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::KeyPress)
    return QObject::eventFilter(watched, event);
  // The table acts first; the panes then follow its selection.
  QPointer<QObject> guard(watched);
  // Calling event directly goes past the event filters, so it does not lead back here. The true
  // returned below then tells Qt that the event has been dealt with; with false the table would
  // get the same click or key a second time.
  watched->event(event);
  // Handling the event may have destroyed the table, in which case there is no selection left to
  // follow.
  if (guard) tableViewSelectionDidChange();
  return true;
}

void KvContactDatasourceCtrl::selectRows(const std::set<int>& rows) {
  if (!table_) return;
  // Changes the table's selection only. The callers in this class run updateGuiFromSelection
  // afterwards to bring the pane along.
  table_->osxTableView()->selectRowIndexes(rows, false);
}

void KvContactDatasourceCtrl::tableViewSelectionDidChange() {
  if (!table_) return;
  KvOsxTableView* inner = table_->osxTableView();
  // This is a copy, so row 0 can be taken out and the rest written back: a selection of rows 0 to
  // 2 becomes rows 1 and 2.
  std::set<int> rows = inner->selectedRowIndexes();
  if (rows.count(0)) {
    // The header can't be selected.
    rows.erase(0);
    inner->selectRowIndexes(rows, false);
  }
  // A click or key that leaves the same rows selected ends here, so the pane is not set up again
  // under the user.
  if (rows == lastSelection_) return;
  updateGuiFromSelection();
}

bool KvContactDatasourceCtrl::selectContact(KvCDContact* contact) {
  // Null clears the selection and answers false. A contact not found in contactsToShow_ answers
  // false too, but leaves the selection as it is.
  if (!contact) {
    deselectAllRows();
    return false;
  }
  const qsizetype index = contactsToShow_.indexOf(Entry{contact, nullptr});
  if (index < 0) return false;
  selectRows({int(index) + 1});
  if (table_) table_->osxTableView()->scrollRowToVisible(int(index) + 1);
  updateGuiFromSelection();
  return true;
}

void KvContactDatasourceCtrl::deselectAllRows() {
  if (table_) table_->osxTableView()->selectRowIndexes({}, false);
  updateGuiFromSelection();
}

void KvContactDatasourceCtrl::updateGuiFromSelection() {
  std::set<int> rows = table_ ? table_->osxTableView()->selectedRowIndexes() : std::set<int>();
  rows.erase(0);
  // Recorded here for every route, so that tableViewSelectionDidChange compares with the rows the
  // pane was last set up for, even if they were selected by code.
  lastSelection_ = rows;
  const QList<Entry>& entries = shownEntries();
  // Several rows lead to the merge pane, one row to the pane for its kind of entry, and no row or
  // one past the end to no pane. Row 3 alone, for example, means entries[2].
  if (rows.size() > 1) {
    currentSelectedContacts_.clear();
    for (int row : rows)
      if (row - 1 < entries.size()) currentSelectedContacts_ << entries[row - 1];
    showMergeInfoPane();
  } else if (rows.empty() || *rows.begin() - 1 >= entries.size()) {
    currentSelectedContacts_.clear();
    if (section_) section_->setContactContentViewCtrl(nullptr);
  } else {
    // A copy, not a reference: it holds on to the person while the pane calls below run, even if
    // the lists should change meanwhile.
    const Entry entry = entries[*rows.begin() - 1];
    currentSelectedContacts_ = {entry};
    if (entry.contact) {
      showContactEditPaneWithContact(entry.contact);
    } else if (entry.person) {
      showABImportPane(entry.person);
    } else {
      currentSelectedContacts_.clear();
      if (section_) section_->setContactContentViewCtrl(nullptr);
    }
  }
  // Told last, when the selected entries and the pane are both up to date.
  if (section_) section_->contactSelectionDidChange();
}

void KvContactDatasourceCtrl::showMergeInfoPane() {
  if (!section_) return;
  // A pane of the right type is kept and only given its new data. With no pane at all the cast
  // gives null, and a new one is made.
  if (auto* pane = dynamic_cast<KvContactMergeInfoViewCtrl*>(section_->contactContentViewCtrl())) {
    pane->setContactsSectionGuiCtrl(section_);
    return;
  }
  auto pane = std::make_unique<KvContactMergeInfoViewCtrl>(QRectF(0, 0, 300, 300));
  pane->setContactsSectionGuiCtrl(section_);
  section_->setContactContentViewCtrl(std::move(pane));
}

void KvContactDatasourceCtrl::showContactEditPaneWithContact(KvCDContact* contact) {
  if (!section_) return;
  if (auto* pane = dynamic_cast<KvContactEditPaneCtrl*>(section_->contactContentViewCtrl())) {
    // The manager is set on a kept pane too, as setContactManager may have changed it since the
    // pane was made.
    pane->setContactManager(manager_);
    pane->setContact(contact);
    return;
  }
  auto pane = std::make_unique<KvContactEditPaneCtrl>(QRectF(0, 0, 300, 300));
  pane->setLoadGuiForSimpleModus(false);
  pane->setContactManager(manager_);
  pane->setContact(contact);
  // The section takes ownership, so the pane is fully set up before this line; afterwards the
  // local pointer is null.
  section_->setContactContentViewCtrl(std::move(pane));
}

void KvContactDatasourceCtrl::showABImportPane(
    const std::shared_ptr<const KvCAddressBookPerson>& person) {
  if (!section_) return;
  if (auto* pane = dynamic_cast<KvContactABImportViewCtrl*>(section_->contactContentViewCtrl())) {
    pane->setABContactWithContactsSectionGuiCtrl(person, section_);
    return;
  }
  auto pane = std::make_unique<KvContactABImportViewCtrl>(QRectF(0, 0, 300, 300));
  // The pane has no controls yet at this point and only stores the person. It fills them in when
  // the section has it build them.
  pane->setABContactWithContactsSectionGuiCtrl(person, section_);
  section_->setContactContentViewCtrl(std::move(pane));
}

// ---- Contact manager --------------------------------------------------------------------------

void KvContactDatasourceCtrl::personListUpdated() {
  // The order matters. A selection with a deleted contact is cleared first, so that nothing later
  // tries to restore it. The search then runs on the renewed lists, and only after that do the
  // rows hold their final entries for the selection to be looked up in.
  validateSelections();
  updatePersonArray();
  updateSearch();
  restoreSelectionInTableView();
}

void KvContactDatasourceCtrl::companiesListUpdated() {
  validateSelections();
  updateCompaniesArray();
  updateSearch();
  restoreSelectionInTableView();
}

void KvContactDatasourceCtrl::bothListsUpdated() {
  validateSelections();
  // Holds back the reloads of the two list updates, so the table never shows new persons beside
  // old companies. The updateSearch below reloads it once for both.
  reloadDeferred_ = true;
  updatePersonArray();
  updateCompaniesArray();
  reloadDeferred_ = false;
  updateSearch();
  restoreSelectionInTableView();
}

void KvContactDatasourceCtrl::validateSelections() {
  for (const Entry& entry : currentSelectedContacts_)
    if (isGone(entry.contact)) {
      // Clears currentSelectedContacts_, the very list this loop runs over, so the method must
      // return right after it. One vanished contact is enough to drop the whole selection.
      deselectAllRows();
      return;
    }
}

void KvContactDatasourceCtrl::restoreSelectionInTableView() {
  if (currentSelectedContacts_.isEmpty()) return;
  // An address-book person is in neither database list: it leaves the selection (and, the
  // search having been run again, the rows show what the lists hold).
  currentSelectedContacts_.erase(
      std::remove_if(currentSelectedContacts_.begin(), currentSelectedContacts_.end(),
                     [this](const Entry& e) {
                       return !personsArray_.contains(e.contact) &&
                              !companiesArray_.contains(e.contact);
                     }),
      currentSelectedContacts_.end());
  if (currentSelectedContacts_.isEmpty() || !table_) return;
  // Entries may have moved, so their rows are looked up again: a contact from row 3 is selected in
  // row 4 if a new name now sorts before it. One that the present search does not show gets no row
  // and drops out of the selection in updateGuiFromSelection.
  std::set<int> rows;
  const QList<Entry>& entries = shownEntries();
  for (const Entry& entry : currentSelectedContacts_)
    if (const qsizetype index = entries.indexOf(entry); index >= 0) rows.insert(int(index) + 1);
  selectRows(rows);
  updateGuiFromSelection();
}

void KvContactDatasourceCtrl::contactWillBeDeleted(KvCDContact* contact) {
  if (section_) section_->cancelSearching();
  // Clearing the selection also removes the pane from the section, so no edit pane is left holding
  // a contact that is about to disappear.
  if (currentSelectedContacts_.contains(Entry{contact, nullptr})) deselectAllRows();
}

void KvContactDatasourceCtrl::updateContactKeyPath(KvCDContact* contact, const QString&) {
  // Redraws the whole row whichever property changed, and leaves the order alone: a renamed
  // contact keeps its row until the lists are updated. A contact that is not among the shown
  // entries gives -1 and needs no redraw.
  const qsizetype index = shownEntries().indexOf(Entry{contact, nullptr});
  if (index < 0 || !table_ || isGone(contact)) return;
  table_->reloadDataForRowIndexesColumnIndexes({int(index) + 1}, {0});
}

void KvContactDatasourceCtrl::contactsManagerWillDeallocate(KvCContactManager* manager) {
  // Only forgets the pointer, so that neither the destructor nor a later setContactManager calls a
  // manager that no longer exists.
  if (manager == manager_) manager_ = nullptr;
}

// Header and cells get their colours when viewForRow fills them, so a reload is enough to repaint
// them in the new theme.
void KvContactDatasourceCtrl::colorThemeDidChange() { reloadData(); }
