#pragma once

#include <QtCore/QList>
#include <QtGui/QFont>
#include <QtGui/QImage>

#include <optional>

#include "KvView.h"

class KvCDBasisEntry;

// The 64-point band at the top of the entry inspector: the amount of the inspected entry or split,
// or the sum of several, in the amount colour on a lightly tinted background with a soft glow
// behind the digits, and a smaller line below (the source of an imported entry, the number of
// entries, or a note that their currencies differ). The picture is rendered once per size and
// scale and then copied, so the blur runs only when the values or the size change. Main thread
// only; the items are not owned (the inspector drops them before they go away).
class KvInspectorHeaderView : public KvView {
 public:
  explicit KvInspectorHeaderView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvInspectorHeaderView() override;

  const QList<KvCDBasisEntry*>& transactions() const { return transactions_; }
  // Keeps the items and always recomputes texts and colours.
  void setTransactions(const QList<KvCDBasisEntry*>& items);
  const KvColor& currentAmountColor() const { return amountColor_; }
  const KvColor& currentAmountBackgroundColor() const { return backgroundColor_; }
  const QString& mainInfoString() const { return mainInfo_; }
  const std::optional<QString>& subInfoString() const { return subInfo_; }

  // Recomputes the texts and colours, drops the cached picture and redraws.
  void updateValues();
  void clearImageCache() { cachedImage_ = QImage(); }
  // The picture for `size` points at `scale` pixels per point; the cached one when both match.
  QImage headerImageWithSizeScale(const QSizeF& size, double scale);
  // Draws the header into `painter` (y growing downwards).
  void drawContentInBounds(QPainter& painter, const QRectF& bounds) const;
  // How often a picture was rendered (not copied from the cache) since creation.
  int renderCount() const { return renderCount_; }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  static void drawStringInRectWithColorFont(QPainter& painter, const QString& text,
                                            const QRectF& rect, const KvColor& color,
                                            const QFont& font);
  // Where `text` in `font` is drawn within `rect`: centred, as wide and high as it needs.
  static QRectF textRectInRect(const QString& text, const QRectF& rect, const QFont& font);
  // `font` (the sum's or its glow's) made smaller by as much as the sum needs to fit a band
  // `width` points wide on one line, as on a narrow inspector; unchanged where it fits.
  QFont mainInfoFontForWidth(const QFont& font, double width) const;
  // The blurred text of the band of `size` points at `scale`, padded by the blur on every side;
  // `offset` is where its unpadded area lies within the band (whole points).
  QImage glowImage(const QSizeF& size, double scale, QPointF* offset) const;

  QList<KvCDBasisEntry*> transactions_;
  KvColor amountColor_;
  KvColor backgroundColor_;
  QString mainInfo_;
  std::optional<QString> subInfo_;
  QFont font_;
  QFont blurFont_;
  QFont subInfoFont_;
  float subFontSize_ = 12;
  QImage cachedImage_;
  QSizeF cachedImageSize_;
  double cachedScaleFactor_ = 0;
  int renderCount_ = 0;
  quint64 colorsObserver_ = 0;
  quint64 themeObserver_ = 0;
};
