#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

// The window of one import sheet: window-modal over the window it is shown on (a top-level
// window when there is none), holding a content view it does not own. The window it is shown on
// owns it while it lives, so a window that closes first takes the sheet along. Main thread only.
class KvImportSheetWindow : public QWidget {
 public:
  // Shows `content` (kept by its owner; given back when the sheet ends) at its current size. A
  // resizable sheet can grow but never shrink below that size.
  KvImportSheetWindow(QWidget* windowToShowIn, QWidget* content, bool resizable);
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
  // Every new content size of a resizable sheet.
  void setResizeAction(std::function<void(const QSize&)> action) { resize_ = std::move(action); }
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

  QPointer<QWidget> content_;
  std::function<void(int)> completion_;
  std::function<void()> escape_;
  std::function<void()> return_;
  std::function<void(const QSize&)> resize_;
  bool ended_ = false;
};
