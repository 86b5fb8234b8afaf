// The general segment: each control shows and stores its value, unreadable or refused values show
// the stored one again, and the widget switch follows what is stored and the widget folder.
#include "AccountSettingsTestSupport.h"

#include "AmountInputCases.h"
#include "TypeText.h"

#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCNumberFormatter.h"
#include "KvCWidgetAccountFiles.h"
#include "KvCheckbox.h"
#include "KvColor.h"
#include "KvColorChooserButton.h"
#include "KvGeneralSettingsPaneCtrl.h"
#include "KvLabel.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvOsxFieldEditor.h"
#include "KvTextField.h"
#include "KvScrollView.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileSystemWatcher>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <string>
#include <vector>

#include "KvImageViewEditable.h"
#include "TestEnvironment.h"

using namespace accountsettingstest;

namespace {

class GeneralPaneTest : public AccountSettingsFixture {
 protected:
  // Each test starts without a keychain store; the environment's choice comes back after it.
  void SetUp() override {
    savedKeychain = qgetenv("KAVARO_KEYCHAIN");
    ASSERT_NO_FATAL_FAILURE(AccountSettingsFixture::SetUp());
    qunsetenv("KAVARO_KEYCHAIN");
  }
  void TearDown() override {
    AccountSettingsFixture::TearDown();
    if (savedKeychain.isEmpty())
      qunsetenv("KAVARO_KEYCHAIN");
    else
      qputenv("KAVARO_KEYCHAIN", savedKeychain);
  }
  QByteArray savedKeychain;
  KvGeneralSettingsPaneCtrl* showGeneral(KvCDAccount* account) {
    return dynamic_cast<KvGeneralSettingsPaneCtrl*>(show(account)->currentPane());
  }
  static QString amount(const char* text) {
    return KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(
        kvp::Decimal::fromString(QString::fromLatin1(text)));
  }
};

}  // namespace

TEST_F(GeneralPaneTest, ControlsShowAndStoreTheirValues) {
  accounts->changeCommentForAccount(QStringLiteral("salary"), giro);
  accounts->changeColorMarkedForAccount(true, giro);
  accounts->changeOldAccountForAccount(true, giro);
  accounts->changeColorForAccount(std::nullopt, giro);
  KvGeneralSettingsPaneCtrl* pane = showGeneral(giro);
  ASSERT_TRUE(pane);
  EXPECT_EQ(pane->accountNameField()->text(), QStringLiteral("Giro"));
  EXPECT_EQ(pane->commentField()->text(), QStringLiteral("salary"));
  EXPECT_TRUE(pane->colorMarkedCheckbox()->isON());
  EXPECT_TRUE(pane->oldAccountCheckbox()->isON());
  EXPECT_EQ(pane->includeInFundsCheckbox()->isON(), giro->included_in_funds());
  EXPECT_EQ(pane->currencyPopUp()->selectedItem()->tag(), 978);
  // No colour shows red without storing it.
  EXPECT_FALSE(giro->colorObject().has_value());
  EXPECT_EQ(pane->colorChooser()->color(), KvColor::redColor());

  pane->accountNameField()->setText(QStringLiteral("Main account"));
  pane->changeTitle();
  EXPECT_EQ(giro->title(), QStringLiteral("Main account"));
  pane->commentField()->setText(QStringLiteral("rent"));
  pane->changeComment();
  EXPECT_EQ(giro->comment(), QStringLiteral("rent"));
  pane->oldAccountCheckbox()->setIsON(false);
  pane->changeOldAccount();
  EXPECT_FALSE(giro->old_account());
  pane->includeInFundsCheckbox()->setIsON(false);
  pane->changeIncludedInFunds();
  EXPECT_FALSE(giro->included_in_funds());
  pane->colorChooser()->setColor(KvColor(0, 0.5, 1, 1));
  pane->changeColor(pane->colorChooser());
  ASSERT_TRUE(giro->colorObject().has_value());
  const auto usd = KvCCurrencyManager::sharedManager().currencyForIsoCode(QStringLiteral("USD"));
  ASSERT_TRUE(usd);
  pane->currencyPopUp()->selectItemWithTag(qint64(usd->iso_num()));
  pane->changeCurrency();
  EXPECT_EQ(giro->currency(), QStringLiteral("USD"));
}

// Tab from the picture walks every control of the pane once in the order drawn (row by row from
// the top, left to right within a row), the colour and the widget switch included; Shift+Tab
// walks the other way.
TEST_F(GeneralPaneTest, TabWalksEveryControlOnceInOrder) {
  KvGeneralSettingsPaneCtrl* pane = showGeneral(giro);
  ASSERT_TRUE(pane);
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const std::vector<std::pair<const char*, QWidget*>> order = {
      {"picture", pane->imageView()},
      {"name", pane->accountNameField()},
      {"colour", pane->colorChooser()},
      {"colour marked", pane->colorMarkedCheckbox()},
      {"start balance", pane->startBalanceField()},
      {"currency", pane->currencyPopUp()},
      {"widget", pane->showInNotificationCenterCheckbox()},
      {"include in funds", pane->includeInFundsCheckbox()},
      {"old account", pane->oldAccountCheckbox()},
      {"comment", pane->commentField()},
      {"reset warnings", pane->resetAllWarningsButton()}};
  const auto focused = [&]() -> std::string {
    QWidget* focus = QApplication::focusWidget();
    for (const auto& [name, view] : order)
      if (view && focus && (view == focus || view->isAncestorOf(focus))) return name;
    return focus ? std::string("other: ") + focus->metaObject()->className() : "nothing";
  };
  std::vector<std::string> expected;
  for (const auto& [name, view] : order)
    if (view && view->isVisibleTo(&window)) expected.push_back(name);
  // Forward from the picture, back from the last control: the window's controls around the pane
  // come before and after it.
  for (const bool back : {false, true}) {
    QWidget* start = back ? static_cast<QWidget*>(pane->resetAllWarningsButton())
                          : static_cast<QWidget*>(pane->imageView());
    start->setFocus(Qt::MouseFocusReason);
    const std::string first = back ? expected.back() : expected.front();
    ASSERT_TRUE(kvtest::waitUntil([&] { return focused() == first; })) << focused();
    std::vector<std::string> walked{focused()};
    for (size_t i = 1; i < expected.size(); ++i) {
      QTest::keyClick(window.windowHandle(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                      back ? Qt::ShiftModifier : Qt::NoModifier);
      walked.push_back(focused());
    }
    std::vector<std::string> wanted = expected;
    if (back) std::reverse(wanted.begin(), wanted.end());
    EXPECT_EQ(walked, wanted) << (back ? "Shift+Tab" : "Tab");
  }
}

TEST_F(GeneralPaneTest, StartBalanceStoresOnlyWhatItCanRead) {
  KvGeneralSettingsPaneCtrl* pane = showGeneral(giro);
  ASSERT_TRUE(pane);
  const QString typed1234 = amount("1234.56");
  const struct {
    QString typed;
    const char* stored;
  } rows[] = {{typed1234, "1234.56"},
              {QStringLiteral("abc"), "1234.56"},
              {QStringLiteral("=2*3"), "1234.56"},
              {QStringLiteral("2*3"), "1234.56"},
              {QString(), "0"},
              {amount("-12.5"), "-12.5"}};
  for (const auto& row : rows) {
    const kvp::Decimal before = giro->start_amount();
    // Typed over the whole text and left, as the keyboard does.
    KvTextField* field = pane->startBalanceField();
    ASSERT_TRUE(field->becomeFirstResponder());
    field->currentEditor()->selectAll();
    QTest::keyClick(field->currentEditor(), Qt::Key_Backspace);
    kvtest::typeText(field->currentEditor(), row.typed);
    field->resignFirstResponder();
    const kvp::Decimal expected = kvp::Decimal::fromString(QString::fromLatin1(row.stored));
    EXPECT_EQ(giro->start_amount().compare(expected), 0) << row.typed.toStdString();
    const QList<QTextLayout::FormatRange>& marks =
        pane->startBalanceField()->cell().markedCharacters();
    if (giro->start_amount().compare(before) == 0 && row.typed != amount(row.stored) &&
        !row.typed.isEmpty()) {
      // What is not stored stays, marked, for the user to correct: it is not shown as stored.
      EXPECT_EQ(pane->startBalanceField()->text(), row.typed);
      ASSERT_EQ(marks.size(), 1) << row.typed.toStdString();
      EXPECT_EQ(marks.front().format.foreground().color(), KvColor::redColor().systemColor());
      continue;
    }
    EXPECT_TRUE(marks.isEmpty()) << row.typed.toStdString();
    EXPECT_EQ(pane->startBalanceField()->text(),
              KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(giro->start_amount()))
        << row.typed.toStdString();
  }
}

// The start balance typed key by key reads as every amount field reads one number, under five
// locales; what cannot be read is not stored and stays, marked.
TEST_F(GeneralPaneTest, TypedStartBalancesFollowTheAmountInputTable) {
  // The table's currency words are Swiss: its rows read as in a franc account, its euro rows in
  // a euro account.
  giro->setCurrency(QStringLiteral("CHF"));
  KvGeneralSettingsPaneCtrl* pane = showGeneral(giro);
  ASSERT_TRUE(pane);
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  KvCNumberFormatter* formatter = KvCNumberFormatter::standardNumberFormatter();
  const QString savedLocale = formatter->locale();
  for (int i = 0; i < kvtest::kAmountInputLocaleCount; ++i) {
    formatter->setLocale(QString::fromLatin1(kvtest::kAmountInputLocales[i]));
    for (const kvtest::AmountInputCase& row : kvtest::kAmountInputCases) {
      if (kvtest::isArithmetic(row)) continue;
      SCOPED_TRACE(std::string(kvtest::kAmountInputLocales[i]) + ": " + row.in);
      giro->setCurrency(QString::fromLatin1(kvtest::amountInputCurrencyOf(row)));
      accounts->changeStartAmountForAccount(kvp::Decimal(42), giro);
      pane->updateGui();
      KvTextField* field = pane->startBalanceField();
      ASSERT_TRUE(field->becomeFirstResponder());
      field->currentEditor()->selectAll();
      kvtest::typeText(field->currentEditor(), QString::fromUtf8(row.in));
      field->resignFirstResponder();
      if (std::string_view(kvtest::amountInputReadInAccount(row, i)) == "none") {
        EXPECT_EQ(giro->start_amount(), kvp::Decimal(42));
        EXPECT_EQ(field->text(), QString::fromUtf8(row.in));
        EXPECT_EQ(field->cell().markedCharacters().size(), 1);
      } else {
        const kvp::Decimal read =
            kvp::Decimal::fromString(QString::fromLatin1(kvtest::amountInputReadInAccount(row, i)));
        EXPECT_EQ(
            giro->start_amount().roundingAccordingToBehavior(
                KvCNumberFormatter::standardKavaroNumberHandler()),
            read.roundingAccordingToBehavior(KvCNumberFormatter::standardKavaroNumberHandler()));
        EXPECT_TRUE(field->cell().markedCharacters().isEmpty());
      }
    }
  }
  if (const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !folder.isEmpty()) {
    KvTextField* field = pane->startBalanceField();
    ASSERT_TRUE(field->becomeFirstResponder());
    field->currentEditor()->selectAll();
    kvtest::typeText(field->currentEditor(), QStringLiteral("61 75"));
    field->resignFirstResponder();
    window.grab().save(QDir(folder).filePath("start-balance-refused.png"));
  }
  formatter->setLocale(savedLocale);
}

TEST_F(GeneralPaneTest, WidgetSwitchShowsWhatIsStored) {
  KvGeneralSettingsPaneCtrl* pane = showGeneral(giro);
  ASSERT_TRUE(pane);
  KvCheckbox* widget = pane->showInNotificationCenterCheckbox();
  // Without a keychain store no widget file can be written: the switch goes back with the reason.
  widget->setIsON(true);
  pane->showInNotificationCenterChanged();
  EXPECT_FALSE(widget->isON());
  EXPECT_FALSE(accounts->accountIsShownInNotificationCenter(giro));
  EXPECT_TRUE(pane->widgetNoticeLabel()->isVisible());
  EXPECT_FALSE(pane->showAccountBalanceCheckbox()->isVisible());

  qputenv("KAVARO_KEYCHAIN", "file");
  widget->setIsON(true);
  pane->showInNotificationCenterChanged();
  EXPECT_TRUE(widget->isON());
  EXPECT_TRUE(accounts->accountIsShownInNotificationCenter(giro));
  EXPECT_FALSE(pane->widgetNoticeLabel()->isVisible());
  EXPECT_TRUE(pane->showAccountBalanceCheckbox()->isVisible());
  EXPECT_FALSE(pane->showAccountBalanceCheckbox()->isON());
  widget->setIsON(false);
  pane->showInNotificationCenterChanged();
  EXPECT_FALSE(accounts->accountIsShownInNotificationCenter(giro));
  EXPECT_FALSE(pane->showAccountBalanceCheckbox()->isVisible());
}

TEST_F(GeneralPaneTest, WidgetFileOfAnotherProgramMovesTheSwitch) {
  qputenv("KAVARO_KEYCHAIN", "file");
  KvGeneralSettingsPaneCtrl* pane = showGeneral(giro);
  ASSERT_TRUE(pane && pane->widgetFolderWatcher());
  // Another program writes and removes the account's file.
  ASSERT_TRUE(accounts->addAccountToTodayExtensionWidget(giro));
  const QString file = KvCWidgetAccountFiles::widgetFilePathForSyncID(giro->sync_unique_id());
  ASSERT_TRUE(QFile::exists(file));
  QSignalSpy spy(pane->widgetFolderWatcher(), &QFileSystemWatcher::directoryChanged);
  ASSERT_TRUE(spy.wait(5000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(pane->showInNotificationCenterCheckbox()->isON());
  EXPECT_TRUE(pane->showAccountBalanceCheckbox()->isVisible());
  spy.clear();
  ASSERT_TRUE(QFile::remove(file));
  ASSERT_TRUE(spy.wait(5000));
  QCoreApplication::processEvents();
  EXPECT_FALSE(pane->showInNotificationCenterCheckbox()->isON());
  EXPECT_FALSE(pane->showAccountBalanceCheckbox()->isVisible());
}

TEST_F(GeneralPaneTest, ClosingWhileTheWatcherFiresIsSafe) {
  qputenv("KAVARO_KEYCHAIN", "file");
  KvGeneralSettingsPaneCtrl* pane = showGeneral(giro);
  ASSERT_TRUE(pane && pane->widgetFolderWatcher());
  ASSERT_TRUE(accounts->addAccountToTodayExtensionWidget(giro));
  // The settings go before the folder's event is delivered.
  settings.reset();
  nextTurn();
  QTest::qWait(50);
  nextTurn();
  SUCCEED();
}

// The currency pop-up stays in its column, its bezel (2 left, 3 right) around the frame the
// layout gives, whatever the pane went through: a window resized to a short one (the scroller
// shows and the document narrows) and back. It used to grow by each resize past the column and
// under the scroller, its right edge cut.
TEST_F(GeneralPaneTest, CurrencyPopUpKeepsToItsColumnAcrossResizes) {
  KvGeneralSettingsPaneCtrl* pane = showGeneral(giro);
  ASSERT_TRUE(pane);
  for (const QSize size : {QSize(900, 700), QSize(600, 300), QSize(700, 260), QSize(900, 700)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    window.resize(size);
    container->setFrame(QRectF(QPointF(0, 0), QSizeF(size)));
    QCoreApplication::processEvents();
    QWidget* document = pane->scrollView()->documentView();
    ASSERT_TRUE(document);
    const auto inDocument = [document](const QWidget* widget) {
      return QRect(widget->mapTo(document, QPoint(0, 0)), widget->size());
    };
    const QRect popUp = inDocument(pane->currencyPopUp());
    const QRect name = inDocument(pane->accountNameField());
    const QRect start = inDocument(pane->startBalanceField());
    EXPECT_EQ(popUp.x() + popUp.width(), name.x() + name.width() + 3);
    EXPECT_GT(popUp.x(), start.x() + start.width());
    EXPECT_LE(popUp.x() + popUp.width(), pane->scrollView()->viewport()->width());
  }
}
