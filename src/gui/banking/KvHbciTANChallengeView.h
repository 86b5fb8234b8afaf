#pragma once

#include "KvView.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>

#include <memory>
#include <optional>

class KvAlert;
class KvButton;
class KvHbciOpticalTANChallengeView;
class KvHbciTanPromptResultProtocol;
class KvImageView;
class KvLabel;
class KvSegmentedControl;
class KvTextField;

// The prompt for one TAN request of a running job: the bank's challenge text (shown as plain
// text), a photo TAN or a flicker code with size and speed controls when the bank sent
// challenge data, the TAN field, submit and cancel. Answers go to the result target only. The
// TAN is never shown again, logged or kept: the field is emptied and our copies wiped once it
// has been handed on. Size and speed of the optical view carry over to the next prompt through
// the user defaults. Main thread only; the result target is not owned and must outlive the prompt.
class KvHbciTANChallengeView : public KvView {
 public:
  // Without a result target or challenge text the prompt stays empty.
  KvHbciTANChallengeView(const QRectF& frame, KvHbciTanPromptResultProtocol* tanResultTarget,
                         const QString& challengeMessage,
                         const std::optional<QByteArray>& opticalChallengeData,
                         QWidget* parent = nullptr);
  ~KvHbciTANChallengeView() override;

  // Lays out every child for the current width; the height the prompt needs.
  quint64 layoutComponents();
  bool makeTanTextFieldFirstResponder();

  // The bank's text with its simple markup turned into line breaks or dropped, in this order.
  static const QList<QPair<QString, QString>>& challengeTextReplacements();
  static QString cleanedChallengeText(const QString& bankText);
  // What the prompt shows: a text of digits only (or nothing) inside the indexed-TAN sentence.
  static QString shownChallengeText(const QString& bankText);
  // The data from the first PNG signature on; none for 5 bytes or fewer or without one.
  static std::optional<QByteArray> dataContainsPNGData(const QByteArray& data);
  // The photo of a photo TAN: none when it is not a readable PNG or larger than 4096 × 4096.
  static QImage photoFromPNGData(const QByteArray& png);
  static constexpr int kMaxPhotoSide = 4096;
  static constexpr int kPhotoAllocationLimitMiB = 64;

  // Grows or shrinks the optical view evenly on both sides (width at least 100, at most the
  // prompt's width); the height changes by twice `dy`.
  void resizeOpticalTanChallengeViewWidthHeight(double dx, double dy);

  // ---- Actions ----
  void submitBtnClicked();
  void cancelBtnClicked();
  void increaseTanImageBtnClicked() { resizeOpticalTanChallengeViewWidthHeight(5, 0); }
  void decreaseTanImageBtnClicked() { resizeOpticalTanChallengeViewWidthHeight(-5, 0); }
  void increaseFlickerSpeedBtnClicked();
  void decreaseFlickerSpeedBtnClicked();
  // "Send" of the length warning: hands on what the field holds, 0.01 s later.
  void delayedSendBadTanAnyways();

  // The shared initial size of the next optical view (250 × 140 unless stored).
  static QSizeF initialOpticalSize();

  // ---- Parts (layout and tests) ----
  QWidget* opticalTanChallengeView() const { return opticalView_; }
  KvHbciOpticalTANChallengeView* flickerView() const;
  KvImageView* photoView() const;
  KvSegmentedControl* tanViewSizeChangeButton() const { return sizeControl_; }
  KvView* flickerCodeBackgroundView() const { return flickerStrip_; }
  KvView* tanTextFieldbackgroundView() const { return tanRowBackground_; }
  KvLabel* authorizationLabel() const { return authorizationLabel_; }
  KvLabel* bankMessageTitleLabel() const { return titleLabel_; }
  KvLabel* bankMessageTextLabel() const { return textLabel_; }
  KvLabel* enterTanLabel() const { return enterTanLabel_; }
  KvTextField* tanTextField() const { return tanField_; }
  KvButton* sendTanButton() const { return sendButton_; }
  KvButton* cancelButton() const { return cancelButton_; }
  KvView* topDividerView() const { return topDivider_; }
  KvView* bottomDividerView() const { return bottomDivider_; }
  // The length warning while it is open.
  KvAlert* checkTanAlert() const { return checkAlert_.get(); }

  void colorThemeDidChange();

 private:
  void buildOpticalView(const QByteArray& data, double storedSpeed);
  void storeOpticalSizeAndSpeed();
  void handOnTan(QString tan);

  KvHbciTanPromptResultProtocol* target_ = nullptr;  // not owned
  QPointer<QWidget> opticalView_;
  KvSegmentedControl* sizeControl_ = nullptr;
  KvView* flickerStrip_ = nullptr;
  KvView* tanRowBackground_ = nullptr;
  KvLabel* authorizationLabel_ = nullptr;
  KvLabel* titleLabel_ = nullptr;
  KvLabel* textLabel_ = nullptr;
  KvLabel* enterTanLabel_ = nullptr;
  KvTextField* tanField_ = nullptr;
  KvButton* sendButton_ = nullptr;
  KvButton* cancelButton_ = nullptr;
  KvView* topDivider_ = nullptr;
  KvView* bottomDivider_ = nullptr;
  std::shared_ptr<KvAlert> checkAlert_;
  bool answered_ = false;
};
