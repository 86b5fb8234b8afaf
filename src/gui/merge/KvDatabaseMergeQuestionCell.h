#pragma once

#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

#include "KvView.h"

class KvDatabaseMergeQuestionProgressView;
class KvDescriptionTitleView;
class KvLabel;
class KvScrollView;
class SVGData;

// The base of the views that show one object of a merge question (object A, object B or the
// context object), and itself the cell of a colour value, which shows only its background
// colour. It holds the link back to the question view (A and B cells only), the shown object,
// the context flag, the presentation style (0 a place of the question view, 1 embedded in
// another cell), the red outline around the differing property and the helpers the entity cells
// share: ready-made labels, the colour swatch, and rows that are either in the scroll view's
// content ("shown") or taken out of it ("removed"), never merely hidden.
//
// A click on a cell of style 0 with a question view answers for its side; style 1 cells and
// context cells ignore clicks. Main thread only; the question view is not owned.
class KvDatabaseMergeQuestionCell : public KvView {
 public:
  explicit KvDatabaseMergeQuestionCell(const QRectF& frame = QRectF(), int presentationStyle = 0,
                                       QWidget* parent = nullptr);
  ~KvDatabaseMergeQuestionCell() override;

  // Clears what the last question showed: the outline, the highlight target, the shown object
  // and, in subclasses, every row, so that no value of an earlier question can stay on screen.
  virtual void cleanUpForReuse();

  KvDatabaseMergeQuestionProgressView* questionView() const;
  void setQuestionView(KvDatabaseMergeQuestionProgressView* view);
  bool isContextCell() const { return isContextCell_; }
  void setIsContextCell(bool on) { isContextCell_ = on; }
  int presentationStyle() const { return presentationStyle_; }
  const QVariant& representingObject() const { return representingObject_; }

  // Outlines `view` (a descendant of the highlight view) grown by 4 points on every side; null
  // removes the outline. The one outline moves without animation.
  void showHighlightLayerForObject(QWidget* view);
  // Outlines a rectangle of the highlight view grown by 4 points on every side.
  void showHighlightLayerForObjectWithFrame(const QRectF& frame);
  // The outline's frame in the highlight view while it is shown.
  std::optional<QRectF> highlightFrame() const;
  // The view whose coordinates the outline uses.
  QWidget* viewForHighlightLayer() const { return viewForHighlightLayer_; }
  // The row chosen for the outline by the last fill (it may be removed).
  QWidget* objectForBackgroundLayer() const { return objectForBackgroundLayer_; }

  KvScrollView* scrollView() const { return scrollView_; }
  // Whether a row is in the scroll view's content.
  bool isRowShown(const QWidget* row) const;

  // Labels made as the cells use them (grey text, 10 × 10 frame), children of `parent`.
  static KvLabel* labelWithCenterAlignmentAndBigSize(QWidget* parent);
  static KvLabel* labelWithCenterAlignmentAndMediumSize(QWidget* parent);
  static KvLabel* labelWithLeftAlignmentAndMediumSize(QWidget* parent);
  static KvLabel* labelWithRightAlignmentAndSmallSize(QWidget* parent);
  // The colour swatch: a circle of radius 20 with a grey ring 2 points wide.
  static KvView* colorView(QWidget* parent);
  // A copy of a picture of the program's SVG folder, free to recolour; null when missing.
  static std::shared_ptr<SVGData> svgNamed(const QString& fileName);
  // The main screen's device-pixel ratio.
  static double scale();

  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  // Makes the scroll view (filling the cell) once; its content carries the outline.
  KvScrollView* makeScrollView();
  // Puts a row into the content (created rows start removed).
  void showRow(QWidget* row);
  void removeRow(QWidget* row);
  void setRowShown(QWidget* row, bool shown);
  // Makes a removed row parented to the cell, ready for showRow.
  template <class T, class... Args>
  T* makeRow(Args&&... args) {
    auto* row = new T(std::forward<Args>(args)...);  // owned by the spare holder or the content
    adoptRow(row);
    return row;
  }
  void adoptRow(QWidget* row);
  // A removed description–value row with a localised description (table "KvCoreLocalizable").
  KvDescriptionTitleView* makeTitleRow(const char* descriptionKey, int fontStyle, int controlStyle);
  // Shows `row` with `value` as its single value, or removes it for an empty value.
  void setTitleRow(KvDescriptionTitleView* row, const QString& value);
  // Frames a shown row at (x, y, width, its needed height) and answers the height; a row whose
  // size did not change lays out again, as its texts may have changed.
  double placeRow(QWidget* row, double x, double y, double width);
  static double rowHeight(const QWidget* row, double width);

  void setRepresentingObject(const QVariant& object) { representingObject_ = object; }
  void setObjectForBackgroundLayer(QWidget* view) { objectForBackgroundLayer_ = view; }
  void setViewForHighlightLayer(QWidget* view) { viewForHighlightLayer_ = view; }
  // Whether clicks reach the question view (style 0 with a question view).
  bool forwardsClicks() const;

 private:
  class Outline;
  QPointer<KvDatabaseMergeQuestionProgressView> questionView_;
  KvScrollView* scrollView_ = nullptr;  // child of the cell
  QPointer<QWidget> spareHolder_;
  QPointer<QWidget> viewForHighlightLayer_;
  QPointer<QWidget> objectForBackgroundLayer_;
  QPointer<Outline> outline_;
  QVariant representingObject_;
  int presentationStyle_ = 0;
  bool isContextCell_ = false;
  bool pressed_ = false;
};
