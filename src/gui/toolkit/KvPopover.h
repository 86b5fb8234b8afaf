#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <functional>
#include <memory>

class KvPopoverDelegate;
class KvPopoverFrame;
class KvView;
class QWidget;

// A popover: one content view (owned) in a transient popup window that closes when the user
// clicks outside, shown beside a rectangle of a view at the edge an arrow direction chooses; the
// window is a bubble whose arrow points at the middle of that edge.
// The delegate (not owned) hears of showing and closing. Made with std::make_shared, a shown
// popover keeps itself alive until it has closed (and the click that closed it is over), so its
// creator may drop its reference right after showing it. Main thread only.
class KvPopover : public QObject, public std::enable_shared_from_this<KvPopover> {
 public:
  // The edge of the positioning rectangle the popover appears at, in the positioning view's
  // coordinates (max Y is the visual bottom of a flipped view, the visual top of an unflipped one).
  enum class Edge { MinX, MinY, MaxX, MaxY };

  // The content view takes its needed height first when it answers one (origin and width kept);
  // the content size is then the view's size.
  explicit KvPopover(KvView* contentView);
  ~KvPopover() override;
  KvPopover(const KvPopover&) = delete;
  KvPopover& operator=(const KvPopover&) = delete;

  // 0 and 4 max X, 1 max Y, 2 min X, 3 min Y, any other value min X.
  static Edge preferredEdgeForArrowDirection(int arrowDirection);

  // Remembers view, rectangle (in the view's coordinates) and direction and shows the popover
  // at the preferred edge of the rectangle. Qt popups do not animate: the flag is only stored.
  void showAtPositionOfViewWithArrowDirectionAnimated(const QRectF& rect, QWidget* view,
                                                      int arrowDirection, bool animated);
  // Both close at once (a click outside closes the same way).
  void close();
  void performClose(QObject* sender);

  void setContentSizeAnimated(const QSizeF& size, bool animated);
  QSizeF contentSize() const { return contentSize_; }
  KvView* contentView() const;
  // Replaces the content view (the old one is destroyed).
  void setContentView(KvView* view);

  KvPopoverDelegate* delegate() const { return delegate_; }
  void setDelegate(KvPopoverDelegate* delegate) { delegate_ = delegate; }
  bool isOpen() const { return isOpen_; }
  bool animates() const { return animates_; }
  QWidget* positionView() const;
  QRectF rectInPositionView() const { return rectInPositionView_; }
  int lastArrowDirection() const { return lastArrowDirection_; }
  // The popup window (for tests and the symbol selector's placement).
  QWidget* popupWindow() const;
  KvPopoverFrame* popupFrame() const { return popup_.get(); }

  // Runs while any popover closes, before its delegate hears of it (a slow machine's closing:
  // what the user does meanwhile waits in the window system); an empty function removes it.
  static void setWhileClosingForTesting(std::function<void()> hook);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void popupDidHide();

  void placeContent();

  std::unique_ptr<KvPopoverFrame> popup_;  // top-level, holds the content view
  QPointer<KvView> contentView_;
  QPointer<QWidget> positionView_;
  QRectF rectInPositionView_;
  QSizeF contentSize_;
  // The tallest the bubble may be (the screen's available height where it shows); content
  // taller than that gets less height and scrolls or lays itself out in it. 0: no limit.
  double maxBubbleHeight_ = 0;
  KvPopoverDelegate* delegate_ = nullptr;
  std::shared_ptr<KvPopover> self_;  // while shown
  int lastArrowDirection_ = 0;
  bool isOpen_ = false;
  bool showing_ = false;
  bool animates_ = false;
};
