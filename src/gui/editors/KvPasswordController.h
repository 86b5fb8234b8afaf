#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtCore/QVariant>
#include <QtGui/QImage>

#include <functional>

#include "KvError.h"

class KvButton;
class KvCDHBCIProvider;
class KvCDOFXProvider;
class KvCheckbox;
class KvCOnlineManagerInterface;
class KvLabel;
class KvOsxSecureTextField;
class QEventLoop;
class QWidget;

// Obtains a PIN or password: from the keychain when the user let it remember one, else from a
// small password window with a secure field and a "save to keychain" check box. The window runs
// in a nested event loop (as a window-modal sheet of a given window, application-modal without
// one) and the request returns when it is answered. The answer goes to the result action (with
// the secret) or to the cancel action, each only while the target lives; every end of the window
// but OK (Cancel, Escape, the window manager's close) is a cancel. The secret is never logged;
// after delivery the field is emptied and our copies are overwritten.
//
// When the keychain cannot keep the secret because no keychain service answers, the window
// stays open and offers the program's own password file or going on without remembering.
// Main thread only.
class KvPasswordController : public QObject {
 public:
  using ResultAction = std::function<void(const QString& secret, const QVariant& userInfo)>;
  using CancelAction = std::function<void(const QVariant& userInfo)>;
  // Where an answer goes.
  struct Answer {
    QPointer<const QObject> target;
    ResultAction result;
    CancelAction cancel;
    QVariant userInfo;
  };

  // What a request reads of a banking or OFX provider.
  struct HBCIProviderFields {
    int medium = 0;  // 1: chip card
    QString title;
    QString bankID;
    int countryID = 0;
    QString userID;
    static HBCIProviderFields of(const KvCDHBCIProvider* provider);
  };
  struct OFXProviderFields {
    QString bankIDIdentifier;
    QString title;
    QString fid;
    QString org;
    QString serverURL;
    int countryID = 0;
    QString userID;
    static OFXProviderFields of(const KvCDOFXProvider* provider);
  };

  // The window's end codes.
  enum Code { Ok = 1, Cancel = 2, UseFileStore = 3, WithoutRemembering = 4 };

  // The banking PIN of a provider: none for a chip card (the result gets a null secret at once);
  // `directory` names the bank when the provider has no title.
  static bool startHbciPinForHBCIProvider(const KvCDHBCIProvider* provider,
                                          KvCOnlineManagerInterface* directory, QWidget* window,
                                          const QImage& image, KvErrorPtr* error,
                                          const Answer& answer);
  static bool startHbciPinForProviderFields(const HBCIProviderFields& provider,
                                            KvCOnlineManagerInterface* directory, QWidget* window,
                                            const QImage& image, KvErrorPtr* error,
                                            const Answer& answer);
  static bool startHbciPinForUserIDBankIDCountryID(const QString& userID, const QString& bankID,
                                                   const QString& countryID, QWidget* window,
                                                   const QString& title, const QString& description,
                                                   const QImage& image, KvErrorPtr* error,
                                                   const Answer& answer);
  static bool startOfxPinForOFXProvider(const KvCDOFXProvider* provider,
                                        KvCOnlineManagerInterface* directory, QWidget* window,
                                        const QImage& image, KvErrorPtr* error,
                                        const Answer& answer);
  static bool startOfxPinForProviderFields(const OFXProviderFields& provider,
                                           KvCOnlineManagerInterface* directory, QWidget* window,
                                           const QImage& image, KvErrorPtr* error,
                                           const Answer& answer);
  static bool startOFXPinForUserIDBankIDCountryID(const QString& userID, const QString& bankID,
                                                  const QString& countryID, QWidget* window,
                                                  const QString& title, const QString& description,
                                                  const QImage& image, KvErrorPtr* error,
                                                  const Answer& answer);
  static bool startPasswordWithIdentifier(const QString& identifier, QWidget* window,
                                          const QString& title, const QString& description,
                                          const QImage& image, KvErrorPtr* error,
                                          const Answer& answer);
  // OK stays disabled until something is typed. While `secondsToWait` (when given) is above 0,
  // the window stays open and usable but OK waits, and a line below counts down the seconds.
  static bool startPasswordDialogForDatabaseInWindow(
      QWidget* window, const QString& title, const QString& description, const QImage& image,
      const QString& service, const QString& account, KvErrorPtr* error, const Answer& answer,
      const std::function<int()>& secondsToWait = {});
  // The password window itself; without a service and an account it offers no remembering.
  static bool startPasswordDialogForWindow(QWidget* window, const QString& title,
                                           const QString& description, const QImage& image,
                                           const QString& service, const QString& account,
                                           KvErrorPtr* error, const Answer& answer,
                                           bool okButtonEnabled = true,
                                           const std::function<int()>& secondsToWait = {});

  // The stored PIN of a provider; null when none or only an empty text is stored.
  static QString getPinIfSavedForHBCIProvider(const KvCDHBCIProvider* provider);
  static QString getPinIfSavedForProviderFields(const HBCIProviderFields& provider);
  // Stores a secret; null on success or with an argument missing, a warning when refused.
  static KvErrorPtr savePasswordKeyChainServiceKeyChainAccount(const QString& secret,
                                                               const QString& service,
                                                               const QString& account);
  // The warning of a refused keychain.
  static KvErrorPtr keychainWarning();
  // The notice's text for a keychain that did not remember: no service, or what the service
  // said (the sub-error of savePasswordKeyChainServiceKeyChainAccount's warning).
  static QString keychainFailureText(const KvErrorPtr& warning);
  // The keys picture of the database password prompts, in the theme's text colour.
  static QImage keysPicture();
  // The bank name of a provider's prompt: its title, the directory's name, or the bank code.
  static QString bankNameForHBCIProvider(const HBCIProviderFields& provider,
                                         KvCOnlineManagerInterface* directory);
  static QString bankNameForOFXProvider(const OFXProviderFields& provider,
                                        KvCOnlineManagerInterface* directory);

  // The window's parts while it runs (tests find the window as the active modal widget, its
  // parts by their object names).
  KvOsxSecureTextField* secureField() const;
  KvCheckbox* saveCheckbox() const;
  KvButton* okButton() const;
  KvButton* cancelButton() const;
  KvLabel* keychainNotice() const;
  KvLabel* waitLine() const;
  KvButton* useFileStoreButton() const;
  KvButton* withoutRememberingButton() const;
  QWidget* window() const;
  // The action of the window's buttons: ends the run with the button's tag (−1 below 1).
  void messageBoxButtonClicked(KvButton& sender);
  void controlTextDidChange();

  ~KvPasswordController() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KvPasswordController(QWidget* parent, const QString& title, const QString& description,
                       const QImage& image, bool okButtonEnabled);
  int run();
  // Shows the window over the window it belongs to (or the screen) with the keys in its field.
  void showInFront();
  // The window it belongs to goes: the question stays, in front of all windows.
  void standOnItsOwn();
  // `failure` is the notice's text while the keychain is still the store chosen.
  void showKeychainNotice(bool fileStoreChosen, const QString& failure = QString());
  // Shows the seconds left before OK may be pressed, or ends the wait when none are left.
  void showWait();
  static bool deliverStored(const QString& service, const QString& account, const Answer& answer);
  static void deliverResult(const Answer& answer, const QString& secret);
  static void deliverCancel(const Answer& answer);

  std::unique_ptr<QWidget> ownedWindow_;
  QPointer<QWidget> window_;
  QPointer<QWidget> owner_;  // the window it is shown for, watched while it asks
  QPointer<KvOsxSecureTextField> field_;
  QPointer<KvCheckbox> checkbox_;
  QPointer<KvButton> ok_;
  QPointer<KvButton> cancel_;
  QPointer<KvLabel> notice_;
  QPointer<KvButton> useFile_;
  QPointer<KvButton> without_;
  QEventLoop* loop_ = nullptr;  // the running loop, on the stack of run()
  int code_ = -1;
  bool okStartsDisabled_ = false;
  int contentHeight_ = 0;  // the window's height without the keychain notice
  std::function<int()> secondsToWait_;
  QPointer<KvLabel> waitLine_;
  QTimer waitTimer_;  // runs while OK waits
};
