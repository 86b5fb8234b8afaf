#pragma once

class KvCWLANManagerInterface;

// What a window showing the nearby devices hears from the WLAN manager, on the main thread.
class KvCWLANDeviceServiceGuiProtocol {
 public:
  virtual ~KvCWLANDeviceServiceGuiProtocol() = default;
  // The list of peers changed (read it again with availableWLANServices()).
  virtual void availableDevicesChanged() = 0;
  // A synchronisation started or ended: canSynchronize() may answer otherwise now.
  virtual void stateForSynchronisationChanged() = 0;
  // The manager goes away: forget it and call it no more.
  virtual void wlanDeviceServiceManagerWillDeallocate(KvCWLANManagerInterface* manager) = 0;
};
