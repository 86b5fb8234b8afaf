#pragma once

class KvHBCIChipcardProtocol;

// The banking front controller's chip-card delegate, kept here because the cards fall back to it
// and the front controller's folder is built after this one; the front controller's
// `setChipcardDelegate` fills it. Not owned. Main thread only.
class KvChipcardDelegateHolder {
 public:
  static KvHBCIChipcardProtocol* chipcardDelegate();
  static void setChipcardDelegate(KvHBCIChipcardProtocol* delegate);
};
