#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>

namespace kvtest {

// A journal of the WLAN take-over as the replacement writes it, with `body`'s lines
// ("<kept name or ->\t<path inside the package>\n" each) for the package named `package`, sealed
// with the right checksum: what only someone who wrote it on purpose could make.
inline QByteArray sealedSetAsideJournal(const QByteArray& package, const QByteArray& body) {
  const QByteArray text = "kavaro-set-aside-1\t" + package + '\n' + body;
  return text + "end\t" + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex() + '\n';
}

}  // namespace kvtest
