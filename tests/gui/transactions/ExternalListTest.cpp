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
#include <gtest/gtest.h>

namespace {

class ExternalList : public txlisttest::ListFixture {};

// Switches between the standard theme and a dark one made from it: the dark theme lives in a
// temporary resources folder next to links to the real resources.
class ListDarkThemeSwitch {
 public:
  ListDarkThemeSwitch() {
    QDir(folder_.path()).mkpath(QStringLiteral("themes"));
    QFile standard(kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"),
                                                QStringLiteral("theme"), QStringLiteral("themes")));
    standard.open(QIODevice::ReadOnly);
    QString theme = QString::fromUtf8(standard.readAll());
    const struct {
      const char* key;
      double value;
    } dark[] = {{"kavaroBackgroundColor", 0.1},           {"kavaroMainFontColor", 0.9},
                {"kavaroOrganizerBackgroundColor", 0.15}, {"kavaroCategoryOrganizerColor", 0.2},
                {"kavaroTextFieldBackgroundColor", 0.12}, {"kavaroTextFieldFontColor", 0.9}};
    for (const auto& entry : dark) {
      const QString key = QString::fromLatin1(entry.key);
      const QString value = QString::number(entry.value);
      theme.replace(
          QRegularExpression(QStringLiteral("<%1 [^>]*/>").arg(key)),
          QStringLiteral("<%1 Red=\"%2\" Green=\"%2\" Blue=\"%2\" Alpha=\"1\"/>").arg(key, value));
    }
    QFile file(folder_.filePath(QStringLiteral("themes/DarkTestTheme.theme")));
    file.open(QIODevice::WriteOnly);
    file.write(theme.toUtf8());
    file.close();
    for (const char* sub : {"/svg", "/images", "/localization", "/model"})
      QFile::link(QFileInfo(standardFolder_).absoluteFilePath() + QLatin1String(sub),
                  folder_.path() + QLatin1String(sub));
  }
  ~ListDarkThemeSwitch() {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
    kvp::Bundle::setResourcesFolderForTesting(QString());
    KvColor::reloadKavaroColors();
  }
  void use(bool dark) {
    kvp::Bundle::setResourcesFolderForTesting(dark ? folder_.path() : standardFolder_);
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        dark ? QStringLiteral("DarkTestTheme") : QStringLiteral("VerdaniTheme"),
        QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
  }

 private:
  QTemporaryDir folder_;
  QString standardFolder_ = kvp::Bundle::resourcesFolder();
};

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
  ListDarkThemeSwitch themes;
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
