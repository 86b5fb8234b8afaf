#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

class KvLabel;
class KvSegmentedControl;

// The card that frames one settings pane: the element's title on top, optionally the segmented
// control that switches the sections, and below them the pane's view. The pane's view is not
// owned: it is shown here while set and handed back (taken out of the card) when replaced.
// Main thread only.
class KvAccountSettingsContentHoldingView : public KvView {
 public:
  explicit KvAccountSettingsContentHoldingView(const QRectF& frame, QWidget* parent = nullptr);
  ~KvAccountSettingsContentHoldingView() override;

  void loadGuiElements();
  void unloadGuiElements();

  QString accountTitle() const;
  void setAccountTitle(const QString& title);
  KvSegmentedControl* settingsSectionsControl() const;
  bool showsSectionControl() const { return showsSectionControl_; }
  void setShowsSectionControl(bool shows);
  QWidget* contentView() const;
  // Shows `view` (null: nothing) in place of the current one, which leaves the card.
  void setContentView(QWidget* view);
  KvView* contentHoldingView() const;
  KvLabel* titleLabel() const;

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;
  std::optional<double> neededHeightForWidth(double /*width*/) const override { return 0.0; }
  std::optional<double> neededHeight() const override { return 0.0; }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  void addViewToHoldingView(QWidget* view);

  QPointer<KvLabel> titleLabel_;
  QPointer<KvSegmentedControl> sectionControl_;
  QPointer<KvView> contentHoldingView_;
  QPointer<QWidget> contentView_;
  bool showsSectionControl_ = true;
};
