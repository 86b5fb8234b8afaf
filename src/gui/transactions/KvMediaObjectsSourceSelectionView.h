#pragma once

#include <QtCore/QPointer>

#include <functional>

#include "KvView.h"

class KvButton;

// The chooser the add button opens while a camera is connected: take a picture or add a file.
// Without a camera only the file button exists.
class KvMediaObjectsSourceSelectionView : public KvView {
 public:
  explicit KvMediaObjectsSourceSelectionView(bool withCamera, const QRectF& frame = QRectF(),
                                             QWidget* parent = nullptr);

  KvButton* cameraButton() const;
  KvButton* fileButton() const;
  double neededHeightValue() const;
  std::optional<double> neededHeight() const override { return neededHeightValue(); }
  double neededWidth() const;
  void setCameraButtonAction(const QObject* target, std::function<void()> action);
  void setFileButtonAction(const QObject* target, std::function<void()> action);
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;

 private:
  QPointer<KvButton> cameraButton_;
  QPointer<KvButton> fileButton_;
};
