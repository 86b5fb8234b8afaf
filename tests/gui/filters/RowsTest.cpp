/*
 * Checks the look shared by the filter popovers: the common metrics, fonts and colours, the row
 * background and the layout of a section's title cell. Drawing is tested by rendering a host
 * widget into a transparent image and reading single pixels, while the layout is tested by
 * comparing frames for two widths.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QImage>

#include <cmath>
#include <QtWidgets/QWidget>

#include "FontTable.h"
#include "Bundle.h"
#include "KvAnalyserDialogGuiSettings.h"
#include "KvAnalyserObjectAccountsTitleCell.h"
#include "KvCheckbox.h"
#include "KvLabel.h"
#include "KvOsxAnalyserStandardTableRowView.h"

namespace {

// Only the children are drawn, not the host's own background, so an alpha of 0 means that the row
// painted nothing. The transparent fill is needed because a new QImage has undefined content.
QImage render(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST(AnalyserDialogSettings, OneSharedSetOfMetricsFontsAndColours) {
  const KvAnalyserDialogGuiSettings& settings = KvAnalyserDialogGuiSettings::defaultSettings();
  // Compares addresses, not values: both calls must return the same object.
  EXPECT_EQ(&settings, &KvAnalyserDialogGuiSettings::defaultSettings());
  const std::pair<double, double> metrics[] = {
      {settings.borderDistance(), 20},    {settings.labelDistance(), 4},
      {settings.sectionDistance(), 16},   {settings.labelHeight(), 16},
      {settings.textFieldHeight(), 22},   {settings.popUpHeight(), 22},
      {settings.amountViewHeight(), 22},  {settings.sliderHeight(), 32},
      {settings.searchFieldHeight(), 22},
  };
  for (const auto& [value, expected] : metrics) EXPECT_EQ(value, expected);
  EXPECT_EQ(kvp::FontTable::fontSize(settings.labelFont()), 14);
  EXPECT_EQ(kvp::FontTable::fontSize(settings.smallLabelFont()), 12);
  EXPECT_EQ(kvp::FontTable::fontSize(settings.textFieldFont()), 13);
  EXPECT_EQ(kvp::FontTable::fontSize(settings.checkboxFont()), 13);
  EXPECT_EQ(settings.labelColor(), KvColor::darkGrayColor());
  EXPECT_EQ(settings.textFieldColor(), KvColor::blackColor());
  EXPECT_EQ(settings.checkBoxFontColor(), KvColor::blackColor());
  // Dark text on light ground, whatever the theme.
  const QPalette& palette = settings.contentPalette();
  // Lightness runs from 0 to 255, so these bounds only demand clearly dark text and clearly light
  // ground, not exact colours.
  EXPECT_LT(palette.color(QPalette::WindowText).lightness(), 60);
  EXPECT_LT(palette.color(QPalette::Text).lightness(), 60);
  EXPECT_GT(palette.color(QPalette::Window).lightness(), 200);
  EXPECT_GT(palette.color(QPalette::Base).lightness(), 200);
}

TEST(AnalyserTableRows, BackgroundOnlyWithAColourAndNeverASelection) {
  QWidget host;
  host.resize(100, 22);
  // The host is the parent and deletes the row, so the test does not.
  auto* row = new KvOsxAnalyserStandardTableRowView(QRectF(0, 0, 100, 22), &host);
  EXPECT_EQ(row->geometry(), QRect(0, 0, 100, 22));
  EXPECT_FALSE(row->backgroundColorKavaro().has_value());
  // Without a colour nothing at all is drawn, selected or not.
  row->setSelected(true);
  // The row refuses the selection outright, so no highlight can appear even before a colour is
  // set.
  EXPECT_FALSE(row->isSelected());
  EXPECT_EQ(render(host).pixelColor(50, 11).alpha(), 0);

  const KvColor red = KvColor::colorWithSystemColor(QColor(255, 0, 0));
  row->setBackgroundColorKavaro(red);
  EXPECT_EQ(row->backgroundColorKavaro(), std::optional<KvColor>(red));
  const QImage filled = render(host);
  EXPECT_EQ(filled.pixelColor(50, 11), QColor(255, 0, 0));
  // The pixel next to the corner shows that the fill reaches the edges and is not inset.
  EXPECT_EQ(filled.pixelColor(1, 1), QColor(255, 0, 0));
  row->setBackgroundColorKavaro(std::nullopt);
  EXPECT_EQ(render(host).pixelColor(50, 11).alpha(), 0);
}

// The title cell follows the table's width: checkbox right, title narrowed beside it, line under.
TEST(AnalyserTableRows, TitleCellLaysOutForEveryWidth) {
  // Set before the cell is created, because the checkbox title "All" expected next is a localized
  // text.
  kvp::Bundle::setResourcesFolderForTesting(QDir(QStringLiteral(KV_RESOURCES_DIR)).absolutePath());
  KvAnalyserObjectAccountsTitleCell cell;
  EXPECT_EQ(cell.allCheckbox()->title(), QStringLiteral("All"));
  // Rounded up to a whole point, so the title is not cut off by a fraction.
  EXPECT_EQ(cell.checkboxWidth(), std::ceil(cell.allCheckbox()->neededSize().width()));
  EXPECT_GT(cell.checkboxWidth(), KvCheckbox::checkboxSize());
  cell.setTitle(QStringLiteral("Active accounts"));
  EXPECT_EQ(cell.title(), QStringLiteral("Active accounts"));
  EXPECT_EQ(cell.titleLabel()->lineBreakMode(), 4);
  // One cell is resized twice, so the second pass proves that the layout is redone when the width
  // shrinks.
  for (const double width : {300.0, 180.0}) {
    SCOPED_TRACE(width);
    cell.setFrame(QRectF(0, 0, width, 22));
    const double cw = cell.checkboxWidth();
    EXPECT_EQ(cell.allCheckbox()->frame(), QRectF(width - cw - 4, 2, cw, 18));
    // With a checkbox 40 wide in a width of 300, the checkbox spans 256 to 296 and the title 4 to
    // 252. That leaves 4 between them and 4 at each side.
    EXPECT_EQ(cell.titleLabel()->frame(), QRectF(4, 0, width - cw - 12, 22));
    EXPECT_EQ(cell.lineView()->frame(), QRectF(4, 21, width - 8, 1));
    EXPECT_EQ(cell.lineView()->backgroundColor(),
              std::optional<KvColor>(KvAnalyserDialogGuiSettings::defaultSettings().labelColor()));
  }
}

}  // namespace
