#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>
#include <set>

#include "KvCContactListGuiProtocol.h"
#include "KvContactDatasourceCtrlInterface.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvTableView.h"

class KvCAddressBookPerson;
class KvCContactManager;
class KvContactCellView;
class KvContactsSectionGuiCtrl;

// The data source and delegate of the contacts list: a header row, then the database's persons
// and companies by name; while searching, the database contacts and the address-book persons
// that match (a person with a database twin left out) in the search order. The selection
// decides the section's pane: the edit pane for one contact, the import pane for one
// address-book person, the merge hint for several, the placeholder for none; a pane of the
// needed kind is reused. Registered with the contact manager while it has one. Main thread
// only.
class KvContactDatasourceCtrl : public QObject,
                                public KvContactDatasourceCtrlInterface,
                                public KvTableViewDataSource,
                                public KvCContactListGuiProtocol {
 public:
  // One entry of the list: a database contact or an address-book person (shared with the
  // panes that show it).
  struct Entry {
    KvCDContact* contact = nullptr;
    std::shared_ptr<const KvCAddressBookPerson> person;
    bool operator==(const Entry& other) const;
    KvContactElement element() const { return {contact, person.get()}; }
  };

  explicit KvContactDatasourceCtrl(KvContactsSectionGuiCtrl* section);
  ~KvContactDatasourceCtrl() override;

  // ---- KvContactDatasourceCtrlInterface.
  void setContactManager(KvCContactManagerInterface* manager) override;
  KvCContactManager* contactManager() const { return manager_; }
  void setTableView(KvTableView* table) override;
  QList<KvContactElement> currentSelectedContacts() const override;
  bool selectContact(KvCDContact* contact) override;
  void deselectAllRows() override;
  void setSearchString(const QString& text) override;
  const QString& searchString() const { return searchString_; }
  bool searchIsActive() const override { return searchIsActive_; }
  void reloadData() override;

  void updateSearch();
  // The entries of the rows 1…n, header excluded.
  const QList<Entry>& shownEntries() const {
    return searchIsActive_ ? searchResult_ : contactsToShow_;
  }
  const QList<Entry>& selectedEntries() const { return currentSelectedContacts_; }
  const QList<KvCDContact*>& personsArray() const { return personsArray_; }
  const QList<KvCDContact*>& companiesArray() const { return companiesArray_; }

  // ---- Table (KvTableViewDataSource) and selection.
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;
  QWidget* rowViewForRow(KvTableView& table, int row) override;
  // Runs after every selection change of the list: the header row leaves the selection and the
  // section gets the pane for what is selected.
  void tableViewSelectionDidChange();
  void updateGuiFromSelection();

  // Fills a cell; nothing without cell or entry.
  static void adjustContactRowViewWithNormalContact(KvContactCellView* cell, KvCDContact* contact);
  static void adjustContactRowViewWithABContact(KvContactCellView* cell,
                                                const KvCAddressBookPerson* person);
  // The bank name of the contact's first bank account (by bank id, BIC, account id, IBAN) that
  // has one; null without.
  static QString firstBankNameOfContact(KvCDContact* contact);
  // The search order: database contacts before address-book persons, persons before
  // companies, then the name keys; true when `a` comes first.
  static bool searchOrderLess(const Entry& a, const Entry& b);

  // ---- KvCContactListGuiProtocol.
  void personListUpdated() override;
  void companiesListUpdated() override;
  void bothListsUpdated() override;
  void contactWillBeDeleted(KvCDContact* contact) override;
  void updateContactKeyPath(KvCDContact* contact, const QString& keyPath) override;
  void contactsManagerWillDeallocate(KvCContactManager* manager) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updatePersonArray();
  void updateCompaniesArray();
  void searchForContactsWithString(const QString& text);
  void validateSelections();
  void restoreSelectionInTableView();
  void selectRows(const std::set<int>& rows);
  void showMergeInfoPane();
  void showContactEditPaneWithContact(KvCDContact* contact);
  void showABImportPane(const std::shared_ptr<const KvCAddressBookPerson>& person);
  void colorThemeDidChange();

  KvContactsSectionGuiCtrl* section_;     // owns this data source
  KvCContactManager* manager_ = nullptr;  // not owned; forgotten when it goes
  QPointer<KvTableView> table_;
  QList<Entry> currentSelectedContacts_;
  QList<KvCDContact*> personsArray_, companiesArray_;
  QList<Entry> contactsToShow_, searchResult_;
  QString searchString_;
  bool searchIsActive_ = false;
  bool reloadDeferred_ = false;  // while both lists are rebuilt: one reload at the end
  std::set<int> lastSelection_;
};
