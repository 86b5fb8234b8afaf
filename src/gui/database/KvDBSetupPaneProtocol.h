#pragma once

class KvDBSetupCtrl;
class KvView;

// One step of the new-database set-up, shown as a pane in the set-up controller's container.
class KvDBSetupPaneProtocol {
 public:
  virtual ~KvDBSetupPaneProtocol() = default;
  // The controller, kept without ownership.
  virtual void setDBSetupCtrl(KvDBSetupCtrl* controller) = 0;
  // The pane's root view, owned by the pane.
  virtual KvView* setupView() = 0;
};
