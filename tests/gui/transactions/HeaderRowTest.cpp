// The group header row: where it draws its symbol, texts and dot, at ratio 1 and 2.
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>

#include "Bundle.h"
#include "KvColor.h"
#include "KvImageView.h"
#include "KvStdHeaderObject.h"
#include "KvStdHeaderObjectCellView.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include <gtest/gtest.h>

namespace {

// Renders a widget into an image of its size times the ratio in device pixels, so a 400 by 20 view
// at ratio 2 gives 800 by 40. DrawChildren without the window background flag keeps Qt from
// filling the image behind the row.
QImage headerRowRender(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  // The ratio has to be set before render(), because the painter takes its scale from the image:
  // the widget still draws in points, and Qt maps them to pixels.
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Builds the header model for one row. A null QString leaves that text empty, nullopt means no
// dot, and the symbol is a copy of the named SVG, set only on request.
std::shared_ptr<KvStdHeaderObject> headerRowObject(const QString& title, const QString& second,
                                                   bool symbol, std::optional<KvColor> dot) {
  auto header = std::make_shared<KvStdHeaderObject>(title);
  header->setAdditionalInformation(second);
  header->setColorForAdditionalInformation(dot);
  if (symbol)
    header->setImageObject(SVGData::svgNamed(QStringLiteral("svg/star.svg"))->copyWithZone());
  return header;
}

}  // namespace

TEST(HeaderRow, PlacesSymbolTitleDotAndSecondText) {
  // The expected x positions are in points, so they hold at both ratios. For the row with
  // everything, the title starts at 3 + 18 + 3 = 24: left inset, symbol, gap.
  const struct {
    const char* name;
    QString title;
    QString second;
    bool symbol;
    bool dot;
    double titleX;   // -1: no title drawn
    double secondX;  // where the dot or the text starts; -1: none
  } rows[] = {
      {"title only", "Food", QString(), false, false, 3, -1},
      {"with symbol", "Food", QString(), true, false, 3 + 18 + 3, -1},
      {"second text only", QString(), "Giro", false, false, -1, 20},
      {"dot without title", QString(), "Giro", false, true, -1, 20},
      {"all", "Red", "Giro", true, true, 24, -2},  // -2: after the title
  };
  for (double ratio : {1.0, 2.0}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(QStringLiteral("%1 at %2").arg(row.name).arg(ratio).toStdString());
      KvStdHeaderObjectCellView view(QRectF(0, 0, 400, 20));
      const KvColor red(1, 0, 0, 1);
      view.setHeaderObject(headerRowObject(row.title, row.second, row.symbol,
                                           row.dot ? std::optional<KvColor>(red) : std::nullopt));
      view.setFrame(QRectF(0, 0, 400, 20));
      EXPECT_EQ(view.imageView() != nullptr, row.symbol);
      if (row.symbol) {
        EXPECT_EQ(view.imageView()->frame(), QRectF(3, 1, 18, 18));
      }
      // The row has to be drawn before the checks below, which read the rects recorded by the last
      // drawing.
      const QImage image = headerRowRender(view, ratio);
      if (row.titleX >= 0) {
        EXPECT_EQ(view.lastTitleRect().x(), row.titleX);
      } else {
        EXPECT_TRUE(view.lastTitleRect().isNull());
      }
      // Without a title the second part starts at x 20; behind a title it starts 20 points after
      // the title's right edge, which depends on the font and so can't stand in the table.
      const double start = row.secondX == -2 ? view.lastTitleRect().right() + 20 : row.secondX;
      if (row.dot) {
        const QRectF dot = view.lastDotRect();
        EXPECT_EQ(dot.size(), QSizeF(9, 9));
        // With start 20 the dot covers 20.5 to 29.5 and the text begins at 34, which leaves 4.5
        // points between them.
        EXPECT_EQ(dot.x(), start + 0.5);
        EXPECT_EQ(dot.y(), 5.5) << "centred in 20 points";
        EXPECT_EQ(view.lastAdditionalRect().x(), start + 14);
        // The rect is in points but pixelColor() takes device pixels. A dot centred at (25, 10) is
        // therefore looked up at (50, 20) for ratio 2.
        const QPoint centre((dot.center() * ratio).toPoint());
        EXPECT_EQ(image.pixelColor(centre).rgb(), QColor(255, 0, 0).rgb());
      } else if (row.secondX != -1) {
        EXPECT_EQ(view.lastAdditionalRect().x(), start);
      }
    }
  }
}

TEST(HeaderRow, ASymbolComesAndGoesWithTheHeader) {
  KvStdHeaderObjectCellView view(QRectF(0, 0, 300, 16));
  view.setHeaderObject(headerRowObject("A", QString(), true, std::nullopt));
  ASSERT_NE(view.imageView(), nullptr);
  // The symbol's size follows the row height: 12 points at y 2 in this 16 point row, against 18
  // points at y 1 in the 20 point row above.
  EXPECT_EQ(view.imageView()->frame(), QRectF(3, 2, 12, 12)) << "created before any layout";
  // Going from a header with a symbol to one without has to remove the old image view, or a reused
  // row would keep showing the star of its former group.
  view.setHeaderObject(headerRowObject("B", QString(), false, std::nullopt));
  EXPECT_EQ(view.imageView(), nullptr);
  view.setHeaderObject(nullptr);
  EXPECT_EQ(view.imageView(), nullptr);
}

TEST(HeaderRow, AccessibilityTitles) {
  KvStdHeaderObjectCellView view(QRectF(0, 0, 300, 16));
  view.setHeaderObject(headerRowObject("Food", QString(), false, std::nullopt));
  // The title alone ends in a full stop; with a second text the two are joined by a space and the
  // stop is left out.
  EXPECT_EQ(view.accessibleName(), QStringLiteral("Balance Food."));
  view.setHeaderObject(headerRowObject("Food", "Giro", false, std::nullopt));
  EXPECT_EQ(view.accessibleName(), QStringLiteral("Balance Food Giro"));
  EXPECT_TRUE(view.isAccessibilityElement());
}

TEST(HeaderRow, AThemeChangeSwitchesToTheElevenPointBoldSystemFont) {
  KvStdHeaderObjectCellView view(QRectF(0, 0, 300, 16));
  EXPECT_EQ(view.textFont().pointSizeF(), 12);
  // The view has to react inside post(), since the font is read on the next line without an event
  // loop turn.
  kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
  EXPECT_EQ(view.textFont().pointSizeF(), 11);
  EXPECT_TRUE(view.textFont().bold());
}

TEST(HeaderRow, TheInspectorBorderIsTheLastColumn) {
  for (double ratio : {1.0, 2.0}) {
    KvStdHeaderObjectCellView view(QRectF(0, 0, 100, 16));
    view.setHeaderObject(headerRowObject("A", QString(), false, std::nullopt));
    // Drawn once without the border, so that a difference at the same pixel can come only from
    // switching the border on.
    const QImage without = headerRowRender(view, ratio);
    view.setDrawInspectorBorder(true);
    const QImage with = headerRowRender(view, ratio);
    // The last device column is 99 at ratio 1 and 199 at ratio 2.
    const int x = with.width() - 1;
    const int y = with.height() / 2;
    EXPECT_NE(with.pixelColor(x, y), without.pixelColor(x, y));
    EXPECT_EQ(
        with.pixelColor(x, y).rgb(),
        KvColor::colorWithName(QStringLiteral("kavaroInspectorBorderColor")).systemColor().rgb());
    // One point further in, at column 98 or 197, the pixel must be unchanged, which bounds the
    // width of the border.
    EXPECT_EQ(with.pixelColor(x - int(ratio), y), without.pixelColor(x - int(ratio), y));
  }
}
