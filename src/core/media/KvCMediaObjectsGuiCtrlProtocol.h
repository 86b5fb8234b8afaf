#pragma once

class KvCMediaObjectsManager;

// A GUI controller registered with an attachments manager: told before the manager goes away,
// so that it drops its reference.
class KvCMediaObjectsGuiCtrlProtocol {
 public:
  virtual ~KvCMediaObjectsGuiCtrlProtocol() = default;
  virtual void mediaObjectsManagerWillBeReleased(KvCMediaObjectsManager* manager) = 0;
};
