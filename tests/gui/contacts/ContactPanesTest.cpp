// The side panes, the edit pane with its names and comments views, the property lists and the
// merge sheet: their layouts, their edits through the manager and saving on leaving edit mode.
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>

#include "ContactsTestSupport.h"
#include "KvButton.h"
#include "KvCUserDialogManager.h"
#include "KvCAddressBookPerson.h"
#include "KvCDAccountRelationship.h"
#include "KvCDEmail.h"
#include "KvCDPhoneNumber.h"
#include "KvContactABImportViewCtrl.h"
#include "KvContactCellView.h"
#include "KvContactEditCommentsAndTagsViewCtrl.h"
#include "KvContactEditHintView.h"
#include "KvContactParameterListsContainerView.h"
#include "KvContactEditNamesAndImageViewCtrl.h"
#include "KvContactEditPaneCtrl.h"
#include "KvContactEditPropertiesListsViewCtrl.h"
#include "KvContactHeaderCellView.h"
#include "KvContactMergeInfoViewCtrl.h"
#include "KvContactMergeSheet.h"
#include "KvContactNoSelectionViewCtrl.h"
#include "KvContactsSectionGuiCtrl.h"
#include "KvError.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOsxParameterList.h"
#include "KvOsxParameterListPopUpButton.h"
#include "KvOsxTextFieldHover.h"
#include "KvOsxFieldEditor.h"
#include "KvPopover.h"
#include "KvScrollView.h"
#include "KvTextField.h"
#include "KvTextView.h"
#include "KvTitleLabel.h"
#include "KvView.h"
#include "Localization.h"

namespace {

using contactstest::waitFor;

QRectF frameOf(const QWidget* w) { return kvp::ViewInterface::viewOf(w)->frame(); }

int imageViews(const QWidget& parent) {
  int count = 0;
  for (QObject* child : parent.children()) count += dynamic_cast<KvImageView*>(child) != nullptr;
  return count;
}

TEST(ContactCells, LayoutNumbers) {
  KvContactHeaderCellView header(QRectF(0, 0, 200, 20));
  EXPECT_EQ(frameOf(header.countLabel()), QRectF(160, 1, 36, 18));
  EXPECT_EQ(frameOf(header.titleLabel()), QRectF(4, 1, 156, 18));
  KvContactCellView cell(QRectF(0, 0, 200, 40));
  EXPECT_EQ(frameOf(cell.contactImageView()), QRectF(4, 4, 32, 32));
  EXPECT_EQ(frameOf(cell.nameTextField()), QRectF(40, 4, 156, 16));
  EXPECT_EQ(frameOf(cell.additionalTextField()), QRectF(40, 23, 156, 16));
  // The badge: once, however often switched on; gone when switched off.
  cell.setIsAddressbookContact(true);
  cell.setIsAddressbookContact(true);
  EXPECT_EQ(imageViews(cell), 2);
  EXPECT_EQ(frameOf(cell.addressBookImageView()), QRectF(26, 24, 16, 16));
  cell.setIsAddressbookContact(false);
  EXPECT_EQ(imageViews(cell), 1);
  // A placeholder name keeps its colour unselected and takes the selection colour selected.
  cell.setContactName(QString());
  cell.setBackgroundStyle(0);
  EXPECT_EQ(cell.nameTextField()->textColor(), KvColor::kavaroContactPlaceholderFontColor());
  cell.setBackgroundStyle(1);
  EXPECT_EQ(cell.nameTextField()->textColor(),
            KvColor::colorWithName(QStringLiteral("kavaroContactSelectionFontColor")));
}

TEST(ContactSidePanes, LayoutNumbers) {
  KvContactABImportViewCtrl import(QRectF(0, 0, 800, 600));
  import.contentViewWillMoveToContactsSectionGuiCtrl(nullptr);
  EXPECT_EQ(frameOf(import.imageView()), QRectF(200, 235, 88, 88));
  EXPECT_EQ(frameOf(import.importButton()), QRectF(200, 343, 400, 22));
  // Without a person the controls hide.
  EXPECT_TRUE(import.importButton()->isHidden());

  KvContactNoSelectionViewCtrl none;
  kvp::ViewInterface::viewOf(none.contentView())->setFrame(QRectF(0, 0, 600, 600));
  EXPECT_EQ(frameOf(none.imageView()), QRectF(172, 64, 256, 256));
  EXPECT_EQ(frameOf(none.hintLabel()).y(), 320);
  kvp::ViewInterface::viewOf(none.contentView())->setFrame(QRectF(0, 0, 600, 400));
  EXPECT_EQ(frameOf(none.imageView()).width(), 180);

  KvContactMergeInfoViewCtrl hint(QRectF(0, 0, 600, 400));
  hint.contentViewWillMoveToContactsSectionGuiCtrl(nullptr);
  const QRectF label = frameOf(hint.infoTextLabel()), button = frameOf(hint.mergeButton());
  EXPECT_LE(button.width(), label.width());
  EXPECT_GT(button.width(), 40);
  EXPECT_EQ(button.x() + button.width() / 2, label.x() + label.width() / 2);
  EXPECT_EQ(button.y() + 22 - label.y(), label.height() + 42);
}

TEST(ContactEditViews, LayoutNumbers) {
  KvContactEditCommentsAndTagsViewCtrl comments(QRectF(0, 0, 501, 96));
  KvContactEditPaneCtrl pane;
  pane.setLoadGuiForSimpleModus(false);
  comments.setContactEditPaneCtrl(&pane);
  EXPECT_EQ(comments.neededHeightForViewWidth(501), 96);
  EXPECT_EQ(comments.neededHeightForViewWidth(500), 240);
  EXPECT_EQ(frameOf(comments.commentsTextView()).y(), 34);
  comments.setFrame(QRectF(0, 0, 500, 240));
  EXPECT_EQ(frameOf(comments.commentsTextView()), QRectF(16, 106, 468, 46));
  EXPECT_EQ(frameOf(comments.tagsTextView()), QRectF(16, 178, 468, 46));

  KvContactEditPropertiesListsViewCtrl lists(QRectF(0, 0, 601, 400));
  EXPECT_EQ(frameOf(lists.bankRelationsHolderView()), QRectF(0, 1, 300, 257));
  EXPECT_EQ(frameOf(lists.seperatorViewXMiddle()).x(), 300);
  EXPECT_EQ(frameOf(lists.adressesHolderView()), QRectF(301, 1, 300, 257));
  EXPECT_EQ(frameOf(lists.otherNamesHolderView()), QRectF(0, 259, 199, 140));
  EXPECT_EQ(frameOf(lists.emailsHolderView()), QRectF(200, 259, 199, 140));
  EXPECT_EQ(frameOf(lists.phonesHolderView()), QRectF(400, 259, 201, 140));
  EXPECT_EQ(frameOf(lists.emailList()), QRectF(4, 4, 191, 132));

  KvContactEditNamesAndImageViewCtrl names(QRectF(0, 0, 724, 98));
  names.setIsEditMode(true);
  names.layoutSubviews();
  EXPECT_EQ(frameOf(names.nameField()), QRectF(116, 38, 292, 22));
  EXPECT_EQ(frameOf(names.lastnameField()), QRectF(416, 38, 292, 22));
  EXPECT_EQ(frameOf(names.imageView()), QRectF(26, 8, 63, 52));
}

TEST(ContactEditViews, HintAndListsContainer) {
  KvContactParameterListsContainerView container(QRectF(0, 0, 848, 416));
  KvOsxParameterList lists[5];
  container.setLists(&lists[0], &lists[1], &lists[2], &lists[3], &lists[4]);
  const QList<QRectF> expected = {QRectF(20, 146, 400, 262), QRectF(428, 146, 400, 262),
                                  QRectF(20, 8, 264, 130), QRectF(292, 8, 264, 130),
                                  QRectF(564, 8, 264, 130)};
  EXPECT_EQ(container.listFrames(), expected);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lists[i].frame(), expected[i]) << i;
  // Resizing lays the lists out again at once.
  container.setFrame(QRectF(0, 0, 648, 416));
  EXPECT_EQ(lists[0].frame().width(), 300);
  for (KvOsxParameterList& list : lists) list.setParent(nullptr);

  KvContactEditHintView hint(QRectF(0, 0, 300, 200));
  EXPECT_EQ(frameOf(hint.arrowImageView()).x(), 268);
  EXPECT_EQ(frameOf(hint.labelBGView()), QRectF(0, 43, 300, 157));
  EXPECT_EQ(hint.hintLabel()->text(), kvp::tr("_CONTACT_HINT"));
}

TEST(ContactMergeSheet, GeometryAndQuestions) {
  const struct {
    const char* name;
    qint32 type;
    QVariantList values;
    double windowHeight;  // 0: not checked
    double document;
    bool scrolls;
  } rows[] = {
      {"two names", 1, {QStringLiteral("Anna"), QStringLiteral("Anne")}, 198, 96, false},
      {"three colours",
       8,
       {QVariant::fromValue(KvColor::redColor()), QVariant::fromValue(KvColor(0, 0, 1, 1)),
        QVariant::fromValue(KvColor(0, 1, 0, 1))},
       0,
       148,
       false},
      {"twenty names", 2, {}, 400, 34 * 20 + 28, true},
  };
  for (const auto& row : rows) {
    QVariantList values = row.values;
    if (values.isEmpty())
      for (int i = 0; i < 20; ++i) values << QStringLiteral("Name %1").arg(i);
    QPointer<KvContactMergeSheet> sheet =
        KvContactMergeSheet::openSheet(row.type, values, nullptr, nullptr, nullptr);
    ASSERT_TRUE(sheet);
    // The question is one line 16 high in the tests' font.
    const double T = sheet->conflictDescLabel()->currentNeededSizeForWidth(360).height() + 32;
    EXPECT_EQ(frameOf(sheet->scrollView()).y(), T) << row.name;
    if (row.windowHeight > 0 && T == 48) EXPECT_EQ(sheet->height(), row.windowHeight) << row.name;
    EXPECT_EQ(sheet->scrollView()->contentSizeOfScrollableContent().height(), row.document)
        << row.name;
    EXPECT_EQ(sheet->solvingButtons().size(), values.size()) << row.name;
    EXPECT_EQ(row.scrolls, sheet->scrollView()->frame().height() < row.document) << row.name;
    sheet->cancelAction();
    waitFor([&] { return !sheet; });
  }
  EXPECT_EQ(KvContactMergeSheet::questionKeyForType(42),
            QStringLiteral("_CONTACT_MERGE_QUEST_UNKNOWN"));
}

// Records what the sheet answers.
class SheetTarget : public QObject, public KvContactMergeSheetTargetProtocol {
 public:
  QStringList calls;
  void solveConflictWithTypeWithIndex(qint32 type, quint64 index) override {
    calls << QStringLiteral("solve %1 %2").arg(type).arg(index);
  }
  void cancelMergeFromMergeSheet() override { calls << QStringLiteral("cancel"); }
};

TEST(ContactMergeSheet, AnswersCancelsOnceAndNeverReachesAGoneTarget) {
  const QVariantList values{true, false};
  const struct {
    const char* name;
    std::function<void(KvContactMergeSheet&)> act;
    QStringList calls;
  } rows[] = {
      {"button",
       [](KvContactMergeSheet& s) { s.solutionAction(s.solvingButtons()[1]); },
       {"solve 7 1"}},
      {"tag beyond range",
       [](KvContactMergeSheet& s) {
         s.solvingButtons()[1]->setTag(9);
         s.solutionAction(s.solvingButtons()[1]);
       },
       {"solve 7 0"}},
      {"Escape", [](KvContactMergeSheet& s) { QTest::keyClick(&s, Qt::Key_Escape); }, {"cancel"}},
      {"window manager",
       [](KvContactMergeSheet& s) {
         s.close();
         s.close();
       },
       {"cancel"}},
  };
  for (const auto& row : rows) {
    SheetTarget target;
    QPointer<KvContactMergeSheet> sheet =
        KvContactMergeSheet::openSheet(7, values, nullptr, &target, &target);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->solvingButtons()[0]->text(), kvp::tr("_CONTACT_PERSON"));
    EXPECT_EQ(sheet->solvingButtons()[1]->text(), kvp::tr("_CONTACT_COMPANY"));
    row.act(*sheet);
    ASSERT_TRUE(waitFor([&] { return !sheet && !target.calls.isEmpty(); })) << row.name;
    QTest::qWait(0);
    EXPECT_EQ(target.calls, row.calls) << row.name;
  }
  // The answer comes later: a target gone meanwhile hears nothing.
  auto target = std::make_unique<SheetTarget>();
  QPointer<KvContactMergeSheet> sheet = KvContactMergeSheet::openSheet(
      1, {QStringLiteral("A"), QStringLiteral("B")}, nullptr, target.get(), target.get());
  sheet->solutionAction(sheet->solvingButtons()[0]);
  target.reset();
  EXPECT_TRUE(waitFor([&] { return !sheet; }));
}

// ---- The edit pane and the property lists in the window -----------------------------------

class EditPane : public contactstest::ContactsWindowFixture {
 protected:
  void SetUp() override {
    ContactsWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    anna = person(QStringLiteral("Anna"), QStringLiteral("Berg"));
    ASSERT_TRUE(db->saveChanges(nullptr));
    section->selectContact(anna);
    pane = dynamic_cast<KvContactEditPaneCtrl*>(section->contactContentViewCtrl());
    ASSERT_TRUE(pane);
    lists = pane->propertyListsView();
    ASSERT_TRUE(lists);
    waitFor([&] { return lists->emailList()->rebuildCount() > 0; });
  }
  // Runs the deferred rebuilds.
  void settle() { QTest::qWait(0), QCoreApplication::processEvents(); }
  KvOsxParameterList* list(int mode) {
    for (KvOsxParameterList* l : lists->lists())
      if (l->mode() == mode) return l;
    return nullptr;
  }
  KvCDContact* anna = nullptr;
  KvContactEditPaneCtrl* pane = nullptr;
  KvContactEditPropertiesListsViewCtrl* lists = nullptr;
};

TEST_F(EditPane, EditModeSavesOnceWhenThereAreChanges) {
  EXPECT_EQ(section->editContactButton()->text(), kvp::tr("_EDIT"));
  section->editButtonAction();
  EXPECT_TRUE(pane->isEditMode());
  EXPECT_EQ(section->editContactButton()->text(), kvp::tr("_DONE"));
  // Typing into the first-name field and leaving edit mode stores and saves.
  KvTextField* first = pane->namesAndImagesView()->nameField();
  ASSERT_TRUE(first->becomeFirstResponder());
  first->currentEditor()->setText(QStringLiteral("Annika"));
  section->editButtonAction();
  EXPECT_FALSE(pane->isEditMode());
  EXPECT_EQ(anna->first_name(), QStringLiteral("Annika"));
  EXPECT_FALSE(db->hasChangesToSave());
  // Without changes nothing is saved; in show mode the fields can't be edited.
  section->editButtonAction();
  section->editButtonAction();
  EXPECT_FALSE(db->hasChangesToSave());
  pane->namesAndImagesView()->firstNameDidChanged();
  EXPECT_EQ(anna->first_name(), QStringLiteral("Annika"));
  // The note can be changed while showing.
  pane->commentsAndTagsView()->commentsTextView()->setText(QStringLiteral("Met in Bonn"));
  pane->commentsAndTagsView()->commetsDidChange();
  EXPECT_EQ(anna->comment(), QStringLiteral("Met in Bonn"));
}

TEST_F(EditPane, PropertyListsRowsLabelsAndRebuilds) {
  KvOsxParameterList* emails = list(0);
  ASSERT_TRUE(emails);
  contacts->addEmailTypeForContact(QStringLiteral("b@example.org"), QStringLiteral("WORK"), anna);
  contacts->addEmailTypeForContact(QStringLiteral("A@example.org"),
                                   QStringLiteral("_$!<Mobile>!$_"), anna);
  const int before = emails->rebuildCount();
  settle();
  // Two changes in one turn: one rebuild; e-mails sorted ignoring case.
  EXPECT_EQ(emails->rebuildCount(), before + 1);
  ASSERT_EQ(emails->usedDataGuiObjects().size(), 2);
  EXPECT_EQ(emails->usedDataGuiObjects()[0]->text(), QStringLiteral("A@example.org"));
  EXPECT_EQ(emails->usedDataGuiObjects()[0]->toolTip(), QStringLiteral("A@example.org"));
  EXPECT_EQ(emails->usedPopUpButtons()[0]->titleOfSelectedItem(), kvp::tr("_CONTACT_LABEL_MOBILE"));
  EXPECT_EQ(emails->usedPopUpButtons()[1]->titleOfSelectedItem(), kvp::tr("_CONTACT_LABEL_WORK"));
  // A rebuild moves and refills the pooled controls: the rows keep their controls.
  const QList<KvOsxTextFieldHover*> pooled = emails->usedDataGuiObjects();
  contacts->changeEmailToType(dynamic_cast<KvCDEmail*>(emails->values()[1]),
                              QStringLiteral("c@example.org"), QString());
  settle();
  EXPECT_EQ(emails->usedDataGuiObjects(), pooled);
  EXPECT_EQ(emails->usedDataGuiObjects()[1]->text(), QStringLiteral("c@example.org"));
  // Callbacks for another contact or another key path: no rebuild.
  KvCDContact* carl = person(QStringLiteral("Carl"), QStringLiteral("Berg"));
  settle();
  contacts->addEmailTypeForContact(QStringLiteral("c@example.org"), QString(), carl);
  contacts->addPhoneNumberTypeForContact(QStringLiteral("1"), QString(), anna);
  const int after = emails->rebuildCount();
  settle();
  EXPECT_EQ(emails->rebuildCount(), after);

  // The label table both ways; re-choosing the shown title stores nothing.
  const struct {
    const char* stored;
    const char* key;
  } labels[] = {{"work", "_CONTACT_LABEL_WORK"},
                {"WORK", "_CONTACT_LABEL_WORK"},
                {"home", "_CONTACT_LABEL_HOME"},
                {"_$!<Mobile>!$_", "_CONTACT_LABEL_MOBILE"},
                {"_$!<Pager>!$_", "_CONTACT_LABEL_PAGER"}};
  for (const auto& row : labels)
    EXPECT_EQ(KvOsxParameterList::convertLabel(QLatin1String(row.stored)), kvp::tr(row.key))
        << row.stored;
  EXPECT_EQ(KvOsxParameterList::convertLabelToUnlocalizedFormat(kvp::tr("_CONTACT_LABEL_MOBILE")),
            QStringLiteral("_$!<Mobile>!$_"));
  EXPECT_EQ(KvOsxParameterList::convertLabelToUnlocalizedFormat(kvp::tr("_CONTACT_LABEL_HOME")),
            QStringLiteral("home"));
  EXPECT_EQ(KvOsxParameterList::convertLabelToUnlocalizedFormat(QStringLiteral("Boat")),
            QStringLiteral("Boat"));
  pane->setIsEditMode(true);
  settle();
  KvOsxParameterListPopUpButton* mobile = emails->usedPopUpButtons()[0];
  KvCDEmail* mobileMail = dynamic_cast<KvCDEmail*>(emails->values()[0]);
  mobile->menuDidSelectItem(*mobile->menu(),
                            mobile->menu()->itemWithTitle(kvp::tr("_CONTACT_LABEL_MOBILE")));
  EXPECT_EQ(mobileMail->email_type(), QStringLiteral("_$!<Mobile>!$_"));
  mobile->menuDidSelectItem(*mobile->menu(),
                            mobile->menu()->itemWithTitle(kvp::tr("_CONTACT_LABEL_HOME")));
  EXPECT_EQ(mobileMail->email_type(), QStringLiteral("home"));

  // The new-entry row: an empty entry stores nothing; an entry with Home selected is stored.
  ASSERT_TRUE(emails->newEntryTextField());
  emails->createNewEntry();
  settle();
  EXPECT_EQ(anna->emails().size(), 2);
  emails->newEntryLabelPopUp()->selectItemWithTitle(kvp::tr("_CONTACT_LABEL_HOME"));
  emails->newEntryTextField()->setStringValue(QStringLiteral("new@example.org"));
  emails->createNewEntry();
  settle();
  ASSERT_EQ(anna->emails().size(), 3);
  EXPECT_EQ(emails->usedDataGuiObjects()[2]->text(), QStringLiteral("new@example.org"));
  EXPECT_TRUE(emails->newEntryTextField()->text().isEmpty());

  // Deleting: an emptied item goes at once; one with a value asks first.
  KvTextField* field = emails->usedDataGuiObjects()[2];
  field->setText(QString());
  emails->changeValueAction(*field);
  settle();
  EXPECT_EQ(anna->emails().size(), 3);
  const int emptyRow = [&] {
    for (int i = 0; i < emails->values().size(); ++i)
      if (dynamic_cast<KvCDEmail*>(emails->values()[i])->email().isEmpty()) return i;
    return -1;
  }();
  ASSERT_GE(emptyRow, 0);
  emails->deleteAction(emptyRow);
  settle();
  EXPECT_EQ(anna->emails().size(), 2);
  EXPECT_FALSE(db->dialogManager()->areThereDisplayedDialogs());
  emails->deleteAction(0);
  EXPECT_TRUE(waitFor([&] { return db->dialogManager()->areThereDisplayedDialogs(); }));
  EXPECT_EQ(anna->emails().size(), 2);
}

TEST_F(EditPane, EditModeOffWhileTypingStoresFirst) {
  KvOsxParameterList* phones = list(1);
  contacts->addPhoneNumberTypeForContact(QStringLiteral("0228 1"), QString(), anna);
  section->editButtonAction();
  settle();
  KvTextField* field = phones->usedDataGuiObjects().value(0);
  ASSERT_TRUE(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  field->currentEditor()->setText(QStringLiteral("0228 2"));
  section->editButtonAction();
  EXPECT_EQ(anna->phone_numbers().first()->number(), QStringLiteral("0228 2"));
  EXPECT_FALSE(db->hasChangesToSave());
}

TEST_F(EditPane, IbanWarningsFollowTheChecks) {
  KvOsxParameterList* banks = list(3);
  // Germany, bank id 37040044; the IBAN's embedded bank id differs.
  KvCDAccountRelationship* relation =
      contacts->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
          QStringLiteral("37040044"), QStringLiteral("532013000"), QStringLiteral("Bank"),
          QString(), QString(), KvCContactCountry{QStringLiteral("DE"), 280}, QString(), anna);
  ASSERT_TRUE(relation);
  pane->setIsEditMode(true);
  settle();
  auto* iban = dynamic_cast<KvTextField*>(banks->additionalElement(0, QStringLiteral("iban")));
  ASSERT_TRUE(iban);
  const double normalWidth = iban->frame().width();
  const struct {
    const char* name;
    const char* text;
    bool sign;
    const char* errorKey;
  } rows[] = {
      {"other bank id", "DE02120300000000202051", true,
       "_CONTACT_WARNING_IBAN_INCOMPATIBE_TO_BANKID"},
      {"invalid text", "DE00XYZ", true, "_CONTACT_WARNING_INVALID_IBAN"},
      {"empty field", "", false, nullptr},
      {"foreign country", "GB82WEST12345698765432", true,
       "_CONTACT_WARNING_IBAN_INCOMPATIBE_TO_COUNTRY"},
      {"matching", "DE89370400440532013000", false, nullptr},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(iban->becomeFirstResponder());
    iban->currentEditor()->setText(QLatin1String(row.text));
    banks->controlTextDidChange(*iban);
    QTest::qWait(150);
    QWidget* sign = banks->additionalElement(0, QStringLiteral("ibanWarningButton"));
    EXPECT_EQ(bool(sign), row.sign) << row.name;
    if (row.sign) {
      EXPECT_EQ(iban->frame().width(), normalWidth - 23) << row.name;
      const KvErrorPtr error = banks->rowError(0, QStringLiteral("ibanError"));
      ASSERT_TRUE(error) << row.name;
      // The landed checks' explanation, with the typed IBAN in it.
      EXPECT_TRUE(
          error->title().startsWith(kvp::tr(row.errorKey).section(QStringLiteral("%1"), 0, 0)))
          << row.name;
      EXPECT_TRUE(error->title().contains(QLatin1String(row.text))) << row.name;
    } else {
      EXPECT_EQ(iban->frame().width(), normalWidth) << row.name;
    }
  }
  // The explanation opens on the sign's click and closes on the second one.
  iban->currentEditor()->setText(QStringLiteral("DE02120300000000202051"));
  banks->controlTextDidChange(*iban);
  QTest::qWait(150);
  banks->showErrorOfRow(0, QStringLiteral("iban"));
  ASSERT_TRUE(banks->popover());
  EXPECT_TRUE(banks->popover()->isOpen());
  banks->showErrorOfRow(0, QStringLiteral("iban"));
  EXPECT_FALSE(banks->popover());
  // Leaving edit mode stores the doubtful IBAN all the same and saves.
  section->editButtonAction();
  EXPECT_EQ(relation->iban(), QStringLiteral("DE02120300000000202051"));
  EXPECT_FALSE(db->hasChangesToSave());
}

}  // namespace
