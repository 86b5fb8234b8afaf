#pragma once

#include <QtCore/QUrl>

class QWidget;

// The maker's services the database-manager window offers at its foot: the help manual and the
// newsletter subscription. None is installed in this build, so both buttons stay disabled
// until the application installs one. Main thread only.
class KvMakerServicesInterface {
 public:
  virtual ~KvMakerServicesInterface() = default;
  virtual void showHelp(QWidget* window) = 0;
  // Opens the subscription as a sheet of `window`; `socialPage` is the maker's page.
  virtual void subscribeNewsletter(QWidget* window, const QUrl& socialPage) = 0;
};
