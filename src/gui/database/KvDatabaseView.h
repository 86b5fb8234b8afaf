#pragma once

#include "KvView.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointF>
#include <QtCore/QVariantMap>

class KvDatabaseView;
class KvImageView;
class KvLabel;
class KvTitleLabel;
class QMouseEvent;

// What a tile tells its grid: the clicks (a double click arrives as a single click on the first
// release and a double click on the second) and every press, move and release, so the grid can
// start a tile drag.
class KvDatabaseViewTarget {
 public:
  virtual ~KvDatabaseViewTarget() = default;
  virtual void singleClickOnDBCell(KvDatabaseView& tile) = 0;
  virtual void doubleClickOnDBCell(KvDatabaseView& tile) = 0;
  virtual void singleRightClickOnDBCell(KvDatabaseView& tile) = 0;
  virtual void tileMousePressed(KvDatabaseView& /*tile*/, QMouseEvent& /*event*/) {}
  virtual void tileMouseDragged(KvDatabaseView& /*tile*/, QMouseEvent& /*event*/) {}
  virtual void tileMouseReleased(KvDatabaseView& /*tile*/, QMouseEvent& /*event*/) {}
};

// One tile of the database grid (160 × 110): an icon telling the kind and state of a database,
// its name and a second line (last opened, conversion progress, iCloud update). Everything it
// shows comes from its data dictionary, built by the grid. Main thread only; the target is not
// owned.
class KvDatabaseView : public KvView {
 public:
  explicit KvDatabaseView(const QRectF& frame = QRectF(0, 0, 160, 110), QWidget* parent = nullptr);
  ~KvDatabaseView() override;

  const QVariantMap& dataDict() const { return dataDict_; }
  bool hasDataDict() const { return hasDataDict_; }
  // A dictionary equal to the current one does not refresh the tile.
  void setDataDict(const QVariantMap& dict);
  void updateFromDataDict();

  QString databaseIdentifier() const;
  bool isLocalDatabase() const;
  bool isLocalAndCloudDatabase() const;
  bool isiCloudDatabase() const;
  bool isAddNewDatabaseCell() const;

  bool isEnabled() const { return enabled_; }
  KvDatabaseViewTarget* target() const { return target_; }
  void setTarget(KvDatabaseViewTarget* target) { target_ = target; }
  bool isSelected() const { return selected_; }
  void setIsSelected(bool on) { selected_ = on; }
  bool drawSelectionBorder() const { return drawSelectionBorder_; }
  void setDrawSelectionBorder(bool on);

  // The icon's resource name and border colour (invalid: the icon's own) of the last refresh.
  const QString& iconName() const { return iconName_; }
  const QColor& iconBorderColor() const { return iconBorderColor_; }
  const QColor& iconMainColor() const { return iconMainColor_; }
  // How many refreshes ran (tests tell a refresh from none).
  int refreshCount() const { return refreshCount_; }
  KvImageView* imageView() const { return imageView_; }
  KvTitleLabel* titleLabel() const { return titleLabel_; }
  KvLabel* changeLabel() const { return changeLabel_; }

  // The release of a click with `clickCount` (1 single, 2 double; others send nothing).
  void mouseUpWithClickCount(int clickCount);
  void rightMouseUpWithClickCount(int clickCount);

  void layoutSubviews() override;

  // Whether the grid's first iCloud query succeeded (the open iCloud icon is blue until then);
  // set by the grid before it hands over a dictionary.
  void setFirstiCloudQuerySucceeded(bool on) { firstiCloudQuerySucceeded_ = on; }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void pressed(QMouseEvent* event);

  QVariantMap dataDict_;
  bool hasDataDict_ = false;
  KvImageView* imageView_ = nullptr;    // child
  KvTitleLabel* titleLabel_ = nullptr;  // child
  KvLabel* changeLabel_ = nullptr;      // child
  KvDatabaseViewTarget* target_ = nullptr;
  QString iconName_;
  QColor iconBorderColor_;
  QColor iconMainColor_;
  bool enabled_ = true;
  bool selected_ = false;
  bool drawSelectionBorder_ = false;
  bool secondLineHidden_ = false;
  bool firstiCloudQuerySucceeded_ = false;
  int refreshCount_ = 0;
  // Click counting from press timing: presses closer than the double-click interval count up.
  QElapsedTimer lastPress_;
  int clickCount_ = 0;
  Qt::MouseButton pressedButton_ = Qt::NoButton;
  // Whether the press of the button now held was counted (its release not yet seen).
  bool pressCounted_ = false;
  // A single click is told once the double-click time has passed, or right before the double
  // click at the second release: the quick menu it opens covers the window with a click catcher,
  // which would take the second click of a double click.
  bool singleClickPending_ = false;
  void flushPendingSingleClick();
};
