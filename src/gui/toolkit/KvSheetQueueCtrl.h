#pragma once

class KvSheetQueueCtrlProtocol;
class QWidget;

// The shared entry for sheet-like dialogs: hands each object on at once to show itself in a
// parent window (or on its own); it keeps no queue. Main thread only.
class KvSheetQueueCtrl {
 public:
  // The shared presenter, made on the first call and kept until the process ends.
  static KvSheetQueueCtrl& stdSheetCtrl();

  void showWindowInParentWindow(KvSheetQueueCtrlProtocol* object, QWidget* parentWindow);

 private:
  KvSheetQueueCtrl() = default;
};
