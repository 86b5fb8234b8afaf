// The transfer-partner chooser of the entry inspector and its edit popover, and the recurring-rule
// popover.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtCore/QTimer>
#include <QtGui/QFontMetricsF>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>

#include "EntryPaneTestSupport.h"
#include "Bundle.h"
#include "KvButton.h"
#include "KvColor.h"
#include "KvSegmentedControl.h"
#include "KvCDAccountList.h"
#include "KvCDContact.h"
#include "KvCDDayBalance.h"
#include "KvCLedgerValues.h"
#include "KvCDRecurringRule.h"
#include "KvDateTextView.h"
#include "KvDetailPaneContainerView.h"
#include "KvEntryPaneTexts.h"
#include "KvErrorButtonDefinition.h"
#include "KvLabel.h"
#include "KvLocalRecurringTransactionGuiCtrl.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvSearchField.h"
#include "KvTextField.h"
#include "KvTransferPartnerChooser.h"
#include "KvTransferPartnerChooserEditView.h"
#include "KvTransferPartnerChooserEditViewDelegate.h"
#include "Localization.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"
#include "DarkThemeSwitch.h"

using namespace inspectortest;

namespace {

// The widget drawn at the given pixel ratio.
QImage picture(QWidget* widget, double ratio) {
  // The image is measured in device pixels: a widget of 100 by 40 at ratio 2.0 gets 200 by 80.
  // Setting the ratio before rendering lets the widget go on painting in its own units.
  QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // A new QImage holds undefined pixels, so it needs a fill. Magenta has a qGray value of 127,
  // well under the limit of whiteShare, so areas the widget leaves unpainted do not count as
  // white.
  image.fill(Qt::magenta);
  widget->render(&image);
  return image;
}

// The share of the picture's pixels that are (nearly) white.
double whiteShare(const QImage& image) {
  qint64 white = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) > 235) ++white;
  // Being a share and not a count, the result can be held against the same limits at both pixel
  // ratios. An empty image would divide zero by zero, so the theme test asserts the widths first.
  return double(white) / double(qint64(image.width()) * image.height());
}

// Fixture for the chooser tests: it makes contacts, reaches the inspector's chooser, and plays the
// user who answers the questions the window has recorded.
class InspectorPartner : public InspectorFixture {
 protected:
  KvCDContact* contact(const QString& first, const QString& last) {
    auto* made =
        db->managedObjectContext()->insertNewObject<KvCDContact>(QStringLiteral("Contact"));
    made->setIs_person(true);
    made->setFirst_name(first);
    made->setLast_name(last);
    return made;
  }
  KvTransferPartnerChooser& chooser() { return *inspector->transferPartnerChooser(); }
  // The window keeps questions and refusals in one list, and answering does not remove them here.
  // A non-null result therefore proves a new question only if the list was empty or its size was
  // compared.
  KvErrorPtr lastQuestion() const {
    return window->errors.isEmpty() ? nullptr : window->errors.last();
  }
  static void answer(const KvErrorPtr& question, bool cancel) {
    for (const auto& button : question->buttonDefinitions()) {
      // The button with the Escape key is the cancelling one. With cancel true the loop skips to
      // that button; with false it takes the first button that has another key. If none fits,
      // nothing is run.
      if ((button->keyEquivalent() == QLatin1String("\x1b")) != cancel) continue;
      button->action()(button->target(), button->parameterObject());
      return;
    }
  }
};

// The rate question on screen: the alert window with its one field, or null.
QWidget* rateQuestionWindow() {
  // All three conditions are needed: other top-level windows are open too, hidden ones can linger,
  // and an alert without the text field is not a rate question.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->objectName() == QLatin1String("KvAlertWindow") &&
        top->findChild<QLineEdit*>(QStringLiteral("textField")))
      return top;
  return nullptr;
}

// Answers the rate questions as they come, one text each, from a timer (a question without a
// shown window to hold it runs its own event loop); `asked` counts the questions answered, and
// `texts` (when given) receives the texts of the questions' labels.
void answerRateQuestions(QObject* owner, QStringList answers, int* asked,
                         QStringList* texts = nullptr) {
  // The timer belongs to the owner and ends with it. The pointers to the counter and the texts are
  // kept across ticks, so both must live as long as the timer can fire.
  auto* timer = new QTimer(owner);
  timer->setInterval(20);
  // The answers are copied into the lambda and used up there, hence mutable; the caller's list
  // stays as it was.
  QObject::connect(timer, &QTimer::timeout, timer, [timer, answers, asked, texts]() mutable {
    QWidget* question = rateQuestionWindow();
    // The window can still be visible on later ticks because its button is clicked with a delay.
    // The property keeps one question from swallowing two answers.
    if (!question || question->property("kvAnswered").toBool()) return;
    question->setProperty("kvAnswered", true);
    if (texts)
      for (const QWidget* child : question->findChildren<QWidget*>())
        if (const auto* label = dynamic_cast<const KvLabel*>(child)) *texts << label->text();
    // Takes one answer per window. The list must not be empty at the start; afterwards the timer
    // stops as soon as the last answer is used, so takeFirst always has something to take.
    QTest::keyClicks(question->findChild<QLineEdit*>(QStringLiteral("textField")),
                     answers.takeFirst());
    ++*asked;
    if (answers.isEmpty()) timer->stop();
    for (KvButton* button : question->findChildren<KvButton*>())
      if (button->text() == kvp::tr("_OK")) {
        // Clicked after this turn: the next question runs its own loop, where this timer
        // must be able to fire again.
        QMetaObject::invokeMethod(button, &KvButton::click, Qt::QueuedConnection);
        // One click per question: the search ends at the first button with the OK text.
        return;
      }
  });
  timer->start();
}

// Stands in for the popover's owner and keeps what the edit view sends back, in order. A choice
// arrives as a variant, such as the empty string for no transfer.
class RecordingEditDelegate : public KvTransferPartnerChooserEditViewDelegate {
 public:
  QVariantList chosen;
  int sizeUpdates = 0;
  void editViewNeedsUpdateForPopoverSize() override { ++sizeUpdates; }
  void editViewChangedTransferObject(KvTransferPartnerChooserEditView&,
                                     const QVariant& object) override {
    chosen << object;
  }
};

}  // namespace

TEST_F(InspectorPartner, StylesBySelection) {
  KvCDContact* erika = contact(QStringLiteral("Erika"), QStringLiteral("Mustermann"));
  KvCDContact* max = contact(QStringLiteral("Max"), QStringLiteral("Muster"));
  // This entry gets no partner at all; the last case of the table mixes it with a contact.
  KvCDEntry* plain = add(giro, 3, "1");
  KvCDEntry* withErika = add(giro, 3, "2");
  KvCDEntry* alsoErika = add(giro, 3, "3");
  KvCDEntry* withMax = add(giro, 3, "4");
  tm->changeTransferContactForEntry(erika, withErika);
  tm->changeTransferContactForEntry(erika, alsoErika);
  tm->changeTransferContactForEntry(max, withMax);
  KvCDAccount* savings = newAccount(QStringLiteral("Savings"), QStringLiteral("EUR"));
  KvCDAccount* other = newAccount(QStringLiteral("Other"), QStringLiteral("EUR"));
  KvErrorPtr error;
  KvCDEntry* toSavings = add(giro, 4, "-5");
  KvCDEntry* alsoToSavings = add(giro, 4, "-6");
  KvCDEntry* toOther = add(giro, 4, "-7");
  tm->transferEntryToAccountError(toSavings, savings, &error);
  tm->transferEntryToAccountError(alsoToSavings, savings, &error);
  tm->transferEntryToAccountError(toOther, other, &error);
  const QString multiple = KvEntryPaneTexts::core("_ENTRY_MULTIPLE_VALUES");
  // The expected look of the chooser for one selection. In the table, style 0 goes with no
  // entries, 1 with contacts, 2 with accounts, and 999 with a selection that mixes kinds.
  struct Case {
    const char* name;
    QList<KvCDBasisEntry*> selection;
    qint64 style;
    QString text, placeholder;
    bool connection, autoButton;
  };
  // The text is filled only when the selected entries share one partner. Two different partners of
  // the same kind keep that kind's style, but leave the text empty and show the placeholder for
  // multiple values.
  const Case cases[] = {
      {"no entries", {}, 0, "", "", false, true},
      {"same contact",
       {withErika, alsoErika},
       1,
       withErika->transfer_partner_description(),
       "",
       true,
       false},
      {"different contacts", {withErika, withMax}, 1, "", multiple, true, false},
      {"same account", {toSavings, alsoToSavings}, 2, "Savings", "", true, false},
      {"different accounts", {toSavings, toOther}, 2, "", multiple, true, false},
      {"contact and nothing", {withErika, plain}, 999, "", multiple, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases run through one inspector one after another, so each case after the first also
    // checks that nothing is left over from the selection before it.
    inspect(c.selection);
    EXPECT_EQ(chooser().controlStyle(), c.style);
    EXPECT_EQ(chooser().transferPartnerTextField()->text(), c.text);
    EXPECT_EQ(chooser().transferPartnerTextField()->placeholder(), c.placeholder);
    // The two buttons are tested differently: the connection button may be missing altogether and
    // is then null, while the other one has to exist and is merely hidden.
    EXPECT_EQ(chooser().connectionButton() != nullptr, c.connection);
    EXPECT_EQ(!chooser().autoTransferButton()->isHidden(), c.autoButton);
  }
  // The mixed selection's connection button shows its one contact directly.
  inspect({withErika, plain});
  chooser().connectionButtonAction();
  ASSERT_EQ(window->shownContacts.size(), 1);
  EXPECT_EQ(window->shownContacts.first(), erika);
}

TEST_F(InspectorPartner, TypedTextWithAndWithoutQuestion) {
  KvCDEntry* a = add(giro, 3, "1");
  KvCDEntry* b = add(giro, 3, "2");
  inspect({a, b});
  // Setting the text from code is not typing, so the change notice is sent by hand, followed by
  // the action that commits the text.
  chooser().transferPartnerTextField()->setText(QStringLiteral("Bakery"));
  chooser().controlTextDidChange(*chooser().transferPartnerTextField());
  chooser().transferTextFieldAction();
  EXPECT_TRUE(window->errors.isEmpty()) << "free text over free text never asks";
  EXPECT_EQ(a->transfer_text(), QStringLiteral("Bakery"));
  EXPECT_EQ(b->transfer_text(), QStringLiteral("Bakery"));

  KvCDAccount* savings = newAccount(QStringLiteral("Savings"), QStringLiteral("EUR"));
  KvErrorPtr error;
  KvCDEntry* transfer = add(giro, 4, "-5");
  tm->transferEntryToAccountError(transfer, savings, &error);
  inspect({transfer});
  EXPECT_EQ(chooser().transferPartnerTextField()->text(), QStringLiteral("Savings"));
  chooser().transferPartnerTextField()->setText(QString());
  // This notice puts the chooser into its editing state; the check on closing the database depends
  // on it.
  chooser().controlTextDidChange(*chooser().transferPartnerTextField());
  // The database refuses to close while the text is being edited.
  KvErrorPtr closeError;
  EXPECT_FALSE(db->databaseCanBeClosedWithError(&closeError));
  ASSERT_NE(closeError, nullptr);
  // The reason may be the error itself or one of the errors nested in it, so the titles of both
  // levels are gathered.
  QStringList titles{closeError->title()};
  for (const KvErrorPtr& sub : closeError->subErrors()) titles << sub->title();
  EXPECT_TRUE(titles.contains(KvEntryPaneTexts::core("_ENTRY_TRANSFER_VALUE_IS_IN_EDIT_MODE")));

  chooser().transferTextFieldAction();
  ASSERT_NE(lastQuestion(), nullptr);
  EXPECT_EQ(
      lastQuestion()->title(),
      KvEntryPaneTexts::coreFormat("_CONTACT_REMOVE_OBJECT_VALUE_QUEST_ACCOUNT", {"Savings"}));
  EXPECT_NE(transfer->transfer_entry(), nullptr) << "nothing changes before the answer";
  answer(lastQuestion(), true);
  EXPECT_EQ(chooser().transferPartnerTextField()->text(), QStringLiteral("Savings"))
      << "Escape restores the stored partner";
  // Escape also ended the editing state, so the database may be closed again.
  EXPECT_TRUE(db->databaseCanBeClosedWithError(nullptr));

  // The second round takes the other answer: confirming breaks the link to the Savings entry and
  // stores the typed words as plain text.
  chooser().transferPartnerTextField()->setText(QStringLiteral("Cash box"));
  chooser().controlTextDidChange(*chooser().transferPartnerTextField());
  chooser().transferTextFieldAction();
  answer(lastQuestion(), false);
  EXPECT_EQ(transfer->transfer_entry(), nullptr);
  EXPECT_EQ(transfer->transfer_text(), QStringLiteral("Cash box"));
}

TEST_F(InspectorPartner, PopoverOpensOnTheEntriesKind) {
  KvCDContact* erika = contact(QStringLiteral("Erika"), QStringLiteral("Mustermann"));
  KvCDEntry* plain = add(giro, 3, "1");
  KvCDEntry* texted = add(giro, 3, "2");
  texted->setTransfer_text(QStringLiteral("first text"));
  KvCDEntry* otherText = add(giro, 3, "3");
  otherText->setTransfer_text(QStringLiteral("second text"));
  KvCDEntry* withErika = add(giro, 3, "4");
  tm->changeTransferContactForEntry(erika, withErika);
  // Declared before the views, so it is destroyed after them and their pointer to it stays valid.
  RecordingEditDelegate delegate;
  {
    KvTransferPartnerChooserEditView view(QRectF(0, 0, 10, 10), {plain}, db.get());
    view.setDelegate(&delegate);
    EXPECT_EQ(view.currentSelectedType(), KvTransferPartnerChooserEditView::Text);
    EXPECT_TRUE(view.doneButton()->isEnabled());
    view.finishAndUseTextValue();
    ASSERT_EQ(delegate.chosen.size(), 1);
    // Finishing with an untouched field sends an empty string, so the delegate does get an answer.
    EXPECT_EQ(delegate.chosen.first(), QVariant(QString()));
    view.finishAndUseTextValue();
    EXPECT_EQ(delegate.chosen.size(), 1) << "one answer at most";
  }
  {
    KvTransferPartnerChooserEditView view(QRectF(0, 0, 10, 10), {texted, otherText}, db.get());
    view.setFrame(QRectF(0, 0, view.neededWidth(), view.neededHeightValue()));
    // With two differing texts the popover stays on the text kind and offers the text of the first
    // entry.
    EXPECT_EQ(view.freetextTextfield()->text(), QStringLiteral("first text"));
  }
  {
    KvTransferPartnerChooserEditView view(QRectF(0, 0, 10, 10), {withErika, plain}, db.get());
    EXPECT_EQ(view.currentSelectedType(), KvTransferPartnerChooserEditView::Multiple);
    // These checks use isHidden because the view is not put on screen here: isVisible would be
    // false for every child, whatever the view had decided.
    EXPECT_FALSE(view.multipleValuesLabel()->isHidden());
    EXPECT_TRUE(view.freetextTextfield()->isHidden());
    EXPECT_TRUE(view.accountsPopUpButton()->isHidden());
  }
}

TEST_F(InspectorPartner, ContactSearchRunsOnceAfterTheLastKeystroke) {
  // "Erika Muster" fits one of the three contacts: Erika Schmidt fails on the second word and Max
  // Mustermann on the first.
  KvCDContact* erika = contact(QStringLiteral("Erika"), QStringLiteral("Mustermann"));
  contact(QStringLiteral("Erika"), QStringLiteral("Schmidt"));
  contact(QStringLiteral("Max"), QStringLiteral("Mustermann"));
  KvCDEntry* entry = add(giro, 3, "1");
  RecordingEditDelegate delegate;
  KvTransferPartnerChooserEditView view(QRectF(0, 0, 10, 10), {entry}, db.get());
  view.setDelegate(&delegate);
  view.changeTransferPartnerType(KvTransferPartnerChooserEditView::Contact);
  view.setFrame(QRectF(0, 0, view.neededWidth(), view.neededHeightValue()));
  EXPECT_EQ(view.contactsDescriptionLabel()->text(),
            KvEntryPaneTexts::core("_SEARCH_FOR_CONTACT_DESC"));
  for (const QString& text :
       {QStringLiteral("Eri"), QStringLiteral("Erika"), QStringLiteral("Erika Muster")}) {
    view.contactsSearchField()->setText(text);
    // QLineEdit sends textEdited for user input but not for setText, so the signal is emitted by
    // hand to act as a keystroke.
    emit view.contactsSearchField()->textEdited(text);
  }
  QTimer* timer = view.contactsSearchTimer();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), KvTransferPartnerChooserEditView::kSearchDelayMs);
  // Owned by the view, a search still waiting when the popover closes is dropped with it.
  EXPECT_EQ(timer->parent(), &view);
  EXPECT_TRUE(view.foundContacts().isEmpty()) << "nothing before the timer fires";
  ASSERT_TRUE(spinUntil([&] { return !view.foundContacts().isEmpty(); }));
  ASSERT_EQ(view.foundContacts().size(), 1) << "both words must match";
  EXPECT_EQ(view.foundContacts().first().value<kvp::ManagedObject*>(), erika);

  // Arrow keys stop at the ends.
  view.contactsSearchField()->setText(QStringLiteral("Erika"));
  // Called directly, the search skips the delay. "Erika" alone fits two contacts, which gives the
  // rows 0 and 1 for the arrow keys.
  view.fetchContactsAndUpdateGui();
  ASSERT_EQ(view.contactsTableView()->count(), 2);
  // The row goes from none to 1, stays at 1 on the step down, then moves to 0 and stays there on
  // the second step up.
  view.moveContactSelection(-1);
  EXPECT_EQ(view.contactsTableView()->currentRow(), 1) << "up from nothing selects the last";
  view.moveContactSelection(1);
  EXPECT_EQ(view.contactsTableView()->currentRow(), 1);
  view.moveContactSelection(-1);
  view.moveContactSelection(-1);
  EXPECT_EQ(view.contactsTableView()->currentRow(), 0);
  EXPECT_TRUE(view.doneButton()->isEnabled());
  // Row 0 is selected at this point, so the choice reaches the delegate as its first and only
  // answer.
  view.selectContact();
  ASSERT_EQ(delegate.chosen.size(), 1);

  view.contactsSearchField()->setText(QStringLiteral("Nobody"));
  view.fetchContactsAndUpdateGui();
  EXPECT_EQ(view.contactsDescriptionLabel()->text(),
            KvEntryPaneTexts::core("_NO_SUITABLE_CONTACT_FOUND_DESC"));
}

TEST_F(InspectorPartner, AccountsMenuLeavesOutOwnRetiredAndEmptyFolders) {
  KvCDAccount* old = newAccount(QStringLiteral("Old"), QStringLiteral("EUR"));
  // Retired accounts are tested twice: this one on its own, and another inside a folder that holds
  // nothing else.
  old->setOld_account(true);
  KvCDAccountList* folder = accounts->addNewAccountListToAccountList(nullptr);
  folder->setTitle(QStringLiteral("Folder"));
  KvCDAccount* inside = accounts->addNewAccountToAccountList(folder);
  inside->setTitle(QStringLiteral("Inside"));
  // The folder is not literally empty. Its one account is retired, so no choice would be left
  // under its heading.
  KvCDAccountList* empty = accounts->addNewAccountListToAccountList(nullptr);
  empty->setTitle(QStringLiteral("Only retired"));
  KvCDAccount* retired = accounts->addNewAccountToAccountList(empty);
  retired->setTitle(QStringLiteral("Retired"));
  retired->setOld_account(true);
  KvCDEntry* entry = add(giro, 3, "1");
  RecordingEditDelegate delegate;
  KvTransferPartnerChooserEditView view(QRectF(0, 0, 10, 10), {entry}, db.get());
  view.setDelegate(&delegate);
  // The caller owns the menu that is returned, so it is held in a smart pointer.
  std::unique_ptr<KvMenu> menu(view.menuForAvailableAccounts());
  ASSERT_NE(menu, nullptr);
  QStringList titles;
  for (KvMenuItem* item : menu->items()) titles << item->text();
  EXPECT_EQ(titles.first(), KvEntryPaneTexts::core("_NO_TRANSFER"));
  EXPECT_TRUE(titles.contains(QStringLiteral("Cash")));
  EXPECT_TRUE(titles.contains(QStringLiteral("Folder")));
  // An account inside a folder is set off by a leading tab in its title, while the folder's own
  // title has none.
  EXPECT_TRUE(titles.contains(QStringLiteral("\tInside")));
  // Giro is left out because the entry itself lies there, and a transfer needs a different
  // account.
  for (const QString& absent : {QStringLiteral("Giro"), QStringLiteral("Old"),
                                QStringLiteral("Only retired"), QStringLiteral("\tRetired")})
    EXPECT_FALSE(titles.contains(absent)) << absent.toStdString();
  menu->items().front()->trigger();
  ASSERT_EQ(delegate.chosen.size(), 1);
  EXPECT_EQ(delegate.chosen.first(), QVariant(QString())) << "no transfer sends the empty text";
}

// The type control's unselected segments and the contact list are fields of the popover: white
// with dark text in the standard theme, dark in a dark one.
TEST_F(InspectorPartner, PopoverFieldsFollowTheTheme) {
  KvCDEntry* entry = add(giro, 3, "1");
  contact(QStringLiteral("Erika"), QStringLiteral("Muster"));
  kvtest::DarkThemeSwitch themes;
  for (const bool dark : {false, true}) {
    themes.use(dark);
    for (const double ratio : {1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << (dark ? "dark" : "standard") << " theme, ratio " << ratio);
      // A new view is built for each theme and ratio, after the theme has been switched, so no
      // colours are carried over from the previous round.
      KvTransferPartnerChooserEditView view(QRectF(0, 0, 10, 10), {entry}, db.get());
      view.changeTransferPartnerType(1);
      view.setFrame(QRectF(0, 0, view.neededWidth(), view.neededHeightValue()));
      // The view is not shown, so the layout is run by hand; the controls need their real sizes
      // before they are drawn.
      view.layoutSubviews();
      KvSegmentedControl* type = view.typeControl();
      QListWidget* list = view.contactsTableView();
      ASSERT_GT(type->width(), 0);
      ASSERT_GT(list->width(), 0);
      EXPECT_EQ(type->buttonsTitleColor().systemColor(),
                KvColor::kavaroTextFieldFontColor().systemColor());
      EXPECT_EQ(list->palette().color(QPalette::Text),
                KvColor::kavaroTextFieldFontColor().systemColor());
      const double typeWhite = whiteShare(picture(type, ratio));
      const double listWhite = whiteShare(picture(list, ratio));
      if (dark) {
        // The limit is not zero because light text on a dark ground also counts as nearly white.
        EXPECT_LT(typeWhite, 0.1) << "no white segments under a dark theme";
        EXPECT_LT(listWhite, 0.1) << "no white list under a dark theme";
      } else {
        // The limit is lower than the list's because the selected segment and the titles take up
        // part of the control.
        EXPECT_GT(typeWhite, 0.3);
        EXPECT_GT(listWhite, 0.5);
      }
    }
  }
}

// ---- Recurring-rule popover -----------------------------------------------------------------

TEST_F(InspectorPartner, RecurringPopoverChangesTheRuleAtOnce) {
  // The entry starts without a rule, so the pop-up stands on tag 0 and the controls for the factor
  // and the end stay hidden.
  KvCDEntry* entry = add(giro, 1, "-50", QStringLiteral("Rent"));
  KvLocalRecurringTransactionGuiCtrl ctrl(entry);
  EXPECT_EQ(ctrl.repeatModusPopUp()->selectedItem()->tag(), 0);
  EXPECT_TRUE(ctrl.endPopUp()->isHidden());
  EXPECT_TRUE(ctrl.repeatFactorTextField()->isHidden());

  // Triggering the item is enough to create the rule: there is no separate step to save. The tag
  // is stored as the repeat mode, and the factor starts at 2.
  ctrl.repeatModusPopUp()->menu()->itemWithTag(102)->trigger();
  KvCDRecurringRule* rule = entry->recurring_rule();
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->repeat_modus(), 102);
  EXPECT_EQ(rule->repeat_factor(), 2);
  EXPECT_FALSE(ctrl.repeatFactorTextField()->isHidden());
  EXPECT_EQ(ctrl.repeatFactorTextField()->text(), QStringLiteral("2"));
  EXPECT_EQ(ctrl.repeatFactorLabelSuffix()->text(),
            KvEntryPaneTexts::core("_LOCAL_REC_ENTRIES_REPEAT_WEEKS"));

  struct Typed {
    const char* text;
    qint64 factor;
  };
  // The sign is dropped, a number that is too large is cut to 9999, a grouping comma is skipped,
  // and words after the digits are ignored.
  for (const Typed& typed :
       {Typed{"-3", 3}, Typed{"99999999999", 9999}, Typed{"1,500", 1500}, Typed{"12 weeks", 12}}) {
    SCOPED_TRACE(typed.text);
    ctrl.repeatFactorTextField()->setText(QString::fromLatin1(typed.text));
    ctrl.changeRepeatFactor();
    EXPECT_EQ(rule->repeat_factor(), typed.factor);
  }
  // Text without digits reads as 0.
  EXPECT_EQ(KvLocalRecurringTransactionGuiCtrl::typedNumber(QStringLiteral("abc")), 0);

  ctrl.endPopUp()->menu()->itemWithTag(4)->trigger();
  // The tag of the pop-up item and the stored mode are different numbers: item 4 is a way to set
  // mode 2, the end by date.
  EXPECT_EQ(rule->end_modus(), 2);
  EXPECT_EQ(ctrl.endPopUp()->selectedItem()->tag(), 4) << "ending today";
  EXPECT_FALSE(ctrl.endDateTextField()->isHidden());

  // The rule is in the date mode here. If the field were obeyed, the mode would become 1, the
  // times mode.
  ctrl.endTimesTextField()->setText(QStringLiteral("5"));
  ctrl.changeEndTimesFactor();
  EXPECT_EQ(rule->end_modus(), 2) << "the times field counts only in the times mode";
}

TEST_F(InspectorPartner, RecurringEndsAfterTheGeneratedEntriesAndRefusesEarlyEnds) {
  // Entries up to today only: a new database also makes them a month ahead.
  db->currentUser()->setValueForKey(qint64(0), QStringLiteral("future_days"));
  KvCDEntry* entry = add(giro, 1, "-50", QStringLiteral("Weekly"));
  KvErrorPtr error;
  // The rule makes its entries on creation, so the setting for future days has to be zero before
  // this call for the count of three to hold.
  KvCDRecurringRule* rule =
      tm->createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(entry, 2, 1,
                                                                                    &error);
  ASSERT_NE(rule, nullptr);
  ASSERT_EQ(rule->countOfEntries(), 3) << "June 1, 8 and 15 up to the pinned today";
  KvLocalRecurringTransactionGuiCtrl ctrl(entry);
  ctrl.changeEndMode(1);
  EXPECT_EQ(rule->end_modus(), 1);
  // Switching to the times mode starts from the entries that exist already, so the end number is 3
  // and not a fixed default.
  EXPECT_EQ(rule->end_number(), 3);
  ctrl.endTimesTextField()->setText(QStringLiteral("99999999999"));
  ctrl.changeEndTimesFactor();
  EXPECT_EQ(rule->end_number(), 9999);

  ctrl.changeEndMode(2);
  ctrl.changeEndDateTo(inspDay(2026, 7, 31));
  EXPECT_EQ(rule->end_date().date(), QDate(2026, 7, 31));
  recorder.reset(QString());
  // Errors are counted from here, so that the one refusal expected below can be told from earlier
  // messages.
  const int errors = int(window->errors.size());
  ctrl.changeEndDateTo(inspDay(2026, 7, 31, 18));
  EXPECT_EQ(window->errors.size(), errors) << "the same day changes nothing";
  // May 1 lies before the first entry of June 1, so the rule keeps its old end and one error is
  // reported.
  ctrl.changeEndDateTo(inspDay(2026, 5, 1));
  EXPECT_EQ(rule->end_date().date(), QDate(2026, 7, 31)) << "an end before the start is refused";
  ASSERT_EQ(window->errors.size(), errors + 1);
  EXPECT_EQ(ctrl.endDateTextField()->date().date(), QDate(2026, 7, 31))
      << "the popover showed the rule again before the error";
}

TEST_F(InspectorPartner, RecurringLayoutPutsLongLabelsAboveThePopUp) {
  KvCDEntry* entry = add(giro, 1, "-50");
  KvLocalRecurringTransactionGuiCtrl ctrl(entry);
  KvDetailPaneContainerView* content = ctrl.contentView();
  content->resize(300, 300);
  ctrl.layoutContentView();
  // The width the label needs: its text rounded up to whole points, plus 8 of padding.
  const double w = std::ceil(
      QFontMetricsF(ctrl.repeatLabel()->font()).horizontalAdvance(ctrl.repeatLabel()->text()) + 8);
  // The pop-up's frame includes the bezel the toolkit adds (2 points left, 3 right).
  const auto field = [&] { return ctrl.repeatModusPopUp()->frame().adjusted(2, 0, -3, 0); };
  // The first half of the test holds only for a label that counts as short, so a translation or
  // font that makes it wider stops the test here.
  ASSERT_LE(w, 110);
  EXPECT_EQ(field().x(), ctrl.repeatLabel()->frame().right() + 4) << "beside a short label";
  // The content is 300 wide and keeps a margin of 20 on the right, which puts the edge at 280.
  EXPECT_EQ(field().right(), 280);
  ctrl.repeatLabel()->setText(QString(QStringLiteral("A much longer repeat caption text")));
  ctrl.layoutContentView();
  EXPECT_EQ(field().x(), 20) << "below a long label";
  // Below the label the pop-up gets the full width between the margins: 300 - 2 * 20 = 260.
  EXPECT_EQ(field().width(), 260);
  EXPECT_EQ(field().y(), 20 + 16 + 16 + 16 + 4);
}

// A transfer between a euro and a dollar account without a known rate is refused with a way to
// give the rate; the rate given (after a slip the question refuses) makes the transfer.
TEST_F(InspectorPartner, ARefusedTransferOffersTheMissingRateAndIsMadeWithIt) {
  // Without the address of a quote service no rate can be looked up, so the transfer has to fail
  // for want of one.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      QStringLiteral("KvQuoteServiceURLKey"));
  KvCDEntry* entry = add(giro, 10, "-40");
  inspect({entry});
  chooser().changeTransferPartnerAccount(cash);
  EXPECT_EQ(entry->transfer_entry(), nullptr);
  const KvErrorPtr refusal = lastQuestion();
  ASSERT_NE(refusal, nullptr);
  // Stays null if the refusal has no such button; the assertion after the loop then ends the test
  // before it is used.
  std::shared_ptr<KvErrorButtonDefinition> give;
  for (const auto& button : refusal->buttonDefinitions())
    if (button->name() == kvp::tr("_TRANSFER_ENTER_EXCHANGE_RATE")) give = button;
  ASSERT_TRUE(give) << "the refusal offers no way to give the rate";
  const qsizetype before = window->errors.size();
  QObject owner;
  int asked = 0;
  // A slip first: refused with a word, and asked again.
  QStringList texts;
  // The timer has to run before the button is performed, because the question may hold the test in
  // its own event loop. "1,08.5" is no valid number, and "1.08" is the rate that counts.
  answerRateQuestions(&owner, {QStringLiteral("1,08.5"), QStringLiteral("1.08")}, &asked, &texts);
  ASSERT_TRUE(give->perform());
  ASSERT_TRUE(kvtest::waitUntil([&] { return entry->transfer_entry() != nullptr; }));
  EXPECT_EQ(asked, 2);
  // The field's caption comes from the texts, with the two currencies filled in.
  EXPECT_TRUE(texts.contains(kvp::tr("_EXCHANGE_RATE_FIELD").arg("EUR", "USD")) ||
              texts.contains(kvp::tr("_EXCHANGE_RATE_FIELD").arg("USD", "EUR")))
      << texts.join(" | ").toStdString();
  // The one new error is the complaint about the malformed rate.
  ASSERT_EQ(window->errors.size(), before + 1);
  EXPECT_EQ(window->errors.last()->title(), kvp::tr("_EXCHANGE_RATE_INVALID_TITLE"));
  auto* partner = dynamic_cast<KvCDEntry*>(entry->transfer_entry());
  ASSERT_NE(partner, nullptr);
  EXPECT_EQ(partner->day_balance()->account(), cash);
  // 40 euros at 1.08 are 43.20 dollars. The amount is positive because the partner entry receives
  // what the first one pays out.
  EXPECT_EQ(KvCLedgerValues::stored(partner, QStringLiteral("amount")), inspDec("43.20"));
  EXPECT_EQ(window->errors.size(), before + 1) << "no second refusal";
  // No question may stay open once the transfer is made.
  EXPECT_FALSE(rateQuestionWindow());
}
