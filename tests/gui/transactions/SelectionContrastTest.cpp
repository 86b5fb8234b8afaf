// Selected rows of the plain tables (the row view's own selection, not the transaction list's)
// draw their texts in the light selected colour: in the day and the night theme, at ratio 1 and
// 2, the selection those texts stand on (measured in the drawn picture) must leave them readable.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvCalendarReminderCellView.h"
#include "KvColor.h"
#include "KvLabel.h"
#include "KvMediaObjectCell.h"
#include "KvMediaObjectsTableRowView.h"
#include "KvOsxTableView.h"
#include "KvSelectionColors.h"
#include "KvTableColumn.h"
#include "KvTableRowView.h"
#include "KvTableView.h"
#include "KvTextFieldCellView.h"
#include "ThemePalette.h"
#include "UserDefaults.h"

namespace {

// An independent measure of readability (WCAG 2's relative luminance and contrast ratio).
double selectionLuminance(const QColor& color) {
  const auto linear = [](double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
         0.0722 * linear(color.blueF());
}

double selectionContrast(const QColor& a, const QColor& b) {
  const double la = selectionLuminance(a), lb = selectionLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Three rows, the middle one selected; the cells come from the place under test.
struct Rows : KvTableViewDataSource {
  std::function<QWidget*(int)> cell;  // null: the table's own text cells
  std::function<QWidget*()> rowView;  // null: the table's plain row view
  int numberOfRowsInTableView(KvTableView&) override { return 3; }
  std::optional<double> heightOfRow(KvTableView&, int) override { return 40; }
  QWidget* viewForRow(KvTableView&, int row) override { return cell ? cell(row) : nullptr; }
  QVariant objectValueForTableColumnRow(KvTableView&, KvTableColumn&, int row) override {
    return QStringLiteral("Household %1").arg(row + 1);
  }
  QWidget* rowViewForRow(KvTableView&, int) override { return rowView ? rowView() : nullptr; }
};

// A place that draws light text on a table selection: it fills the data source and, once the
// middle row is selected, names the text drawn on it (its frame in the row, its colour).
struct Place {
  const char* name;
  void (*prepare)(Rows& rows);
  std::pair<QRectF, QColor> (*text)(KvTableView& table);
};

QRectF frameInRow(const QWidget& view, const QWidget& row) {
  return QRectF(view.mapTo(&row, QPoint(0, 0)), QSizeF(view.size()));
}

const Place kPlaces[] = {
    {"table text cell", [](Rows&) {},
     [](KvTableView& table) {
       auto* cell = dynamic_cast<KvTextFieldCellView*>(table.osxTableView()->viewAtColumnRow(0, 1));
       if (!cell || !cell->cell().textColor()) return std::pair<QRectF, QColor>();
       return std::pair(frameInRow(*cell, *table.osxTableView()->rowViewAtRow(1)),
                        cell->cell().textColor()->systemColor());
     }},
    {"calendar row",
     [](Rows& rows) {
       rows.cell = [](int row) {
         auto* cell = new KvCalendarReminderCellView(QRectF(0, 0, 300, 22));
         cell->setCalendarName(QStringLiteral("Calendar %1").arg(row + 1));
         cell->setCalendarColor(KvColor::colorWithSystemColor(QColor(200, 60, 60)));
         // As the reminder sheet styles its rows: dark (1) on the selected one.
         cell->setBackgroundStyle(row == 1 ? 1 : 0);
         return cell;
       };
     },
     [](KvTableView& table) {
       auto* cell =
           dynamic_cast<KvCalendarReminderCellView*>(table.osxTableView()->viewAtColumnRow(0, 1));
       if (!cell) return std::pair<QRectF, QColor>();
       KvLabel* label = cell->calendarNameLabel();
       return std::pair(frameInRow(*label, *table.osxTableView()->rowViewAtRow(1)),
                        label->textColor().systemColor());
     }},
    {"attachment row",
     [](Rows& rows) {
       rows.cell = [](int row) {
         auto* cell = new KvMediaObjectCell(QRectF(0, 0, 300, 40));
         cell->setTitle(QStringLiteral("Receipt %1.png").arg(row + 1));
         cell->setFileAttributes(QStringLiteral("1.3 kB | Picture | 12/15/26"));
         cell->setExists(true);
         return cell;
       };
       rows.rowView = [] { return new KvMediaObjectsTableRowView(); };
     },
     [](KvTableView& table) {
       auto* cell = dynamic_cast<KvMediaObjectCell*>(table.osxTableView()->viewAtColumnRow(0, 1));
       if (!cell) return std::pair<QRectF, QColor>();
       KvLabel* label = cell->fileAttributesLabel();
       return std::pair(frameInRow(*label, *table.osxTableView()->rowViewAtRow(1)),
                        label->textColor().systemColor());
     }},
};

QImage drawnRow(QWidget& row, double ratio) {
  QImage image((QSizeF(row.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

class SelectionContrast : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gallery::writeNightTheme(
        kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"), QStringLiteral("theme"),
                                     QStringLiteral("themes")),
        night_.path()));
    for (const char* folder : {"/svg", "/images", "/localization"})
      QFile::link(standard_ + QLatin1String(folder), night_.path() + QLatin1String(folder));
  }
  void TearDown() override {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
    kvp::Bundle::setResourcesFolderForTesting(QString());
    KvColor::reloadKavaroColors();
  }
  void use(const QString& theme) {
    kvp::Bundle::setResourcesFolderForTesting(theme == QStringLiteral("NightTheme") ? night_.path()
                                                                                    : standard_);
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
  }
  const QStringList themes_ = {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")};

 private:
  QTemporaryDir night_;
  QString standard_ = kvp::Bundle::resourcesFolder();
};

// Every place, theme and ratio: the selection beside the text, read from the picture, and the
// text's colour differ by at least 4.5 : 1, and the picture shows the text in that colour. The
// tables' pictures go to KV_GALLERY_DIR when it is set, for a reviewer.
TEST_F(SelectionContrast, SelectedTextReadsOnTheTableSelection) {
  for (const QString& theme : themes_) {
    use(theme);
    for (const Place& place : kPlaces) {
      Rows rows;
      place.prepare(rows);
      KvTableView table(KvTableView::MultiColumn{}, QRectF(0, 0, 320, 140));
      table.addTableColumn(std::make_unique<KvTableColumn>(QStringLiteral("name"), 300));
      table.setDataSource(&rows);
      table.show();
      table.reloadData();
      table.osxTableView()->selectRowIndexes({1}, false);
      QApplication::processEvents();
      KvTableRowView* row = table.osxTableView()->rowViewAtRow(1);
      ASSERT_NE(row, nullptr) << place.name;
      ASSERT_TRUE(row->isSelected()) << place.name;
      const auto [frame, text] = place.text(table);
      ASSERT_TRUE(text.isValid()) << place.name;
      for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message()
                     << theme.toStdString() << ", " << place.name << ", ratio " << ratio);
        const QImage image = drawnRow(*row, ratio);
        // Near the row's right end, past any text: the selection alone.
        const QColor selection =
            image.pixelColor(int((row->width() - 4) * ratio), int(row->height() / 2 * ratio));
        EXPECT_GE(selectionContrast(selection, text), 4.5)
            << "text " << text.name().toStdString() << " on " << selection.name().toStdString();
        const QRect pixels((frame.topLeft() * ratio).toPoint(), (frame.size() * ratio).toSize());
        bool shown = false;
        for (int y = pixels.top(); y <= pixels.bottom() && !shown; ++y)
          for (int x = pixels.left(); x <= pixels.right() && !shown; ++x) {
            const QColor p = image.pixelColor(x, y);
            shown = std::abs(p.red() - text.red()) <= 24 &&
                    std::abs(p.green() - text.green()) <= 24 &&
                    std::abs(p.blue() - text.blue()) <= 24;
          }
        EXPECT_TRUE(shown) << "no pixel of the text's colour in its frame";
        const QString out = qEnvironmentVariable("KV_GALLERY_DIR");
        if (!out.isEmpty()) {
          const QString file =
              QStringLiteral("%1/table_selection_%2_%3_%4x.png")
                  .arg(out, QString::fromLatin1(place.name).replace(u' ', u'_'), theme)
                  .arg(int(ratio));
          EXPECT_TRUE(drawnRow(table, ratio).save(file)) << file.toStdString();
        }
      }
    }
  }
}

// The plain widgets' palette pairs the same selection with the selected text colour.
TEST_F(SelectionContrast, PaletteHighlightKeepsHighlightedTextReadable) {
  for (const QString& theme : themes_) {
    SCOPED_TRACE(theme.toStdString());
    use(theme);
    const QPalette palette = kvp::ThemePalette::currentPalette();
    EXPECT_EQ(palette.color(QPalette::Highlight), KvSelectionColors::tableSelection());
    EXPECT_GE(selectionContrast(palette.color(QPalette::Highlight),
                                palette.color(QPalette::HighlightedText)),
              4.5);
  }
}

// A theme whose table selection already reads under the selected text keeps it; one where it
// does not falls back to the organizer selection, darkened only as far as needed.
TEST(SelectionColors, ReadableUnderKeepsAReadableColourAndDarkensOnlyAsFarAsNeeded) {
  const QColor white(Qt::white), ground(Qt::white);
  struct Case {
    QColor preferred, fallback;
    bool keepsPreferred, keepsFallback;
  } cases[] = {
      {QColor(20, 40, 90), QColor(51, 120, 217), true, false},      // a dark selection stays
      {QColor(204, 222, 247), QColor(20, 40, 90), false, true},     // light: the dark fallback
      {QColor(204, 222, 247), QColor(51, 120, 217), false, false},  // both light: darkened
      {QColor(250, 250, 250), QColor(255, 255, 255), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preferred.name().toStdString() + " / " + c.fallback.name().toStdString());
    const QColor chosen = KvSelectionColors::readableUnder(white, c.preferred, c.fallback, ground);
    EXPECT_GE(selectionContrast(chosen, white), 4.5);
    if (c.keepsPreferred) EXPECT_EQ(chosen.rgb(), c.preferred.rgb());
    if (c.keepsFallback) EXPECT_EQ(chosen.rgb(), c.fallback.rgb());
    if (!c.keepsPreferred && !c.keepsFallback) {
      // One step (1/64) less black would not be readable: the fallback's hue is kept as far as
      // it can be.
      EXPECT_LT(selectionContrast(c.fallback, white), 4.5);
      const double reached = selectionContrast(chosen, white);
      EXPECT_LT(reached, 4.5 * 1.15) << "darkened further than needed";
    }
  }
  // Dark text under a dark selection: taken towards white.
  const QColor black(Qt::black);
  const QColor chosen =
      KvSelectionColors::readableUnder(black, QColor(30, 30, 60), QColor(40, 60, 120), ground);
  EXPECT_GE(selectionContrast(chosen, black), 4.5);
  EXPECT_GT(selectionLuminance(chosen), selectionLuminance(QColor(40, 60, 120)));
}

}  // namespace
