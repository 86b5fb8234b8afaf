#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QHeaderView>

#include <functional>

// The header of the CSV preview: the check-box column (section 0) carries the toggle button, every
// other section shows its column type and opens the type menu on a click. A click within 3 points
// of a section's edge is left to the header, so the edges stay usable for resizing. The types are
// the header's own: what the user picked, not what the importer sent last. Main thread only.
class KvImportCSVTableHeaderView : public QHeaderView {
 public:
  static constexpr int kResizeZone = 3;

  explicit KvImportCSVTableHeaderView(QWidget* parent = nullptr);

  // One type per file column (section n + 1 shows type n).
  const QList<qint64>& columnTypes() const { return types_; }
  void setColumnTypes(const QList<qint64>& types);
  // Called with the file column and the type the user chose.
  void setTypeChosenAction(std::function<void(qint64 column, qint64 type)> action) {
    chosen_ = std::move(action);
  }
  // The view placed over the check-box column (the toggle button); the old one leaves.
  void setUpperLeftCornerView(QWidget* view);
  QWidget* upperLeftCornerView() const { return corner_; }
  // Whether a press at `pos` opens the type menu of a section (not in the resize zone).
  int sectionForMenuAt(const QPoint& pos) const;
  // The menu of file column `column` (its actions carry the type as data); the caller owns it.
  QMenu* newTypeMenuForColumn(qint64 column);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  QSize sizeHint() const override;

 private:
  void placeCorner();

  QList<qint64> types_;
  std::function<void(qint64, qint64)> chosen_;
  QPointer<QWidget> corner_;
};
