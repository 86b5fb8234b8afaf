#pragma once

#include <QtGui/QFont>

#include <memory>

#include "KvColor.h"
#include "KvTableRowView.h"

class KvImageView;
class KvStdHeaderObject;

// The row that opens a group of a grouped entry list: a band in the day-balance header colours
// with the group's symbol, its title and a second text behind an optional colour dot, and the
// inspector border on the right when asked. Follows theme changes (then in the 11-point bold
// system font). Main thread only; the header object is shared with its list.
class KvStdHeaderObjectCellView : public KvTableRowView {
 public:
  explicit KvStdHeaderObjectCellView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvStdHeaderObjectCellView() override;

  const std::shared_ptr<KvStdHeaderObject>& headerObject() const { return headerObject_; }
  void setHeaderObject(const std::shared_ptr<KvStdHeaderObject>& header);
  bool drawInspectorBorder() const { return drawInspectorBorder_; }
  void setDrawInspectorBorder(bool on);

  QSizeF sizeOfString(const QString& text) const;
  void drawString(QPainter& painter, const QString& text, const QRectF& rect) const;
  void updateLayout();
  void setFrame(const QRectF& frame) override;
  void drawRect(QPainter& painter, const QRectF& dirty);
  void colorThemeDidChange();
  bool isAccessibilityElement() const { return true; }
  void updateAccessibilityStrings();

  // The symbol's view while there is a symbol (owned as a child), else null.
  KvImageView* imageView() const { return imageView_; }
  const QFont& textFont() const { return font_; }
  const KvColor& fontColor() const { return fontColor_; }
  // Where the last drawing put the title, the dot and the second text (null when not drawn).
  QRectF lastTitleRect() const { return titleRect_; }
  QRectF lastDotRect() const { return dotRect_; }
  QRectF lastAdditionalRect() const { return additionalRect_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<KvStdHeaderObject> headerObject_;
  KvImageView* imageView_ = nullptr;  // a child while there is a symbol
  KvColor dayBalanceColor_;
  KvColor fontColor_;
  QFont font_;
  bool drawInspectorBorder_ = false;
  QRectF titleRect_;
  QRectF dotRect_;
  QRectF additionalRect_;
};
