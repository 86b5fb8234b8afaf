#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

class KvButton;
class KvOsxLicenseTextView;
class KvView;
class QWidget;

// The licences window: a resizable window (at least 400 × 400, its last size remembered) with
// the licence texts of the libraries the program links, read from the resource "Licence", and a
// close button centred at the bottom. One controller exists while its window is open; it keeps
// itself alive until the window closes, and the class remembers it (without owning it). A
// missing resource shows an empty text. Main thread only.
class KvLicenceCtrl : public QObject, public std::enable_shared_from_this<KvLicenceCtrl> {
 public:
  // Shows the open licences window, or builds and shows a new one.
  static void showLicences();
  // Closes the open licences window, if any.
  static void closeLicence();
  // The controller of the open licences window; null while none is open.
  static std::shared_ptr<KvLicenceCtrl> sharedController();

  KvLicenceCtrl();
  ~KvLicenceCtrl() override;
  KvLicenceCtrl(const KvLicenceCtrl&) = delete;
  KvLicenceCtrl& operator=(const KvLicenceCtrl&) = delete;

  // Centres the window on the primary screen and brings it to the front.
  void show();
  // The close button: closes the window.
  void close();
  // The HTML of the resource "Licence"; empty when it is missing or unreadable.
  static QString getLicenceString();

  // The window and its parts (tests).
  QWidget* window() const;
  KvOsxLicenseTextView* licenceTextView() const;
  KvButton* closeButton() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createElements();
  void layoutElements();
  void windowWillClose();
  void didClose();

  std::unique_ptr<QWidget> window_;
  QPointer<KvView> contentView_;
  QPointer<KvOsxLicenseTextView> licenceTextView_;
  QPointer<KvButton> closeButton_;
  std::shared_ptr<KvLicenceCtrl> self_;  // the hold while the window is open
};
