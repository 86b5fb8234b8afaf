// The read-only transaction list: rows by day (newest first, then account title ignoring case
// and diacritics), the empty text, the title and the jump to a clicked transaction.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <QtTest/QTest>

#include "Bundle.h"
#include "KvColor.h"
#include "KvExternalTransactionListView.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvTransactionListDrawing.h"
#include "TransactionListTestSupport.h"
#include "UserDefaults.h"
#include "DarkThemeSwitch.h"
#include <gtest/gtest.h>

namespace {

class ExternalList : public txlisttest::ListFixture {};

// The widget drawn at the given pixel ratio.
QImage listPicture(QWidget* widget, double ratio) {
  QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::magenta);
  widget->render(&image);
  return image;
}

}  // namespace

TEST_F(ExternalList, RowsEmptyTextTitleAndJump) {
  giro->setTitle(QStringLiteral("Ärger"));
  savings->setTitle(QStringLiteral("apfel"));
  KvCDEntry* older = add(giro, 2026, 3, 4, "-1", QStringLiteral("Older"));
  KvCDEntry* g = add(giro, 2026, 3, 5, "-2", QStringLiteral("Giro"));
  add(giro, 2026, 3, 5, "-3", QStringLiteral("Not in the set"));
  KvCDEntry* s = add(savings, 2026, 3, 5, "4", QStringLiteral("Savings"));
  KvExternalTransactionListView view(QRectF(0, 0, 400, 300));
  QList<KvCDBasisEntry*> shown;
  view.setShowEntryHandler([&](KvCDBasisEntry* entry) { shown << entry; });
  view.setTransactions({});
  ASSERT_NE(view.emptyLabel(), nullptr);
  EXPECT_EQ(view.emptyLabel()->text(), KvTransactionListDrawing::core("_NO_ENTRIES_FOUND"));
  EXPECT_NEAR(view.emptyLabel()->textColor().systemColor().alphaF(), 0.5, 0.01);
  EXPECT_TRUE(view.transactionsTableView()->isHidden());
  view.setTransactions({older, g, s});
  EXPECT_EQ(view.emptyLabel(), nullptr);
  const auto& rows = view.dataSourceStore();
  ASSERT_EQ(rows.size(), 6);
  // 5 March: "apfel" before "Ärger" (case and diacritics ignored), then 4 March.
  EXPECT_EQ(std::get<KvCDDayBalance*>(rows[0]), s->day_balance());
  EXPECT_EQ(std::get<KvCDEntry*>(rows[1]), s);
  EXPECT_EQ(std::get<KvCDDayBalance*>(rows[2]), g->day_balance());
  EXPECT_EQ(std::get<KvCDEntry*>(rows[3]), g);  // alone under its day
  EXPECT_EQ(std::get<KvCDDayBalance*>(rows[4]), older->day_balance());
  // Title: the table moves below it; an empty title moves it back to the inset.
  view.setTitle(QStringLiteral("Newest"));
  EXPECT_GT(view.transactionsTableView()->frame().y(), 8);
  view.setTitle(QString());
  EXPECT_EQ(view.titleLabel(), nullptr);
  EXPECT_DOUBLE_EQ(view.transactionsTableView()->frame().y(), 8);
  // A click on a day row selects nothing; one on a transaction shows it.
  view.show();
  KvOsxTableView* inner = view.transactionsTableView()->osxTableView();
  QTest::mouseClick(inner, Qt::LeftButton, {}, inner->rectOfRow(0).center().toPoint());
  EXPECT_TRUE(inner->selectedRowIndexes().empty());
  EXPECT_TRUE(shown.isEmpty());
  QTest::mouseClick(inner, Qt::LeftButton, {}, inner->rectOfRow(1).center().toPoint());
  EXPECT_EQ(shown, QList<KvCDBasisEntry*>{s});
}

// The list's ground (and its title band) is the organizer colour lightened towards the theme's
// background: as before in the standard theme, dark in a dark one, and the empty text takes the
// theme's text colour.
TEST_F(ExternalList, GroundAndEmptyTextFollowTheTheme) {
  KvCDEntry* entry = add(giro, 2026, 3, 5, "-2", QStringLiteral("Giro"));
  kvtest::DarkThemeSwitch themes;
  for (const bool dark : {false, true}) {
    themes.use(dark);
    const QColor standardGround =
        KvColor::kavaroOrganizerBackgroundColor()
            .avgColorWithColorOtherColorFactor(KvColor::whiteColor(), 0.65)
            .systemColor();
    for (const double ratio : {1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << (dark ? "dark" : "standard") << " theme, ratio " << ratio);
      KvExternalTransactionListView view(QRectF(0, 0, 400, 300));
      view.setTitle(QStringLiteral("Newest"));
      view.setTransactions({entry});
      const QColor band = listPicture(&view, ratio).pixelColor(int(2 * ratio), int(2 * ratio));
      if (dark) {
        EXPECT_LT(qGray(band.rgb()), 80) << "a dark title band under a dark theme";
      } else {
        EXPECT_EQ(band.rgb(), standardGround.rgb()) << "the standard theme's ground is unchanged";
      }
      view.setTransactions({});
      ASSERT_NE(view.emptyLabel(), nullptr);
      EXPECT_EQ(view.emptyLabel()->textColor().systemColor(),
                KvColor::kavaroMainFontColor().colorWithNewAlpha(0.5).systemColor());
    }
  }
}
