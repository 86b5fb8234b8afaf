#pragma once

#include "KvLabel.h"
#include "KvOsxStandardWindow.h"
#include "KvSmartCardPictureView.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>

class KvSmartCardPictureLayer;

// A window whose picture shows a chip card fading in above a card reader, sliding into it, resting
// and fading out, every 7 s. Nothing in the program opens it yet. Main thread only.
class KvOsxSmartCardInsertCardWindow : public KvOsxStandardWindow {
 public:
  // `contentRect` in screen points; `clock` answers seconds for the animation (null: real time).
  explicit KvOsxSmartCardInsertCardWindow(const QRect& contentRect = QRect(0, 0, 400, 400),
                                          std::function<double()> clock = {});
  ~KvOsxSmartCardInsertCardWindow() override;

  // Declared for the window's text; stays empty.
  KvLabel* infoLabel() const { return infoLabel_; }
  KvSmartCardPictureView* pictureView() const { return pictureView_; }
  const std::shared_ptr<KvSmartCardPictureLayer>& cardLayer() const { return cardLayer_; }
  void startCardAnimationForLayer(const std::shared_ptr<KvSmartCardPictureLayer>& layer);

 private:
  void mainInit(std::function<double()> clock);

  QPointer<KvLabel> infoLabel_;
  QPointer<KvSmartCardPictureView> pictureView_;
  std::shared_ptr<KvSmartCardPictureLayer> cardLayer_;
};
