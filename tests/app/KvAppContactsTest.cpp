// The contacts section end to end: the application's services, the real database window on a
// database opened with a password and seeded with accounts, entries and 40 contacts that are
// the entries' transfer partners, and an address book written by tests/app/contacts. Importing
// a person found by a search (checked against python3-vobject's reading of the card), merging
// two contacts through the sheet by clicks, and editing a bank account's IBAN, which is still
// there when the database is opened again.
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

#include "AddressBook.h"
#include "AppWindowTestSupport.h"
#include "GuiFixtureDatabase.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppServices.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCContactManager.h"
#include "KvCCountry.h"
#include "KvCCountryManager.h"
#include "KvCDAccountRelationship.h"
#include "KvCDAddress.h"
#include "KvCDContact.h"
#include "KvCDEmail.h"
#include "KvCDEntry.h"
#include "KvCDPhoneNumber.h"
#include "KvCDContactOtherName.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvCUserDialogManager.h"
#include "KvColorChooserButton.h"
#include "KvContactABImportViewCtrl.h"
#include "KvContactEditPaneCtrl.h"
#include "KvContactMergeInfoViewCtrl.h"
#include "KvContactMergeSheet.h"
#include "KvContactEditCommentsAndTagsViewCtrl.h"
#include "KvContactEditPropertiesListsViewCtrl.h"
#include "KvContactsSectionGuiCtrl.h"
#include "KvFunctionBarButton.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxDBWindow.h"
#include "KvOsxFieldEditor.h"
#include "KvOsxParameterList.h"
#include "KvOsxTableView.h"
#include "KvOsxTextFieldHover.h"
#include "KvScrollView.h"
#include "KvSearchField.h"
#include "KvTableView.h"
#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "UserDefaults.h"

namespace {

const QString kPassword = QStringLiteral("Tr0ub4dor&3");

bool waitFor(const std::function<bool()>& done, int ms = 60000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

class ContactsEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    KvAppServices::installServices();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 25, 1920, 1055), QRectF(0, 0, 1920, 1080)});
    // The address book, written by the committed script.
    book = QDir(dir.path()).filePath(QStringLiteral("addressbook"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral("tests/app/contacts/make_vcards.py"), book}),
              0);
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        book, kvp::AddressBook::folderDefaultsKey());
    open();
    seed();
    ASSERT_TRUE(db->saveChanges(nullptr));
    showWindow();
  }
  void TearDown() override {
    close();
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        QVariant(), kvp::AddressBook::folderDefaultsKey());
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
  }
  void open() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("Household.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(kPassword, &wrong));
    db->setLastRunningSetupVersion(2);
    contacts = dynamic_cast<KvCContactManager*>(db->contactManager());
    ASSERT_TRUE(contacts);
  }
  void showWindow() {
    controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db.get());
    controller->openContactsGui(nullptr);
    section = dynamic_cast<KvContactsSectionGuiCtrl*>(controller->currentSectionGuiController());
    ASSERT_TRUE(section);
  }
  void close() {
    if (!db) return;
    db->dialogManager()->abortAllDialogsAndClearingQueue();
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
    db.reset();
    controller.reset();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // Accounts with entries, and 40 contacts (persons and companies, with bank accounts,
  // addresses and some pictures) that are the entries' transfer partners.
  void seed() {
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    auto* tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    const guifixture::FixtureDatabase fixture =
        guifixture::buildFixtureDatabase(accounts, tm, 56, 200);
    ASSERT_GT(fixture.entries, 0);
    QList<KvCDEntry*> entries;
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Entry"));
    const auto found = db->managedObjectContext()->executeFetchRequest(request, nullptr);
    for (kvp::ManagedObject* object : found.value_or(QList<kvp::ManagedObject*>()))
      if (auto* entry = dynamic_cast<KvCDEntry*>(object)) entries << entry;
    ASSERT_FALSE(entries.isEmpty());
    for (int i = 0; i < 40; ++i) {
      KvCDContact* contact = contacts->addNewContact();
      if (i % 4 == 3) {
        contacts->setIsPersonForContact(false, contact);
        contacts->setCompanyNameForContact(QStringLiteral("Company %1 GmbH").arg(i), contact);
      } else {
        contacts->setFirstNameForContact(QStringLiteral("Person%1").arg(i), contact);
        contacts->setLastNameForContact(QStringLiteral("Family%1").arg(i % 7), contact);
      }
      contacts->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
          QStringLiteral("37040044"), QString::number(532013000 + i), QStringLiteral("Commerzbank"),
          QString(), QString(), KvCContactCountry{QStringLiteral("DE"), 280}, QString(), contact);
      contacts->addAddressWithStreetCityStateZipCountryTypeForContact(
          QStringLiteral("Hauptstraße %1").arg(i), QStringLiteral("Bonn"), QString(),
          QStringLiteral("53111"), KvCContactCountry{QStringLiteral("DE"), 280},
          QStringLiteral("home"), contact);
      if (i % 10 == 0) {
        QImage picture(64, 64, QImage::Format_ARGB32);
        picture.fill(QColor::fromHsv(i * 9, 160, 200));
        contacts->setImageForContact(picture, contact);
      }
      for (int k = i; k < entries.size(); k += 40)
        contacts->assignContactToTransaction(contact, entries[k]);
    }
  }
  KvTableView* table() const { return section->contactsTableView(); }
  void checkANewContactOnASmallScreen(int screenHeight);
  // The edit pane of `contact`, chosen by a click on its row and put into edit mode by a click on
  // the Edit button; null when that fails.
  KvContactEditPaneCtrl* editContact(KvCDContact* contact) {
    section->cancelSearching();
    clickRow(rowOfContact(contact));
    auto* pane = dynamic_cast<KvContactEditPaneCtrl*>(section->contactContentViewCtrl());
    if (!pane || pane->contact() != contact) return nullptr;
    if (!section->editContactButton()) return nullptr;
    if (!pane->isEditMode()) QTest::mouseClick(section->editContactButton(), Qt::LeftButton);
    return pane->isEditMode() ? pane : nullptr;
  }
  void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    KvOsxTableView* inner = table()->osxTableView();
    inner->scrollRowToVisible(row);
    const QRectF rect = inner->rectOfRow(row);
    QTest::mouseClick(inner, Qt::LeftButton, modifiers,
                      QPoint(20, int(rect.center().y() - inner->scrollOffset())));
  }
  int rowOfContact(KvCDContact* contact) {
    QList<KvContactElement> found;
    section->selectContact(contact);
    const std::set<int> rows = table()->osxTableView()->selectedRowIndexes();
    return rows.empty() ? -1 : *rows.begin();
  }
  void search(const QString& text) {
    section->contactSearchField()->setFocus();
    section->contactSearchField()->clear();
    QTest::keyClicks(section->contactSearchField(), text);
  }

  QTemporaryDir dir;
  QString book;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::shared_ptr<KvOpenDatabaseGuiCtrl> controller;
  KvContactsSectionGuiCtrl* section = nullptr;
  KvCContactManager* contacts = nullptr;
};

TEST_F(ContactsEndToEnd, ImportMergeAndEditThroughTheWindow) {
  ASSERT_EQ(contacts->allContacts().size(), 40);
  EXPECT_EQ(table()->osxTableView()->numberOfRows(), 41);

  // ---- Import a person of the address book found by a search.
  search(QStringLiteral("Lindqvist"));
  ASSERT_TRUE(waitFor([&] { return table()->osxTableView()->numberOfRows() == 2; }));
  clickRow(1);
  auto* import = dynamic_cast<KvContactABImportViewCtrl*>(section->contactContentViewCtrl());
  ASSERT_TRUE(import);
  QTest::mouseClick(import->importButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] {
    return dynamic_cast<KvContactEditPaneCtrl*>(section->contactContentViewCtrl()) != nullptr;
  }));
  KvCDContact* maja =
      dynamic_cast<KvContactEditPaneCtrl*>(section->contactContentViewCtrl())->contact();
  ASSERT_TRUE(maja);
  QProcess reader;
  reader.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("tests/app/contacts/read_vcard.py"),
                QDir(book).filePath(QStringLiteral("ab-1.vcf"))});
  ASSERT_TRUE(reader.waitForFinished(20000));
  const QJsonObject card = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
  ASSERT_FALSE(card.isEmpty());
  EXPECT_EQ(maja->first_name(), card.value(QStringLiteral("first")).toString());
  EXPECT_EQ(maja->last_name(), card.value(QStringLiteral("last")).toString());
  QStringList emails, phones, cardEmails, cardPhones;
  for (KvCDEmail* e : maja->emails()) emails << e->email();
  for (KvCDPhoneNumber* p : maja->phone_numbers()) phones << p->number();
  for (const QJsonValue& v : card.value(QStringLiteral("emails")).toArray())
    cardEmails << v.toString();
  for (const QJsonValue& v : card.value(QStringLiteral("phones")).toArray())
    cardPhones << v.toString();
  emails.sort();
  phones.sort();
  EXPECT_EQ(emails, cardEmails);
  EXPECT_EQ(phones, cardPhones);
  const QJsonArray cardAddresses = card.value(QStringLiteral("addresses")).toArray();
  ASSERT_EQ(maja->addresses().size(), cardAddresses.size());
  const QJsonArray adr = cardAddresses.first().toArray();
  KvCDAddress* address = maja->addresses().first();
  EXPECT_EQ(address->street(), adr[0].toString());
  EXPECT_EQ(address->city(), adr[1].toString());
  EXPECT_EQ(address->state().isEmpty(), adr[2].toString().isEmpty());
  EXPECT_EQ(address->zip(), adr[3].toString());
  std::shared_ptr<KvCCountry> country =
      KvCCountryManager::sharedManager().countryForIsoCode(address->country());
  ASSERT_TRUE(country);
  EXPECT_EQ(country->iso_code(), QStringLiteral("SE"));
  // The imported labels show as words, not as the card's raw types.
  auto* pane = dynamic_cast<KvContactEditPaneCtrl*>(section->contactContentViewCtrl());
  ASSERT_TRUE(waitFor(
      [&] { return pane->propertyListsView()->emailList()->usedPopUpButtons().size() == 2; }));
  QStringList labels;
  for (auto* popUp : pane->propertyListsView()->emailList()->usedPopUpButtons())
    labels << popUp->titleOfSelectedItem();
  labels.sort();
  EXPECT_EQ(labels, (QStringList{KvOsxParameterList::convertLabel(QStringLiteral("home")),
                                 KvOsxParameterList::convertLabel(QStringLiteral("work"))}));

  // ---- Merge two contacts through the sheet, answering every conflict by a click.
  KvCDContact* first = contacts->persons().value(0);
  KvCDContact* second = contacts->persons().value(1);
  ASSERT_TRUE(first && second && first != maja && second != maja);
  contacts->addEmailTypeForContact(QStringLiteral("first@example.org"), QString(), first);
  contacts->addEmailTypeForContact(QStringLiteral("second@example.org"), QString(), second);
  const QString secondLast = second->last_name();
  const int firstDetails = int(first->account_relationship().size());
  const int secondDetails = int(second->account_relationship().size());
  const int rowA = rowOfContact(first), rowB = rowOfContact(second);
  ASSERT_GT(rowA, 0);
  ASSERT_GT(rowB, 0);
  clickRow(rowA);
  clickRow(rowB, Qt::ControlModifier);
  auto* hint = dynamic_cast<KvContactMergeInfoViewCtrl*>(section->contactContentViewCtrl());
  ASSERT_TRUE(hint);
  QTest::mouseClick(hint->mergeButton(), Qt::LeftButton);
  QStringList answered;
  ASSERT_TRUE(waitFor(
      [&] {
        if (KvContactMergeSheet* sheet = KvContactMergeSheet::openSheetNow()) {
          // The last candidate each time: for the last name, the second contact's.
          QList<KvButton*> buttons = sheet->solvingButtons();
          if (sheet->conflictType() == 2) {
            for (KvButton* button : buttons)
              if (button->text() == secondLast) QTest::mouseClick(button, Qt::LeftButton);
          } else {
            QTest::mouseClick(buttons.last(), Qt::LeftButton);
          }
          answered << QString::number(sheet->conflictType());
        }
        return !section->runningMergeManager() && !answered.isEmpty();
      },
      15000));
  EXPECT_TRUE(answered.contains(QStringLiteral("1")) || answered.contains(QStringLiteral("2")));
  // The merged contact is the one selected afterwards; the others are gone.
  ASSERT_EQ(section->currentSelectedContacts().size(), 1);
  KvCDContact* kept = section->currentSelectedContacts().first().contact;
  ASSERT_TRUE(kept);
  for (KvCDContact* merged : {first, second})
    if (merged != kept) EXPECT_TRUE(merged->isDeleted() || !merged->managedObjectContext());
  EXPECT_EQ(kept->last_name(), secondLast);
  QStringList keptEmails;
  for (KvCDEmail* e : kept->emails()) keptEmails << e->email();
  keptEmails.sort();
  EXPECT_EQ(keptEmails, (QStringList{"first@example.org", "second@example.org"}));
  EXPECT_EQ(kept->account_relationship().size(), firstDetails + secondDetails);
  EXPECT_EQ(contacts->allContacts().size(), 40);  // 40 + the import − the merged one

  // ---- Edit a bank account's IBAN; the sign follows the landed checks; Done saves.
  section->cancelSearching();
  clickRow(rowOfContact(kept));
  pane = dynamic_cast<KvContactEditPaneCtrl*>(section->contactContentViewCtrl());
  ASSERT_TRUE(pane && pane->contact() == kept);
  QTest::mouseClick(section->editContactButton(), Qt::LeftButton);
  ASSERT_TRUE(pane->isEditMode());
  KvOsxParameterList* banks = pane->propertyListsView()->accountRelationshipsList();
  ASSERT_TRUE(
      waitFor([&] { return banks->additionalElement(0, QStringLiteral("iban")) != nullptr; }));
  auto* relation = dynamic_cast<KvCDAccountRelationship*>(banks->values().value(0));
  auto* iban = dynamic_cast<KvTextField*>(banks->additionalElement(0, QStringLiteral("iban")));
  ASSERT_TRUE(relation && iban);
  for (const QString& text :
       {QStringLiteral("DE02120300000000202051"), QStringLiteral("DE12 3704 0044 0532 0130 00")}) {
    ASSERT_TRUE(iban->becomeFirstResponder());
    iban->currentEditor()->selectAll();
    QTest::keyClicks(iban->currentEditor(), text);
    KvErrorPtr error;
    const bool valid = relation->isIBANValidForThisAccountRelationError(text, &error);
    EXPECT_TRUE(waitFor([&] {
      return bool(banks->additionalElement(0, QStringLiteral("ibanWarningButton"))) == !valid;
    })) << text.toStdString();
  }
  QTest::mouseClick(section->editContactButton(), Qt::LeftButton);
  EXPECT_FALSE(pane->isEditMode());
  EXPECT_FALSE(db->hasChangesToSave());
  const QString storedIban = relation->iban();
  const QString keptName = kept->full_name();
  EXPECT_EQ(storedIban, QStringLiteral("DE12 3704 0044 0532 0130 00"));

  // ---- Opened again, the database holds what the window did.
  close();
  open();
  bool found = false;
  for (KvCDContact* contact : contacts->allContacts()) {
    if (contact->full_name() != keptName) continue;
    for (KvCDAccountRelationship* r : contact->account_relationship())
      found = found || r->iban() == storedIban;
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(contacts->allContacts().size(), 40);
}

// A click at the middle of `target`, sent to its window as the window system delivers it: it
// reaches whatever the window shows there.
void clickThroughWindow(QWidget* target) {
  QWidget* window = target->window();
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    kvtest::frameInWindow(target).center());
}

// On a small screen (1600 × 1000 pixels at ratio 2 is 800 × 500 points, less the window's title
// and menu bars) the screen keeper shrinks the database window to the screen, and the contact
// pane is lower than its parts. A new contact made with the list's "+" shows its
// "Add Bank Account" and "Add Address" buttons whole inside the pane, a click at the first one's
// middle adds a bank account, and the colour button, brought into sight as Tab brings it, shows
// whole with its caption inside the swatch.
TEST_F(ContactsEndToEnd, ANewContactsControlsShowWholeOnASmallScreen) {
  for (const int height : {500, 450, 420}) {
    SCOPED_TRACE(testing::Message() << "a screen of 800 x " << height << " points");
    close();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 0, 800, height), QRectF(0, 0, 800, height)});
    open();
    showWindow();
    checkANewContactOnASmallScreen(height);
  }
}

void ContactsEndToEnd::checkANewContactOnASmallScreen(int screenHeight) {
  QWidget* window = controller->mainWindow();
  ASSERT_TRUE(window);
  window->show();
  window->activateWindow();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(waitFor([&] { return window->width() <= 800 && window->height() <= screenHeight; }));

  const int before = int(contacts->allContacts().size());
  ASSERT_TRUE(section->addButton());
  clickThroughWindow(section->addButton());
  ASSERT_TRUE(waitFor([&] { return contacts->allContacts().size() == before + 1; }));
  auto* pane = dynamic_cast<KvContactEditPaneCtrl*>(section->contactContentViewCtrl());
  ASSERT_TRUE(pane);
  ASSERT_TRUE(waitFor([&] { return pane->isEditMode() && pane->propertyListsView(); }));
  KvCDContact* made = pane->contact();
  ASSERT_TRUE(made);
  QWidget* content = pane->contentView();
  const QRect paneRect = kvtest::frameInWindow(content);
  EXPECT_LE(paneRect.height(), 400) << "the pane is not lower than its parts need";

  KvContactEditPropertiesListsViewCtrl* lists = pane->propertyListsView();
  const struct {
    const char* name;
    KvOsxParameterList* list;
  } adders[] = {{"Add Bank Account", lists->accountRelationshipsList()},
                {"Add Address", lists->addressList()}};
  for (const auto& adder : adders) {
    SCOPED_TRACE(adder.name);
    KvButton* button = adder.list->newEntryButton();
    ASSERT_TRUE(button && button->isVisible());
    // The pane settles: a scroller that comes narrows the document from the event loop.
    EXPECT_TRUE(
        waitFor([&] { return kvtest::seenRect(button) == kvtest::frameInWindow(button); }, 2000))
        << "shows " << kvtest::seenRect(button).width() << "x" << kvtest::seenRect(button).height()
        << " of " << button->width() << "x" << button->height();
    EXPECT_TRUE(paneRect.contains(kvtest::frameInWindow(button)));
  }

  clickThroughWindow(lists->accountRelationshipsList()->newEntryButton());
  EXPECT_TRUE(waitFor([&] { return made->account_relationship().size() == 1; }));

  KvColorChooserButton* colour = pane->commentsAndTagsView()->colorButton();
  ASSERT_TRUE(colour);
  colour->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(waitFor([&] { return kvtest::seenRect(colour) == kvtest::frameInWindow(colour); }))
      << "the colour button shows " << kvtest::seenRect(colour).height() << " of "
      << colour->height() << " points";
  EXPECT_TRUE(paneRect.contains(kvtest::frameInWindow(colour)));

  // The caption is black on a light swatch and drawn clipped to its text area: a word wider
  // than the area would be cut at its sides, leaving dark pixels in its outermost columns.
  colour->setColor(KvColor(0.55, 0.9, 0.65, 1));
  colour->clearFocus();
  const QImage picture = colour->grab().toImage();
  const double ratio = picture.devicePixelRatio();
  const QMarginsF insets = colour->textInsets();
  int dark = 0;
  for (int y = int(insets.top() * ratio); y < picture.height() - int(insets.bottom() * ratio); ++y)
    for (const double column : {insets.left(), colour->width() - insets.right() - 1})
      for (int x = int(column * ratio); x < int((column + 1) * ratio); ++x) {
        const QColor pixel = picture.pixelColor(x, y);
        if (std::max({pixel.red(), pixel.green(), pixel.blue()}) < 96) ++dark;
      }
  EXPECT_EQ(dark, 0) << "the caption \"" << colour->buttonText().toStdString()
                     << "\" is cut at its text area's sides in a button " << colour->width()
                     << " wide";
}

// A German IBAN typed into a contact's bank account, with real keys and left with Tab, gives the
// account its bank code and account number where they are empty or still hold what the former
// IBAN gave; an IBAN whose check digits fail, one of another country, and a bank code the user
// typed himself are left alone.
TEST_F(ContactsEndToEnd, AGermanIbanTypedFillsTheBankCodeAndAccountNumber) {
  KvCDContact* contact = contacts->persons().value(2);
  ASSERT_TRUE(contact);
  const struct {
    const char* name;
    const char* bankID;  // typed before the IBAN, if any
    const char* iban;
    const char* bankIDAfter;
    const char* accountIDAfter;
    bool warned;  // the IBAN's sign shows
  } cases[] = {
      {"a German IBAN in blocks", "", "DE89 3704 0044 0532 0130 00", "37040044", "0532013000",
       false},
      {"another one follows it", nullptr, "de02120300000000202051", "12030000", "0000202051",
       false},
      {"check digits that fail", "", "DE88370400440532013000", "", "", true},
      {"an Austrian IBAN", "", "AT611904300234573201", "", "", false},
      {"a bank code typed before", "10050000", "DE89370400440532013000", "10050000", "0532013000",
       true},
  };
  KvContactEditPaneCtrl* pane = editContact(contact);
  ASSERT_TRUE(pane);
  KvOsxParameterList* banks = pane->propertyListsView()->accountRelationshipsList();
  QApplication::setActiveWindow(pane->contentView()->window());
  for (KvCDAccountRelationship* r : contact->account_relationship())
    contacts->deleteAccountRelationship(r);
  const auto field = [&](const char* key) {
    return dynamic_cast<KvTextField*>(banks->additionalElement(0, QLatin1String(key)));
  };
  const auto typeInto = [&](KvTextField* target, const QString& text) {
    ASSERT_TRUE(target->becomeFirstResponder());
    target->currentEditor()->selectAll();
    QTest::keyClicks(target->currentEditor(), text);
    QTest::keyClick(target->currentEditor(), Qt::Key_Tab);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bankID) {
      // A fresh bank account for each case but the one that changes the IBAN before it.
      for (KvCDAccountRelationship* r : contact->account_relationship())
        contacts->deleteAccountRelationship(r);
      ASSERT_TRUE(waitFor([&] { return banks->values().isEmpty(); }));
      ASSERT_TRUE(waitFor([&] { return banks->newEntryButton() != nullptr; }));
      QTest::mouseClick(banks->newEntryButton(), Qt::LeftButton);
      ASSERT_TRUE(waitFor([&] { return field("iban") && banks->values().size() == 1; }));
      if (*c.bankID) typeInto(field("bankID"), QString::fromLatin1(c.bankID));
    }
    auto* relation = dynamic_cast<KvCDAccountRelationship*>(banks->values().value(0));
    ASSERT_TRUE(relation);
    typeInto(field("iban"), QString::fromLatin1(c.iban));
    EXPECT_EQ(relation->iban(), QString::fromLatin1(c.iban));
    EXPECT_EQ(relation->bank_id(), QString::fromLatin1(c.bankIDAfter));
    EXPECT_EQ(relation->account_id(), QString::fromLatin1(c.accountIDAfter));
    EXPECT_EQ(relation->bank_id_clean(), QString::fromLatin1(c.bankIDAfter));
    // The row shows what the account holds, and the IBAN's sign whether the two agree.
    EXPECT_TRUE(waitFor([&] {
      return field("bankID")->text() == relation->bank_id() &&
             banks->usedDataGuiObjects().value(0) &&
             banks->usedDataGuiObjects().value(0)->text() == relation->account_id();
    }));
    EXPECT_TRUE(waitFor([&] {
      return bool(banks->additionalElement(0, QStringLiteral("ibanWarningButton"))) == c.warned;
    }));
  }
  QTest::mouseClick(section->editContactButton(), Qt::LeftButton);
  EXPECT_FALSE(db->hasChangesToSave());
}

// On a screen of 1280 x 800 pixels at ratio 2 (640 x 400 points) the bank accounts stand above
// the addresses. Every list of the contact editor is as high as its lines: the editor scrolls as
// a whole, no list scrolls inside it, and every line of a bank account (the IBAN and the bank's
// name too) shows whole once the editor is scrolled to it.
TEST_F(ContactsEndToEnd, EveryListOfTheEditorShowsItsLinesWholeOnASmallScreen) {
  KvCDContact* contact = contacts->persons().value(3);
  ASSERT_TRUE(contact);
  contacts->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
      QStringLiteral("12030000"), QStringLiteral("202051"), QStringLiteral("Deutsche Kreditbank"),
      QStringLiteral("BYLADEM1001"), QStringLiteral("DE02120300000000202051"),
      KvCContactCountry{QStringLiteral("DE"), 280}, QString(), contact);
  for (int i = 0; i < 8; ++i)
    contacts->addPhoneNumberTypeForContact(QStringLiteral("+49 228 %1").arg(1000 + i), QString(),
                                           contact);
  const QString name = contact->first_name();
  ASSERT_TRUE(db->saveChanges(nullptr));
  close();
  KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
      KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 0, 640, 400), QRectF(0, 0, 640, 400)});
  open();
  showWindow();
  QWidget* window = controller->mainWindow();
  ASSERT_TRUE(window);
  window->show();
  ASSERT_TRUE(waitFor([&] { return window->width() <= 640 && window->height() <= 400; }));
  for (KvCDContact* c : contacts->allContacts())
    if (c->first_name() == name) contact = c;
  for (const bool edit : {false, true}) {
    SCOPED_TRACE(edit ? "in edit mode" : "outside edit mode");
    KvContactEditPaneCtrl* pane = nullptr;
    if (edit) {
      pane = editContact(contact);
    } else {
      clickRow(rowOfContact(contact));
      pane = dynamic_cast<KvContactEditPaneCtrl*>(section->contactContentViewCtrl());
    }
    ASSERT_TRUE(pane);
    KvContactEditPropertiesListsViewCtrl* lists = pane->propertyListsView();
    KvOsxParameterList* banks = lists->accountRelationshipsList();
    ASSERT_TRUE(waitFor([&] {
      return banks->values().size() == 2 && banks->additionalElement(1, QStringLiteral("iban")) &&
             banks->usedDeleteButtons().size() == (edit ? 2 : 0);
    }));
    ASSERT_TRUE(waitFor([&] {
      return lists->adressesHolderView()->y() >=
             lists->bankRelationsHolderView()->geometry().bottom();
    })) << "the bank accounts stand beside the addresses";
    for (KvOsxParameterList* list : lists->lists()) {
      SCOPED_TRACE(list->title().toStdString());
      EXPECT_TRUE(waitFor(
          [&] {
            return list->scrollView()->verticalScrollBar()->maximum() == 0 &&
                   list->scrollContentView()->height() <= list->scrollView()->viewport()->height();
          },
          2000))
          << "the list scrolls " << list->scrollContentView()->height() << " points in "
          << list->scrollView()->viewport()->height();
    }
    // Each line of the bank accounts, brought into sight as Tab brings it, shows whole.
    for (int row = 0; row < 2; ++row) {
      QList<std::pair<QString, QWidget*>> lines{
          {QStringLiteral("account number"), banks->usedDataGuiObjects().value(row)}};
      for (const char* key : {"bankID", "iban", "bic", "bank_name", "country"})
        lines << std::pair(QString::fromLatin1(key),
                           banks->additionalElement(row, QLatin1String(key)));
      for (const auto& [key, shown] : lines) {
        QWidget* line = shown;
        if (!line || line->isHidden()) continue;
        pane->scrollView()->scrollWidgetToVisible(line);
        EXPECT_TRUE(
            waitFor([&] { return kvtest::seenRect(line) == kvtest::frameInWindow(line); }, 1000))
            << "row " << row << ": " << key.toStdString() << " shows "
            << kvtest::seenRect(line).width() << "x" << kvtest::seenRect(line).height() << " of "
            << line->width() << "x" << line->height() << " points";
      }
    }
  }
}

}  // namespace
