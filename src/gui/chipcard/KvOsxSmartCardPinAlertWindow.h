#pragma once

#include "KvLabel.h"
#include "KvOsxStandardWindow.h"
#include "KvSmartCardPictureView.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>

class KvSmartCardPictureLayer;
class KvSmartCard;

// The small window shown while a card reader's keypad waits for the PIN: a card reader whose keys
// light up and fade every 2 s, and the request to type the PIN on the named reader. It has no
// close control and refuses a close from the window manager: only `closeWindow` (its owner, when
// the PIN entry ended) closes it. The reader's name is outside input: shown as plain text,
// elided when very long. Main thread only.
class KvOsxSmartCardPinAlertWindow : public KvOsxStandardWindow {
 public:
  static constexpr int kWidth = 450;
  static constexpr int kHeight = 240;

  // The card is not owned and only read here (its reader's name). `clock` answers seconds for the
  // key animation; null: real time.
  explicit KvOsxSmartCardPinAlertWindow(const KvSmartCard* card,
                                        std::function<double()> clock = {});
  ~KvOsxSmartCardPinAlertWindow() override;

  const KvSmartCard* smartCard() const { return smartCard_; }
  KvLabel* infoLabel() const { return infoLabel_; }
  KvSmartCardPictureView* pictureView() const { return pictureView_; }
  // The lit keys laid over the reader.
  const std::shared_ptr<KvSmartCardPictureLayer>& pressedNumsLayer() const { return pressedNums_; }
  // The instruction for a reader name.
  static QString textForReaderName(const QString& readerName);

  // Closes the window for good (a close request from outside is refused).
  void closeWindow();
  void startFadeInFandeOutAnimationForLayer(const std::shared_ptr<KvSmartCardPictureLayer>& layer);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void mainInit(std::function<double()> clock);

  const KvSmartCard* smartCard_ = nullptr;  // not owned
  QPointer<KvLabel> infoLabel_;
  QPointer<KvSmartCardPictureView> pictureView_;
  std::shared_ptr<KvSmartCardPictureLayer> pressedNums_;
  bool closing_ = false;
};
