// The chip-card way through the set-up wizard on the shared chip-card controller fed by the fake
// chip-card service: the card-reader step as readers and cards come and go, the bank-record step,
// and the new bank record written to the card at the end, answered by the card.
#include "ChipcardTestSupport.h"
#include "KvAlert.h"
#include "KvButton.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvOsxFieldEditor.h"
#include "KvTextField.h"
#include "KvWizardCtrl.h"
#include "KvWizardHBCIAccessMedium.h"
#include "KvWizardHBCIBankNumberView.h"
#include "KvWizardHBCIChipcardBankRecordSelection.h"
#include "KvWizardHBCIChipcardView.h"
#include "KvWizardHBCIServerURLView.h"
#include "KvWizardHBCIUserIDView.h"
#include "KvWizardInformations.h"
#include "KvWizardProtocol.h"
#include "KvWizardSummary.h"
#include "KvWizardView.h"
#include "Localization.h"
#include "LogCapture.h"
#include "TestEnvironment.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using chipcardtest::bankRecord;
using chipcardtest::CardSpec;

namespace {

using Step = KvWizardCtrl::Step;

// The wizard's host in these tests. It owns a real window that is shown at once, because the focus
// and key tests need a window that can become active. How a wizard ends is noted as a word in a
// list instead of closing anything.
class Host : public KvWizardProtocol {
 public:
  Host() {
    window.resize(1000, 600);
    window.show();
  }
  // Qt hides a widget when its parent changes, so show() has to come after setParent(). The frame
  // matches the window's 1000 by 600, and a view that is no kvp::ViewInterface is shown without
  // one.
  void showWizardView(QWidget* view) override {
    view->setParent(&window);
    if (auto* v = dynamic_cast<kvp::ViewInterface*>(view)) v->setFrame(QRectF(0, 0, 1000, 600));
    view->show();
  }
  void wizardDidFinishWithObject(kvp::ManagedObject*) override { ends << "finished"; }
  void wizardWasCanceled() override { ends << "canceled"; }
  QWidget window;
  QStringList ends;
};

// The reader that holds the card in the one-reader tests. insertCard() is given no reader name,
// yet the tests look the card up and remove it under this one.
const QString kReader = QStringLiteral("Reader 1");

// The widget Tab moves to from `widget` (the focus chain passes through children that take no
// focus).
QWidget* nextTabStop(QWidget* widget) {
  // Qt's focus chain is a ring, so reaching `widget` again means there is no other stop and the
  // result is null. Only the focus policy counts: StrongFocus contains the TabFocus bit and stops
  // the walk, ClickFocus does not. Whether a widget is hidden or disabled is not looked at.
  for (QWidget* next = widget->nextInFocusChain(); next && next != widget;
       next = next->nextInFocusChain())
    if (next->focusPolicy() & Qt::TabFocus) return next;
  return nullptr;
}

// Fixture for the tests below. Each test gets a fresh fake world in SetUp and then builds its own
// wizard, some of them one per table row. The steps are driven through nextView() and
// previousView() or through real key events.
class WizardChipcard : public testing::Test {
 protected:
  void SetUp() override { world = std::make_unique<chipcardtest::FakeChipcardWorld>(); }
  // The wizard goes before the card world it runs on. An ASSERT that leaves a test early skips the
  // reset at the end of a row, so a wizard may still be alive here.
  void TearDown() override {
    ctrl.reset();
    world.reset();
  }
  // A wizard with the FinTS way preset, on the chip-card step.
  void startAtChipcardStep() {
    ctrl = std::make_unique<KvWizardCtrl>(nullptr, 1, &host);
    KvWizardCtrl::Directory directory;
    // The address is read from the fixture when the wizard asks, not copied now, so a test can
    // change directoryAddress to alter the answer. An empty string stands for a bank the directory
    // does not know.
    directory.serverURL = [this](const QString&, std::optional<qint64>, std::optional<qint64>) {
      return directoryAddress;
    };
    directory.hbciVersion = [](const QString&, std::optional<qint64>,
                               std::optional<qint64>) -> std::optional<qint64> { return 300; };
    ctrl->setDirectory(directory);
    // Errors are collected instead of being shown, so tests can check their number and titles.
    // Starting a wizard does not empty the list; tests that loop over rows clear it themselves.
    ctrl->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
    auto* bank = step<KvWizardHBCIBankNumberView>();
    bank->bankNumberTextField()->setText(QStringLiteral("12030000"));
    bank->textFieldStringDidChange();
    ctrl->nextView();
    // A failed ASSERT returns from this helper, not from the test that called it. Callers
    // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with a wizard on the
    // wrong step.
    ASSERT_EQ(ctrl->currentStep(), Step::AccessMedium);
    // Tag 1 is the chip-card entry: with it chosen, the next step has to be Chipcard.
    ASSERT_TRUE(step<KvWizardHBCIAccessMedium>()->mediumPopUp()->selectItemWithTag(1));
    ctrl->nextView();
    ASSERT_EQ(ctrl->currentStep(), Step::Chipcard);
  }
  template <class T>
  T* step() const {
    // Null when the current step shows another kind of view, so check currentStep() or the pointer
    // before using the result.
    return dynamic_cast<T*>(ctrl->currentView());
  }
  KvWizardHBCIChipcardView* readerStep() const { return step<KvWizardHBCIChipcardView>(); }
  QStringList popUpTitles() const {
    // A pop-up without a menu gives the same empty list as a menu without items, which lets the
    // row without readers compare like the others.
    QStringList titles;
    if (KvMenu* menu = readerStep()->readerSelectionPopUpButton()->menu())
      for (KvMenuItem* item : menu->items()) titles << item->text();
    return titles;
  }
  // From the user-ID step to the summary, whose test passed.
  void fromUserIDToPassedSummary() {
    ASSERT_EQ(ctrl->currentStep(), Step::UserID);
    // A user ID taken over from a card record or set by the test is kept; the placeholder goes in
    // only when the field is empty.
    if (step<KvWizardHBCIUserIDView>()->firstTextField()->text().isEmpty())
      step<KvWizardHBCIUserIDView>()->firstTextField()->setText(QStringLiteral("typed"));
    // This goes straight to the import settings only if a server address is already known, from
    // the directory or a record. Otherwise the address step would come between and the next check
    // would fail.
    ctrl->nextView();
    ASSERT_EQ(ctrl->currentStep(), Step::ImportSettings);
    ctrl->nextView();
    ASSERT_EQ(ctrl->currentStep(), Step::Summary);
    // The timer is stopped before the result is handed in, so the step does not start a test of
    // its own beside the reported one. The wizard is still on the summary afterwards; the caller's
    // next nextView() is what sets off the card write.
    step<KvWizardSummary>()->startTimer()->stop();
    step<KvWizardSummary>()->testFinishedSuccessfully(true, nullptr);
  }

  // Members are destroyed in reverse order, so ctrl goes before the host it points to, and the
  // host before the world. Keep ctrl declared after both.
  std::unique_ptr<chipcardtest::FakeChipcardWorld> world;
  Host host;
  std::unique_ptr<KvWizardCtrl> ctrl;
  QList<KvErrorPtr> errors;
  // The directory's answer unless a test changes it. The write test expects this same address in
  // the new card record.
  QString directoryAddress = QStringLiteral("https://fints.example.de/pintan");
};

// The first step holds the keys as soon as it shows, as every later step does after its slide:
// the bank code typed at once, without a click, is the bank code's.
TEST_F(WizardChipcard, TheFirstStepHoldsTheKeysAsItShows) {
  // QApplication::focusWidget() is null while no window of the application is active, so the
  // window is activated before the wizard is built and the focus is checked.
  host.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
  ctrl = std::make_unique<KvWizardCtrl>(nullptr, 1, &host);
  auto* bank = step<KvWizardHBCIBankNumberView>();
  ASSERT_TRUE(bank);
  KvTextField* code = bank->bankNumberTextField();
  // While the field is being edited its editor has the focus rather than the field itself, so
  // either one counts.
  const auto holdsKeys = [code] {
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == code || focus == code->currentEditor());
  };
  ASSERT_TRUE(kvtest::waitUntil(holdsKeys))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                      : "no widget holds the keys");
  // The keys go to whatever widget has the focus, not to the field by name. That way the text
  // arriving in the field shows that the focus was right.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12030000"));
  EXPECT_EQ(code->text(), QStringLiteral("12030000"));
}

// Return on the access-method step goes on with the method shown, as on every other step; Space
// opens the menu of methods. The server-address step then takes an intranet name or localhost.
TEST_F(WizardChipcard, ReturnOnTheAccessMethodGoesOnAndTheServerStepTakesAnyHttpsHost) {
  // Declared first so that it records from before the wizard is built; the lines are read at the
  // very end, after all the steps have been walked.
  LogCapture log;  // no tab chain across windows while the steps are built
  ctrl = std::make_unique<KvWizardCtrl>(nullptr, 1, &host);
  KvWizardCtrl::Directory directory;
  directory.serverURL = [](const QString&, std::optional<qint64>, std::optional<qint64>) {
    return QString();  // the directory does not know the bank: the user names its server
  };
  directory.hbciVersion = [](const QString&, std::optional<qint64>,
                             std::optional<qint64>) -> std::optional<qint64> { return 300; };
  ctrl->setDirectory(directory);
  ctrl->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
  // Each key waits for the slide to the step, as a user would.
  const auto settle = [&] {
    return kvtest::waitUntil([&] { return !ctrl->wizardMainView()->isAnimatingContextViews(); });
  };
  host.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
  auto* bank = step<KvWizardHBCIBankNumberView>();
  ASSERT_TRUE(bank);
  KvTextField* code = bank->bankNumberTextField();
  // Focusing the field gives it an editor, and the key events go to that editor. Without focus
  // currentEditor() may be null, hence the check before typing.
  code->focusWithCaret(int(code->text().size()));
  ASSERT_TRUE(code->currentEditor());
  QTest::keyClicks(code->currentEditor(), QStringLiteral("12030000"));
  QTest::keyClick(code->currentEditor(), Qt::Key_Return);
  ASSERT_EQ(ctrl->currentStep(), Step::AccessMedium);

  ASSERT_TRUE(settle());
  KvPopUpButton* medium = step<KvWizardHBCIAccessMedium>()->mediumPopUp();
  medium->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(medium->hasFocus());
  QTest::keyClick(medium, Qt::Key_Space);
  // The menu may open and close a little after the key, so both changes are waited for. Escape is
  // sent to the open popup, since that is what takes the keys while it is up.
  ASSERT_TRUE(kvtest::waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  ASSERT_TRUE(kvtest::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
  EXPECT_EQ(ctrl->currentStep(), Step::AccessMedium) << "Space only opens the menu";
  // The button is focused again because the menu had the keys in between. No entry was picked, so
  // Return must go on with the method shown from the start.
  medium->setFocus(Qt::TabFocusReason);
  QTest::keyClick(medium, Qt::Key_Return);
  // Checked before the wait below, so a menu opened by Return itself is noticed at once.
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no menu opened by Return";
  ASSERT_TRUE(kvtest::waitUntil([&] { return ctrl->currentStep() != Step::AccessMedium; }))
      << "Return went on; "
      << (errors.isEmpty() ? std::string("no error") : errors.first()->title().toStdString());

  // The user ID typed, Return goes on to the server address.
  const auto typeInto = [](KvTextField* field, const QString& text) {
    // The caret goes to the end, so typing adds to text already there. A caller that wants just
    // its own text empties the field first, as the address loop does.
    field->focusWithCaret(int(field->text().size()));
    ASSERT_TRUE(field->currentEditor());
    QTest::keyClicks(field->currentEditor(), text);
  };
  ASSERT_TRUE(settle());
  auto* user = step<KvWizardHBCIUserIDView>();
  ASSERT_TRUE(user) << int(ctrl->currentStep().value_or(Step::Country));
  ASSERT_NO_FATAL_FAILURE(typeInto(user->firstTextField(), QStringLiteral("user1")));
  QTest::keyClick(user->firstTextField()->currentEditor(), Qt::Key_Return);
  // The directory gave an empty address, so the wizard has to ask the user for one after the user
  // ID.
  ASSERT_TRUE(kvtest::waitUntil([&] { return ctrl->currentStep() == Step::ServerURL; }))
      << int(ctrl->currentStep().value_or(Step::Country));
  ASSERT_EQ(ctrl->currentStep(), Step::ServerURL);
  ASSERT_TRUE(settle());
  // Neither host has a dot: one is localhost with a port, the other a single-label name. Both must
  // be accepted without an error.
  for (const char* address : {"https://localhost:44300/fints", "https://fints-intern/pintan"}) {
    SCOPED_TRACE(address);
    errors.clear();
    KvTextField* server = step<KvWizardHBCIServerURLView>()->serverURLField();
    server->setText(QString());
    ASSERT_NO_FATAL_FAILURE(typeInto(server, QString::fromLatin1(address)));
    QTest::keyClick(server->currentEditor(), Qt::Key_Return);
    EXPECT_TRUE(errors.isEmpty()) << (errors.isEmpty() ? ""
                                                       : errors.first()->title().toStdString());
    EXPECT_NE(ctrl->currentStep(), Step::ServerURL);
    ASSERT_TRUE(settle());
    // Goes back to the address step for the next round. The guard matters when an address was
    // refused: the wizard is then still here, and going back would leave the step.
    if (ctrl->currentStep() != Step::ServerURL) ctrl->previousView();
    ASSERT_EQ(ctrl->currentStep(), Step::ServerURL);
    ASSERT_TRUE(settle());
  }
  // Qt warns with a line naming setTabOrder when two widgets of different windows are chained.
  // Finding none means that the steps visited were in one window when their tab order was set.
  for (const QString& line : log.lines())
    EXPECT_FALSE(line.contains(QStringLiteral("setTabOrder"))) << line.toStdString();
}

TEST_F(WizardChipcard, TheReaderStepFollowsReadersAsTheyComeAndGo) {
  ASSERT_NO_FATAL_FAILURE(startAtChipcardStep());
  KvWizardHBCIChipcardView* s = readerStep();
  // The rows run in order on one living step, each starting from the state the last one left: no
  // reader, one, a second added, the first gone, none again.
  const struct {
    QStringList readers;
    const char* hint;
  } rows[] = {
      {{}, "_HBCI_WIZARD_HINT_CHIPCARD_NO_READER_FOUND"},
      {{kReader}, "_HBCI_WIZARD_HINT_CHIPCARD_READER_SELETION"},
      {{kReader, QStringLiteral("Reader 2")}, "_HBCI_WIZARD_HINT_CHIPCARD_READER_SELETION"},
      {{QStringLiteral("Reader 2")}, "_HBCI_WIZARD_HINT_CHIPCARD_READER_SELETION"},
      {{}, "_HBCI_WIZARD_HINT_CHIPCARD_NO_READER_FOUND"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.readers.join(',').toStdString());
    world->setReaders(row.readers);
    // Compared before `s` is used further: if the step were rebuilt when the readers change, the
    // pointer taken at the start would no longer be the one shown.
    ASSERT_EQ(readerStep(), s) << "the same step, refreshed";
    EXPECT_EQ(s->descriptionLabel()->text(), kvp::tr(row.hint));
    EXPECT_EQ(s->readerSelectionPopUpButton()->isHidden(), row.readers.isEmpty());
    EXPECT_EQ(popUpTitles(), row.readers);
    // The pop-up adds its height only when there is a reader to choose. With none, the content is
    // just the distance above and below.
    const double popUp = row.readers.isEmpty() ? 0 : KvWizardContextView::buttonHeight;
    EXPECT_EQ(s->contextContentHeightForWidth(500), 2 * s->viewDistance() + popUp);
  }
  // Without a reader Next says why and stays.
  ctrl->nextView();
  EXPECT_EQ(ctrl->currentStep(), Step::Chipcard);
  // One error in all: the changes of readers before this reported nothing, and the last row left
  // no reader connected.
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0]->title(), kvp::tr("_HBCI_NO_CHIPCARD_FOUND"));
}

TEST_F(WizardChipcard, OnlyADDVCardInTheChosenReaderLetsTheWizardGoOn) {
  // A row without a type inserts no card. A row without a next step expects a refusal, which has
  // the same error title whether the card is missing or of the wrong type.
  const struct {
    const char* name;
    std::optional<QString> type;
    QList<QVariantMap> records;
    std::optional<Step> next;  // none: refused
  } rows[] = {
      {"no card", std::nullopt, {}, std::nullopt},
      {"RSA card", QStringLiteral("KvSmartCardTypeHbciZKA"), {}, std::nullopt},
      {"purse card", QStringLiteral("KvSmartCardTypeGeneric"), {}, std::nullopt},
      {"DDV card without records", QStringLiteral("KvSmartCardTypeHbciDDV"), {}, Step::UserID},
      {"DDV card with a record",
       QStringLiteral("KvSmartCardTypeHbciDDV"),
       {bankRecord("alice", "12030000")},
       Step::BankRecordSelection},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    world->setReaders({kReader});
    if (row.type) {
      CardSpec spec;
      spec.type = *row.type;
      spec.records = row.records;
      world->insertCard(spec);
    }
    errors.clear();
    ASSERT_NO_FATAL_FAILURE(startAtChipcardStep());
    ctrl->nextView();  // the pop-up untouched: the one reader's card is taken
    if (!row.next) {
      EXPECT_EQ(ctrl->currentStep(), Step::Chipcard);
      ASSERT_EQ(errors.size(), 1);
      EXPECT_EQ(errors[0]->title(), kvp::tr("_HBCI_NO_CHIPCARD_FOUND"));
      EXPECT_FALSE(ctrl->wizardInformations().hbciCard);
    } else {
      EXPECT_EQ(ctrl->currentStep(), *row.next);
      EXPECT_TRUE(errors.isEmpty());
      ASSERT_TRUE(ctrl->wizardInformations().hbciCard);
      // It must be the very card object the reader holds, not merely one with equal contents.
      EXPECT_EQ(ctrl->wizardInformations().hbciCard,
                world->controller->getReaderWithName(kReader)->smartCard());
      // Back leads to the reader step again.
      ctrl->previousView();
      EXPECT_EQ(ctrl->currentStep(), Step::Chipcard);
    }
    // The wizard goes first, so it does not see the card being removed. The card then comes out so
    // that the next row starts with an empty reader; the first row put none in.
    ctrl.reset();
    if (row.type) world->removeCard(kReader);
  }
}

TEST_F(WizardChipcard, UsableRecordsGetButtonsInTheCardsOrderAndTheKeyboardWalksThem) {
  world->setReaders({kReader});
  CardSpec spec;
  // Bob has no bank code and the last record no user ID, so neither can be offered. Alice and
  // carol remain, which makes button 1 stand for record 2 of the card: button numbers are not
  // record numbers.
  spec.records = {bankRecord("alice", "12030000", "https://a.example.de/fints"),
                  bankRecord("bob", QString()), bankRecord("carol", "10020030"),
                  bankRecord(QString(), "10020030")};
  world->insertCard(spec);
  ASSERT_NO_FATAL_FAILURE(startAtChipcardStep());
  ctrl->nextView();
  ASSERT_EQ(ctrl->currentStep(), Step::BankRecordSelection);
  auto* s = step<KvWizardHBCIChipcardBankRecordSelection>();
  const auto& buttons = s->bankRecordButtons();
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0]->text(), QStringLiteral("%1: alice\n%2: 12030000")
                                    .arg(kvp::tr("_HBCI_SETTINGS_USER_ID"), kvp::tr("_BANK_ID")));
  EXPECT_EQ(buttons[1]->representedObject().toMap(), spec.records[2]);
  // The first usable record is chosen from the start, so going on without a click would use it.
  EXPECT_TRUE(buttons[0]->isSelected());
  EXPECT_TRUE(buttons[0]->checkmarkView()->isVisibleTo(buttons[0]));
  EXPECT_FALSE(buttons[1]->isSelected());
  EXPECT_FALSE(s->createNewBankRecordButton()->isSelected());
  EXPECT_TRUE(buttons[0]->accessibleName().endsWith(kvp::tr("_ROLE_BUTTON_ACTIVE")));
  // Keyboard order, once the step has slid in: first record, second record, new record.
  ctrl->wizardMainView()->setClock([] { return 1.0e6; });
  ctrl->wizardMainView()->advanceAnimation();
  EXPECT_EQ(s->firstKeyView(), buttons[0].data());
  EXPECT_EQ(nextTabStop(buttons[0]), buttons[1].data());
  EXPECT_EQ(nextTabStop(buttons[1]), s->createNewBankRecordButton());
  EXPECT_EQ(nextTabStop(s->createNewBankRecordButton()), ctrl->wizardMainView()->nextButton());
  // Layout: 40-high record buttons, viewDistance apart, then the new-record button.
  const double top = buttons[0]->frame().top();
  EXPECT_EQ(buttons[1]->frame().top(), top + 40 + s->viewDistance());
  EXPECT_EQ(s->createNewBankRecordButton()->frame().top(), top + 2 * (40 + s->viewDistance()));
  // Distance above and below, two records of 40 plus a distance, then the new-record button. If
  // viewDistance were 10, that would be 20 + 100 + buttonHeight.
  EXPECT_EQ(
      s->contextContentHeightForWidth(500),
      2 * s->viewDistance() + 2 * (40 + s->viewDistance()) + KvWizardContextView::buttonHeight);

  // Choosing the second record: it alone is selected; it gives user ID and server address.
  buttons[1]->click();
  EXPECT_FALSE(buttons[0]->isSelected());
  EXPECT_TRUE(buttons[1]->isSelected());
  EXPECT_TRUE(buttons[0]->accessibleName().endsWith(kvp::tr("_ROLE_BUTTON_INACTIVE")));
  ctrl->nextView();
  ASSERT_EQ(ctrl->currentStep(), Step::UserID);
  // The whole record is kept, not just the fields on the button. It is records[2], although the
  // second button was clicked.
  EXPECT_EQ(ctrl->wizardInformations().ddvBankRecord, spec.records[2]);
  EXPECT_EQ(ctrl->wizardInformations().userID, QStringLiteral("carol"));
  // Back shows the second record chosen.
  ctrl->previousView();
  ASSERT_EQ(ctrl->currentStep(), Step::BankRecordSelection);
  // The view is fetched anew after going back, because the earlier pointer and the button list
  // taken from it may belong to a view that is gone.
  s = step<KvWizardHBCIChipcardBankRecordSelection>();
  EXPECT_FALSE(s->bankRecordButtons()[0]->isSelected());
  EXPECT_TRUE(s->bankRecordButtons()[1]->isSelected());
  // Clicking the chosen record again leaves none chosen: a new record will be written.
  s->bankRecordButtons()[1]->click();
  EXPECT_FALSE(s->bankRecordButtons()[1]->isSelected());
  ctrl->nextView();
  EXPECT_FALSE(ctrl->wizardInformations().ddvBankRecord);
  // The new-record button alone counts as none chosen too.
  ctrl->previousView();
  s = step<KvWizardHBCIChipcardBankRecordSelection>();
  s->createNewBankRecordButton()->click();
  EXPECT_TRUE(s->createNewBankRecordButton()->isSelected());
  EXPECT_FALSE(s->bankRecordButtons()[0]->isSelected());
  ctrl->nextView();
  EXPECT_FALSE(ctrl->wizardInformations().ddvBankRecord);
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(WizardChipcard, ARecordsAddressFillsOnlyAnEmptyServerAddress) {
  // `stored` is put into the wizard's data just before the record step is left, and `expected` is
  // what should be there just after.
  const struct {
    const char* name;
    std::optional<QString> stored;
    QString directory;
    QString expected;
  } rows[] = {
      {"none stored", std::nullopt, QString(), "https://a.example.de/fints"},
      {"empty stored", QString(), QString(), "https://a.example.de/fints"},
      {"typed stored", QStringLiteral("https://typed.example.de"), QString(),
       "https://typed.example.de"},
      {"directory wins later", std::nullopt, QStringLiteral("https://dir.example.de"),
       "https://dir.example.de"},
  };
  world->setReaders({kReader});
  CardSpec spec;
  spec.records = {bankRecord("alice", "12030000", "https://a.example.de/fints")};
  world->insertCard(spec);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Replaces the fixture's default, which would otherwise answer for every bank. Empty here
    // means that just the stored and the record's addresses are in play.
    directoryAddress = row.directory;
    ASSERT_NO_FATAL_FAILURE(startAtChipcardStep());
    ctrl->nextView();
    ASSERT_EQ(ctrl->currentStep(), Step::BankRecordSelection);
    ctrl->wizardInformations().serverURL = row.stored;
    ctrl->nextView();
    ASSERT_EQ(ctrl->currentStep(), Step::UserID);
    // The row with a directory address is left out here, because that address is fetched only on
    // leaving the user-ID step and is checked below.
    if (row.directory.isEmpty()) {
      EXPECT_EQ(ctrl->wizardInformations().serverURL, row.expected);
    }
    // Leaving the user-ID step asks the directory first, then the record.
    ctrl->nextView();
    EXPECT_EQ(ctrl->currentStep(), Step::ImportSettings) << "no address step needed";
    EXPECT_EQ(
        ctrl->wizardInformations().serverURL,
        row.directory.isEmpty() ? QStringLiteral("https://a.example.de/fints") : row.directory);
    ctrl.reset();
  }
}

// How the card answers the write.
enum class Answer { Yes, No, Failed };

// One case of the write test. A card with 0 records skips the record step, 4 leaves room for one
// more, and 5 is full, so a record has to be replaced. `ok` answers whichever question comes up
// and has no effect on a card that asks none.
struct WriteRow {
  int records;
  bool verification;
  bool ok;  // the question answered with OK (else Cancel)
  Answer answer;
};

TEST_F(WizardChipcard, WritesTheNewRecordAndGoesOnOnlyWhenTheCardTookIt) {
  std::vector<WriteRow> rows;
  // All combinations, 3 x 2 x 2 x 3 = 36 rows. Where a question is cancelled nothing is sent, so
  // the card's answer plays no part in those rows.
  for (int records : {0, 4, 5})
    for (bool verification : {false, true})
      for (bool ok : {true, false})
        for (Answer answer : {Answer::Yes, Answer::No, Answer::Failed})
          rows.push_back({records, verification, ok, answer});
  world->setReaders({kReader});
  int cardNumber = 0;
  for (const WriteRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.records << " records, verification " << row.verification
                                    << ", ok " << row.ok << ", answer " << int(row.answer));
    CardSpec spec;
    // A new card ID for each row, so the ID in the request shows that the write is meant for the
    // card now in the reader and not for one of an earlier row.
    spec.id = QStringLiteral("card-%1").arg(++cardNumber);
    for (int i = 0; i < row.records; ++i)
      spec.records << bankRecord(QStringLiteral("user%1").arg(i),
                                 QStringLiteral("1000000%1").arg(i));
    spec.requiresVerification = row.verification;
    world->insertCard(spec);
    errors.clear();
    ASSERT_NO_FATAL_FAILURE(startAtChipcardStep());
    ctrl->nextView();
    if (row.records > 0) {
      ASSERT_EQ(ctrl->currentStep(), Step::BankRecordSelection);
      // The first record is chosen by default, and going on with it would use that record. The
      // new-record button has to be clicked for a write to follow at the end.
      step<KvWizardHBCIChipcardBankRecordSelection>()->createNewBankRecordButton()->click();
      ctrl->nextView();
    }
    step<KvWizardHBCIUserIDView>()->firstTextField()->setText(QStringLiteral("newuser"));
    ASSERT_NO_FATAL_FAILURE(fromUserIDToPassedSummary());
    // Requests may have been received before this point, so later checks compare with this count
    // instead of with zero.
    const qsizetype sentBefore = world->service.receivedCount();
    ctrl->nextView();

    // The questions: first whether to write (cards that need verification), then, on a full
    // card, which record to replace.
    bool writes = true;
    if (row.verification) {
      KvAlert* confirm = ctrl->confirmWriteOnCardAlert();
      ASSERT_TRUE(confirm);
      EXPECT_EQ(confirm->titleString(), kvp::tr("_HBCI_WIZARD_CHIPCARD_WRITE_NOTICE_TITLE"));
      if (row.ok) {
        confirm->okButtonAction();
      } else {
        // Cancelling this first question keeps the wizard on the summary, and the question about
        // replacing a record is then not asked, even on a full card.
        confirm->cancelButtonAction();
        writes = false;
      }
    } else {
      EXPECT_FALSE(ctrl->confirmWriteOnCardAlert());
    }
    bool replaced = false;
    if (writes && row.records == 5) {
      KvAlert* choose = ctrl->selectBankRecordToOverwriteAlert();
      ASSERT_TRUE(choose);
      ASSERT_TRUE(choose->popUpButton());
      ASSERT_EQ(choose->popUpButton()->menu()->items().size(), 5u);
      // The tags are the records' positions on the card: tag 2 is user2 with bank code 10000002.
      // The same position is checked in the written list below.
      EXPECT_TRUE(choose->popUpButton()->menu()->itemWithTag(2)->text().contains(
          QStringLiteral("10000002")));
      if (row.ok) {
        ASSERT_TRUE(choose->popUpButton()->selectItemWithTag(2));
        choose->okButtonAction();
        replaced = true;
      } else {
        // Unlike a cancelled confirmation, this one lets the wizard go on to the accounts. It is
        // reached with 5 records and no verification, since with verification `ok` false has
        // already cancelled the first question.
        choose->cancelButtonAction();
        writes = false;
        // Cancel here is the user's choice: nothing written, the wizard goes on.
        EXPECT_EQ(ctrl->currentStep(), Step::AccountSelection);
        EXPECT_EQ(world->service.receivedCount(), sentBefore);
        ctrl.reset();
        world->removeCard(kReader);
        continue;
      }
    }
    if (!writes) {
      chipcardtest::FakeChipcardWorld::settle();
      EXPECT_EQ(ctrl->currentStep(), Step::Summary);
      EXPECT_EQ(world->service.receivedCount(), sentBefore);
      ctrl.reset();
      world->removeCard(kReader);
      continue;
    }
    ASSERT_TRUE(kvtest::waitUntil([&] { return world->service.receivedCount() > sentBefore; }));
    const QVariantMap request = world->service.received().last();
    EXPECT_EQ(request.value("xpcCommCardID"), spec.id);
    // The request carries the card's complete list, not just the new record, so the old records
    // have to be in it or they would be lost.
    const QVariantList written = request.value("xpcCommWriteDDVBankRecords").toList();
    const QVariantMap fresh{{"UserID", "newuser"},
                            {"BLZ", "12030000"},
                            {"Bankname", "12030000"},
                            {"CommunicationAddress", "https://fints.example.de/pintan"},
                            {"CommunicationAddressAddition", ""},
                            {"CommunicationService", 0},
                            {"CountryCode", "280"}};
    // A replacement keeps 5 entries and changes position 2, with its neighbour untouched.
    // Otherwise the new record goes to the end, so 4 records become 5 and an empty card gets 1.
    if (replaced) {
      ASSERT_EQ(written.size(), 5);
      EXPECT_EQ(written[2].toMap(), fresh);
      EXPECT_EQ(written[1].toMap(), spec.records[1]);
    } else {
      ASSERT_EQ(written.size(), row.records + 1);
      EXPECT_EQ(written.last().toMap(), fresh);
      if (row.records > 0) EXPECT_EQ(written.first().toMap(), spec.records[0]);
    }
    EXPECT_TRUE(ctrl->isWritingBankRecord());
    EXPECT_EQ(ctrl->currentStep(), Step::Summary) << "waits for the card";
    // The written list sent back is the card's yes. A string in place of the list stands for a
    // refusal, and a number cannot be read as an answer at all.
    QVariant answer = written;
    if (row.answer == Answer::No) answer = QString();
    if (row.answer == Answer::Failed) answer = 7;  // malformed: the request fails
    world->service.send({{"xpcCommReturnDDVBankRecords", answer}, {"xpcCommCardID", spec.id}});
    // The answer arrives through the service, so the end of the write is waited for before the
    // step is checked.
    ASSERT_TRUE(kvtest::waitUntil([&] { return !ctrl->isWritingBankRecord(); }));
    if (row.answer == Answer::Yes) {
      EXPECT_EQ(ctrl->currentStep(), Step::AccountSelection);
      EXPECT_TRUE(ctrl->wizardMainView()->isLastView());
      EXPECT_TRUE(errors.isEmpty());
      // The card object holds what was written, for the provider's jobs to find it.
      EXPECT_EQ(ctrl->wizardInformations().hbciCard->bankRecordDicts().size(), written.size());
    } else {
      // A refusal and a failed request look the same to the user: one error, and the wizard stays
      // on the summary.
      EXPECT_EQ(ctrl->currentStep(), Step::Summary);
      ASSERT_EQ(errors.size(), 1);
      EXPECT_EQ(errors[0]->title(), kvp::tr("_HBCI_WIZARD_CHIPCARD_WRITE_FAILED_TITLE"));
      EXPECT_FALSE(ctrl->wizardMainView()->isLastView());
    }
    ctrl.reset();
    world->removeCard(kReader);
  }
}

TEST_F(WizardChipcard, ACardPulledBeforeTheWriteShowsItsErrorAndStays) {
  world->setReaders({kReader});
  CardSpec spec;
  // Verification is asked for because its question makes the write pause, which gives the test a
  // moment to pull the card after the write was started and before anything is sent. The card has
  // no records, so the reader step leads directly to the user ID.
  spec.requiresVerification = true;
  world->insertCard(spec);
  ASSERT_NO_FATAL_FAILURE(startAtChipcardStep());
  ctrl->nextView();
  step<KvWizardHBCIUserIDView>()->firstTextField()->setText(QStringLiteral("newuser"));
  ASSERT_NO_FATAL_FAILURE(fromUserIDToPassedSummary());
  ctrl->nextView();
  ASSERT_TRUE(ctrl->confirmWriteOnCardAlert());
  world->removeCard(kReader);
  // OK is pressed with the card already gone. The write must end by itself, with the same error
  // title as a refused write, rather than leave the wizard waiting for an answer.
  ctrl->confirmWriteOnCardAlert()->okButtonAction();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !ctrl->isWritingBankRecord(); }));
  EXPECT_EQ(ctrl->currentStep(), Step::Summary);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0]->title(), kvp::tr("_HBCI_WIZARD_CHIPCARD_WRITE_FAILED_TITLE"));
}

}  // namespace
