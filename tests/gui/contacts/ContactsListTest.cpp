// The contacts list over a real store: rows, header, search with address-book persons, the
// search order, the selection and the panes it chooses, and the list's answers to the manager.
#include <QtCore/QFile>
#include <QtTest/QTest>

#include "ContactsTestSupport.h"
#include "AddressBook.h"
#include "KvCAddressBookPerson.h"
#include "KvCDAccountRelationship.h"
#include "KvContactABImportViewCtrl.h"
#include "KvContactCellView.h"
#include "KvContactDatasourceCtrl.h"
#include "KvContactEditPaneCtrl.h"
#include "KvContactHeaderCellView.h"
#include "KvContactMergeInfoViewCtrl.h"
#include "KvContactNoSelectionViewCtrl.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvSearchField.h"
#include "KvTableView.h"
#include "Localization.h"
#include "SVGData.h"
#include "UserDefaults.h"

namespace {

using contactstest::waitFor;
using Entry = KvContactDatasourceCtrl::Entry;

class ContactsList : public contactstest::ContactsWindowFixture {
 protected:
  void SetUp() override {
    ContactsWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    list = dynamic_cast<KvContactDatasourceCtrl*>(section->contactDatasourceCtrl());
    ASSERT_TRUE(list);
    table = section->contactsTableView();
    ASSERT_TRUE(table);
  }
  void TearDown() override {
    // Cells the table took back belong to it; the others to the test.
    for (const QPointer<QWidget>& cell : made)
      if (cell && !cell->parentWidget()) delete cell.data();
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        QVariant(), kvp::AddressBook::folderDefaultsKey());
    ContactsWindowFixture::TearDown();
  }
  // The cells the list makes for a row (owned by the test, as the table would own them).
  KvContactHeaderCellView* header() {
    made.emplace_back(list->viewForRow(*table, 0));
    return dynamic_cast<KvContactHeaderCellView*>(made.back().data());
  }
  KvContactCellView* cell(int row) {
    made.emplace_back(list->viewForRow(*table, row));
    return dynamic_cast<KvContactCellView*>(made.back().data());
  }
  QStringList shownNames() {
    QStringList names;
    for (int row = 1; row < list->numberOfRowsInTableView(*table); ++row)
      names << cell(row)->contactName();
    return names;
  }
  // An address book of vCards in a folder of its own.
  void writeAddressBook(const QString& cards) {
    QFile file(QDir(dir.path()).filePath(QStringLiteral("book/cards.vcf")));
    QDir(dir.path()).mkpath(QStringLiteral("book"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cards.toUtf8());
    file.close();
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        QDir(dir.path()).filePath(QStringLiteral("book")), kvp::AddressBook::folderDefaultsKey());
  }
  void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    KvOsxTableView* inner = table->osxTableView();
    const QRectF rect = inner->rectOfRow(row);
    QTest::mouseClick(inner, Qt::LeftButton, modifiers,
                      QPoint(20, int(rect.center().y() - inner->scrollOffset())));
  }

  KvContactDatasourceCtrl* list = nullptr;
  KvTableView* table = nullptr;
  std::vector<QPointer<QWidget>> made;
};

TEST_F(ContactsList, EmptyDatabaseShowsOnlyTheHeader) {
  EXPECT_EQ(list->numberOfRowsInTableView(*table), 1);
  EXPECT_EQ(header()->detailText(), kvp::tr("_CONTACTS"));
  EXPECT_EQ(header()->countText(), QStringLiteral("0"));
  EXPECT_EQ(list->heightOfRow(*table, 0), 20.0);
  // The header can't be selected.
  clickRow(0);
  EXPECT_TRUE(table->osxTableView()->selectedRowIndexes().empty());
  EXPECT_TRUE(list->currentSelectedContacts().isEmpty());
  EXPECT_TRUE(dynamic_cast<KvContactNoSelectionViewCtrl*>(section->contactContentViewCtrl()));
}

TEST_F(ContactsList, PersonsThenCompaniesByNameAndTheirCells) {
  company(QStringLiteral("Zebra Ltd"));
  KvCDContact* zoe = person(QStringLiteral("Zoe"), QStringLiteral("Adams"));
  person(QStringLiteral("anna"), QStringLiteral("Berg"));
  company(QStringLiteral("acme"));
  KvCDContact* nameless = person(QString(), QString());
  // A changed name moves its row at the next list update.
  contacts->guiUpdateBothLists();
  EXPECT_EQ(shownNames(), (QStringList{"anna Berg", "Zoe Adams", kvp::tr("_CONTACT_WITHOUT_NAME"),
                                       "acme", "Zebra Ltd"}));
  EXPECT_EQ(header()->countText(), QStringLiteral("5"));
  EXPECT_EQ(list->heightOfRow(*table, 1), 40.0);
  // A nameless contact shows the placeholder in the placeholder colour.
  KvContactCellView* placeholder = cell(3);
  EXPECT_TRUE(placeholder->isPlaceholderName());
  EXPECT_EQ(placeholder->nameTextField()->textColor(),
            KvColor::kavaroContactPlaceholderFontColor());
  Q_UNUSED(nameless);
  // Without picture and colour the symbol is dark grey; the second line is the bank's name of
  // the first account in the list's own order.
  contacts->setColorForContact(std::nullopt, zoe);
  contacts->setCompanyNameForContact(QStringLiteral("Adams & Co"), zoe);
  KvContactCellView* zoeCell = cell(2);
  ASSERT_TRUE(zoeCell->contactSVG());
  EXPECT_EQ(zoeCell->contactSVG()->mainColor(), KvColor(0.1, 0.1, 0.1, 1.0).systemColor());
  EXPECT_EQ(zoeCell->additionalText(), QStringLiteral("Adams & Co"));
  contacts->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
      QStringLiteral("20000000"), QStringLiteral("1"), QStringLiteral("Second Bank"), QString(),
      QString(), std::nullopt, QString(), zoe);
  contacts->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
      QStringLiteral("10000000"), QStringLiteral("2"), QStringLiteral("First Bank"), QString(),
      QString(), std::nullopt, QString(), zoe);
  EXPECT_EQ(cell(2)->additionalText(), QStringLiteral("First Bank"));
}

TEST_F(ContactsList, SearchWithAddressBookAndTwins) {
  writeAddressBook(QStringLiteral(
      "BEGIN:VCARD\nVERSION:3.0\nUID:twin\nN:Berg;Anna;;;\nFN:Anna Berg\nEMAIL:ANNA@example.org\n"
      "END:VCARD\n"
      "BEGIN:VCARD\nVERSION:3.0\nUID:other\nN:Berg;Carl;;;\nFN:Carl Berg\nEMAIL:carl@example.org\n"
      "END:VCARD\n"
      "BEGIN:VCARD\nVERSION:3.0\nUID:nomail\nN:Berg;Dora;;;\nFN:Dora Berg\nEND:VCARD\n"));
  KvCDContact* anna = person(QStringLiteral("Anna"), QStringLiteral("Berg"));
  contacts->addEmailTypeForContact(QStringLiteral("anna@example.org"), QString(), anna);
  // A database contact without e-mails equals every address-book person of the same names.
  person(QStringLiteral("Dora"), QStringLiteral("Berg"));
  const struct {
    const char* text;
    QStringList names;
    int badges;
  } rows[] = {
      {"nothing-here", {}, 0},
      {"Berg", {"Anna Berg", "Dora Berg", "Carl Berg"}, 1},
      {"carl", {"Carl Berg"}, 1},
  };
  for (const auto& row : rows) {
    section->contactSearchField()->setText(QLatin1String(row.text));
    section->searchFieldTextDidChange();
    EXPECT_TRUE(list->searchIsActive()) << row.text;
    EXPECT_EQ(header()->detailText(), kvp::tr("_CONTACT_FOUND_CONTACTS")) << row.text;
    EXPECT_EQ(shownNames(), row.names) << row.text;
    int badges = 0;
    for (int r = 1; r <= row.names.size(); ++r) badges += cell(r)->isAddressbookContact();
    EXPECT_EQ(badges, row.badges) << row.text;
  }
  // Selecting the address-book person shows the import pane; with a contact, the merge hint.
  section->contactSearchField()->setText(QStringLiteral("Berg"));
  section->searchFieldTextDidChange();
  clickRow(3);
  auto* import = dynamic_cast<KvContactABImportViewCtrl*>(section->contactContentViewCtrl());
  ASSERT_TRUE(import);
  EXPECT_EQ(import->firstNameField()->text(), QStringLiteral("Carl"));
  clickRow(1, Qt::ControlModifier);
  EXPECT_TRUE(dynamic_cast<KvContactMergeInfoViewCtrl*>(section->contactContentViewCtrl()));
  EXPECT_EQ(list->currentSelectedContacts().size(), 2);
  // Cancelling the search ends it; the list shows all database contacts again.
  section->cancelSearching();
  EXPECT_FALSE(list->searchIsActive());
  EXPECT_EQ(header()->detailText(), kvp::tr("_CONTACTS"));
}

TEST_F(ContactsList, SearchOrder) {
  KvCDContact* noLast = person(QStringLiteral("Bob"), QString());
  KvCDContact* bergCarl = person(QStringLiteral("Carl"), QStringLiteral("Berg"));
  KvCDContact* bergAnna = person(QStringLiteral("anna"), QStringLiteral("Berg"));
  KvCDContact* firm = company(QStringLiteral("Acme"));
  auto person = std::make_shared<const KvCAddressBookPerson>();
  const struct {
    const char* name;
    Entry a, b;
    bool aFirst;
  } rows[] = {
      {"last name before missing last name", {bergCarl, nullptr}, {noLast, nullptr}, true},
      {"equal last names by first name", {bergAnna, nullptr}, {bergCarl, nullptr}, true},
      {"persons before companies", {noLast, nullptr}, {firm, nullptr}, true},
      {"database before address book", {firm, nullptr}, {nullptr, person}, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(KvContactDatasourceCtrl::searchOrderLess(row.a, row.b), row.aFirst) << row.name;
    EXPECT_EQ(KvContactDatasourceCtrl::searchOrderLess(row.b, row.a), !row.aFirst) << row.name;
  }
}

TEST_F(ContactsList, SelectionPanesAndManagerCallbacks) {
  KvCDContact* anna = person(QStringLiteral("Anna"), QStringLiteral("Berg"));
  KvCDContact* carl = person(QStringLiteral("Carl"), QStringLiteral("Berg"));
  // One contact: the edit pane, reused for the next one.
  clickRow(1);
  auto* pane = dynamic_cast<KvContactEditPaneCtrl*>(section->contactContentViewCtrl());
  ASSERT_TRUE(pane);
  EXPECT_EQ(pane->contact(), anna);
  clickRow(2);
  EXPECT_EQ(section->contactContentViewCtrl(), pane);
  EXPECT_EQ(pane->contact(), carl);
  // Renaming reloads the row in place; the order follows at the next list update.
  contacts->setFirstNameForContact(QStringLiteral("Zack"), carl);
  EXPECT_EQ(cell(2)->contactName(), QStringLiteral("Zack Berg"));
  // A contact that isn't listed can't be selected: the selection stays.
  KvCDContact* stranger = KvCDContact::insertNewObjectInContext(contacts->managedObjectContext());
  EXPECT_FALSE(list->selectContact(stranger));
  ASSERT_EQ(list->currentSelectedContacts().size(), 1);
  EXPECT_EQ(list->currentSelectedContacts().first().contact, carl);
  // Deleting a contact cancels an active search and empties the selection.
  section->contactSearchField()->setText(QStringLiteral("Berg"));
  section->searchFieldTextDidChange();
  ASSERT_TRUE(list->searchIsActive());
  contacts->deleteContact(anna);
  EXPECT_FALSE(list->searchIsActive());
  EXPECT_EQ(list->numberOfRowsInTableView(*table), 2);
}

}  // namespace
