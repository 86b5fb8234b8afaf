#pragma once

#include <QtCore/QString>

class KvPCSCSmartCard;

// A PC/SC reader the service knows: its name, its state text and the card connected in it (not
// owned; the controller's card table owns cards). Used under the controller's serialisation.
struct KvPCSCSmartCardReader {
  QString name = QStringLiteral("unkown card reader");
  QString state = QStringLiteral("KVREADERSTATE_UNAWARE");
  KvPCSCSmartCard* smartCard = nullptr;
};
