// The contacts section: the remove button, the delete questions, merging, the search bar and
// adding during a search.
#include "DatabaseWindowTestSupport.h"
#include "KvButton.h"
#include "KvCAddressBookPerson.h"
#include "KvCContactMergeManager.h"
#include "KvCContactManagerInterface.h"
#include "KvCDContact.h"
#include "KvCUserDialogManager.h"
#include "KvContactDatasourceCtrlInterface.h"
#include "KvContactsPaneServices.h"
#include "KvContactsSectionGuiCtrl.h"
#include "KvDatabaseSectionServices.h"
#include "KvError.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvLabel.h"
#include "KvOsxDBWindow.h"
#include "KvOsxTableView.h"
#include "KvSearchField.h"
#include "KvTableView.h"
#include "Localization.h"

namespace {

// A list whose selection a test sets; records the calls it receives.
class FakeContactList : public KvContactDatasourceCtrlInterface {
 public:
  // The log is only borrowed and has to outlive the list. Here it belongs to the services object
  // that creates the list.
  explicit FakeContactList(QStringList* log) : log_(log) {}
  // Setting it tells nobody. A test that wants the section to react has to call
  // contactSelectionDidChange itself.
  QList<KvContactElement> selection;
  void setContactManager(KvCContactManagerInterface*) override {}
  void setTableView(KvTableView*) override {}
  QList<KvContactElement> currentSelectedContacts() const override { return selection; }
  // Replaces the whole selection with this one contact and always reports success, whether or not
  // a search is active.
  bool selectContact(KvCDContact* contact) override {
    *log_ << QStringLiteral("select");
    selection = {KvContactElement{contact, nullptr}};
    return true;
  }
  // Leaves no entry in the log, so tests check it through the empty selection.
  void deselectAllRows() override { selection.clear(); }
  // An empty text is logged as well, as "search ''", and ends the search because searchIsActive
  // only looks at the stored text.
  void setSearchString(const QString& text) override {
    *log_ << QStringLiteral("search '%1'").arg(text);
    search_ = text;
  }
  bool searchIsActive() const override { return !search_.isEmpty(); }
  void reloadData() override {}

 private:
  QStringList* log_;
  QString search_;
};

class FakeContactsServices : public KvContactsPaneServices {
 public:
  // Shared by the list, the merge sheets and the edit pane of the last test, so one comparison
  // covers the order of calls across them.
  QStringList log;
  // Points into the list that was handed over to the caller. It is valid only as long as that
  // owner keeps it, and a further newDataSource call overwrites it.
  FakeContactList* list = nullptr;
  std::unique_ptr<KvContactDatasourceCtrlInterface> newDataSource(
      KvContactsSectionGuiCtrl*) override {
    auto made = std::make_unique<FakeContactList>(&log);
    list = made.get();
    return made;
  }
  // Opens nothing and answers nothing, so a merge stays waiting until the test solves the
  // conflict. An entry reads like "sheet 3 with 2": the conflict type, then the number of values.
  void openMergeSheet(qint32 type, const QVariantList& values, QWidget*,
                      KvContactMergeSheetTargetProtocol*) override {
    log << QStringLiteral("sheet %1 with %2").arg(type).arg(values.size());
  }
};

// Gathers the label texts of all visible sheets of the window together, so a sheet left open from
// an earlier step would still add its texts.
QStringList sheetLabels(QWidget* window) {
  QStringList texts;
  for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->isWindow() && child->isVisible())
      for (KvLabel* label : dbwintest::childrenOfClass<KvLabel>(child)) texts << label->text();
  return texts;
}

class ContactsFixture : public dbwintest::DatabaseWindowFixture {
 protected:
  // The services are installed before the section opens, because opening it must ask them for the
  // list. If it did not, fake->list would stay null and the assertion at the end would stop the
  // test.
  void SetUp() override {
    DatabaseWindowFixture::SetUp();
    fake = std::make_shared<FakeContactsServices>();
    KvContactsPaneServices::install(fake);
    KvSectionServices::install(std::make_shared<KvDatabaseSectionServices>());
    window = showWindow();
    window->openContactsGui(nullptr);
    section = dynamic_cast<KvContactsSectionGuiCtrl*>(window->currentSectionGuiController());
    ASSERT_TRUE(section && fake->list);
  }
  // Runs in the reverse order of the setup: the open dialogs go while the database still exists,
  // then the services, and the window and database of the base fixture last.
  void TearDown() override {
    db->dialogManager()->abortAllDialogsAndClearingQueue();
    KvContactsPaneServices::install(nullptr);
    DatabaseWindowFixture::TearDown();
  }
  // Makes a real contact in the database, a person unless told otherwise. Empty names are allowed
  // and give the nameless contact used for the delete question.
  KvCDContact* contact(const QString& first, const QString& last, bool person = true) {
    KvCDContact* made = db->contactManager()->addNewContact();
    made->setIs_person(person);
    made->setFirst_name(first);
    made->setLast_name(last);
    return made;
  }
  // Shared with the installed services, so the test reads the same log and list that the section
  // works with.
  std::shared_ptr<FakeContactsServices> fake;
  KvOpenDatabaseGuiCtrl* window = nullptr;
  KvContactsSectionGuiCtrl* section = nullptr;
  // Selections hold its address, so it lives in the fixture and not in a single statement.
  KvCAddressBookPerson person;
};

TEST_F(ContactsFixture, RemoveButtonShowsForDatabaseContactsOnly) {
  KvCDContact* anna = contact("Anna", "Berg");
  KvCDContact* ben = contact("Ben", "Berg");
  // An element carries either a database contact or an address-book person, and the other pointer
  // is null. The button shows when something is selected and no person is among it.
  const struct {
    const char* name;
    QList<KvContactElement> selection;
    bool shown;
  } rows[] = {
      {"nothing", {}, false},
      {"one contact", {{anna, nullptr}}, true},
      {"one person", {{nullptr, &person}}, false},
      {"contact and person", {{anna, nullptr}, {nullptr, &person}}, false},
      {"two contacts", {{anna, nullptr}, {ben, nullptr}}, true},
  };
  for (const auto& row : rows) {
    fake->list->selection = row.selection;
    section->contactSelectionDidChange();
    // Asks isHidden() because isVisible() would also depend on whether all the parents are shown.
    EXPECT_EQ(!section->removeButton()->isHidden(), row.shown) << row.name;
  }
  // One address-book person: the delete command does nothing.
  fake->list->selection = {{nullptr, &person}};
  section->deleteSelectedContacts();
  EXPECT_FALSE(db->dialogManager()->areThereDisplayedDialogs());
}

TEST_F(ContactsFixture, DeleteQuestionNamesAndPictures) {
  KvCDContact* named = contact("Anna", "Berg");
  KvCDContact* company = contact("", "", false);
  company->setCompany_name(QStringLiteral("Berg GmbH"));
  KvCDContact* nameless = contact("", "");
  // Three sources for the name, one per row: the full name of a person, the company name, and a
  // translated text when there is no name at all.
  const struct {
    KvCDContact* contact;
    QString name;
  } rows[] = {{named, named->full_name()},
              {company, QStringLiteral("Berg GmbH")},
              {nameless, kvp::tr("_CONTACT_WITHOUT_NAME")}};
  for (const auto& row : rows) {
    KvErrorPtr question = section->deleteQuestionForContact(row.contact);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(), kvp::tr("_CONTACT_DELETE_QUESTION").arg(row.name));
    EXPECT_EQ(question->error_description(), kvp::tr("_CONTACT_DELETE_QUESTION_DESC"));
    // Without a picture of its own: the person or company symbol at 128 × 128 points.
    const QImage image = question->image();
    ASSERT_FALSE(image.isNull());
    // The size is compared after division by the device pixel ratio, so an image with 256 pixels
    // and a ratio of 2 passes as well.
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(128, 128));
  }
  // Deleting through the question's button removes the contact.
  KvErrorPtr question = section->deleteQuestionForContact(nameless);
  // The first button is the one that deletes. Its action is called with its own target, as a click
  // would do, without showing the dialog.
  const auto button = question->buttonDefinitions().first();
  button->action()(button->target(), QVariant());
  EXPECT_TRUE(nameless->isDeleted());
}

TEST_F(ContactsFixture, MixedSelectionDeletesOnlyTheContacts) {
  KvCDContact* anna = contact("Anna", "Berg");
  KvCDContact* ben = contact("Ben", "Berg");
  fake->list->selection = {{anna, nullptr}, {nullptr, &person}, {ben, nullptr}};
  // Only the two contacts are handed over, although the selection also holds a person. Afterwards
  // the selection must be empty, or it would still point to deleted contacts.
  section->deleteContactsWithoutQuestion({anna, ben});
  EXPECT_TRUE(anna->isDeleted());
  EXPECT_TRUE(ben->isDeleted());
  EXPECT_TRUE(fake->list->selection.isEmpty());
}

// Goes from the refused requests, too few contacts and an address-book person, to a merge that
// really runs and has to be solved.
TEST_F(ContactsFixture, MergeRequestsAndConflicts) {
  KvCDContact* anna = contact("Anna", "Berg");
  KvCDContact* anne = contact("Anne", "Berg");
  QWidget* mainWindow = window->mainWindow();
  fake->list->selection = {{anna, nullptr}};
  section->mergeSelectedContacts(true);
  EXPECT_TRUE(sheetLabels(mainWindow).contains(kvp::tr("_CONTACTS_MERGE_TO_FEW_CONTACTS")));
  // Closes the sheet, so that its label cannot be found again when the next message is looked for.
  db->dialogManager()->abortAllDialogsAndClearingQueue();
  fake->list->selection = {{anna, nullptr}, {nullptr, &person}};
  section->mergeSelectedContacts(false);
  EXPECT_TRUE(sheetLabels(mainWindow).contains(kvp::tr("_CONTACTS_MERGE_FOUND_AB_CONTACT")));
  db->dialogManager()->abortAllDialogsAndClearingQueue();
  EXPECT_FALSE(section->runningMergeManager());

  // Two contacts with different first names: the conflict goes to a sheet; a second request
  // while it runs is refused.
  fake->list->selection = {{anna, nullptr}, {anne, nullptr}};
  fake->log.clear();
  section->mergeSelectedContacts(false);
  KvCContactMergeManager* running = section->runningMergeManager();
  // The merge does not finish inside the call: the differing first names leave it waiting for an
  // answer, and the manager exists for that long.
  ASSERT_TRUE(running);
  ASSERT_EQ(fake->log.size(), 1);
  EXPECT_TRUE(fake->log.first().endsWith(QLatin1String("with 2")));
  // The manager must remain the very same object; a new one would mean that the second request had
  // replaced the running merge.
  section->mergeContacts(fake->list->selection);
  EXPECT_EQ(section->runningMergeManager(), running);
  // Callbacks of another merge are ignored; a one-value conflict is answered with index 0.
  section->solveConflictTypeAndValuesForMergeManager(1, {QStringLiteral("x")}, nullptr);
  // Takes the second word of the log entry, the conflict type, so the test does not have to know
  // its number.
  const qint32 type = fake->log.first().section(QLatin1Char(' '), 1, 1).toInt();
  section->solveConflictTypeAndValuesForMergeManager(type, {QStringLiteral("Anna")}, running);
  // Answers each further conflict with its first value. The limit of four rounds keeps a merge
  // that never finishes from hanging the test, and the expectation below then reports it.
  for (int i = 0; i < 4 && section->runningMergeManager(); ++i)
    if (section->runningMergeManager()) section->solveConflictWithTypeWithIndex(type, 0);
  EXPECT_FALSE(section->runningMergeManager());
  QCoreApplication::processEvents();
}

TEST_F(ContactsFixture, SearchBarWidthsAndAddingDuringASearch) {
  KvSearchField* field = section->contactSearchField();
  KvButton* cancel = section->cancelSearchButton();
  // The right edge of the field, computed anew on each call because the field changes its width
  // between the checks.
  auto fieldEnd = [&] { return field->geometry().x() + field->geometry().width(); };
  EXPECT_TRUE(cancel->isHidden());
  // With the button hidden the field reaches to the right edge of the button's place; with the
  // button shown it ends 4 points before the button's left edge.
  EXPECT_EQ(fieldEnd(), int(cancel->frame().x() + cancel->frame().width()));
  section->searchFieldDidBeginEditing();
  EXPECT_FALSE(cancel->isHidden());
  EXPECT_EQ(fieldEnd(), int(cancel->frame().x() - 4));
  section->searchFieldDidEndEditing();  // empty text: the button goes
  EXPECT_TRUE(cancel->isHidden());
  EXPECT_EQ(fieldEnd(), int(cancel->frame().x() + cancel->frame().width()));

  field->setText(QStringLiteral("Ber"));
  section->searchFieldDidBeginEditing();
  // Setting the text from code is not typing, so the change is reported by hand to make the
  // section pass "Ber" on to the list.
  section->searchFieldTextDidChange();
  ASSERT_TRUE(fake->list->searchIsActive());
  fake->log.clear();
  section->addContact();
  // The order matters: the search ends first and the selection follows, because a new contact
  // without a name would not appear in a list filtered by "Ber".
  EXPECT_EQ(fake->log, (QStringList{"search ''", "select"}));
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_TRUE(cancel->isHidden());
  ASSERT_EQ(fake->list->selection.size(), 1);
  EXPECT_TRUE(fake->list->selection.first().contact);
}

// An edit pane recording the section's calls.
class FakeEditPane : public KvContactContentViewCtrlProtocol {
 public:
  // The view starts without a parent and with a size of 50 by 50, so the test can see that the
  // section both adopts and resizes it.
  explicit FakeEditPane(QStringList* log) : log_(log), view_(new KvView(QRectF(0, 0, 50, 50))) {}
  // The QPointer becomes null if a parent widget has already destroyed the view. The delete then
  // does nothing; otherwise the pane frees the view itself.
  ~FakeEditPane() override { delete view_.data(); }
  QWidget* contentView() override { return view_; }
  void contentViewWillMoveToContactsSectionGuiCtrl(KvContactsSectionGuiCtrl*) override {
    *log_ << QStringLiteral("willMove");
  }
  void contentViewDidMoveToContactsSectionGuiCtrl(KvContactsSectionGuiCtrl*) override {
    *log_ << QStringLiteral("didMove");
  }
  void contentViewWillRemoveFromContactsSectionGuiCtrl(KvContactsSectionGuiCtrl*) override {
    *log_ << QStringLiteral("willRemove");
  }
  void contentViewDidRemoveFromContactsSectionGuiCtrl(KvContactsSectionGuiCtrl*) override {
    *log_ << QStringLiteral("didRemove");
  }
  // This answer makes the section show its edit button; the placeholder pane returns false.
  bool isEditPane() const override { return true; }
  bool isEditMode() const override { return editing; }
  void setIsEditMode(bool on) override { editing = on; }
  bool editing = false;

 private:
  QStringList* log_;
  QPointer<KvView> view_;
};

TEST_F(ContactsFixture, PanesReplaceEachOtherAndTheEditButtonFollowsTheEditPane) {
  EXPECT_TRUE(section->editContactButton()->isHidden());  // the placeholder pane
  fake->log.clear();
  auto edit = std::make_unique<FakeEditPane>(&fake->log);
  // Taken before ownership moves to the section. It is valid until the pane is replaced near the
  // end of the test.
  FakeEditPane* pane = edit.get();
  section->setContactContentViewCtrl(std::move(edit));
  EXPECT_EQ(fake->log, (QStringList{"willMove", "didMove"}));
  EXPECT_EQ(pane->contentView()->parentWidget(), section->currentContentView());
  EXPECT_EQ(pane->contentView()->geometry().size(), section->currentContentView()->size());
  EXPECT_FALSE(section->editContactButton()->isHidden());
  // The click and the direct call of editButtonAction below take the same toggle in both
  // directions, on and then off again.
  section->editContactButton()->click();
  EXPECT_TRUE(pane->editing);
  section->editButtonAction();
  EXPECT_FALSE(pane->editing);
  // The edit button sits at the right end of the content bar.
  EXPECT_EQ(
      section->editContactButton()->frame().x() + section->editContactButton()->frame().width(),
      section->contentBarView()->bounds().width());
  // Null brings the placeholder back and hides the edit button.
  fake->log.clear();
  // The old pane is given up here, so pane is not used afterwards. Its last entries can still be
  // read because the log belongs to the services object.
  section->setContactContentViewCtrl(nullptr);
  EXPECT_EQ(fake->log, (QStringList{"willRemove", "didRemove"}));
  // Null never leaves the section without a pane: it gets one that is not an edit pane, and the
  // button hides again.
  ASSERT_TRUE(section->contactContentViewCtrl());
  EXPECT_FALSE(section->contactContentViewCtrl()->isEditPane());
  EXPECT_TRUE(section->editContactButton()->isHidden());
}

}  // namespace
