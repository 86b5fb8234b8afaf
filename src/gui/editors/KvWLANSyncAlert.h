#pragma once

#include <QtGui/QImage>

#include <memory>

#include "KvAlert.h"

class KvCWLANManagerInterface;
class SVGData;

// An error of WLAN synchronisation in a free-standing window: neither a sheet nor modal, so the
// application keeps running. It closes once, by a button or by its identifier; a second close
// does nothing. The question whether a nearby device may synchronise (a question naming a
// "peer" and no pairing code) shows that device's picture.
class KvWLANSyncAlert : public KvAlert {
 public:
  // `manager` answers which model the named peer is; none for the program's WLAN manager.
  KvWLANSyncAlert(const KvErrorPtr& error, const QVariant& contextInfo,
                  KvCWLANManagerInterface* manager = nullptr);
  ~KvWLANSyncAlert() override;

  const QString& alertIdentifier() const { return alertIdentifier_; }
  bool wasClosed() const { return wasClosed_; }
  void show() override;
  void close() override;

  // The picture of a device model identifier, black on a light grey border; none without a
  // model. Shared by every window that shows a nearby or remembered device.
  static std::shared_ptr<SVGData> devicePictureSVG(const QString& model);
  // The picture the synchronisation question shows for a device model: its device picture,
  // else the WLAN symbol, 66 × 66 points.
  static QImage devicePictureImage(const QString& model);

 private:
  QString alertIdentifier_;
  QVariant wlanContextInfo_;
  bool wasClosed_ = false;
};
