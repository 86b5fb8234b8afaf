/*
 * Gets a PIN or password from the keychain or from a modal prompt and hands it to the callbacks of
 * an Answer before the start method returns. When nothing is stored, startPasswordDialogForWindow
 * keeps one controller on the stack and calls run, a nested event loop, once per round of the
 * question. Buttons, Close, Escape and the loss of the window set code_ and quit that loop. The
 * fixed contents end at contentHeight_; the wait line and the keychain notice go below it and make
 * the window grow. Local copies of a secret are wiped after they have been delivered.
 */
#include "KvPasswordController.h"

#include <QtCore/QEventLoop>
#include <algorithm>
#include <cmath>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "FontTable.h"
#include "KvAlert.h"
#include "KvButton.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCOnlineManagerInterface.h"
#include "KvCheckbox.h"
#include "KvColor.h"
#include "KvHelper.h"
#include "KvImageView.h"
#include "KvKeychainController.h"
#include "KvLabel.h"
#include "KvOsxSecureTextField.h"
#include "KvNameTypeAhead.h"
#include "KvPromptFocus.h"
#include "KvWorkWindow.h"
#include "LocalizedCount.h"
#include "Localization.h"
#include "SVGData.h"
#include "ThemePalette.h"
#include "UserDefaults.h"
#include "SecureBuffer.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 160;

// From the content's bottom-left corner (as the layout is given) to Qt's top-left.
QRect fromBottom(int x, int y, int w, int h, int height = kHeight) {
  // In the standard height of 160 a label at y 112 with height 34 gets the top 160 - 112 - 34 =
  // 14. A taller window has to pass its own height, or the widget lands where it would in the
  // standard one.
  return QRect(x, height - y - h, w, h);
}

// A provider without a country has no keychain account.
QString countryString(int country) { return country ? QString::number(country) : QString(); }

QString providerText(const kvp::ManagedObject* object, const char* key) {
  return object ? object->valueForKey(QString::fromLatin1(key)).toString() : QString();
}

// The window's symbol (keys, a banking access's logo) in the text's colour, so it shows on the
// prompt's background in either theme; null when the symbol is missing.
QImage promptSymbol(const QString& name) {
  std::shared_ptr<SVGData> svg = SVGData::svgNamed(name);
  if (!svg) return QImage();
  svg->setMainColor(KvColor::kavaroNormalTextColor().systemColor());
  // The size is that of the picture view the constructor makes.
  return KvHelper::helper()->convertSVGDataToImageOfSizeScaleFactorForiOS(svg.get(), QSizeF(32, 32),
                                                                          2);
}

}  // namespace

// ---- Requests ----------------------------------------------------------------------------------

KvPasswordController::HBCIProviderFields KvPasswordController::HBCIProviderFields::of(
    const KvCDHBCIProvider* provider) {
  // The values are copied out here, so nothing reads the managed object again while the prompt
  // runs its nested event loop. A null provider leaves the defaults.
  HBCIProviderFields fields;
  if (!provider) return fields;
  fields.medium = provider->valueForKey(QStringLiteral("hbci_medium")).toInt();
  fields.title = providerText(provider, "title");
  fields.bankID = providerText(provider, "bank_id");
  fields.countryID = provider->valueForKey(QStringLiteral("country_id")).toInt();
  fields.userID = providerText(provider, "user_id");
  return fields;
}

KvPasswordController::OFXProviderFields KvPasswordController::OFXProviderFields::of(
    const KvCDOFXProvider* provider) {
  OFXProviderFields fields;
  if (!provider) return fields;
  fields.bankIDIdentifier = provider->bankIDIdentifier();
  fields.title = providerText(provider, "title");
  fields.fid = providerText(provider, "fid");
  fields.org = providerText(provider, "org");
  fields.serverURL = providerText(provider, "server_url");
  fields.countryID = provider->valueForKey(QStringLiteral("country_id")).toInt();
  fields.userID = providerText(provider, "user_id");
  return fields;
}

QString KvPasswordController::bankNameForHBCIProvider(const HBCIProviderFields& provider,
                                                      KvCOnlineManagerInterface* directory) {
  // The first of these that is not empty wins: title, directory name, bank ID. Without a title and
  // without a directory the prompt shows the bare bank ID.
  if (!provider.title.isEmpty()) return provider.title;
  if (directory) {
    const QString name =
        directory->getMainNameForBankIDAndCountry(provider.bankID, provider.countryID);
    if (!name.isEmpty()) return name;
  }
  return provider.bankID;
}

QString KvPasswordController::bankNameForOFXProvider(const OFXProviderFields& provider,
                                                     KvCOnlineManagerInterface* directory) {
  // The same order as for HBCI, but the directory is searched by FID, ORG, server URL and country,
  // and the last resort is the bank ID identifier.
  if (!provider.title.isEmpty()) return provider.title;
  if (directory) {
    const QString name = directory->bankNameWithFIDORGServerURLCountry(
        provider.fid, provider.org, provider.serverURL, provider.countryID);
    if (!name.isEmpty()) return name;
  }
  return provider.bankIDIdentifier;
}

bool KvPasswordController::startHbciPinForHBCIProvider(const KvCDHBCIProvider* provider,
                                                       KvCOnlineManagerInterface* directory,
                                                       QWidget* window, const QImage& image,
                                                       KvErrorPtr* error, const Answer& answer) {
  return startHbciPinForProviderFields(HBCIProviderFields::of(provider), directory, window, image,
                                       error, answer);
}

bool KvPasswordController::startHbciPinForProviderFields(const HBCIProviderFields& provider,
                                                         KvCOnlineManagerInterface* directory,
                                                         QWidget* window, const QImage& image,
                                                         KvErrorPtr* error, const Answer& answer) {
  // Decided before the keychain is looked at. The null string goes out as a result, not as a
  // cancel, so the caller carries on.
  if (provider.medium == 1) {
    // A chip card takes its PIN at the card reader.
    deliverResult(answer, QString());
    return true;
  }
  // One arg call fills both places at once, so a percent sign and digit inside a user ID are not
  // taken for a place to fill.
  const QString description =
      kvp::tr("_HBCI_ENTER_PIN_DESC")
          .arg(provider.userID, bankNameForHBCIProvider(provider, directory));
  return startHbciPinForUserIDBankIDCountryID(
      provider.userID, provider.bankID, countryString(provider.countryID), window,
      kvp::tr("_HBCI_ENTER_PIN_TITLE"), description, image, error, answer);
}

bool KvPasswordController::startHbciPinForUserIDBankIDCountryID(
    const QString& userID, const QString& bankID, const QString& countryID, QWidget* window,
    const QString& title, const QString& description, const QImage& image, KvErrorPtr* error,
    const Answer& answer) {
  // Service and account serve both the lookup here and the dialog's save, so what the user lets
  // the prompt remember is what the next call finds.
  const QString service = KvKeychainController::hbciPinServiceName();
  const QString account = KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
      userID, bankID, countryID);
  if (deliverStored(service, account, answer)) return true;
  // Chosen after the lookup: a stored PIN needs no picture, so the symbol is drawn just for a
  // prompt that really opens.
  const QImage picture = image.isNull() ? promptSymbol(QStringLiteral("svg/logo_hbci.svg")) : image;
  return startPasswordDialogForWindow(window, title, description, picture, service, account, error,
                                      answer, true);
}

bool KvPasswordController::startOfxPinForOFXProvider(const KvCDOFXProvider* provider,
                                                     KvCOnlineManagerInterface* directory,
                                                     QWidget* window, const QImage& image,
                                                     KvErrorPtr* error, const Answer& answer) {
  return startOfxPinForProviderFields(OFXProviderFields::of(provider), directory, window, image,
                                      error, answer);
}

bool KvPasswordController::startOfxPinForProviderFields(const OFXProviderFields& provider,
                                                        KvCOnlineManagerInterface* directory,
                                                        QWidget* window, const QImage& image,
                                                        KvErrorPtr* error, const Answer& answer) {
  const QString description =
      kvp::tr("_OFX_ENTER_PIN_DESC")
          .arg(provider.userID, bankNameForOFXProvider(provider, directory));
  // An OFX access saved before accesses kept their country has none: its password is kept under
  // country 0, where the widget and a refused login look for it, instead of not at all.
  return startOFXPinForUserIDBankIDCountryID(
      provider.userID, provider.bankIDIdentifier, QString::number(provider.countryID), window,
      kvp::tr("_OFX_ENTER_PIN_TITLE"), description, image, error, answer);
}

bool KvPasswordController::startOFXPinForUserIDBankIDCountryID(
    const QString& userID, const QString& bankID, const QString& countryID, QWidget* window,
    const QString& title, const QString& description, const QImage& image, KvErrorPtr* error,
    const Answer& answer) {
  const QString service = KvKeychainController::ofxPinServiceName();
  const QString account = KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
      userID, bankID, countryID);
  if (deliverStored(service, account, answer)) return true;
  const QImage picture = image.isNull() ? promptSymbol(QStringLiteral("svg/logo_ofx.svg")) : image;
  return startPasswordDialogForWindow(window, title, description, picture, service, account, error,
                                      answer, true);
}

bool KvPasswordController::startPasswordWithIdentifier(const QString& identifier, QWidget* window,
                                                       const QString& title,
                                                       const QString& description,
                                                       const QImage& image, KvErrorPtr* error,
                                                       const Answer& answer) {
  // The identifier is itself the account. An empty one skips the lookup and makes the dialog hide
  // its checkbox, as there would be nowhere to save.
  const QString service = KvKeychainController::genericServiceName();
  if (deliverStored(service, identifier, answer)) return true;
  return startPasswordDialogForWindow(window, title, description, image, service, identifier, error,
                                      answer, true);
}

bool KvPasswordController::startPasswordDialogForDatabaseInWindow(
    QWidget* window, const QString& title, const QString& description, const QImage& image,
    const QString& service, const QString& account, KvErrorPtr* error, const Answer& answer,
    const std::function<int()>& secondsToWait) {
  // A stored password is delivered without asking secondsToWait; the wait applies to the prompt.
  // The false below keeps OK disabled until something has been typed.
  if (deliverStored(service, account, answer)) return true;
  return startPasswordDialogForWindow(window, title, description, image, service, account, error,
                                      answer, false, secondsToWait);
}

bool KvPasswordController::deliverStored(const QString& service, const QString& account,
                                         const Answer& answer) {
  // True means the answer has been given. An empty stored secret counts as none, so the caller
  // goes on to the prompt.
  if (service.isEmpty() || account.isEmpty()) return false;
  QString stored = KvKeychainController::getPasswordForServiceAccount(service, account);
  if (stored.isEmpty()) return false;
  deliverResult(answer, stored);
  // Has to follow the delivery, which passes this very string on.
  kvp::SecureBuffer::wipe(stored);
  return true;
}

void KvPasswordController::deliverResult(const Answer& answer, const QString& secret) {
  // Without a target or a callback the secret is dropped silently, and the start methods still
  // return true.
  if (answer.target && answer.result) answer.result(secret, answer.userInfo);
}

void KvPasswordController::deliverCancel(const Answer& answer) {
  if (answer.target && answer.cancel) answer.cancel(answer.userInfo);
}

QString KvPasswordController::getPinIfSavedForHBCIProvider(const KvCDHBCIProvider* provider) {
  if (!provider) return QString();
  return getPinIfSavedForProviderFields(HBCIProviderFields::of(provider));
}

QString KvPasswordController::getPinIfSavedForProviderFields(const HBCIProviderFields& provider) {
  // The account is built as startHbciPinForProviderFields builds it, an empty country string for
  // country 0 included, so this finds the PIN the prompt saved. No window is opened.
  const QString account = KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
      provider.userID, provider.bankID, countryString(provider.countryID));
  if (account.isEmpty()) return QString();
  const QString pin = KvKeychainController::getPasswordForServiceAccount(
      KvKeychainController::hbciPinServiceName(), account);
  // Turns an empty PIN into a null string, so that "none" has a single form.
  return pin.isEmpty() ? QString() : pin;
}

// The general warning alone. savePasswordKeyChainServiceKeyChainAccount hangs the keychain's
// reason below it as a sub-error, and keychainFailureText reads it from there.
KvErrorPtr KvPasswordController::keychainWarning() {
  return KvError::warningWithTitleDescription(
      kvp::tr("_SECURITY_SAVE_TO_KEYCHAIN_ERROR_TITLE"),
      kvp::tr("_SECURITY_SAVE_TO_KEYCHAIN_ERROR_DESCRIPTION"));
}

KvErrorPtr KvPasswordController::savePasswordKeyChainServiceKeyChainAccount(
    const QString& secret, const QString& service, const QString& account) {
  // Null stands for "no warning": it comes back after a successful save and also when there was
  // nothing to save or no place for it.
  if (secret.isEmpty() || service.isEmpty() || account.isEmpty()) return nullptr;
  // The store keeps an existing item: replace it so the newest secret is the one remembered.
  KvKeychainController::deletePasswordForServiceAccount(service, account);
  KvErrorPtr reason;
  if (KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(service, account, secret,
                                                                         &reason))
    return nullptr;
  // What the keychain said goes along: the notice names it.
  KvErrorPtr warning = keychainWarning();
  if (reason) warning->addSubError(reason);
  return warning;
}

QString KvPasswordController::keychainFailureText(const KvErrorPtr& warning) {
  // Of several sub-errors the last one with a description wins. A null warning, or one without
  // such a sub-error, leads to the text about the missing service.
  QString reason;
  if (warning)
    for (const KvErrorPtr& sub : warning->subErrors())
      if (sub && !sub->error_description().isEmpty()) reason = sub->error_description();
  // No service answers at all: the one case the password file is the way out of.
  if (reason.isEmpty() || reason == kvp::tr("_ERROR_KEYCHAIN_UNAVAILABLE"))
    return kvp::tr("_KEYCHAIN_NO_SERVICE_NOTICE");
  return kvp::tr("_KEYCHAIN_STORE_FAILED_NOTICE").arg(reason);
}

// ---- The window --------------------------------------------------------------------------------

KvPasswordController::KvPasswordController(QWidget* parent, const QString& title,
                                           const QString& description, const QImage& image,
                                           bool okButtonEnabled)
    : okStartsDisabled_(!okButtonEnabled) {
  // The hints ask for a title but no close button; a Close event can still arrive and is handled
  // in eventFilter.
  const Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  // Never a child of a menu or pop-over: it would go with it, unanswered.
  ownedWindow_ = std::make_unique<QWidget>(KvWorkWindow::of(parent), flags);
  // A guarded second handle: it turns null when the parent window deletes this one, which
  // ownedWindow_ cannot notice. The code tests window_ for that reason.
  window_ = ownedWindow_.get();
  window_->setObjectName(QStringLiteral("KvPasswordWindow"));
  KvWorkWindow::markAsPrompt(window_);
  // The window it is shown for may go first (a merge window at the end of its run): the
  // question then stands on its own. Should it still go along, nobody can answer any more: it
  // ends as cancelled instead of waiting for ever.
  if (QWidget* owner = window_->parentWidget()) {
    owner_ = owner;
    // eventFilter waits for the owner's Hide event, the moment at which standOnItsOwn has to cut
    // the tie.
    owner->installEventFilter(this);
  }
  // After the loop has quit, startPasswordDialogForWindow finds window_ null and answers with a
  // cancel.
  QObject::connect(window_, &QObject::destroyed, this, [this] {
    code_ = Cancel;
    if (loop_) loop_->quit();
  });
  window_->setWindowTitle(title);
  window_->setFixedSize(kWidth, kHeight);
  window_->setAutoFillBackground(true);
  kvp::ThemePalette::follow(window_);
  QPalette palette = window_->palette();
  palette.setColor(
      QPalette::Window,
      KvColor::colorWithName(QStringLiteral("kavaroOsxAlertBackgroundColor")).systemColor());
  window_->setPalette(palette);
  // Lets eventFilter turn Close and Escape into a cancel.
  window_->installEventFilter(this);

  // A description longer than its two lines makes the window taller: nothing is cut off.
  int height = kHeight;
  KvLabel* label = nullptr;
  if (!description.isEmpty()) {
    label = new KvLabel(QRectF(fromBottom(61, 112, kWidth - 78, 34)), window_);
    label->setObjectName(QStringLiteral("description"));
    label->setFont(kvp::FontTable::systemFont(13));
    label->setTextColor(KvColor::colorWithName(QStringLiteral("kavaroSubTextColor")));
    label->setLineBreakMode(0);  // wrapped at words, as measured
    label->setText(description);
    // A description that needs 50 makes the window 160 + 16 = 176 high; the label then gets 176 -
    // 126 = 50 and keeps its top at 176 - 112 - 50 = 14. One that needs 34 or less leaves the
    // window at 160.
    const int needed = int(std::ceil(label->currentNeededSizeForWidth(kWidth - 78).height()));
    height += std::max(0, needed - 34);
    label->setFrame(QRectF(fromBottom(61, 112, kWidth - 78, height - 126, height)));
  }
  // The lower edge of the fixed contents. The wait line and the keychain notice are placed from
  // here down, and the window returns to this height when a wait ends without a notice.
  contentHeight_ = height;
  window_->setFixedSize(kWidth, height);
  if (!image.isNull()) {
    // At the top beside the description, however tall that is.
    auto* picture = new KvImageView(QRectF(fromBottom(17, 111, 32, 32)), window_);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setImage(image);
  }
  // From here on the real height is passed, so the field, the checkbox and the buttons move down
  // with a long description: at height 176 the field's top is 77 instead of 61.
  field_ = new KvOsxSecureTextField(window_);
  field_->setObjectName(QStringLiteral("secureField"));
  field_->setGeometry(fromBottom(20, 77, kWidth - 40, 22, height));
  field_->setFont(kvp::FontTable::systemFont(13));
  checkbox_ = new KvCheckbox(QRectF(fromBottom(20, 52, kWidth - 40, 18, height)), window_);
  checkbox_->setObjectName(QStringLiteral("saveToKeychain"));
  checkbox_->setTitleFont(kvp::FontTable::systemFont(13));
  checkbox_->setTitle(kvp::tr("_SECURITY_SAVE_TO_KEYCHAIN"));
  checkbox_->setState(0);

  // The tag is the code that run returns once the button has been clicked, so it must match a case
  // in startPasswordDialogForWindow.
  auto makeButton = [this](const QRect& frame, const QString& text, int tag, const char* name) {
    auto* button = new KvButton(QRectF(frame), window_);
    button->setObjectName(QString::fromLatin1(name));
    button->setControlType(0);
    button->setText(text);
    button->setTag(tag);
    button->setActionForTarget(
        QStringLiteral("messageBoxButtonClicked:"), this,
        [this, button](const QVariant&) { messageBoxButtonClicked(*button); });
    return button;
  };
  ok_ = makeButton(fromBottom(kWidth - 144, 12, 132, 24, height), kvp::tr("_OK"), Ok, "okButton");
  ok_->setKeyEquivalent(QStringLiteral("\r"));
  cancel_ = makeButton(fromBottom(kWidth - 286, 12, 132, 24, height), kvp::tr("_CANCEL"), Cancel,
                       "cancelButton");
  // Character 27 is Escape. eventFilter answers an Escape key press that reaches the window itself
  // in the same way.
  cancel_->setKeyEquivalent(QString(QChar(27)));
  QWidget::setTabOrder(field_, checkbox_);
  QWidget::setTabOrder(checkbox_, ok_);
  QWidget::setTabOrder(ok_, cancel_);
  // Connected just for prompts whose OK depends on the text. Elsewhere OK stays enabled over an
  // empty field, and pressing it then ends as a cancel.
  if (okStartsDisabled_) {
    ok_->setEnabled(false);
    QObject::connect(field_.data(), &QLineEdit::textChanged, this,
                     [this] { controlTextDidChange(); });
  }
}

KvOsxSecureTextField* KvPasswordController::secureField() const { return field_; }
KvCheckbox* KvPasswordController::saveCheckbox() const { return checkbox_; }
KvButton* KvPasswordController::okButton() const { return ok_; }
KvButton* KvPasswordController::cancelButton() const { return cancel_; }
// The notice and its two buttons are made by showKeychainNotice and the wait line by the first
// wait, so callers must expect null before that.
KvLabel* KvPasswordController::keychainNotice() const { return notice_; }
KvLabel* KvPasswordController::waitLine() const { return waitLine_; }
KvButton* KvPasswordController::useFileStoreButton() const { return useFile_; }
KvButton* KvPasswordController::withoutRememberingButton() const { return without_; }
QWidget* KvPasswordController::window() const { return window_; }

KvPasswordController::~KvPasswordController() {
  // Should the controller go while run is still in its loop, this ends the loop; run then sees
  // through its guarded pointer that no member may be touched.
  if (loop_) loop_->quit();
  if (owner_) owner_->removeEventFilter(this);
  if (window_) {
    window_->removeEventFilter(this);
    // ownedWindow_ deletes the window while the members are being destroyed but the QObject base
    // still lives. Without the disconnect the window's destroyed signal would run the
    // constructor's handler on members that are going or gone.
    window_->disconnect(this);
  }
  if (!window_) (void)ownedWindow_.release();  // its parent window went first and took it along
}

void KvPasswordController::controlTextDidChange() {
  // The timer counts as well: typing during a wait must not bring OK back early. showWait looks at
  // the text again when the wait is over.
  if (ok_ && field_) ok_->setEnabled(!field_->text().isEmpty() && !waitTimer_.isActive());
}

// Called once before the prompt opens and then by each tick of waitTimer_. It starts and stops
// that timer itself, so the timer's state tells the other methods whether a wait is on. Without a
// secondsToWait_ function the wait is zero.
void KvPasswordController::showWait() {
  const int seconds = secondsToWait_ ? secondsToWait_() : 0;
  if (seconds <= 0) {
    waitTimer_.stop();
    // isHidden asks about the line itself; isVisible would also be false while the window has not
    // been shown yet.
    if (waitLine_ && !waitLine_->isHidden()) {
      waitLine_->hide();
      // With the keychain notice showing, the height belongs to the notice and must stay.
      if (!notice_) window_->setFixedSize(kWidth, contentHeight_);
    }
    // OK returns at once if the prompt started with it enabled, otherwise just when the field has
    // text.
    if (ok_ && field_) ok_->setEnabled(!okStartsDisabled_ || !field_->text().isEmpty());
    return;
  }
  if (!waitLine_) {
    waitLine_ = new KvLabel(QRectF(20, contentHeight_, kWidth - 40, 20), window_);
    waitLine_->setObjectName(QStringLiteral("waitLine"));
    waitLine_->setFont(kvp::FontTable::systemFont(12));
    waitLine_->setLineBreakMode(0);  // wrapped at words, as measured
  }
  waitLine_->setText(kvp::trCount("_DB_PASSWORD_WAIT", seconds).arg(seconds));
  // Below the buttons, as the keychain notice: the field and its text stay where they are.
  const int lineHeight = int(std::ceil(waitLine_->currentNeededSizeForWidth(kWidth - 40).height()));
  waitLine_->setFrame(QRectF(20, contentHeight_, kWidth - 40, lineHeight));
  // Contents of 160 and a line of 16 give a window 188 high, the last 12 being the margin below
  // the line.
  window_->setFixedSize(kWidth, contentHeight_ + lineHeight + 12);
  waitLine_->show();
  if (ok_) ok_->setEnabled(false);
  // The count is read from the clock on every tick, so a late tick never shows a wrong number.
  if (!waitTimer_.isActive()) waitTimer_.start();
}

void KvPasswordController::messageBoxButtonClicked(KvButton& sender) {
  if (sender.tag() == Ok && waitTimer_.isActive()) return;  // OK waits, whatever pressed it
  // A tag below 1 becomes -1, the value run starts from.
  code_ = sender.tag() < 1 ? -1 : int(sender.tag());
  if (loop_) loop_->quit();
}

// Makes the notice and its buttons on the first call and afterwards changes just the text, the
// frames and the window's height. With fileStoreChosen the failure text is not used and the offer
// of the password file is hidden, which leaves going on without remembering.
void KvPasswordController::showKeychainNotice(bool fileStoreChosen, const QString& failure) {
  if (!notice_) {
    notice_ = new KvLabel(QRectF(20, contentHeight_, kWidth - 40, 40), window_);
    notice_->setObjectName(QStringLiteral("keychainNotice"));
    notice_->setFont(kvp::FontTable::systemFont(12));
    notice_->setLineBreakMode(0);  // wrapped at words, as measured
    auto makeButton = [this](const QRect& frame, const QString& text, int tag, const char* name) {
      auto* button = new KvButton(QRectF(frame), window_);
      button->setObjectName(QString::fromLatin1(name));
      button->setControlType(0);
      button->setText(text);
      button->setTag(tag);
      button->setActionForTarget(
          QStringLiteral("messageBoxButtonClicked:"), this,
          [this, button](const QVariant&) { messageBoxButtonClicked(*button); });
      // A child added to a window that is already showing stays hidden until it is shown itself.
      button->show();
      return button;
    };
    // The top of 0 is provisional for both buttons: their place depends on the height of the
    // notice, measured below.
    useFile_ = makeButton(QRect(kWidth - 232, 0, 220, 24), kvp::tr("_KEYCHAIN_USE_PASSWORD_FILE"),
                          UseFileStore, "useFileStoreButton");
    without_ = makeButton(QRect(kWidth - 464, 0, 220, 24),
                          kvp::tr("_KEYCHAIN_CONTINUE_WITHOUT_REMEMBERING"), WithoutRemembering,
                          "withoutRememberingButton");
    notice_->show();
  }
  notice_->setText(fileStoreChosen ? kvp::tr("_KEYCHAIN_PASSWORD_FILE_FAILED") : failure);
  // The window grows by what the notice needs, its buttons below it.
  const int noticeHeight = int(std::ceil(notice_->currentNeededSizeForWidth(kWidth - 40).height()));
  notice_->setFrame(QRectF(20, contentHeight_, kWidth - 40, noticeHeight));
  // Contents of 160 and a notice of 40 put the buttons at 208 and make the window 208 + 24 + 12 =
  // 244 high.
  const int buttonsTop = contentHeight_ + noticeHeight + 8;
  // Counted from the right edge: this button spans 248 to 468 and the other 16 to 236, so they
  // stand 12 apart and 12 from the edge.
  useFile_->setFrame(QRectF(kWidth - 232, buttonsTop, 220, 24));
  without_->setFrame(QRectF(kWidth - 464, buttonsTop, 220, 24));
  window_->setFixedSize(kWidth, buttonsTop + 24 + 12);
  useFile_->setVisible(!fileStoreChosen);
}

QImage KvPasswordController::keysPicture() { return promptSymbol(QStringLiteral("svg/keys.svg")); }

void KvPasswordController::showInFront() {
  // Runs at the start of each round and again when the prompt loses its owner, so modality and
  // position follow from the parent and the size the window has now. In a later round typeInto
  // finds no hold waiting for a field and does nothing.
  QWidget* window = window_;
  if (window->parentWidget()) {
    // Blocks just the window it belongs to and its ancestors; without a parent the prompt has to
    // block the whole application.
    window->setWindowModality(Qt::WindowModal);
    const QRect area = window->parentWidget()->frameGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
  } else {
    window->setWindowModality(Qt::ApplicationModal);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      window->move(screen->availableGeometry().center() -
                   QPoint(window->width() / 2, window->height() / 2));
  }
  window->show();
  window->raise();
  window->activateWindow();
  // Kept in the field while the window manager activates windows around it.
  KvPromptFocus::focusFirstField(field_);
  // The keys typed since the password was asked for, when they were held for this field.
  KvNameTypeAhead::typeInto(field_);
}

void KvPasswordController::standOnItsOwn() {
  // The owner is let go even if the window turns out to be gone or without a parent, so its later
  // events no longer come here.
  if (owner_) owner_->removeEventFilter(this);
  owner_ = nullptr;
  if (!window_ || !window_->parentWidget()) return;
  // setParent hides the window, so showInFront can show it again with its new modality; Qt does
  // not apply a changed modality to a visible window. The flags are passed along because
  // reparenting without them would reset them.
  window_->setParent(nullptr, window_->windowFlags());
  showInFront();
}

int KvPasswordController::run() {
  showInFront();
  // Clears the code of the round before, as the same controller is run again after a keychain
  // notice.
  code_ = -1;
  // The nested loop handles whatever events come, which may include the end of this controller.
  // After that not even loop_ may be reset.
  const QPointer<KvPasswordController> alive(this);
  QEventLoop loop;
  loop_ = &loop;
  loop.exec(QEventLoop::DialogExec);
  if (!alive) return Cancel;
  // The loop lives on this stack frame; a handler that runs later must find null here, not a
  // dangling pointer.
  loop_ = nullptr;
  return code_;
}

bool KvPasswordController::startPasswordDialogForWindow(QWidget* window, const QString& title,
                                                        const QString& description,
                                                        const QImage& image, const QString& service,
                                                        const QString& account, KvErrorPtr* error,
                                                        const Answer& answer, bool okButtonEnabled,
                                                        const std::function<int()>& secondsToWait) {
  // The password typed while its window is being made goes into its field.
  KvNameTypeAhead::holdKeysForComingField();
  // One controller for all rounds of the question: the typed text, the checkbox and a notice
  // survive from one run to the next.
  KvPasswordController controller(window, title, description, image, okButtonEnabled);
  // Nowhere to remember the password: no offer to.
  if ((service.isEmpty() || account.isEmpty()) && controller.checkbox_)
    controller.checkbox_->hide();
  if (secondsToWait) {
    controller.secondsToWait_ = secondsToWait;
    controller.waitTimer_.setInterval(250);
    QObject::connect(&controller.waitTimer_, &QTimer::timeout, &controller,
                     [&controller] { controller.showWait(); });
    // Called before the window is shown, so a wait already due has its line and its disabled OK
    // from the start. It also starts the timer.
    controller.showWait();
  }
  QString secret;
  bool deliver = false;
  // Each pass is one answer from the user. A failed save before the password file was chosen asks
  // again; the other outcomes end the loop, with deliver choosing between result and cancel.
  for (bool asking = true; asking;) {
    const int code = controller.run();
    // The window went with its parent. deliver is still false here, so the caller gets a cancel.
    if (!controller.window_) break;
    switch (code) {
      case Ok:
      case UseFileStore: {
        secret = controller.field_ ? controller.field_->text() : QString();
        // An empty field gives nothing to deliver: OK then ends as a cancel.
        if (secret.isEmpty()) {
          asking = false;
          break;
        }
        const bool wantsSave = controller.checkbox_ && controller.checkbox_->isON() &&
                               !service.isEmpty() && !account.isEmpty();
        // This also respects a box unticked after the notice appeared: the password is delivered
        // unsaved, and the store setting stays as it was even if the file button was pressed.
        if (!wantsSave) {
          deliver = true;
          asking = false;
          break;
        }
        kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
        // Written before fileChosen is read back, so a save that fails after this choice goes to
        // the caller's error instead of bringing up the notice again. The setting stays in force
        // for later prompts.
        if (code == UseFileStore)
          defaults.setObjectForKey(QStringLiteral("file"), KvKeychainController::kStoreSettingKey);
        const bool fileChosen =
            defaults.stringForKey(KvKeychainController::kStoreSettingKey) == QLatin1String("file");
        const KvErrorPtr warning =
            savePasswordKeyChainServiceKeyChainAccount(secret, service, account);
        if (!warning) {
          deliver = true;
          asking = false;
        } else if (!fileChosen) {
          // No keychain service: the user picks the password file or goes on without it.
          kvp::SecureBuffer::wipe(secret);
          // The field keeps its text and the next round reads it again, so the user need not
          // retype it after picking a button.
          controller.showKeychainNotice(false, keychainFailureText(warning));
        } else {
          // The password is usable although it could not be remembered: it is delivered, and the
          // warning travels beside it through error if the caller gave one.
          if (error) KvError::chainError(error, warning);
          deliver = true;
          asking = false;
        }
        break;
      }
      case WithoutRemembering:
        // The checkbox is not asked here, so a ticked box does not lead to another attempt at
        // saving.
        secret = controller.field_ ? controller.field_->text() : QString();
        deliver = !secret.isEmpty();
        asking = false;
        break;
      // Cancel, Escape, Close and the starting value -1 end here with deliver still false.
      default:
        asking = false;
        break;
    }
  }
  // Clearing and hiding come before the delivery: a callback that opens a window of its own or
  // takes long does not have the prompt in its way.
  if (controller.field_) controller.field_->setText(QString());
  if (controller.window_) controller.window_->hide();
  if (deliver) {
    deliverResult(answer, secret);
  } else {
    deliverCancel(answer);
  }
  // After the callback, which was given this string.
  kvp::SecureBuffer::wipe(secret);
  // True says that the question was dealt with, cancelled or not; the outcome itself reaches the
  // caller through the callbacks.
  return true;
}

// Serves two objects: the owner, whose hiding would take the prompt off the screen, and the
// prompt's window, whose Close and Escape become a cancel. Other events pass on untouched.
bool KvPasswordController::eventFilter(QObject* watched, QEvent* event) {
  // Hide events from the window system, as on minimising, are spontaneous and leave the prompt
  // with its owner. One caused by the program while the loop waits detaches it, so that the
  // question can still be answered.
  if (watched == owner_.data() && loop_ && event->type() == QEvent::Hide && !event->spontaneous() &&
      !owner_->isVisible())
    standOnItsOwn();
  if (watched == window_.data()) {
    if (event->type() == QEvent::Close) {
      // The window must outlive the loop, since the field is still cleared through it;
      // startPasswordDialogForWindow hides it afterwards.
      event->ignore();
      code_ = Cancel;
      if (loop_) loop_->quit();
      return true;
    }
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      code_ = Cancel;
      if (loop_) loop_->quit();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
