// The side panes, the edit pane with its names and comments views, the property lists and the
// merge sheet: their layouts, their edits through the manager and saving on leaving edit mode.
#include <QtCore/QAbstractAnimation>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtTest/QTest>

#include "ContactsTestSupport.h"
#include "KvButton.h"
#include "KvCUserDialogManager.h"
#include "KvCAddressBookPerson.h"
#include "KvCCountry.h"
#include "KvCCountryManager.h"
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
#include "TestEnvironment.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOsxParameterList.h"
#include "KvOsxParameterListPopUpButton.h"
#include "KvOsxTextFieldHover.h"
#include "KvTextField.h"
#include "KvOsxContactTextView.h"
#include "KvOsxContactTextViewScroller.h"
#include "KvOsxFlippedClipView.h"
#include "NotificationCenter.h"
#include "FontTable.h"
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <QtGui/QEnterEvent>
#include "KvOsxFieldEditor.h"
#include "KvPopover.h"
#include "KvScrollView.h"
#include "KvTextField.h"
#include "KvTextView.h"
#include "KvTitleLabel.h"
#include "KvTransactionListOnlineServices.h"
#include "KvAlert.h"
#include "KvCDAddress.h"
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
  // A pane narrower than the hint wraps it at words instead of cutting it off.
  EXPECT_EQ(none.hintLabel()->lineBreakMode(), 0);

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

// A layout for a new size while the edit-mode animation runs is the one that stays: the
// animation's end does not put back the frames it set out with for the older, wider size (the
// names ran past the pane once a scroller narrowed it).
TEST(ContactEditViews, ALayoutDuringTheEditModeAnimationStays) {
  QWidget window;
  window.resize(800, 120);
  auto* names = new KvContactEditNamesAndImageViewCtrl(QRectF(0, 0, 800, 98), &window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  names->setIsEditMode(true);
  names->layoutSubviewsAnimated(true);
  names->setFrame(QRectF(0, 0, 600, 98));
  EXPECT_TRUE(contactstest::waitFor(
      [&] { return names->findChildren<QAbstractAnimation*>().isEmpty(); }, 2000));
  EXPECT_EQ(frameOf(names->nameField()), QRectF(116, 38, 230, 22));
  EXPECT_EQ(frameOf(names->lastnameField()), QRectF(354, 38, 230, 22));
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

TEST(ContactTextViews, HoverFieldPlaceholderAndToolTip) {
  KvView host(QRectF(0, 0, 200, 40));
  auto* field = new KvOsxTextFieldHover(QRectF(0, 0, 60, 18));
  host.addSubview(field);
  host.show();
  field->setPlaceholder(QStringLiteral("Street"));
  field->setEditable(true);
  const KvColor dimmed = KvColor::kavaroContactPlaceholderFontColor();
  const KvColor text = KvColor::kavaroContactTextFontColor();
  EXPECT_EQ(field->cell().placeholderColor(), dimmed);
  auto enter = [&] {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(field, &event);
  };
  auto leave = [&] {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(field, &event);
  };
  // The mouse over the empty field brightens its placeholder; leaving dims it again.
  enter();
  EXPECT_EQ(field->cell().placeholderColor(), text);
  leave();
  EXPECT_EQ(field->cell().placeholderColor(), dimmed);
  // Making it editable or not resets the colour.
  enter();
  field->setEditable(false);
  EXPECT_EQ(field->cell().placeholderColor(), dimmed);
  field->setEditable(true);
  // While it is edited, hovering changes nothing; taking the focus dims it.
  enter();
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_EQ(field->cell().placeholderColor(), dimmed);
  leave();
  enter();
  EXPECT_EQ(field->cell().placeholderColor(), dimmed);
  // The tool tip follows every typed change; the value set from outside is the tool tip too.
  field->currentEditor()->setText(QString());
  QTest::keyClicks(field->currentEditor(), QStringLiteral("Lange Strasse 12"));
  EXPECT_EQ(field->toolTip(), QStringLiteral("Lange Strasse 12"));
  field->resignFirstResponder();
  field->setStringValue(QStringLiteral("A rather long street name that cannot fit"));
  EXPECT_EQ(field->toolTip(), QStringLiteral("A rather long street name that cannot fit"));
  // A theme change gives back the contact text colour.
  field->cell().setTextColor(KvColor::redColor());
  kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
  EXPECT_EQ(field->cell().textColor(), text);
  // A field without placeholder keeps the toolkit's colour.
  KvOsxTextFieldHover bare(QRectF(0, 0, 60, 18));
  bare.updatePlaceholderTextAttributes(true);
  EXPECT_FALSE(bare.cell().placeholderColor());
}

TEST(ContactTextViews, FramedTextAreaAndFlippedClipView) {
  KvOsxContactTextView area(QRectF(0, 0, 200, 46));
  QPlainTextEdit* text = area.textView();
  ASSERT_TRUE(text);
  EXPECT_EQ(area.scrollView(), text);
  EXPECT_EQ(text->geometry(), QRect(2, 2, 196, 42));
  EXPECT_EQ(text->verticalScrollBar(), area.verticalScroller());
  EXPECT_EQ(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(text->font(), kvp::FontTable::systemFont(11));
  EXPECT_EQ(text->palette().color(QPalette::Text),
            KvColor::kavaroContactTextFontColor().systemColor());
  // Running the set-up again (as after loading from an interface file) adds nothing.
  area.initalizeParameter();
  const QList<QWidget*> inner = area.findChildren<QWidget*>();
  EXPECT_EQ(std::count_if(inner.begin(), inner.end(),
                          [](QWidget* w) { return dynamic_cast<QPlainTextEdit*>(w); }),
            1);
  EXPECT_EQ(
      std::count_if(inner.begin(), inner.end(),
                    [](QWidget* w) { return dynamic_cast<KvOsxContactTextViewScroller*>(w); }),
      1);
  // The rounded frame filled with the background; the empty text view shows it through.
  area.show();
  QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  area.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(image.pixelColor(100, 23).rgb(), KvColor::kavaroBackgroundColor().systemColor().rgb());
  EXPECT_LT(image.pixelColor(0, 0).alpha(), 255);  // outside the rounded corner
  EXPECT_GT(image.pixelColor(100, 0).alpha(), 0);  // the stroke
  // A long text scrolls inside; the area keeps its size.
  text->setPlainText(QStringLiteral("line\n").repeated(40));
  QCoreApplication::processEvents();
  EXPECT_EQ(area.frame().size(), QSizeF(200, 46));
  EXPECT_GT(area.verticalScroller()->maximum(), 0);
  // A theme change gives the text the theme's colour again.
  QPalette palette = text->palette();
  palette.setColor(QPalette::Text, Qt::red);
  text->setPalette(palette);
  kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
  EXPECT_EQ(text->palette().color(QPalette::Text),
            KvColor::kavaroContactTextFontColor().systemColor());

  // The property lists' clip view: flipped, a short document at its top, the rest in the lists'
  // background colour.
  KvOsxParameterList list(QRectF(0, 0, 300, 200));
  KvOsxFlippedClipView* clip = list.clipView();
  ASSERT_TRUE(clip);
  EXPECT_EQ(list.scrollView()->viewport(), clip);
  EXPECT_TRUE(clip->isFlipped());
  EXPECT_EQ(clip->backgroundColor(), KvColor::kavaroContactContentBackgroundColor2());
  list.show();
  list.scrollContentView()->setFrame(QRectF(0, 0, 300, 40));
  QCoreApplication::processEvents();
  EXPECT_EQ(list.scrollContentView()->geometry().top(), 0);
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

// Whether a shown window has a label telling `text`.
bool someWindowTells(const QString& text) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    // The toolkit's views carry no meta-object of their own: findChildren can't tell them.
    for (QWidget* child : window->findChildren<QWidget*>())
      if (auto* label = dynamic_cast<KvLabel*>(child); label && label->text().contains(text))
        return true;
  }
  return false;
}

TEST_F(EditPane, AFailedSaveIsPresentedAndTheChangesStayInMemory) {
  section->editButtonAction();
  contacts->setLastNameForContact(QStringLiteral("Brook"), anna);
  failingDb->failSaves = true;
  section->editButtonAction();
  // Show mode all the same, the reason in front of the user, nothing lost.
  EXPECT_FALSE(pane->isEditMode());
  EXPECT_EQ(section->editContactButton()->text(), kvp::tr("_EDIT"));
  EXPECT_TRUE(waitFor([&] { return db->dialogManager()->areThereDisplayedDialogs(); }));
  EXPECT_TRUE(waitFor([&] { return someWindowTells(QStringLiteral("disk full")); }));
  EXPECT_TRUE(db->hasChangesToSave());
  EXPECT_EQ(anna->last_name(), QStringLiteral("Brook"));
  db->dialogManager()->abortAllDialogsAndClearingQueue();
  // The next round saves.
  failingDb->failSaves = false;
  section->editButtonAction();
  section->editButtonAction();
  EXPECT_FALSE(db->hasChangesToSave());
}

// The rows follow the clip view's width when it changes after a rebuild (here a scroller that
// comes with more rows than fit; in a window shrunk to a small screen at ratio 2 the rebuild once
// read the width while the scroll area had none): the document is as wide as the clip view and
// each row's field ends inside it.
TEST_F(EditPane, AListsRowsFollowTheClipViewWhenItsWidthChangesAfterARebuild) {
  for (int i = 0; i < 6; ++i)
    contacts->addEmailTypeForContact(QStringLiteral("anna%1@example.org").arg(i),
                                     QStringLiteral("WORK"), anna);
  QWidget holder;
  holder.resize(400, 200);
  auto* emails = new KvOsxParameterList(QRectF(0, 0, 300, 60), &holder);
  emails->setMode(0);
  emails->setContactManager(contacts);
  emails->setContact(anna);
  holder.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
  emails->perfomUpdateNow();
  ASSERT_TRUE(waitFor([&] { return emails->clipView()->width() < 300; }))
      << "no scroller came for six rows in a list 60 points high";
  settle();
  ASSERT_EQ(emails->usedDataGuiObjects().size(), 6);
  const QWidget* field = emails->usedDataGuiObjects()[0];
  EXPECT_TRUE(waitFor([&] {
    return emails->scrollContentView()->width() == emails->clipView()->width() &&
           field->geometry().right() < emails->clipView()->width();
  })) << "the document is "
      << emails->scrollContentView()->width() << " wide in a clip view "
      << emails->clipView()->width() << " wide, the row's field ends at "
      << field->geometry().right();
  emails->setContactManager(nullptr);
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

TEST_F(EditPane, CustomLabelsFromTheNewEntryAndFromARow) {
  KvOsxParameterList* emails = list(0);
  contacts->addEmailTypeForContact(QStringLiteral("a@example.org"), QStringLiteral("work"), anna);
  pane->setIsEditMode(true);
  settle();
  auto answer = [&](KvOsxParameterListPopUpButton* popUp, const QString& text, bool confirm) {
    emails->addCustomLabel(popUp);
    KvAlert* alert = emails->customLabelAlert();
    ASSERT_TRUE(alert);
    alert->setTextForTextField(text, 0);
    confirm ? alert->okButtonAction() : alert->cancelButtonAction();
    ASSERT_TRUE(waitFor([&] { return !emails->customLabelAlert(); }));
    settle();
  };
  // Cancelled: nothing changes.
  answer(emails->usedPopUpButtons()[0], QStringLiteral("Boat"), false);
  EXPECT_EQ(anna->emails().first()->email_type(), QStringLiteral("work"));
  EXPECT_FALSE(emails->usedPopUpButtons()[0]->menu()->itemWithTitle(QStringLiteral("Boat")));
  // From the new-entry pop-up: selected there, offered everywhere, stored with the next item.
  answer(emails->newEntryLabelPopUp(), QStringLiteral("Boat"), true);
  EXPECT_EQ(emails->newEntryLabelPopUp()->titleOfSelectedItem(), QStringLiteral("Boat"));
  EXPECT_TRUE(emails->usedPopUpButtons()[0]->menu()->itemWithTitle(QStringLiteral("Boat")));
  EXPECT_EQ(emails->usedPopUpButtons()[0]->titleOfSelectedItem(), kvp::tr("_CONTACT_LABEL_WORK"));
  EXPECT_EQ(anna->emails().first()->email_type(), QStringLiteral("work"));
  emails->newEntryTextField()->setStringValue(QStringLiteral("b@example.org"));
  emails->createNewEntry();
  settle();
  ASSERT_EQ(emails->values().size(), 2);
  EXPECT_EQ(dynamic_cast<KvCDEmail*>(emails->values()[1])->email_type(), QStringLiteral("Boat"));
  // From a row's pop-up: stored on that row at once.
  answer(emails->usedPopUpButtons()[0], QStringLiteral("Ship"), true);
  EXPECT_EQ(dynamic_cast<KvCDEmail*>(emails->values()[0])->email_type(), QStringLiteral("Ship"));
  EXPECT_EQ(emails->usedPopUpButtons()[0]->titleOfSelectedItem(), QStringLiteral("Ship"));
}

// Answers that a transfer window is available, and records the relations it is opened for.
class TransferServices : public KvTransactionListOnlineServices {
 public:
  bool transferGuiAvailable() override { return true; }
  void showTransferGuiForAccountRelation(KvCOpenDatabaseManager*,
                                         KvCDAccountRelationship* relation) override {
    opened << relation;
  }
  QList<KvCDAccountRelationship*> opened;
};

TEST_F(EditPane, AddressAndBankAccountLinesShowOnlyWhatIsThere) {
  const std::shared_ptr<KvTransactionListOnlineServices> before =
      KvTransactionListOnlineServices::installed();
  auto transfers = std::make_shared<TransferServices>();
  KvTransactionListOnlineServices::install(transfers);
  KvOsxParameterList* addresses = list(2);
  KvOsxParameterList* banks = list(3);
  contacts->addAddressWithStreetCityStateZipCountryTypeForContact(
      QString(), QStringLiteral("Bonn"), QString(), QString(), KvCContactCountry{},
      QStringLiteral("home"), anna);
  // Sorted first by bank id: the empty relation, then the one with only IBAN and BIC.
  KvCDAccountRelationship* sepa =
      contacts->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
          QString(), QString(), QString(), QStringLiteral("COBADEFFXXX"),
          QStringLiteral("DE89370400440532013000"), KvCContactCountry{}, QString(), anna);
  KvCDAccountRelationship* empty =
      contacts->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
          QString(), QString(), QString(), QString(), QString(), KvCContactCountry{}, QString(),
          anna);
  settle();
  ASSERT_EQ(banks->values().size(), 2);
  const int s = banks->values().indexOf(sepa), e = banks->values().indexOf(empty);
  auto shown = [](QWidget* view) { return view && !view->isHidden(); };
  auto top = [](QWidget* view) { return kvp::ViewInterface::viewOf(view)->frame().y(); };

  // Showing: the address's city stands beside its label; nothing else of it shows.
  KvOsxParameterListPopUpButton* addressLabel = addresses->usedPopUpButtons()[0];
  QWidget* city = addresses->additionalElement(0, QStringLiteral("city"));
  EXPECT_TRUE(shown(city));
  EXPECT_EQ(top(city), top(addressLabel));
  EXPECT_FALSE(shown(addresses->usedDataGuiObjects()[0]));
  for (const char* key : {"zip", "state", "country"})
    EXPECT_FALSE(shown(addresses->additionalElement(0, QLatin1String(key)))) << key;
  EXPECT_EQ(addresses->neededScrollViewHeight(), 18 + 4);
  // The relation with IBAN and BIC: those two lines and the transfer line, the IBAN beside the
  // label; no account id, no captions of hidden lines.
  QWidget* iban = banks->additionalElement(s, QStringLiteral("iban"));
  EXPECT_TRUE(shown(iban));
  EXPECT_EQ(top(iban), top(banks->usedPopUpButtons()[s]));
  EXPECT_TRUE(shown(banks->additionalElement(s, QStringLiteral("ibanLabel"))));
  EXPECT_TRUE(shown(banks->additionalElement(s, QStringLiteral("bic"))));
  EXPECT_EQ(top(banks->additionalElement(s, QStringLiteral("bic"))), top(iban) + 18);
  QWidget* transfer = banks->additionalElement(s, QStringLiteral("transfer_button"));
  EXPECT_TRUE(shown(transfer));
  EXPECT_EQ(top(transfer), top(iban) + 36);
  EXPECT_FALSE(shown(banks->usedDataGuiObjects()[s]));
  EXPECT_FALSE(shown(banks->additionalElement(s, QStringLiteral("accountIDLabel"))));
  EXPECT_FALSE(shown(banks->additionalElement(s, QStringLiteral("bank_name"))));
  // The empty relation reads as nothing at all.
  EXPECT_FALSE(shown(banks->usedPopUpButtons()[e]));
  EXPECT_FALSE(shown(banks->additionalElement(e, QStringLiteral("transfer_button"))));
  for (const char* key : {"iban", "bic", "bankID", "bank_name", "country"})
    EXPECT_FALSE(shown(banks->additionalElement(e, QLatin1String(key)))) << key;
  EXPECT_EQ(banks->neededScrollViewHeight(), 3 * 18 + 4);
  banks->showTransferGuiAction(s);
  EXPECT_EQ(transfers->opened, QList<KvCDAccountRelationship*>{sepa});

  // Editing: every line with its placeholder, no transfer line.
  pane->setIsEditMode(true);
  settle();
  EXPECT_TRUE(shown(addresses->usedDataGuiObjects()[0]));
  for (const char* key : {"zip", "city", "state", "country"})
    EXPECT_TRUE(shown(addresses->additionalElement(0, QLatin1String(key)))) << key;
  EXPECT_EQ(addresses->neededScrollViewHeight(), 5 * 18 + 4);
  EXPECT_EQ(dynamic_cast<KvTextField*>(addresses->additionalElement(0, QStringLiteral("zip")))
                ->placeholder(),
            kvp::tr("_CONTACT_ADDRESS_ZIP"));
  EXPECT_FALSE(shown(banks->additionalElement(s, QStringLiteral("transfer_button"))));
  EXPECT_TRUE(shown(banks->usedPopUpButtons()[e]));
  for (const char* key : {"accountIDLabel", "bankIDLabel", "ibanLabel", "bicLabel"})
    EXPECT_TRUE(shown(banks->additionalElement(s, QLatin1String(key)))) << key;
  EXPECT_EQ(top(banks->usedDataGuiObjects()[s]), top(banks->usedPopUpButtons()[s]));
  EXPECT_EQ(kvp::ViewInterface::viewOf(banks->usedDataGuiObjects()[s])->frame().x(), 153);
  KvTransactionListOnlineServices::install(before);
}

TEST_F(EditPane, BankAccountsKeepTheirOrderWhileEditing) {
  KvOsxParameterList* banks = list(3);
  KvCDAccountRelationship* first =
      contacts->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
          QStringLiteral("100"), QStringLiteral("1"), QString(), QString(), QString(),
          KvCContactCountry{}, QString(), anna);
  KvCDAccountRelationship* second =
      contacts->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
          QStringLiteral("200"), QStringLiteral("2"), QString(), QString(), QString(),
          KvCContactCountry{}, QString(), anna);
  pane->setIsEditMode(true);
  settle();
  const QList<kvp::ManagedObject*> order{first, second};
  ASSERT_EQ(banks->values(), order);
  auto* bankId = dynamic_cast<KvTextField*>(banks->additionalElement(0, QStringLiteral("bankID")));
  ASSERT_TRUE(bankId);
  bankId->setText(QStringLiteral("300"));
  banks->changeAccountRelationshipFieldAction(*bankId, QStringLiteral("bank_id"));
  settle();
  EXPECT_EQ(first->bank_id(), QStringLiteral("300"));
  EXPECT_EQ(banks->values(), order);
  // Leaving edit mode sorts them.
  pane->setIsEditMode(false);
  settle();
  EXPECT_EQ(banks->values(), (QList<kvp::ManagedObject*>{second, first}));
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

// A new bank account lies in the user's locale's country until an IBAN is typed: then in the
// IBAN's, without a warning while typing; a country the account already had stays.
TEST_F(EditPane, ANewBankAccountTakesTheCountryOfItsIBAN) {
  KvOsxParameterList* banks = list(3);
  pane->setIsEditMode(true);
  settle();
  banks->createNewEntry();
  settle();
  auto* relation = dynamic_cast<KvCDAccountRelationship*>(banks->values().value(0));
  ASSERT_TRUE(relation);
  const std::shared_ptr<KvCCountry> standard = KvCCountryManager::standardCountry();
  ASSERT_TRUE(standard);
  ASSERT_NE(standard->hbci_code(), 280);  // the tests' locale names no territory
  EXPECT_EQ(relation->country(), standard->hbci_code());
  ASSERT_TRUE(waitFor([&] { return banks->additionalElement(0, QStringLiteral("iban")); }));
  auto* iban = dynamic_cast<KvTextField*>(banks->additionalElement(0, QStringLiteral("iban")));
  ASSERT_TRUE(iban);
  ASSERT_TRUE(iban->becomeFirstResponder());
  QTest::keyClicks(iban->currentEditor(), QStringLiteral("DE89 3704 0044 0532 0130 00"));
  EXPECT_TRUE(
      waitFor([&] { return !banks->additionalElement(0, QStringLiteral("ibanWarningButton")); }));
  EXPECT_FALSE(banks->rowError(0, QStringLiteral("ibanError")));
  section->editButtonAction();
  EXPECT_EQ(relation->iban(), QStringLiteral("DE89 3704 0044 0532 0130 00"));
  EXPECT_EQ(relation->country(), 280);
  EXPECT_TRUE(relation->isIBANValid());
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
    // The checks land a moment after the typing, and the field makes room for the sign then: on
    // a busy machine later than on an idle one.
    kvtest::waitUntil([&] {
      const bool shown = banks->additionalElement(0, QStringLiteral("ibanWarningButton"));
      return shown == row.sign &&
             iban->frame().width() == (row.sign ? normalWidth - 23 : normalWidth);
    });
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
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return banks->additionalElement(0, QStringLiteral("ibanWarningButton")); }));
  banks->showErrorOfRow(0, QStringLiteral("iban"));
  ASSERT_TRUE(banks->popover());
  EXPECT_TRUE(banks->popover()->isOpen());
  // It hangs below the sign, its arrow pointing up at it, where the window (on the screen) has
  // room for it there; else it stands above the sign, pointing down, where the window has room
  // there; else it keeps to the screen alone. (At ratio 2 the window is taller than the test's
  // screen of 400x300 points and the sign lies below the screen's bottom.)
  QWidget* sign = banks->additionalElement(0, QStringLiteral("ibanWarningButton"));
  ASSERT_TRUE(sign);
  const QRect bubble = banks->popover()->popupWindow()->geometry();
  const QPoint signTop = sign->mapToGlobal(QPoint(sign->width() / 2, 0));
  const QPoint signBottom = sign->mapToGlobal(QPoint(sign->width() / 2, sign->height()));
  const QRect screen = sign->screen()->availableGeometry();
  const QRect area = sign->window()->frameGeometry().intersected(screen);
  const bool inWindow = area.contains(QRect(signTop, signBottom).center());
  const bool roomBelow = inWindow && area.bottom() - signBottom.y() >= bubble.height();
  const bool roomAbove = inWindow && signTop.y() - area.top() >= bubble.height();
  if (roomBelow || (!roomAbove && screen.bottom() - signBottom.y() >= bubble.height())) {
    EXPECT_GE(bubble.top(), signBottom.y() - 1);
    EXPECT_LE(bubble.top(), signBottom.y() + 4);
  } else {
    EXPECT_LE(bubble.bottom(), signTop.y() + 1) << screen.height();
    EXPECT_GE(bubble.bottom(), signTop.y() - 4) << screen.height();
  }
  banks->showErrorOfRow(0, QStringLiteral("iban"));
  EXPECT_FALSE(banks->popover());
  // Leaving edit mode stores the doubtful IBAN all the same and saves.
  section->editButtonAction();
  EXPECT_EQ(relation->iban(), QStringLiteral("DE02120300000000202051"));
  EXPECT_FALSE(db->hasChangesToSave());
}

}  // namespace

// A narrow pane (a small screen, a large scale) puts the bank accounts above the addresses, each
// as wide as the pane, and shows every line of an account whole: the captions, the numbers (the
// IBAN in a smaller face where it needs one), the bank's name and the add button.
TEST_F(EditPane, ANarrowPaneShowsTheBankAccountLinesWhole) {
  contacts->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
      QStringLiteral("37040044"), QStringLiteral("532013000"), QStringLiteral("Commerzbank"),
      QStringLiteral("COBADEFFXXX"), QStringLiteral("DE89370400440532013000"), KvCContactCountry{},
      QString(), anna);
  pane->setIsEditMode(true);
  settle();
  KvOsxParameterList* banks = list(3);
  ASSERT_EQ(banks->values().size(), 1);
  const auto fieldWhole = [](QWidget* widget) {
    auto* field = dynamic_cast<KvTextField*>(widget);
    if (!field || field->isHidden()) return false;
    const double room = field->cell().titleRectForBounds(QRectF(field->rect())).width();
    return QFontMetricsF(field->font()).elidedText(field->text(), Qt::ElideRight, room) ==
           field->text();
  };
  const auto labelWhole = [](QWidget* widget) {
    auto* label = dynamic_cast<KvLabel*>(widget);
    if (!label || label->isHidden()) return false;
    const double room = label->titleRectForBounds(QRectF(label->rect())).width();
    return QFontMetricsF(label->font()).elidedText(label->text(), Qt::ElideMiddle, room) ==
           label->text();
  };
  for (const double width : {700.0, 340.0}) {
    SCOPED_TRACE(width);
    lists->setFrame(QRectF(lists->frame().topLeft(), QSizeF(width, lists->frame().height())));
    settle();
    const QRectF bankHolder = lists->bankRelationsHolderView()->frame();
    const QRectF addressHolder = lists->adressesHolderView()->frame();
    if (width < 2 * 300)
      EXPECT_GE(addressHolder.top(), bankHolder.bottom()) << "one above the other";
    else
      EXPECT_GE(addressHolder.left(), bankHolder.right()) << "side by side";
    EXPECT_TRUE(fieldWhole(banks->usedDataGuiObjects()[0])) << "account number";
    for (const char* key : {"bankID", "iban", "bic", "bank_name"}) {
      QWidget* field = banks->additionalElement(0, QLatin1String(key));
      EXPECT_TRUE(fieldWhole(field)) << key;
      // Inside the list: nothing runs past its right edge.
      EXPECT_LE(field->geometry().right(), banks->width()) << key;
    }
    for (const char* key : {"accountIDLabel", "bankIDLabel", "ibanLabel", "bicLabel"})
      EXPECT_TRUE(labelWhole(banks->additionalElement(0, QLatin1String(key)))) << key;
    KvButton* add = banks->newEntryButton();
    ASSERT_TRUE(add);
    EXPECT_LE(QFontMetricsF(add->font()).horizontalAdvance(add->text()), add->width() - 4);
  }
}
