// Typing in an open menu: the currencies pop-up, as the account settings and editors offer it;
// every item of it drawn with real glyphs.
// (Apart from the toolkit's tests: drawing every currency's symbol loads fallback fonts, which
// the toolkit tests' never-freed shared colour panel keeps past the end of the program.)
#include <QtGui/QGlyphRun>
#include <QtGui/QTextLayout>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <memory>

#include "KvCCurrencyManager.h"
#include "KvCCurrencyManagerGUISupport.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"

namespace {

// Typing an ISO code into the open currencies pop-up highlights that currency, Return takes it;
// each opening starts a new search.
TEST(CurrencyMenu, TypingACodeInTheOpenMenuChoosesIt) {
  QWidget window;
  window.resize(300, 80);
  auto* button = new KvPopUpButton(QRectF(10, 10, 200, 24), &window);
  button->setControlType(1);
  button->setMenu(
      KvCCurrencyManagerGUISupport::currenciesMenu(KvCCurrencyManager::sharedManager()));
  button->selectItemWithTag(978);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  KvMenu* menu = button->menu();
  struct Case {
    QString typed;
    qint64 chosen;  // ISO number
  };
  for (const Case& c : {Case{QStringLiteral("CHF"), 756}, Case{QStringLiteral("chf"), 756},
                        Case{QStringLiteral("GBP"), 826}, Case{QStringLiteral("JP"), 392}}) {
    SCOPED_TRACE(c.typed.toStdString());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(40, 12));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    QTest::keyClicks(menu, c.typed);
    ASSERT_TRUE(menu->activeAction());
    EXPECT_TRUE(menu->activeAction()->text().startsWith(c.typed.toUpper()))
        << menu->activeAction()->text().toStdString();
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
    ASSERT_TRUE(button->selectedItem());
    EXPECT_EQ(button->selectedItem()->tag(), c.chosen);
  }
}

// Every item of the currencies list reads with the fonts the set-up installs: no character of
// a code, name or symbol falls on the empty box of a missing glyph (glyph 0), which the Afghani
// sign did while only Latin fonts were installed.
TEST(CurrencyMenu, EveryItemDrawsWithoutAMissingGlyph) {
  std::unique_ptr<KvMenu> menu(
      KvCCurrencyManagerGUISupport::currenciesMenu(KvCCurrencyManager::sharedManager()));
  ASSERT_TRUE(menu);
  QStringList boxed;
  int items = 0;
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    ++items;
    QTextLayout layout(action->text(), menu->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns())
      if (run.glyphIndexes().contains(0u)) boxed << action->text();
  }
  EXPECT_GT(items, 100);
  EXPECT_TRUE(boxed.isEmpty()) << boxed.join(QStringLiteral(", ")).toStdString();
}

}  // namespace
