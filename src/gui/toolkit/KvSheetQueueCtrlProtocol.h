#pragma once

#include <QtCore/QVariantMap>

class QWidget;

// An object that can show itself as a sheet of a parent window, or on its own without one.
// The information is optional and unused by every implementer here.
class KvSheetQueueCtrlProtocol {
 public:
  virtual ~KvSheetQueueCtrlProtocol() = default;
  virtual void showInWindowWithInformation(QWidget* window, const QVariantMap& information) = 0;
};
