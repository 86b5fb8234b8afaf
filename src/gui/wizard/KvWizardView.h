#pragma once

#include "KvButton.h"
#include "KvWizardContextView.h"
#include <QtCore/QTimer>

#include "KvView.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>

class KvImageView;
class KvScrollView;
class KvWizardViewProtocol;
namespace kvp {
class BasicAnimation;
}

// The set-up wizard's own view: a background picture, the current step as a card in the middle,
// Next on the right and Back and Cancel on the left. It slides a new step in from the top (going
// forward) or from the bottom (going back) over 0.3 s; Next and Back are ignored while a slide
// runs, Cancel is not. Main thread only.
class KvWizardView : public KvView {
 public:
  explicit KvWizardView(KvWizardViewProtocol* delegate);
  ~KvWizardView() override;

  // Shows `step` (the view takes it as a child); null only detaches the current step from its
  // controller, for a closing wizard. A step shown while a slide runs ends that slide first.
  void showViewWithAnimationForNextView(KvWizardContextView* step, bool animate, bool forward);
  bool isFirstView() const { return isFirstView_; }
  void setIsFirstView(bool first);
  bool isLastView() const { return isLastView_; }
  void setIsLastView(bool last);
  bool isAnimatingContextViews() const { return slide_ != nullptr; }
  KvWizardContextView* currentContextView() const { return currentContextView_; }

  // In the coordinates of the scrolled document the buttons and steps stand in: as wide as the
  // view (less a shown scroller) and as high as the view or as the step needs, if higher.
  QRectF contextViewFrame() const;
  QRectF nextButtonRect() const;
  QRectF prevButtonRect() const;
  QRectF cancelButtonRect() const;
  void layoutSubviews() override;
  void layoutGUIElements();
  void setFrame(const QRectF& frame) override;

  void nextButtonAction();
  void backButtonAction();
  void cancelButtonAction();
  KvButton* nextButton() const { return nextButton_; }
  KvButton* backButton() const { return backButton_; }
  KvButton* cancelButton() const { return cancelButton_; }

  // Seconds on the slide's clock; tests replace it and call `advanceAnimation` themselves.
  using Clock = std::function<double()>;
  void setClock(Clock clock);
  // Moves a running slide to the clock's time and ends it when it is over.
  void advanceAnimation();
  static constexpr double kSlideDuration = 0.3;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  struct Slide;
  // The size of the scrolled document (the view's own before it has one).
  QSizeF documentSize() const;
  // Gives the scroll view the view's bounds and the document the height the step needs.
  void sizeDocument();
  void finishSlide();
  void chainKeyViews();

  KvWizardViewProtocol* delegate_ = nullptr;  // not owned
  QPointer<KvButton> nextButton_, backButton_, cancelButton_;
  QPointer<KvWizardContextView> currentContextView_;
  QPointer<KvScrollView> scroll_;
  bool isFirstView_ = false;
  bool isLastView_ = false;
  std::unique_ptr<Slide> slide_;
  QPointer<QTimer> timer_;
  Clock clock_;
};
