#pragma once

#include <QtCore/QMarginsF>
#include <QtCore/QPointer>

#include <functional>

#include "KvPendingEditProtocol.h"
#include "KvView.h"

class KvOsxTextView;
class KvOsxTextViewScroller;
class KvTextViewHeightDelegateProtocol;

// The themed multi-line text editor: a framed, rounded text-field look (display mode 1, the
// standard colour set for other modes) or the inspector input look (3) around a plain-text view.
// Draws a placeholder while unfocused and empty, fires its action when an edited text is
// committed, and tells its height delegate (not owned) when the height the text needs changes.
// What is typed can be taken in while the edit goes on (KvPendingEditProtocol). Main thread only.
class KvTextView : public KvView, public KvPendingEditProtocol {
 public:
  explicit KvTextView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTextView() override;

  QString text() const;
  // A null text is stored as ""; drops the undo history and examines the needed height.
  void setText(const QString& text);
  QFont font() const;
  void setFont(const QFont& font);
  const QString& placeholderString() const { return placeholder_; }
  void setPlaceholderString(const QString& placeholder);
  // The action runs with the view when an edited text is committed, while `target` lives.
  void setTargetAction(const QObject* target, std::function<void(KvTextView&)> action);
  // The inner view's frame: the bounds less the insets (left, top, right, bottom).
  void setScrollViewInset(const QMarginsF& insets);
  QWidget* keyView() const override;
  KvOsxTextView* textView() const;
  // The inner view's vertical scroller.
  KvOsxTextViewScroller* scroller() const;
  bool interpretEventsLikeTextFields() const;
  void setInterpretEventsLikeTextFields(bool on);
  void setHasVerticalScroller(bool on);
  void setHasHorizontalScroller(bool on);

  // The height of the laid-out text plus the margin between the view and its inner view.
  double heightNeeded() const;
  KvTextViewHeightDelegateProtocol* delegateForNeededHeightChanges() const {
    return heightDelegate_;
  }
  void setDelegateForNeededHeightChanges(KvTextViewHeightDelegateProtocol* delegate) {
    heightDelegate_ = delegate;
  }
  // Tells the delegate when the needed height differs from the one reported last.
  void checkForNeededHeightChange();

  int32_t displayMode() const { return displayMode_; }
  void setDisplayMode(int32_t mode);
  bool isFirstResponder() const;
  bool becomeFirstResponder();
  bool resignFirstResponder();
  bool textIsChanged() const { return textIsChanged_; }

  // Commits: the action runs when the text changed since the last commit; the flag clears.
  void fireAction();
  // The text changed since the last commit in an editable view.
  bool hasPendingEdit() const override;
  // fireAction: the caret, the selection and the undo steps stay.
  void commitPendingEdit() override;
  // Whether the action hears of a take-in (commitPendingEdit), not of the end of the edit.
  bool isTakingInPendingEdit() const { return takingIn_; }
  // Called by an action during a take-in that stored nothing: the text stays changed, for the
  // end of the edit to commit.
  void keepPendingEdit() {
    if (takingIn_) textIsChanged_ = true;
  }
  void colorThemeDidChange();
  void layoutSubviews() override;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  void applyTextColors();
  void drawPlaceholderString(QPainter& painter) const;

  QPointer<KvOsxTextView> textView_;
  QPointer<KvOsxTextViewScroller> scroller_;
  QString placeholder_;
  QPointer<const QObject> target_;
  std::function<void(KvTextView&)> action_;
  KvTextViewHeightDelegateProtocol* heightDelegate_ = nullptr;
  QMarginsF insets_{2, 2, 2, 2};
  double lastNeededHeight_ = 0;
  int32_t displayMode_ = 1;
  bool textIsChanged_ = false;
  bool settingText_ = false;
  bool takingIn_ = false;
};
