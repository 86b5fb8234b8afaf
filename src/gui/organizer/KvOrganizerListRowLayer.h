#pragma once

#include "KvOrganizerStdElementLayer.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

class KvAmountLayerCtrl;
class KvColor;
class KvFolderIndicatorLayer;
class KvImageLayer;
class KvOrganizerColorMarkLayer;
class KvTextLayer;
namespace kvp {
class Decimal;
}

// The part the folder, depot, stock and budget rows share: the colour mark behind the title, an
// icon (with the open/closed triangle on folders), an optional amount on the right, the title
// and one line of smaller text. The row sizes (`setCellMode`) set the same text sizes on every
// such row, the theme and the scale reach every part alike; the rows themselves read their
// element and lay out their parts. Coordinates are the row's own, y up. Main thread only.
class KvOrganizerListRowLayer : public KvOrganizerStdElementLayer {
 public:
  // What a row is made of and where its parts start before the first layout.
  struct Parts {
    QString iconName;  // an SVG resource ("folder.svg")
    QRectF imageFrame;
    bool folder = false;  // with the open/closed triangle inside the icon
    QRectF indicatorFrame;
    bool amount = true;
    QRectF titleFrame;
    QRectF subtextFrame;  // a line the small size removed comes back here
    double borderX = 6, borderY = 4;
    // Bare until drawn or asked for a part (see KvOrganizerStdElementLayer): the subclass then
    // skips refreshes, colours and layouts while the content is pending.
    bool deferred = false;
  };

  ~KvOrganizerListRowLayer() override;

  uint32_t cellMode() const { return cellMode_; }
  // 2 and 3 are the medium and small sizes, anything else the large one; the small size has
  // no second line.
  void setCellMode(uint32_t mode) override;
  // The icon's frame in the row's coordinates on folders; empty on other rows.
  QRectF folderClickZone() const;

  void reloadTheme();
  void setContentsScale(double scale) override;
  void layoutSublayers() override { layoutSublayersAnimated(false); }
  // Frames move with the section's explicit animations only: `animated` changes nothing.
  virtual void layoutSublayersAnimated(bool animated) = 0;

  // The parts; asking for one loads a pending content.
  KvTextLayer* titleLayer() const {
    loadContentIfNeeded();
    return titleLayer_.get();
  }
  KvTextLayer* subtextLayer() const {
    loadContentIfNeeded();
    return subtextLayer_.get();
  }
  KvImageLayer* imageLayer() const {
    loadContentIfNeeded();
    return imageLayer_.get();
  }
  KvFolderIndicatorLayer* folderIndicatorLayer() const {
    loadContentIfNeeded();
    return folderIndicatorLayer_.get();
  }
  KvOrganizerColorMarkLayer* colorMarkLayer() const {
    loadContentIfNeeded();
    return colorMarkLayer_.get();
  }
  KvAmountLayerCtrl* amountLayerCtrl() const {
    loadContentIfNeeded();
    return amountLayerCtrl_.get();
  }
  // The currencies whose missing rates leave the amount out (its warning sign says so).
  const QStringList& missingExchangeRates() const { return missingExchangeRates_; }
  // A point in the row's own coordinates on the sign of a missing rate.
  bool isPointInsideMissingRateSign(const QPointF& point) const;

 protected:
  explicit KvOrganizerListRowLayer(const Parts& parts);

  // Fonts, icon, colours, the element and the layout of a row made deferred.
  void loadContent() override;
  // What a deferred subclass dresses of its parts after the shared ones, before the element is
  // read; nothing in the base.
  virtual void dressOwnParts() {}

  // The title in the element's state: selected, titled or not, colour-marked or not; the
  // second line in the selection's colour.
  void applyTextColors(bool hasTitle, bool marked);
  // The folder icon and its triangle in the selection's colours.
  void applyFolderColors();
  // Turned about its centre: a half turn points the apex down (open), a quarter turn sideways.
  void showFolderOpen(bool open);
  void showColorMark(bool marked, const std::optional<KvColor>& color);
  // The second line of a folder: its members counted with the texts for none, one and more.
  void showMemberCount(qsizetype count, const char* noneKey, const char* oneKey,
                       const char* manyKey);
  // The amount and its currency; an amount that is not a number shows none, or, when rates are
  // missing for it, a warning sign and the currencies that lack one.
  void showAmount(const kvp::Decimal& amount, const QString& currency,
                  const QStringList& missingRates = {});
  // The large and medium sizes of a stock or budget row: amount beside the title, the second
  // line `subtextY` above the row's bottom edge.
  void layoutElementRow(double subtextY);
  // The small size: icon, title and amount on one line; the amount gives way to a title that
  // would be narrower than 32 points.
  void layoutSmallRow();

  uint32_t cellMode_ = 0;
  double titleTextSize_ = 14, subTextSize_ = 12;
  double amountTextSize_ = 16;  // of a balance; a note in its place takes the second line's size
  double titleFieldHeight_ = 18, subTextFieldHeight_ = 18;
  const double borderX_, borderY_;
  std::shared_ptr<KvOrganizerColorMarkLayer> colorMarkLayer_;
  std::shared_ptr<KvImageLayer> imageLayer_;
  std::shared_ptr<KvFolderIndicatorLayer> folderIndicatorLayer_;  // folders only
  std::unique_ptr<KvAmountLayerCtrl> amountLayerCtrl_;            // null without an amount
  std::shared_ptr<KvTextLayer> titleLayer_;
  std::shared_ptr<KvTextLayer> subtextLayer_;  // null in the small size
  QObject context_;                            // ends the row's observations with it
  QStringList missingExchangeRates_;

 private:
  // The icon and the fonts every row starts with.
  void dressParts();
  // The text sizes, fonts and lines of the row size.
  void applyCellMode();
  // The row's scale on every part.
  void applyContentsScale();
  void observeTheme();

  const QRectF subtextFrame_;
  const QString iconName_;
};
