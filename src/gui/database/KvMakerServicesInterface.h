#pragma once

#include <QtCore/QUrl>

class QWidget;

// The maker's services the database-manager window offers at its foot: the help manual and the
// newsletter subscription. Each button is enabled only while its service can run (the build
// ships a manual; a newsletter address is configured); without an installed implementation
// both stay disabled. Main thread only.
class KvMakerServicesInterface {
 public:
  virtual ~KvMakerServicesInterface() = default;
  virtual bool canShowHelp() const = 0;
  virtual bool canSubscribeNewsletter() const = 0;
  virtual void showHelp(QWidget* window) = 0;
  // Opens the subscription as a sheet of `window`; `socialPage` is the maker's page (empty:
  // no button for it).
  virtual void subscribeNewsletter(QWidget* window, const QUrl& socialPage) = 0;
};
