#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QScrollArea;

// The window of one import sheet: window-modal over the window it is shown on (a top-level
// window when there is none), holding a content view it does not own. The window it is shown on
// owns it while it lives, so a window that closes first takes the sheet along. A sheet the
// screen leaves smaller than its content scrolls the content instead of cutting it. Main thread
// only.
class KvImportSheetWindow : public QWidget {
 public:
  // Shows `content` (kept by its owner; given back when the sheet ends) at its current size. A
  // resizable sheet can grow but never shrink below that size, unless the screen is smaller.
  KvImportSheetWindow(QWidget* windowToShowIn, QWidget* content, bool resizable);
  // The least width a resizable sheet's content lays out at: narrower, it scrolls sideways.
  static constexpr int kLeastContentWidth = 600;
  // The commands of every import sheet's accept and cancel buttons.
  static QString acceptCommand() { return QStringLiteral("acceptImportSettings:"); }
  static QString cancelCommand() { return QStringLiteral("cancelImportSettings:"); }
  // The commands of the sheets' pop-up menus: a file account's target and currency, the number
  // format the file is read in.
  static QString targetAccountChangedCommand() { return QStringLiteral("targetAccountChanged:"); }
  static QString currencyChangedCommand() { return QStringLiteral("currencyChanged:"); }
  static QString numberFormatChangedCommand() { return QStringLiteral("numberFormatChanged:"); }
  ~KvImportSheetWindow() override;

  // Runs once, on a later turn of the event loop than the call that ended the sheet, with the
  // return code; also when the sheet goes with its window (code 0).
  void setCompletion(std::function<void(int code)> completion) {
    completion_ = std::move(completion);
  }
  // Escape: the sheet's cancel.
  void setEscapeAction(std::function<void()> action) { escape_ = std::move(action); }
  // Return that nothing inside the sheet took: the sheet's default button.
  void setReturnAction(std::function<void()> action) { return_ = std::move(action); }
  // Every new content size of a resizable sheet: the room inside the sheet, never less than the
  // content's minimum; the content scrolls where the sheet is smaller than that.
  void setResizeAction(std::function<void(const QSize&)> action) { resize_ = std::move(action); }
  // The smallest size a resizable sheet's content is laid out at (unless set, its height when
  // the sheet was made and its width down to kLeastContentWidth).
  void setContentMinimumSize(const QSize& size);
  QSize contentMinimumSize() const { return contentMinimum_; }
  // Hides the sheet, gives the content back and deletes the sheet window on the next turn, after
  // the completion ran. A second call does nothing.
  void endSheet(int code);
  bool hasEnded() const { return ended_; }
  QWidget* contentView() const { return content_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void releaseContent();
  void layoutContent();

  QScrollArea* scroller_ = nullptr;  // a child
  QPointer<QWidget> content_;
  QSize contentMinimum_;
  bool resizable_ = false;
  std::function<void(int)> completion_;
  std::function<void()> escape_;
  std::function<void()> return_;
  std::function<void(const QSize&)> resize_;
  bool ended_ = false;
};
