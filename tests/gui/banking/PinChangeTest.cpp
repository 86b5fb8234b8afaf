#include "BankingTestSupport.h"
#include "KvHBCIAdministrationJobGuiCtrl.h"
#include "KvMultiPopUpAlert.h"
#include "Localization.h"

#include <gtest/gtest.h>

#include <QtWidgets/QLineEdit>

namespace {

// The PIN dialog's three fields, filled and confirmed through the window.
void answerPinDialog(KvAlert* alert, const QStringList& texts) {
  ASSERT_TRUE(alert);
  ASSERT_TRUE(kvtest::waitUntil([&] { return alert->isShown(); }));
  ASSERT_EQ(alert->textFields().size(), 3);
  for (int i = 0; i < 3; ++i) alert->textFields()[i]->setText(texts[i]);
  KvButton* ok = buttonTitled(alert->window(), kvp::tr("_OK"));
  ASSERT_TRUE(ok);
  ok->click();
  // Our copies are wiped with the dialog's fields once it has answered.
  for (int i = 0; i < 3; ++i)
    if (alert->textFields()[i]) EXPECT_TRUE(alert->textFields()[i]->text().isEmpty()) << i;
}

}  // namespace

// The bank's PIN lengths (HIPINS: 5 to 20 at the test bank) and an empty PIN, before anything
// is sent.
TEST(PinChange, NewPinRefusals) {
  const std::optional<std::pair<quint64, quint64>> bank = std::make_pair(5, 20);
  const struct {
    QString pin;
    std::optional<std::pair<quint64, quint64>> lengths;
    bool refused;
  } cases[] = {
      {QString(), std::nullopt, true},
      {QString(), bank, true},
      {QStringLiteral("Nq7#"), bank, true},
      {QStringLiteral("Nq7#x"), bank, false},
      {QString(20, QLatin1Char('a')), bank, false},
      {QString(21, QLatin1Char('a')), bank, true},
      {QStringLiteral("1"), std::nullopt, false},
      {QStringLiteral("1234"), std::make_pair(5, 0), true},
      {QString(99, QLatin1Char('a')), std::make_pair(0, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pin.size());
    const QString why = KvHBCIAdministrationJobGuiCtrl::newPinRefusal(c.pin, c.lengths);
    EXPECT_EQ(!why.isEmpty(), c.refused) << why.toStdString();
    EXPECT_FALSE(why.contains(QStringLiteral("Nq7#")));  // the PIN is never shown back
  }
}

// One change at a time; a mismatch or an empty new PIN ends with an error, nothing started, and
// a second attempt can follow at once.
TEST(PinChange, DialogsAndRefusalsWithoutBank) {
  QWidget window;
  window.resize(600, 400);
  window.show();
  KvHBCIAdministrationJobGuiCtrl ctrl(nullptr, nullptr, nullptr);
  ctrl.setParentWindow(&window);
  EXPECT_EQ(ctrl.state(), KvHBCIAdministrationJobGuiCtrl::State::Idle);
  ctrl.startJobChangePIN();
  EXPECT_EQ(ctrl.state(), KvHBCIAdministrationJobGuiCtrl::State::PinDialog);
  KvAlert* first = ctrl.jobValuesAlert();
  ASSERT_TRUE(first);
  ctrl.startJobChangePIN();  // while the dialog is open: nothing new
  EXPECT_EQ(ctrl.jobValuesAlert(), first);
  // A heading, not the menu item that opened it.
  EXPECT_EQ(first->titleString(), kvp::tr("_HBCI_CHANGE_PIN_TITLE"));
  EXPECT_FALSE(first->titleString().endsWith(QChar(0x2026)));
  // The old PIN is typed at once.
  EXPECT_EQ(first->textFields()[0]->window()->focusWidget(), first->textFields()[0]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(first->textFields()[i]->echoMode(), QLineEdit::Password);
  EXPECT_EQ(first->descriptionStringForTextField(1), kvp::tr("_HBCI_ENTER_NEW_PIN"));

  const struct {
    QStringList pins;
    const char* shownKey;
  } refusals[] = {
      {{QStringLiteral("Pa:5?"), QStringLiteral("Nq7#x"), QStringLiteral("Nq7#y")},
       "_HBCI_PINS_DONT_MATCH"},
      {{QStringLiteral("Pa:5?"), QString(), QString()}, "_HBCI_NEW_PIN_EMPTY"},
      {{QString(), QStringLiteral("Nq7#x"), QStringLiteral("Nq7#x")}, "_HBCI_OLD_PIN_EMPTY"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.shownKey);
    if (ctrl.state() == KvHBCIAdministrationJobGuiCtrl::State::Idle) ctrl.startJobChangePIN();
    ASSERT_NO_FATAL_FAILURE(answerPinDialog(ctrl.jobValuesAlert(), r.pins));
    EXPECT_EQ(ctrl.state(), KvHBCIAdministrationJobGuiCtrl::State::Idle);
    EXPECT_FALSE(ctrl.progressSheet());
    QList<QWidget*> shown;
    ASSERT_TRUE(kvtest::waitUntil([&] {
      shown = visibleWindowsShowing(kvp::tr(r.shownKey));
      return !shown.isEmpty();
    }));
    for (QWidget* w : shown) {
      EXPECT_FALSE(shownTexts(w).contains(QStringLiteral("Pa:5?")));
      EXPECT_FALSE(shownTexts(w).contains(QStringLiteral("Nq7#")));
      if (KvButton* ok = buttonTitled(w, kvp::tr("_OK"))) ok->click();
    }
  }
  // Cancelled: back to idle.
  ctrl.startJobChangePIN();
  ASSERT_TRUE(kvtest::waitUntil([&] { return ctrl.jobValuesAlert()->isShown(); }));
  ctrl.jobValuesAlert()->cancelButtonAction();
  EXPECT_EQ(ctrl.state(), KvHBCIAdministrationJobGuiCtrl::State::Idle);
}
