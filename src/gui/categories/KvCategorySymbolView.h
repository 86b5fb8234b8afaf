#pragma once

#include <QtCore/QVariantMap>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>

#include <memory>
#include <optional>
#include <vector>

#include "KvView.h"
#include "KvSplitEntryArcObjects.h"

class KvCDCategory;
class KvCDEntry;
class KvCDSplitEntry;
class SVGData;

// The symbol of a category wherever one is shown: a built-in symbol ("#name", recoloured with the
// category's colour and border colour), a picture, or a ring in the category's colour; for a
// transaction with splits a pie of its splits' categories around its own symbol; a dashed ring
// without category. Symbol names come from data (other devices, merged or imported databases):
// only the shipped category symbols are drawn, any other "#name" shows the ring.
//
// Unflipped (y up, angles counter-clockwise). At most one subject is set; the objects are not
// owned, and a deleted or context-less category counts as none. Main thread only.
class KvCategorySymbolView : public KvView {
 public:
  explicit KvCategorySymbolView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvCategorySymbolView() override;

  bool isFlipped() const override { return false; }

  // Each setter clears the other three subjects, then updates.
  void setCategory(KvCDCategory* category);
  void setTransaction(KvCDEntry* entry);
  void setSplit(KvCDSplitEntry* split);
  // A category as a dictionary of its attributes (a category of another database during a
  // merge); drawn only when its "ObjectClass" is "KvCDCategory".
  void setManagedObjectDict(const std::optional<QVariantMap>& dict);
  KvCDCategory* category() const { return category_; }
  KvCDEntry* transaction() const { return transaction_; }
  KvCDSplitEntry* split() const { return split_; }
  const std::optional<QVariantMap>& managedObjectDict() const { return dict_; }

  // Resolves the symbol again (after a change of the subject's colour or symbol) and redraws.
  void update();
  // The name of the symbol or picture currently loaded ("" for none).
  const QString& loadedImageName() const { return loadedImageName_; }
  bool drawsSplitSegments() const { return drawSplitSegments_; }
  bool hasImage() const { return bool(svg_) || !picture_.isNull(); }
  // Where the symbol or picture is drawn (bounds, or the pie's centre square).
  QRectF imageFrame() const;

  double opacity() const { return opacity_; }
  void setOpacity(double opacity);

  // The ring of a rectangle (even-odd): r inset by 0.125, a fifth of its width thick; empty
  // when the rectangle is too small.
  static QPainterPath catCirclePathInRect(const QRectF& rect);
  QPainterPath catCirclePath() const { return catCirclePathInRect(bounds()); }
  // The pie's segments of the transaction subject, sorted by share then name; empty without
  // splits.
  std::vector<KvSplitEntryArcObjects> createSplitEntryDrawing() const;
  static std::vector<KvSplitEntryArcObjects> splitEntryDrawingForTransaction(
      const KvCDEntry* entry);

  // The symbol of `category` as an image of width × height points at `scale` pixels per point
  // (its device pixel ratio), cached on the category per size; null for a zero size, no
  // category or a category without symbol and colour.
  static QImage categoryImageWithWidthHeightScaleFactorForIOSForCategory(uint width, uint height,
                                                                         double scale,
                                                                         KvCDCategory* category);
  // How many images categoryImage… rendered (not answered from a cache), for the tests.
  static quint64 renderedCategoryImageCount();

  // Draws the symbol of `category` into `bounds` of a flipped painter, as the view draws a
  // category (nothing without one), for rows that paint their parts themselves.
  static void drawSymbol(QPainter& painter, const QRectF& bounds, KvCDCategory* category,
                         double opacity);
  // The built-in symbol `imageName` ("#name"), recoloured; null unless the name is one of the
  // shipped category symbols.
  static std::shared_ptr<SVGData> builtInSymbolForImageName(const QString& imageName,
                                                            const QColor& main,
                                                            const QColor& border);
  // The border colour of a symbol: the given one, else white, or for a light colour (red, green
  // and blue above 0.5) the colour averaged with black.
  static KvColor borderColorFor(const KvColor& color, const std::optional<KvColor>& border);

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  struct SymbolObject;
  std::optional<SymbolObject> symbolObject() const;
  void clearSubjects();
  void removeImage();
  void drawSegments(QPainter& painter) const;

  KvCDCategory* category_ = nullptr;
  KvCDEntry* transaction_ = nullptr;
  KvCDSplitEntry* split_ = nullptr;
  std::optional<QVariantMap> dict_;
  std::shared_ptr<SVGData> svg_;
  QImage picture_;
  QString loadedImageName_;
  bool drawSplitSegments_ = false;
  double opacity_ = 1.0;
};
