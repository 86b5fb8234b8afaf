#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

namespace kvbench {

// A private home folder for one benchmark run, so that a run never reads or writes the user's
// own settings and data; removed with the object. Make it before the application object.
class PrivateHome {
 public:
  PrivateHome() {
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/.local/share")).toUtf8());
  }
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

}  // namespace kvbench
