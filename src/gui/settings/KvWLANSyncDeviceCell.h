#pragma once

#include <QtCore/QVariantMap>

#include <optional>

#include "KvView.h"

class KvImageView;
class KvLabel;

// A device row of the WLAN pane: the device picture, the device name with whether this
// installation is paired with it, above either the peer's program, system and last
// synchronisation, or the reason it cannot synchronise (its short form when the long one does
// not fit). Each value is used only when it has the expected type; texts are shown as
// plain text and cut off with an ellipsis. Main thread only.
class KvWLANSyncDeviceCell : public KvView {
 public:
  explicit KvWLANSyncDeviceCell(const QRectF& frame = QRectF());
  ~KvWLANSyncDeviceCell() override;

  const QVariantMap& deviceInformation() const { return deviceInformation_; }
  void setDeviceInformation(const QVariantMap& information);
  // The texts turn white on the dark ground of a selected row.
  void setBackgroundStyle(bool dark);
  // Paired or not; nothing shown when unknown.
  void setPaired(std::optional<bool> paired);
  void layoutSubviews() override;

  // The text of `key` when it is a text; null otherwise.
  static QString textValue(const QVariantMap& information, const char* key);
  // The reason texts (long, short) of a peer that cannot synchronise; both null when it can.
  static std::pair<QString, QString> errorTexts(const QVariantMap& information);

  KvLabel* deviceNameLabel() const { return nameLabel_; }
  KvLabel* productInformationLabel() const { return productLabel_; }
  KvLabel* systemInformationLabel() const { return systemLabel_; }
  KvLabel* lastSyncDateLabel() const { return lastSyncLabel_; }
  KvLabel* synchronizeableErrorLabel() const { return errorLabel_; }
  KvLabel* pairingLabel() const { return pairingLabel_; }
  KvImageView* imageView() const { return imageView_; }

 private:
  void updateImageForDevice();
  void updateLabels();

  QVariantMap deviceInformation_;
  // Children of this view.
  KvLabel* nameLabel_ = nullptr;
  KvLabel* productLabel_ = nullptr;
  KvLabel* systemLabel_ = nullptr;
  KvLabel* lastSyncLabel_ = nullptr;
  KvLabel* errorLabel_ = nullptr;
  KvLabel* pairingLabel_ = nullptr;
  KvImageView* imageView_ = nullptr;
  QString errorTypeString_;
  QString errorTypeShortString_;
};
