#pragma once

#include <QtGui/QFont>

#include "KvView.h"

class KvSortButtonProtocol;
class QTimer;

// The sort control above a transaction list: an arrow for the direction at the left and, beside
// it, the lead text and the name of the sort criterion. A short click on the text, a press held
// 0.2 s on the text and a click on the arrow each go to the delegate, which sorts and sets the
// name and direction shown. Main thread only; the delegate is not owned.
class KvSortButton : public KvView {
 public:
  explicit KvSortButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvSortButton() override;

  const QString& sortName() const { return sortName_; }
  void setSortName(const QString& name);
  const QString& textContent() const { return textContent_; }
  void setTextContent(const QString& text);
  bool sortAscending() const { return sortAscending_; }
  void setSortAscending(bool ascending);
  KvSortButtonProtocol* delegate() const { return delegate_; }
  void setDelegate(KvSortButtonProtocol* delegate) { delegate_ = delegate; }
  const QFont& textFont() const { return font_; }

  QRectF sortArrowFrame() const;
  QRectF sortDescFrame() const;
  // The held press on the text: the long report.
  void actionAfterDelay();
  bool isLongPressPending() const;
  bool isClickedLong() const { return isClickedLong_; }
  // How often the view has been marked for redisplay (a same name must not count).
  int displayRequests() const { return displayRequests_; }
  void colorThemeDidChange() { setNeedsDisplay(); }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void setNeedsDisplay();
  bool insideView(const QPointF& point) const;

  QString textContent_;
  QString sortName_;
  bool sortAscending_ = false;
  QFont font_;
  QTimer* timer_;
  bool isClickedLong_ = false;
  KvSortButtonProtocol* delegate_ = nullptr;
  int displayRequests_ = 0;
};
