#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

class KvAccountSettingsContentHoldingView;
class KvScrollView;
class KvSegmentedControl;
class KvVisualEffectView;

// The background of the account and folder settings: a vibrancy layer and, centred on it, the
// settings card (at most 600 × 650). Title, content view and section control pass straight
// through to the card. Main thread only.
class KvAccountSettingsMainView : public KvView {
 public:
  explicit KvAccountSettingsMainView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvAccountSettingsMainView() override;

  void loadGuiElements();
  void unloadGuiElements();

  QString accountTitle() const;
  void setAccountTitle(const QString& title);
  QWidget* contentView() const;
  void setContentView(QWidget* view);
  KvSegmentedControl* settingsSectionControl() const;
  bool showsSectionControl() const;
  void setShowsSectionControl(bool shows);
  KvAccountSettingsContentHoldingView* contentHoldingView() const;

  // Where the settings controller puts its view: filling a container, inside a scroll view, or
  // out of the hierarchy again.
  void placeInContainer(QWidget* container);
  void placeInScrollView(KvScrollView* scrollView);
  void takeOut();

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;

 private:
  QPointer<KvVisualEffectView> backgroundEffectView_;
  QPointer<KvAccountSettingsContentHoldingView> contentHoldingView_;
};
