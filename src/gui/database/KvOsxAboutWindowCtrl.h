#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

class KvButton;
class KvImageView;
class KvLabel;
class KvOsxAboutWindowTextView;
class KvView;
class QWidget;

// The about window: the program's icon, name and version, the credits, the copyright text, the
// maker's logo and a button that opens the licences window. One controller exists while its
// window is open; it keeps itself alive until the window closes, and the class remembers it
// (without owning it) so a second about command only brings the window to the front. A missing
// credits resource or copyright entry leaves that part empty; the window opens all the same.
// Main thread only.
class KvOsxAboutWindowCtrl : public QObject,
                             public std::enable_shared_from_this<KvOsxAboutWindowCtrl> {
 public:
  // Shows the open about window, or builds and shows a new one.
  static void showAbout();
  // The controller of the open about window; null while none is open.
  static std::shared_ptr<KvOsxAboutWindowCtrl> sharedController();

  KvOsxAboutWindowCtrl();
  ~KvOsxAboutWindowCtrl() override;
  KvOsxAboutWindowCtrl(const KvOsxAboutWindowCtrl&) = delete;
  KvOsxAboutWindowCtrl& operator=(const KvOsxAboutWindowCtrl&) = delete;

  // Centres the window on the primary screen and brings it to the front.
  void show();
  // The licences button: shows the licences window.
  void showLicense();

  // "Version 4.0 (1)": the localised word, the short version and the build number.
  static QString getVersionString();
  // The copyright text of the application (its "NSHumanReadableCopyright" property); null when
  // none is set.
  static QString getCopyrightString();
  // The HTML of the resource "Credits"; empty when it is missing or unreadable.
  static QString getCreditsString();

  // The window and its parts (tests).
  QWidget* window() const;
  KvImageView* appIconView() const;
  KvImageView* breloraLogoView() const;
  KvLabel* appNameLabel() const;
  KvLabel* appVersionLabel() const;
  KvLabel* copyRightLabel() const;
  KvOsxAboutWindowTextView* creditsTextView() const;
  KvButton* licensButton() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createContentInWindow();
  void windowWillClose();
  void didClose();

  std::unique_ptr<QWidget> window_;
  QPointer<KvView> contentView_;
  QPointer<KvImageView> appIconView_;
  QPointer<KvImageView> breloraLogoView_;
  QPointer<KvLabel> appNameLabel_;
  QPointer<KvLabel> appVersionLabel_;
  QPointer<KvLabel> copyRightLabel_;
  QPointer<KvOsxAboutWindowTextView> creditsTextView_;
  QPointer<KvButton> licensButton_;
  std::shared_ptr<KvOsxAboutWindowCtrl> self_;  // the hold while the window is open
};
