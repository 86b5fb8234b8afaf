/*
 * Builds and runs a message box: a tree of errors, a question with optional input fields, or a
 * choice from a pop-up. The constructors create the window and its views, and myLayout sizes
 * everything from the content. It appears as a sheet on a holder window or as an application-modal
 * window with its own event loop. A button press runs in three steps:
 * actionWillBePerformedByButton checks the input and closes, the button's action informs delegate,
 * handler and dialog queue, and actionWasPerformedByButton wipes secrets. Button roles settle
 * which button Return and Escape press. While shown, the alert owns itself through self_, which
 * close gives up.
 */
#include "KvAlert.h"

#include "KvPromptFocus.h"
#include "KvDeferredRelease.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QEventLoop>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <openssl/crypto.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "FontTable.h"
#include "KvButton.h"
#include "KvCUserDialogManager.h"
#include "KvColor.h"
#include "KvGradient.h"
#include "KvImage.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMenuItem.h"
#include "KvOsxScroller.h"
#include "KvOsxSecureTextField.h"
#include "KvPopUpButton.h"
#include "KvScrollView.h"
#include "KvSheetQueueCtrl.h"
#include "KvSingleErrorView.h"
#include "KvView.h"
#include "KvWorkWindow.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "ThemePalette.h"
#include "SecureBuffer.h"

namespace {

constexpr double kAlertWidth = 500;
constexpr double kAlertHeight = 300;
constexpr double kButtonAreaHeight = 44;
// The cap includes the buttons: with one button row of 42 the content shows at most 258 before it
// scrolls.
constexpr double kMaxAlertHeight = 300;
constexpr double kFadeHeight = 20;
// These names also identify the alert's own buttons: okButton, cancelButton and isKnownAction
// compare actionName with them.
const char* const kOkAction = "okButtonAction";
const char* const kCancelAction = "cancelButtonAction";

KvColor alertBackground() { return KvColor::kavaroOsxAlertBackgroundColor(); }

std::shared_ptr<SVGData> alertIcon(const QString& name) {
  auto svg = SVGData::svgNamed(name);
  if (!svg) return nullptr;
  svg->setMainColor(KvColor::grayColor().colorWithNewAlpha(0.15).systemColor());
  svg->setBorderColor(KvColor::grayColor().systemColor());
  return svg;
}

// The button named for Return: the one with that key equivalent.
KvButton* returnKeyButton(const QList<QPointer<KvButton>>& buttons) {
  for (const QPointer<KvButton>& button : buttons)
    if (button && button->isDefaultButton()) return button;
  return nullptr;
}

// The way out Escape chooses: the button with that key equivalent, the alert's own Cancel, a
// button titled Cancel, or a lone button (an error's OK); in an alert that only tells something,
// its default button (its Close beside offers such as a similar order).
KvButton* escapeKeyButton(const QList<QPointer<KvButton>>& buttons, KvButton* cancel,
                          bool tellsOnly = false) {
  const QString escape(QChar(27));
  for (const QPointer<KvButton>& button : buttons)
    if (button && button->keyEquivalent() == escape) return button;
  if (cancel) return cancel;
  const QString cancelTitle = kvp::tr("_CANCEL");
  for (const QPointer<KvButton>& button : buttons)
    if (button && button->text() == cancelTitle) return button;
  if (buttons.size() == 1) return buttons.constFirst().data();
  // Null means Escape presses nothing: a question with several buttons and no recognisable way out
  // has to be answered by one of its buttons.
  return tellsOnly ? returnKeyButton(buttons) : nullptr;
}

// Gives Return and Escape to the buttons that take them when an error's buttons named no keys:
// Return to its OK button, else to its first button that is not the way out. A lone button (an
// error's own OK, added as a plain button) is both: it takes Return, and Escape still finds it.
void assignMissingKeyEquivalents(const QList<QPointer<KvButton>>& buttons, KvButton* okButton) {
  // The way out is looked up first so that Return does not land on it. With Delete and Cancel and
  // no OK button, Cancel gets Escape and Delete gets Return; settleKeys takes Return away again if
  // Delete has the destructive role.
  KvButton* escape = escapeKeyButton(buttons, nullptr);
  if (escape && escape->keyEquivalent().isEmpty() && buttons.size() > 1)
    escape->setKeyEquivalent(QString(QChar(27)));
  if (returnKeyButton(buttons) || buttons.isEmpty()) return;
  KvButton* chosen = okButton;
  for (const QPointer<KvButton>& button : buttons)
    if (!chosen && button && (button != escape || buttons.size() == 1)) chosen = button;
  // A chosen button that already has a key keeps it. No button then carries Return, and
  // defaultButton falls back to the way out.
  if (chosen && chosen->keyEquivalent().isEmpty()) chosen->setKeyEquivalent(QStringLiteral("\r"));
}

}  // namespace

// ---- Construction ------------------------------------------------------------------------------

KvAlert::KvAlert(const KvErrorPtr& error) {
  // Makes myLayout choose layoutError over layoutAlert, so it has to be set before the first
  // layout.
  isKvError_ = true;
  createContentAndScrollViews();
  // A null error is replaced by one of type 0, so the code below can read it without checks. Type
  // 0 matches no title case here and no icon case in addErrorRows.
  const KvErrorPtr shown = error ? error : KvError::initWithType(0);
  const auto definitions = shown->buttonDefinitions();
  if (!definitions.isEmpty()) {
    KvButton* okButton = nullptr;
    for (const auto& definition : definitions) {
      KvButton* button =
          createButton(definition->name(), definition->shortName(), definition->target(),
                       definition->action(), definition->mode());
      if (definition->parameterObject().isValid())
        button->setParameterObject(definition->parameterObject());
      if (!definition->keyEquivalent().isEmpty())
        button->setKeyEquivalent(definition->keyEquivalent());
      // This only logs. The key itself is removed by settleKeys, which addButton reaches when it
      // hands over the role.
      if (button->isDefaultButton() && definition->role() == KvErrorButtonDefinition::Destructive)
        qWarning() << "alert: Return refused to a button that deletes, discards, sends or "
                      "overwrites:"
                   << definition->name();
      if (!okButton && definition->mode() == KvErrorButtonDefinition::OkButton) okButton = button;
      addButton(button, definition->role());
    }
    // The order matters: missing keys are filled in first, and settleKeys then has the last word,
    // as the step before may just have given Return to a destructive button.
    assignMissingKeyEquivalents(buttons_, okButton);
    settleKeys();
    configureButtonsKeyViewLoop();
  } else {
    KvButton* ok = createButton(kvp::tr("_OK"), QString(), nullptr, nullptr, 1);
    ok->setKeyEquivalent(QStringLiteral("\r"));
    addButton(ok);
  }
  addErrorRows(shown, 0);
  tellsOnly_ = shown->type() == KvError::Information;
  switch (shown->type()) {
    case 32:
      windowTitle_ = kvp::tr("_ERROR");
      break;
    case 8:
      windowTitle_ = kvp::tr("_INFORMATION");
      break;
    case 16:
      windowTitle_ = kvp::tr("_WARNING");
      break;
    case 64:
      windowTitle_ = kvp::tr("_QUESTION");
      break;
    default:
      break;
  }
  myLayout();
}

KvAlert::KvAlert(const QString& title, const QString& description, bool showCancel,
                 KvAlertProtocol* delegate, const QVariant& contextInfo, int fieldCount,
                 const QList<bool>& secureFields, const QString& presetText, int presetIndex,
                 const QString& placeholder, int placeholderIndex)
    : delegate_(delegate), contextInfo_(contextInfo) {
  createContentAndScrollViews();
  initPlain(title, description, showCancel, fieldCount, secureFields, presetText, presetIndex,
            placeholder, placeholderIndex);
  myLayout();
}

KvAlert::KvAlert(const QString& title, const QString& description,
                 const QMap<qint64, QString>& items, std::optional<qint64> preselectTag,
                 KvAlertProtocol* delegate, const QVariant& contextInfo)
    : delegate_(delegate), contextInfo_(contextInfo) {
  createContentAndScrollViews();
  initPlain(title, description, true, 0, {}, QString(), -1, QString(), -1);
  popUp_ = new KvPopUpButton(QRectF(20, 20, kAlertWidth - 40, 22));
  // Shown sorted by title so the user finds an entry; equal titles keep their tag order.
  QList<std::pair<QString, qint64>> sorted;
  // QMap iterates by key, so the pairs arrive in ascending tag order, which the stable sort below
  // relies on for equal titles.
  for (auto it = items.cbegin(); it != items.cend(); ++it) sorted.append({it.value(), it.key()});
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return QString::localeAwareCompare(a.first, b.first) < 0;
  });
  for (const auto& [itemTitle, tag] : sorted) {
    auto* item = new KvMenuItem(itemTitle);
    item->setTag(tag);
    popUp_->addItem(item);
  }
  if (preselectTag && *preselectTag >= 0 && *preselectTag < items.size())
    popUp_->selectItemWithTag(*preselectTag);
  errorView_->addSubview(popUp_);
  myLayout();
}

KvAlert::~KvAlert() {
  // window_ is destroyed as a member after this body, while the QObject part still exists. Its
  // destroyed signal would therefore still reach the handler and run the queue call and
  // releaseSelf on a dying alert.
  if (windowGuard_) QObject::disconnect(windowGuard_.data(), nullptr, this, nullptr);
  // The buttons belong to the window's view tree and outlive this body, so they must not keep a
  // pointer to the alert as their delegate.
  for (const QPointer<KvButton>& button : buttons_)
    if (button) button->setButtonDelegate(nullptr);
  // Ends a loop that showModal or showInWindowWithInformation may still be running, as its caller
  // would otherwise stay blocked.
  if (loop_) loop_->quit();
  if (window_) {
    // When Qt deleted the window with its parent, windowGuard_ is null while window_ still holds
    // the old address. Releasing it prevents a second delete.
    if (!windowGuard_) {
      // Its parent window went first and took it along.
      (void)window_.release();
    } else {
      window_->removeEventFilter(this);
      if (window_->parentWidget()) window_->setParent(nullptr);
    }
  }
}

// Builds the view tree: the main view holds errorScrollView_ around errorView_ for the content and
// buttonScrollView_ around buttonView_ for the buttons. An inner view may be taller than the part
// its scroll view shows; myLayout works out both sizes.
void KvAlert::createContentAndScrollViews() {
  window_ = std::make_unique<QWidget>(nullptr,
                                      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Two handles on one window: window_ owns it, while windowGuard_ turns null when Qt deletes it
  // along with a parent and so tells whether it still exists.
  windowGuard_ = window_.get();
  window_->setObjectName(QStringLiteral("KvAlertWindow"));
  KvWorkWindow::markAsPrompt(window_.get());
  window_->setAttribute(Qt::WA_TranslucentBackground);
  kvp::ThemePalette::follow(window_.get());
  window_->installEventFilter(this);

  mainContextView_ = new KvView(QRectF(0, 0, kAlertWidth, kAlertHeight), window_.get());
  mainContextView_->setAutoresizingMask(18);
  // The window is translucent: what no view paints (the scroll bar's strip) would show through,
  // as black on a desktop without a compositor.
  mainContextView_->setBackgroundColor(alertBackground());

  errorScrollView_ = new KvScrollView(mainContextView_->bounds());
  errorScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  errorScrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mainContextView_->addSubview(errorScrollView_);

  errorView_ = new KvView(errorScrollView_->bounds());
  errorView_->setBackgroundColor(alertBackground());
  errorScrollView_->addSubviewScrollable(errorView_);

  // Kept in the scroll view from the start, hidden until the content overflows: a view without a
  // parent would be a window of its own that no one deletes.
  fadeView_ = new KvView(QRectF(0, 0, kAlertWidth, kFadeHeight), errorScrollView_);
  fadeView_->hide();
  fadeView_->setBackgroundGradient(
      KvGradient(alertBackground().colorWithNewAlpha(0), alertBackground()));
  // The fade lies over the lower edge of the content, so clicks have to pass through it to what is
  // beneath.
  fadeView_->setAttribute(Qt::WA_TransparentForMouseEvents);

  buttonScrollView_ =
      new KvScrollView(QRectF(0, kAlertHeight - kButtonAreaHeight, kAlertWidth, kButtonAreaHeight));
  buttonScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mainContextView_->addSubview(buttonScrollView_);
  buttonView_ = new KvView(buttonScrollView_->bounds());
  buttonView_->setBackgroundColor(alertBackground());
  buttonScrollView_->addSubviewScrollable(buttonView_);

  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  // A sheet's window goes with the window it was shown on, and every view of the alert with it;
  // no button is left to close the alert, so it lets go of itself.
  connect(window_.get(), &QObject::destroyed, this, [this] {
    // Still waited for in the dialog queue: answered as cancelled, so the next dialog comes.
    KvCUserDialogManager* manager = liveManager();
    // The manager is kept in a local and manager_ cleared before the call, so manager_ is already
    // empty while dialogCanceled runs.
    manager_ = nullptr;
    if (manager) manager->dialogCanceled(this);
    releaseSelf();
  });
}

void KvAlert::initPlain(const QString& title, const QString& description, bool showCancel,
                        int fieldCount, const QList<bool>& secureFields, const QString& presetText,
                        int presetIndex, const QString& placeholder, int placeholderIndex) {
  for (int i = 0; i < fieldCount; ++i) {
    // A list shorter than fieldCount leaves the remaining fields plain: with three fields and
    // {false, true}, the third is an ordinary QLineEdit.
    const bool secure = i < secureFields.size() && secureFields.at(i);
    QLineEdit* field = nullptr;
    if (secure) {
      // A secret is never preset nor hinted at.
      field = new KvOsxSecureTextField();
    } else {
      field = new QLineEdit();
      if (!presetText.isEmpty() && presetIndex == i) field->setText(presetText);
      if (!placeholder.isEmpty() && placeholderIndex == i) field->setPlaceholderText(placeholder);
    }
    field->setObjectName(secure ? QStringLiteral("secureField") : QStringLiteral("textField"));
    kvp::ThemePalette::follow(field);
    errorView_->addSubview(field);
    // textFields_ and fieldLabels_ grow together, one label per field. layoutAlert places the
    // fields only while both lists have the same size.
    textFields_.append(field);
    auto* label = new KvLabel();
    fieldLabels_.append(label);
    // Kept alive with the alert while it is in no view.
    label->setParent(errorView_);
    // Stays hidden, and takes no room in layoutAlert, until setDescriptionStringForTextField gives
    // it a text.
    label->hide();
  }
  titleLabel_ = new KvLabel();
  titleLabel_->setLineBreakMode(0);  // wrapped at words, as measured
  titleLabel_->setFont(kvp::FontTable::boldSystemFont(13));
  titleLabel_->setParent(errorView_);
  titleLabel_->hide();
  // The setter already runs a full layout here, before the description label and the buttons
  // exist, so layoutAlert and layoutButtons must cope with their absence.
  if (!title.isEmpty()) setTitleString(title);
  descriptionLabel_ = new KvLabel();
  descriptionLabel_->setLineBreakMode(0);  // wrapped at words, as measured
  descriptionLabel_->setParent(errorView_);
  descriptionLabel_->hide();
  if (!description.isEmpty()) setDescriptionString(description);
  // Without an action the mode alone decides the wiring: 1 leads to okButtonAction, and the 2 used
  // for Cancel below to cancelButtonAction.
  KvButton* ok = createButton(kvp::tr("_OK"), QString(), this, nullptr, 1);
  ok->setKeyEquivalent(QStringLiteral("\r"));
  addButton(ok);
  // layoutButtons fills a row from right to left, so OK, added first, stands rightmost with Cancel
  // to its left.
  if (showCancel) {
    KvButton* cancel = createButton(kvp::tr("_CANCEL"), QString(), this, nullptr, 2);
    cancel->setKeyEquivalent(QString(QChar(27)));
    addButton(cancel);
  }
}

// Adds a row for the error itself and then walks its sub-errors depth first, so that a cause
// appears directly below the error it belongs to. The level tells each row how deep it lies.
void KvAlert::addErrorRows(const KvErrorPtr& error, uint64_t level) {
  std::shared_ptr<SVGData> svg;
  QImage bitmap = error->image();
  // An image carried by the error takes precedence; the type's icon is looked up only when there
  // is none.
  if (bitmap.isNull()) {
    switch (error->type()) {
      case 8:
        svg = alertIcon(QStringLiteral("svg/alert_info.svg"));
        if (!svg) bitmap = KvImage::imageNamed(QStringLiteral("sign_info"));
        break;
      case 64:
        svg = alertIcon(QStringLiteral("svg/alert_question.svg"));
        break;
      case 32:
        svg = alertIcon(QStringLiteral("svg/alert_error.svg"));
        break;
      case 16:
        svg = alertIcon(QStringLiteral("svg/alert_warning.svg"));
        break;
      default:
        break;
    }
  }
  auto* row = new KvSingleErrorView(QRectF(0, 0, kAlertWidth - 40, 20), svg, bitmap, error->title(),
                                    error->error_description(), error->solution());
  row->setErrorLevel(level);
  errorRows_.append(row);
  errorView_->addSubview(row);
  // The depth is bounded: a tree built with a cycle stops instead of recursing forever.
  if (level >= 32) return;
  // Levels 0 to 32 get rows, 33 in depth, because the check above comes after the row has been
  // added.
  for (const KvErrorPtr& sub : error->subErrors())
    if (sub) addErrorRows(sub, level + 1);
}

// ---- Shortcuts ---------------------------------------------------------------------------------

void KvAlert::showModalWithError(const KvErrorPtr& error) {
  // The alert has to be owned by a shared_ptr: retainSelf and the holds around the event loops
  // come from weak_from_this and would be empty for an alert on the stack.
  auto alert = std::make_shared<KvAlert>(error);
  alert->showModal();
}

std::shared_ptr<KvAlert> KvAlert::showWithError(const KvErrorPtr& error) {
  auto alert = std::make_shared<KvAlert>(error);
  // The caller may drop the returned pointer once the alert is on screen, as it then holds itself
  // until close.
  alert->show();
  return alert;
}

std::shared_ptr<KvAlert> KvAlert::showWithErrorForDialogManager(const KvErrorPtr& error,
                                                                KvCUserDialogManager* manager) {
  auto alert = std::make_shared<KvAlert>(error);
  // With a manager the alert is registered instead of being shown from here. If the manager
  // refuses it, the result is null and the alert is dropped, so a caller has to check.
  if (manager) {
    if (!alert->runWithDialogManager(manager)) return nullptr;
  } else {
    alert->show();
  }
  return alert;
}

std::shared_ptr<KvAlert> KvAlert::showWithTitleDescription(const QString& title,
                                                           const QString& description) {
  auto alert = std::make_shared<KvAlert>(title, description, false);
  alert->show();
  return alert;
}

std::shared_ptr<KvAlert> KvAlert::showWithTitleDescriptionTarget(const QString& title,
                                                                 const QString& description,
                                                                 KvAlertProtocol* delegate,
                                                                 const QVariant& contextInfo) {
  auto alert = std::make_shared<KvAlert>(title, description, true, delegate, contextInfo);
  alert->show();
  return alert;
}

std::shared_ptr<KvAlert> KvAlert::showWithTitleDescriptionFields(
    const QString& title, const QString& description, int fieldCount,
    const QList<bool>& secureFields, bool hideCancel, KvAlertProtocol* delegate,
    const QVariant& contextInfo, const QString& presetText, int presetIndex) {
  auto alert = std::make_shared<KvAlert>(title, description, !hideCancel, delegate, contextInfo,
                                         fieldCount, secureFields, presetText, presetIndex);
  alert->show();
  return alert;
}

// ---- Content -----------------------------------------------------------------------------------

KvLabel* KvAlert::titleLabel() const { return titleLabel_; }
KvLabel* KvAlert::descriptionLabel() const { return descriptionLabel_; }
KvPopUpButton* KvAlert::popUpButton() const { return popUp_; }
KvImageView* KvAlert::imageView() const { return imageView_; }
QWidget* KvAlert::window() const { return windowGuard_; }

QString KvAlert::titleString() const { return titleLabel_ ? titleLabel_->text() : QString(); }

// Does nothing in an alert built from an error: that one has no title label, as its rows carry the
// titles.
void KvAlert::setTitleString(const QString& title) {
  if (!titleLabel_) return;
  titleLabel_->setText(title);
  titleLabel_->setVisible(!title.isEmpty());
  myLayout();
}

QString KvAlert::descriptionString() const {
  return descriptionLabel_ ? descriptionLabel_->text() : QString();
}

void KvAlert::setDescriptionString(const QString& description) {
  if (!descriptionLabel_) return;
  descriptionLabel_->setText(description);
  descriptionLabel_->setVisible(!description.isEmpty());
  myLayout();
}

// An index out of range or a field that is already gone gives a null string, which lets
// actionWillBePerformedByButton ask for a second field without checking the count.
QString KvAlert::textForTextField(int index) const {
  if (index < 0 || index >= textFields_.size() || !textFields_.at(index)) return QString();
  return textFields_.at(index)->text();
}

void KvAlert::setTextForTextField(const QString& text, int index) {
  if (index < 0 || index >= textFields_.size() || !textFields_.at(index)) return;
  textFields_.at(index)->setText(text.isNull() ? QString(QLatin1String("")) : text);
}

QString KvAlert::descriptionStringForTextField(int index) const {
  if (index < 0 || index >= fieldLabels_.size() || !fieldLabels_.at(index)) return QString();
  return fieldLabels_.at(index)->text();
}

// Does not lay out by itself. The label gets its place with the next myLayout, at the latest when
// createWindow runs it before showing.
void KvAlert::setDescriptionStringForTextField(const QString& text, int index) {
  if (index < 0 || index >= fieldLabels_.size() || !fieldLabels_.at(index)) return;
  fieldLabels_.at(index)->setText(text);
  fieldLabels_.at(index)->setVisible(!text.isEmpty());
}

void KvAlert::setImage(const QImage& image) {
  image_ = image;
  if (image.isNull()) {
    // The view is deleted later, but the pointer is cleared at once, so the layout below no longer
    // reserves room for it.
    if (imageView_) imageView_->deleteLater();
    imageView_ = nullptr;
  } else {
    if (!imageView_) {
      imageView_ = new KvImageView(QRectF(10, 10, 64, 64));
      imageView_->setAlignmentVertical(3);
      errorView_->addSubview(imageView_);
    }
    imageView_->setImage(image);
  }
  myLayout();
}

// Wires a button in one of three ways: a definition's action if there is one, else OK for mode 1
// and Cancel for any other mode. The alert becomes the button's delegate in each case, which is
// what closes the alert before the action runs.
KvButton* KvAlert::createButton(const QString& title, const QString& shortTitle, QObject* target,
                                const KvErrorButtonDefinition::Action& action, int32_t mode) {
  auto* button = new KvButton();
  button->setControlType(0);
  if (action) {
    // A definition's action has no name: the queue treats it as an action of its own.
    const QPointer<QObject> weakTarget(target);
    // Tells a target that was never given from one that has died: without a target the action runs
    // with null, with a dead one it is dropped.
    const bool hadTarget = target != nullptr;
    button->setActionForTarget(QString(), target ? target : this,
                               [weakTarget, hadTarget, action](const QVariant& argument) {
                                 if (hadTarget && !weakTarget) return;
                                 action(weakTarget.data(), argument);
                               });
  } else if (mode == 1) {
    button->setActionForTarget(QString::fromLatin1(kOkAction), this,
                               [this](const QVariant&) { okButtonAction(); });
  } else {
    button->setActionForTarget(QString::fromLatin1(kCancelAction), this,
                               [this](const QVariant&) { cancelButtonAction(); });
  }
  button->setText(title);
  button->setTitle_short(shortTitle);
  button->setButtonDelegate(this);
  return button;
}

void KvAlert::addButton(KvButton* button, KvErrorButtonDefinition::Role role) {
  if (!button) return;
  // The button has to be in the list before its role is set, as setRoleOfButton ignores a button
  // it does not find there.
  buttons_.append(button);
  buttonView_->addSubview(button);
  setRoleOfButton(button, role);
}

// A button leaves both lists before it joins one, so it has at most one role, and Ordinary means
// being in neither. The keys are settled on each change because one destructive button alters the
// default of the whole alert. A key taken away this way is not given back when the role changes
// again.
void KvAlert::setRoleOfButton(KvButton* button, KvErrorButtonDefinition::Role role) {
  if (!button || !buttons_.contains(button)) return;
  destructive_.removeAll(button);
  keeping_.removeAll(button);
  if (role == KvErrorButtonDefinition::Destructive) destructive_.append(button);
  if (role == KvErrorButtonDefinition::Keeps) keeping_.append(button);
  settleKeys();
}

KvErrorButtonDefinition::Role KvAlert::roleOfButton(const KvButton* button) const {
  // Null counts as Ordinary, so wayOutButton can pass on an empty search result.
  if (!button) return KvErrorButtonDefinition::Ordinary;
  for (const QPointer<KvButton>& destructive : destructive_)
    if (destructive == button) return KvErrorButtonDefinition::Destructive;
  for (const QPointer<KvButton>& keeping : keeping_)
    if (keeping == button) return KvErrorButtonDefinition::Keeps;
  return KvErrorButtonDefinition::Ordinary;
}

bool KvAlert::hasDestructiveButton() const {
  // A deleted button stays in the list as a null pointer, so a list that is not empty proves
  // nothing.
  return std::any_of(destructive_.cbegin(), destructive_.cend(),
                     [](const QPointer<KvButton>& button) { return !button.isNull(); });
}

KvButton* KvAlert::okButton() const {
  // The search goes by action name. A button running a definition's own action is not found, even
  // if its mode is OkButton, because it was wired with an empty name.
  for (const QPointer<KvButton>& button : buttons_)
    if (button && button->actionName() == QLatin1String(kOkAction)) return button;
  return nullptr;
}

KvButton* KvAlert::wayOutButton() const {
  // A destructive button does not count as a way out, even if it has the Escape key or is the only
  // button; Escape then presses nothing.
  KvButton* out = escapeKeyButton(buttons_, cancelButton(), tellsOnly_);
  return roleOfButton(out) == KvErrorButtonDefinition::Destructive ? nullptr : out;
}

KvButton* KvAlert::defaultButton() const {
  // A question that can delete, discard, send or overwrite keeps what is there on Return: its
  // default is the way out, whichever button a caller named.
  if (hasDestructiveButton()) {
    // A button marked Keeps comes before the way out; the first one in the list wins.
    for (const QPointer<KvButton>& keeping : keeping_)
      if (keeping) return keeping;
    return wayOutButton();
  }
  // Without a destructive button the one that carries Return decides. The way out is the fallback,
  // so a lone button without a key still answers Return.
  if (KvButton* named = returnKeyButton(buttons_)) return named;
  return wayOutButton();
}

void KvAlert::settleKeys() {
  if (!hasDestructiveButton()) return;
  // The keys are the buttons' own as well (a button takes its key from the window), so they
  // follow the roles: a Destructive button has none, the way out has Return when it has no key.
  for (const QPointer<KvButton>& button : destructive_)
    if (button) button->setKeyEquivalent(QString());
  // This has to come after the destructive keys are cleared. A destructive button still holding
  // Escape would be what escapeKeyButton finds, and wayOutButton would then answer null instead of
  // Cancel.
  KvButton* keep = defaultButton();
  for (const QPointer<KvButton>& button : buttons_)
    if (button && button != keep && button->isDefaultButton()) button->setKeyEquivalent(QString());
  // A way out that already has Escape keeps it. With Delete on Return and Cancel on Escape, Delete
  // loses its key and Cancel stays on Escape; Return still reaches Cancel because eventFilter asks
  // defaultButton and not the key.
  if (keep && keep->keyEquivalent().isEmpty()) keep->setKeyEquivalent(QStringLiteral("\r"));
}

uint64_t KvAlert::layoutLabelToPositionConstrainWidthTo(KvLabel* label, const QPointF& position,
                                                        double width) {
  if (!label) return 0;
  const QSizeF size =
      label->text().isEmpty() ? QSizeF(0, 0) : label->currentNeededSizeForWidth(width);
  // The label draws its text inset within its bounds: it gets the whole width it may use, so
  // the measured lines are the lines it draws.
  label->setFrame(
      QRectF(position, QSizeF(size.isEmpty() ? 0 : std::max(0.0, width), size.height())));
  // The fraction is cut: a text 33.5 high moves the next part down by 33, while its frame keeps
  // 33.5. The gap added by the callers absorbs the difference.
  return uint64_t(size.height());
}

void KvAlert::colorThemeDidChange() {
  if (!windowGuard_) return;  // its views went with the window
  mainContextView_->setBackgroundColor(alertBackground());
  errorView_->setBackgroundColor(alertBackground());
  buttonView_->setBackgroundColor(alertBackground());
  // The fade runs into the background colour, so it has to be rebuilt together with it or its
  // lower edge would show.
  fadeView_->setBackgroundGradient(
      KvGradient(alertBackground().colorWithNewAlpha(0), alertBackground()));
  fadeView_->update();
  for (const QPointer<QLineEdit>& field : textFields_) {
    if (!field) continue;
    QPalette palette = field->palette();
    palette.setColor(
        QPalette::Text,
        KvColor::colorWithName(QStringLiteral("kavaroTextFieldFontColor")).systemColor());
    field->setPalette(palette);
  }
}

// ---- Layout ------------------------------------------------------------------------------------

void KvAlert::myLayout() {
  // The content is measured first, then the buttons, and only then is the total capped. Content of
  // 400 with buttons of 42 makes 442, so 142 is taken off the visible content: 258 stay in view
  // and the window is 300 high.
  if (isKvError_) {
    layoutError();
  } else {
    layoutAlert();
  }
  layoutButtons();
  const double contentHeight = errorView_->frame().height();
  double height = buttonScrollView_->frame().height() + contentHeight;
  double visibleContent = contentHeight;
  if (height > kMaxAlertHeight) {
    visibleContent -= height - kMaxAlertHeight;
    height = kMaxAlertHeight;
  }
  const double width = mainContextView_->frame().width();
  errorScrollView_->setFrame(QRectF(0, 0, width, visibleContent));
  // The scroll view keeps the full content height although its frame was cut, which is what makes
  // the hidden part reachable.
  errorScrollView_->setScrollableContentSize(QSizeF(width, contentHeight));
  if (contentHeight > visibleContent) {
    fadeView_->setParent(errorScrollView_);
    // With 258 visible the fade covers 238 to 258. It is raised below so that it lies over the
    // content and not behind it.
    fadeView_->setFrame(QRectF(0, visibleContent - kFadeHeight, width, kFadeHeight));
    fadeView_->show();
    fadeView_->raise();
  } else {
    fadeView_->hide();
  }
  // layoutButtons placed this area against the previous frame of errorScrollView_. Its final
  // bottom edge is known only now, so the position is set again.
  const QRectF buttons = buttonScrollView_->frame();
  buttonScrollView_->setFrame(QRectF(mainContextView_->bounds().x(),
                                     errorScrollView_->frame().bottom(), width, buttons.height()));
  mainContextView_->setFrame(QRectF(mainContextView_->frame().topLeft(), QSizeF(width, height)));
  if (window_) {
    window_->setWindowTitle(windowTitle_);
    window_->setFixedSize(int(std::lround(width)), int(std::lround(height)));
  }
}

void KvAlert::layoutError() {
  const double width = errorView_->frame().width() - 40;
  double y = 20;
  for (KvSingleErrorView* row : errorRows_) {
    // The row gets its width and a provisional height of 20; the real height is read back after
    // layoutView. Rows of 30 and 50 start at 20 and 58 and give a content height of 116.
    row->setFrame(QRectF(20, y, width, 20));
    row->layoutView();
    y += row->frame().height() + 8;
  }
  errorView_->setFrame(
      QRectF(errorView_->frame().topLeft(), QSizeF(errorView_->frame().width(), y)));
}

void KvAlert::layoutAlert() {
  // Stacks the parts from top to bottom, with y as the running position: image and title side by
  // side, then description, pop-up, fields with their labels, and the input error.
  const double width = mainContextView_->frame().width();
  const double inner = width - 40;
  double imageHeight = 0;
  double offset = 0;
  if (imageView_) {
    imageView_->setFrame(QRectF(QPointF(20, 20), QSizeF(image_.deviceIndependentSize())));
    imageHeight = imageView_->frame().height();
    offset = imageView_->frame().width() + 8;
  }
  // An image 64 wide gives an offset of 72, so the title starts at x 92 and has 388 of the 460
  // left. The taller of the two sets the next position: with a title of 16 beside an image 64
  // high, that is y 92.
  const double titleHeight = double(
      layoutLabelToPositionConstrainWidthTo(titleLabel_, QPointF(20 + offset, 20), inner - offset));
  double y = 20 + std::max(titleHeight, imageHeight) + 8;
  if (descriptionLabel_ && !descriptionLabel_->text().isEmpty()) {
    y +=
        double(layoutLabelToPositionConstrainWidthTo(descriptionLabel_, QPointF(20, y), inner)) + 8;
  }
  if (popUp_) {
    popUp_->setFrame(QRectF(20, y, inner, 22));
    y += popUp_->frame().height() + 8;
  }
  if (!textFields_.isEmpty() && textFields_.size() == fieldLabels_.size()) {
    for (int i = 0; i < textFields_.size(); ++i) {
      KvLabel* label = fieldLabels_.at(i);
      // isVisible would be false for every label until the window is shown. isVisibleTo asks only
      // whether the label itself would show within errorView_, so the layout is right before the
      // first show.
      const bool labelShown = label && label->isVisibleTo(errorView_);
      if (labelShown)
        y += double(layoutLabelToPositionConstrainWidthTo(label, QPointF(20, y), inner)) + 4;
      if (QLineEdit* field = textFields_.at(i)) {
        field->setGeometry(QRect(20, int(y), int(inner), 22));
        y += 22 + 8;
      }
      // The first field and any labelled one get 2 more. Two fields without labels starting at 60
      // stand at 60 and 92 and leave y at 122.
      if (i == 0 || labelShown) y += 2;
    }
  }
  if (inputErrorLabel_ && inputErrorLabel_->isVisibleTo(errorView_))
    y += double(layoutLabelToPositionConstrainWidthTo(inputErrorLabel_, QPointF(20, y), inner)) + 8;
  // The last part has already added a gap of 8 below itself. Taking back 6 makes up for the 6 that
  // layoutButtons leaves above its first row.
  errorView_->setFrame(QRectF(0, 0, width, y - 6));
}

void KvAlert::layoutButtons() {
  // Fills each row from right to left in the order of buttons_, so the first button is rightmost,
  // and wraps to a new row below when the next one does not fit.
  const double available = mainContextView_->frame().width() - 40;
  const double right = buttonView_->frame().width() - 20;
  double x = right;
  int rows = 1;
  double rowHeight = 22;
  double used = 0;
  double y = 6;
  for (const QPointer<KvButton>& button : buttons_) {
    if (!button) continue;
    const QSizeF needed = button->neededSize();
    const double w = std::max(80.0, needed.width() + 12);
    const double h = std::max(22.0, needed.height());
    // Four buttons of 140 with 460 available: used grows to 152, 304 and 456. The third still
    // fits, as 304 + 140 is 444; the fourth wraps and, with rows 22 high, starts at y 40.
    if (!(available > used + w)) {
      y += rowHeight + 12;
      x = right;
      ++rows;
      used = 0;
    }
    x -= w;
    if (button->controlType() == 0) x += 5;
    button->setFrame(QRectF(x, y, w, h));
    x -= 8;
    used += w + 12;
    // The row height only grows, so a tall button also sets the spacing of the rows that follow
    // it.
    rowHeight = std::max(rowHeight, h);
  }
  // With rows 22 high, one row needs 42 and two need 76, and both show in full. Three rows make a
  // document of 110, of which 76 stay visible while the rest scrolls.
  const double documentHeight = std::round((rows - 1) * (rowHeight + 12) + rowHeight + 20);
  double visible = rowHeight + 20;
  if (rows > 1) visible += rowHeight + 12;
  buttonScrollView_->setFrame(QRectF(mainContextView_->bounds().x(),
                                     errorScrollView_->frame().bottom(),
                                     mainContextView_->frame().width(), visible));
  buttonView_->setFrame(QRectF(0, 0, buttonScrollView_->frame().width(), documentHeight));
  buttonScrollView_->setScrollableContentSize(
      QSizeF(buttonScrollView_->frame().width(), documentHeight));
}

void KvAlert::configureButtonsKeyViewLoop() {
  // Tab follows the order of buttons_, which runs from right to left on screen. Buttons already
  // deleted are skipped without breaking the chain.
  QWidget* previous = nullptr;
  for (const QPointer<KvButton>& button : buttons_) {
    if (!button) continue;
    button->setFocusPolicy(Qt::StrongFocus);
    if (previous) QWidget::setTabOrder(previous, button);
    previous = button;
  }
}

void KvAlert::configureMixedKeyViewLoop() {
  QWidget* previous = nullptr;
  for (const QPointer<QLineEdit>& field : textFields_) {
    if (!field) continue;
    if (previous) QWidget::setTabOrder(previous, field);
    previous = field;
  }
  // previous still holds the last field here, which links it to the first button and makes one
  // chain of fields and buttons.
  for (const QPointer<KvButton>& button : buttons_) {
    if (!button) continue;
    button->setFocusPolicy(Qt::StrongFocus);
    if (previous) QWidget::setTabOrder(previous, button);
    previous = button;
  }
}

// ---- Presentation ------------------------------------------------------------------------------

QWidget* KvAlert::sheetHolderWindow() const { return holder_; }

void KvAlert::setSheetHolderWindow(QWidget* window) { holder_ = KvWorkWindow::of(window); }

void KvAlert::showForWindow(QWidget* window) {
  setSheetHolderWindow(window);
  show();
}

// Hands the alert to the shared sheet queue instead of showing the window directly; holder_ is
// null when no window was chosen.
void KvAlert::show() { KvSheetQueueCtrl::stdSheetCtrl().showWindowInParentWindow(this, holder_); }

bool KvAlert::isShown() const { return windowGuard_ && windowGuard_->isVisible(); }

void KvAlert::retainSelf() {
  // A hold that exists is kept, so a second call changes nothing. An alert that no shared_ptr owns
  // gets none, and its owner then has to keep it while it is shown.
  if (!self_) self_ = weak_from_this().lock();
}

void KvAlert::releaseSelf() {
  // The last owner may be this hold: the alert may go when the caller's frame ends.
  KvDeferredRelease::afterThisTurn(std::move(self_));
}

void KvAlert::createWindow() {
  if (!windowGuard_) return;
  // The window exists since construction; what is brought up to date here is the layout, for texts
  // and labels set since then.
  myLayout();
}

// With a holder the alert becomes a window-modal sheet and the call returns at once. Without one
// it turns application-modal, and the call blocks in a nested event loop until close ends it.
void KvAlert::showInWindowWithInformation(QWidget* parent, const QVariantMap& /*information*/) {
  createWindow();
  if (!windowGuard_) return;
  retainSelf();
  QWidget* window = window_.get();
  const Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  // A sheet of a menu or pop-over would go with it: it goes to the window the user works in.
  if (QWidget* holder = KvWorkWindow::of(parent)) {
    // setParent without flags would clear the window flags and embed the alert in the holder as a
    // child, so they are passed along. Changing the parent also hides the window, which is why
    // show follows.
    if (window->parentWidget() != holder) window->setParent(holder, flags);
    window->setWindowModality(Qt::WindowModal);
    // The holder is watched so that eventFilter notices when it closes under a queued alert.
    watchWindowShownOn(holder);
    KvWorkWindow::placeOver(window, KvWorkWindow::ownerFor(holder));
    window->show();
    window->raise();
    window->activateWindow();
    focusFirstResponder();
    return;
  }
  isModal_ = true;
  showOnItsOwn();
  // close gives up self_, perhaps the last owner, while this frame is still running. keep carries
  // the alert past the loop, and alive covers an alert that no shared_ptr owns.
  const std::shared_ptr<KvAlert> keep = weak_from_this().lock();
  const QPointer<KvAlert> alive(this);
  QEventLoop loop;
  loop_ = &loop;
  loop.exec(QEventLoop::DialogExec);
  // loop_ points to a local of this frame, so it must not stay set after the return; a dead alert
  // must not be written to either.
  if (alive) loop_ = nullptr;
}

void KvAlert::showModal() {
  // For a sheet showInWindowWithInformation returns at once, so the waiting has to happen here.
  // Without a holder that method runs a loop of its own.
  if (holder_) {
    KvSheetQueueCtrl::stdSheetCtrl().showWindowInParentWindow(this, holder_);
    // The sheet's holder is blocked as well: run the window application-modal from here.
    isModal_ = true;
    const std::shared_ptr<KvAlert> keep = weak_from_this().lock();
    const QPointer<KvAlert> alive(this);
    QEventLoop loop;
    loop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    if (alive) loop_ = nullptr;
    return;
  }
  showInWindowWithInformation(nullptr, {});
}

void KvAlert::focusFirstResponder() {
  QWidget* window = window_.get();
  if (!window) return;
  // A focus already inside the window is left alone, so showing the alert again does not move the
  // user to another field.
  if (window->focusWidget() && window->isAncestorOf(window->focusWidget())) return;
  if (!textFields_.isEmpty() && textFields_.constFirst()) {
    configureMixedKeyViewLoop();
    KvPromptFocus::focusFirstField(textFields_.constFirst());
    return;
  }
  if (!buttons_.isEmpty()) configureButtonsKeyViewLoop();
  // The focus ring starts on the default, so that Space presses what Return presses: one default,
  // never a button that deletes, discards, sends or overwrites.
  settleKeys();
  if (KvButton* first = defaultButton()) KvPromptFocus::focusFirstField(first);
}

void KvAlert::close() {
  if (isModal_) {
    // quit only tells the loop to end. The rest of close still runs before exec returns to the
    // method that waits.
    if (loop_) loop_->quit();
    isModal_ = false;
  }
  // From here on the holder's closing must not bring the alert back through standOnItsOwn.
  watchWindowShownOn(nullptr);
  if (windowGuard_) {
    // Both this and the parent have to be read before the window is hidden and detached, as those
    // steps change them.
    const bool hadTheKeys = QApplication::activeWindow() == windowGuard_.data();
    const QPointer<QWidget> shownOn = windowGuard_->parentWidget();
    windowGuard_->hide();
    // Detached from the holder, the alert's window is no longer deleted along with it.
    if (shownOn) windowGuard_->setParent(nullptr, windowGuard_->windowFlags());
    // Only an alert that had the keys passes them on; otherwise this could take them from a window
    // the user has moved to.
    if (hadTheKeys) handOnTheKeys(shownOn);
  }
  releaseSelf();
}

void KvAlert::handOnTheKeys(QWidget* shownOn) {
  // A question still waiting in front of the window the alert was shown on (or in front of all
  // windows) takes the keys the alert had: nothing else would, the window that had them last is
  // gone. Without such a question the window manager decides, as for any closed window.
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return;
  const QWidget* owner = modal->parentWidget() ? modal->parentWidget()->window() : nullptr;
  // A holder that is gone or hidden cannot be told apart from the owner any more, so it does not
  // stand in the way of the hand-over.
  const bool onTheSameWindow = !shownOn || !shownOn->isVisible() || owner == shownOn;
  if (modal->windowModality() != Qt::ApplicationModal && !onTheSameWindow) return;
  modal->raise();
  modal->activateWindow();
}

// ---- Buttons -----------------------------------------------------------------------------------

bool KvAlert::isKnownAction(const QString& name) {
  // OK and Cancel report to the dialog queue in their own actions. For any other name
  // actionWasPerformedByButton has to do it.
  return name == QLatin1String(kOkAction) || name == QLatin1String(kCancelAction);
}

KvButton* KvAlert::cancelButton() const {
  for (const QPointer<KvButton>& button : buttons_)
    if (button && button->actionName() == QLatin1String(kCancelAction)) return button;
  return nullptr;
}

KvLabel* KvAlert::inputErrorLabel() const { return inputErrorLabel_; }

// True keeps the alert open. The texts of all fields, secrets included, are gathered for
// inputCheck_, which answers with the problem or with an empty string to accept; the gathered
// copies are wiped before the answer is looked at.
bool KvAlert::inputIsRefused() {
  if (!inputCheck_) return false;
  QStringList texts;
  for (int i = 0; i < textFields_.size(); ++i) texts.append(textForTextField(i));
  const QString problem = inputCheck_(texts);
  kvp::SecureBuffer::wipe(texts);
  if (problem.isEmpty()) return false;
  if (!inputErrorLabel_ && errorView_) {
    auto* label = new KvLabel();
    label->setObjectName(QStringLiteral("inputError"));
    label->setLineBreakMode(0);  // wrapped at words, as measured
    label->setTextColor(KvColor::kavaroNegativeColor());
    label->setParent(errorView_);
    inputErrorLabel_ = label;
  }
  if (inputErrorLabel_) {
    inputErrorLabel_->setText(problem);
    inputErrorLabel_->show();
  }
  // The message needs room, and the window has a fixed size, so both change only through a new
  // layout.
  myLayout();
  // The text to type again: the last field's, selected.
  for (qsizetype i = textFields_.size() - 1; i >= 0; --i) {
    if (QLineEdit* field = textFields_.at(i)) {
      field->setFocus(Qt::OtherFocusReason);
      field->selectAll();
      break;
    }
  }
  return true;
}

// First step of a press, before the button's action. A refused OK ends here, and inputRefused_
// makes okButtonAction and actionWasPerformedByButton do nothing as well. Otherwise the result is
// read and the alert closed, so the action runs with the alert already off the screen.
void KvAlert::actionWillBePerformedByButton(KvButton& button) {
  inputRefused_ = button.actionName() == QLatin1String(kOkAction) && inputIsRefused();
  if (inputRefused_) return;
  // Taking the focus away ends the editing in a field before its text is read below.
  if (QWidget* focus = QApplication::focusWidget();
      focus && window_ && window_->isAncestorOf(focus))
    focus->clearFocus();
  // Mode 1 keeps the first text. Modes 2 and 3 keep a pair in which a missing text becomes an
  // empty string, so the list has two entries even with a single field. Unlisted modes leave
  // resultObject_ as it is.
  switch (resultMode_) {
    case 0:
      resultObject_ = QVariant();
      break;
    case 1:
      if (!textFields_.isEmpty()) resultObject_ = textForTextField(0);
      break;
    case 2:
    case 3: {
      QString first = textForTextField(0);
      QString second = textForTextField(1);
      resultObject_ = QStringList{first.isNull() ? QString(QLatin1String("")) : first,
                                  second.isNull() ? QString(QLatin1String("")) : second};
      break;
    }
    default:
      break;
  }
  // close gives up self_, so a further hold is taken first to carry the alert through the action.
  // The holds work as a stack: a press nested within another takes off its own.
  if (auto keep = weak_from_this().lock()) pressHolds_.push_back(std::move(keep));
  close();
}

void KvAlert::actionWasPerformedByButton(KvButton& button) {
  // The flag is reset while it is read, so the next press starts afresh.
  if (std::exchange(inputRefused_, false)) return;  // still open, nothing delivered
  if (KvCUserDialogManager* manager = liveManager(); manager && !isKnownAction(button.actionName()))
    manager->dialogPerformedUnknownActionAndIsFinished(this);
  // The wiping has to wait until now, as the action that has just run may have read the fields or
  // the result.
  wipeSecureFields();
  if (!pressHolds_.empty()) {
    // The button that makes this call is part of the alert's window, so the alert must not be
    // destroyed before the call has returned.
    std::shared_ptr<KvAlert> keep = std::move(pressHolds_.back());
    pressHolds_.pop_back();
    KvDeferredRelease::afterThisTurn(std::move(keep));
  }
}

void KvAlert::okButtonAction() {
  if (inputRefused_) return;
  // The delegate or handler may drop the last outside owner, yet the queue still has to be told
  // afterwards.
  const std::shared_ptr<KvAlert> keep = weak_from_this().lock();
  if (delegate_ || handler_) {
    if (QWidget* focus = QApplication::focusWidget();
        focus && window_ && window_->isAncestorOf(focus))
      focus->clearFocus();
    QVariant input = createAlertResultData();
    // Delegate and handler receive 0 for OK; cancelButtonAction gives them 1 and an empty value
    // instead of the input.
    if (delegate_) delegate_->alertDidCloseWithResult(*this, 0, input, contextInfo_);
    if (handler_) handler_(0);
    // input lets go of the string before the wipe, because QString shares its characters and
    // changing a shared one would work on a copy.
    if (input.typeId() == QMetaType::QString) {
      QString text = input.toString();
      input = QVariant();
      kvp::SecureBuffer::wipe(text);
    }
  }
  // The queue is told last, after delegate and handler have dealt with the answer.
  finishDialogWithResult();
}

void KvAlert::cancelButtonAction() {
  const std::shared_ptr<KvAlert> keep = weak_from_this().lock();
  if (delegate_) delegate_->alertDidCloseWithResult(*this, 1, QVariant(), contextInfo_);
  if (handler_) handler_(1);
  finishDialogWithCancel();
}

// A pop-up gives the tag of the selected item, no field at all an invalid value, a single field
// its text, and several fields a list in field order.
QVariant KvAlert::createAlertResultData() const {
  if (popUp_) {
    KvMenuItem* item = popUp_->selectedItem();
    return item ? QVariant(item->tag()) : QVariant();
  }
  if (textFields_.isEmpty()) return QVariant();
  if (textFields_.size() == 1) return textForTextField(0);
  QStringList texts;
  for (int i = 0; i < textFields_.size(); ++i) texts.append(textForTextField(i));
  return texts;
}

void KvAlert::wipeSecureFields() {
  bool anySecure = false;
  for (const QPointer<QLineEdit>& field : textFields_) {
    if (auto* secure = dynamic_cast<KvOsxSecureTextField*>(field.data())) {
      anySecure = true;
      // setText drops the undo history, so the secret cannot be brought back.
      secure->setText(QString());
    }
  }
  // With a secure field in the alert the stored result goes as well, so it has to be read during
  // the button's action. Without one it stays available after the press.
  if (anySecure) {
    if (resultObject_.typeId() == QMetaType::QString) {
      QString text = resultObject_.toString();
      resultObject_ = QVariant();
      kvp::SecureBuffer::wipe(text);
    } else if (resultObject_.typeId() == QMetaType::QStringList) {
      QStringList texts = resultObject_.toStringList();
      resultObject_ = QVariant();
      kvp::SecureBuffer::wipe(texts);
    }
  }
}

// ---- User-dialog queue -------------------------------------------------------------------------

bool KvAlert::runWithDialogManager(KvCUserDialogManager* manager) {
  if (!manager) return false;
  // manager_ and its lifetime are set before registering, so they are in place for whatever
  // happens within that call.
  manager_ = manager;
  managerLifetime_ = manager->lifetime();
  std::shared_ptr<KvAlert> self = weak_from_this().lock();
  if (!self || !manager->registerDialogForShow(self)) {
    manager_ = nullptr;
    return false;
  }
  return true;
}

void KvAlert::finishDialogWithResult() {
  if (KvCUserDialogManager* manager = liveManager()) manager->dialogFinished(this);
}

void KvAlert::finishDialogWithCancel() {
  if (KvCUserDialogManager* manager = liveManager()) manager->dialogCanceled(this);
}

// Closes without informing the delegate, the handler or the queue.
void KvAlert::closeDialogWithoutResult() { close(); }

// ---- Keys and window close ---------------------------------------------------------------------

void KvAlert::watchWindowShownOn(QWidget* holder) {
  // One window is watched at a time, and null ends the watch. Passing the same window again keeps
  // the mark of a close already under way.
  if (shownOn_ == holder) return;
  if (shownOn_) shownOn_->removeEventFilter(this);
  shownOn_ = holder;
  shownOnClosing_ = false;
  if (holder) holder->installEventFilter(this);
}

void KvAlert::standOnItsOwn() {
  watchWindowShownOn(nullptr);
  showOnItsOwn();
}

void KvAlert::showOnItsOwn() {
  QWidget* window = windowGuard_.data();
  if (!window) return;
  // The flags are passed along so that the alert stays a dialog window when it loses its parent.
  if (window->parentWidget()) window->setParent(nullptr, window->windowFlags());
  window->setWindowModality(Qt::ApplicationModal);
  // In front of every window, yet over the one the user works in, not in a corner of the screen.
  KvWorkWindow::placeOver(window, KvWorkWindow::ownerFor(nullptr));
  window->show();
  window->raise();
  window->activateWindow();
  focusFirstResponder();
}

bool KvAlert::eventFilter(QObject* watched, QEvent* event) {
  // A Hide counts only after a Close, and a Show in between clears the mark, so a window that is
  // merely put away keeps its sheet. At the Hide the holder still exists, so the alert can be
  // detached before it would be deleted along. The holder's event itself goes on unchanged.
  if (watched == shownOn_.data() && windowGuard_ && liveManager() && !delegate_) {
    // A queued dialog whose window closes while it waits for an answer (a merge window that
    // ends its run) would go along unanswered and hold the queue: it stays, as a window of its
    // own. Its answer goes through the queue's guarded target; a sheet with a delegate of its
    // own goes with its window, as that delegate may go too.
    if (event->type() == QEvent::Close)
      shownOnClosing_ = true;
    else if (event->type() == QEvent::Show)
      shownOnClosing_ = false;
    else if (event->type() == QEvent::Hide && shownOnClosing_ &&
             windowGuard_->parentWidget() == shownOn_.data())
      standOnItsOwn();
  }
  if (watched == windowGuard_.data()) {
    if (event->type() == QEvent::Close) {
      // The window manager's close: Cancel when there is one, else the alert stays.
      event->ignore();
      // A click sends the close through the same three steps as a press, so delegate, handler and
      // queue hear of it.
      if (KvButton* cancel = cancelButton()) cancel->click();
      return true;
    }
    if (event->type() == QEvent::KeyPress) {
      // Whatever has the focus (a field, another button or nothing), Return and Enter choose
      // the default button and Escape the way out, as keys nothing inside took reach here.
      // Ctrl+W, which closes any other window, takes the way out as well.
      const auto* key = static_cast<QKeyEvent*>(event);
      // Enter on the number pad arrives with the keypad modifier and would not count as a plain
      // key otherwise.
      const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
      const bool plain = modifiers == Qt::NoModifier;
      KvButton* button = nullptr;
      if ((plain && key->key() == Qt::Key_Escape) ||
          (modifiers == Qt::ControlModifier && key->key() == Qt::Key_W))
        button = wayOutButton();
      else if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
        button = defaultButton();
      // A key held down repeats; without this check the Return that brought up the alert could
      // also answer it. A disabled button leaves the key to the normal handling.
      if (button && button->isEnabled() && !key->isAutoRepeat()) {
        button->click();
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}
