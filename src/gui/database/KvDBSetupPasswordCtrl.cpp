/*
 * Asks whether the new database is to have a password and, if so, takes it from a dialog to the
 * database. The set button opens an alert with two fields; its result goes to
 * enteredNewPasswordsForChangeUserInfo, which checks the pair and hands it to
 * startSettingPassword. That derives the keys in the background and then applies them on the
 * window's thread, finishing the step only if the change succeeded. Declining, or finding that a
 * password exists, finishes the step directly. Both buttons do nothing until setDBSetupCtrl has
 * been called, and settingPassword_ lets one change run at a time.
 */
#include "KvDBSetupPasswordCtrl.h"

#include <algorithm>
#include <cmath>

#include <QtWidgets/QGraphicsOpacityEffect>

#include "FontTable.h"
#include "KvAlert.h"
#include "KvBusySheet.h"
#include "KvButton.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDBSetupCtrl.h"
#include "KvError.h"
#include "KvHelper.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvPasswordController.h"
#include "KvVisualEffectView.h"
#include "Localization.h"
#include "SVGData.h"
#include "SecureBuffer.h"

namespace {

QString setupText(const char* key) { return kvp::tr(key, "KvDBSetupLocalizable"); }

KvButton* newPasswordPaneButton(const QString& title) {
  auto* button = new KvButton(QRectF(0, 0, 100, 22));
  button->setControlType(0);
  button->setTitleColor(KvColor::kavaroButtonFontColor().avgColorWithColorOtherColorFactor(
      KvColor::blackColor(), 0.6));
  button->setText(title);
  return button;
}

// Why the two entered texts cannot become the new password; empty when they can.
QString newPasswordsProblem(const QStringList& texts) {
  // An empty field is told before a mismatch: "abc" with nothing beside it is missing, "abc" and
  // "abd" are a failed repetition, and two equal texts give the empty string. The comparison is
  // exact, case included.
  if (texts.size() != 2 || texts[0].isEmpty() || texts[1].isEmpty())
    return kvp::tr("_DB_PASSWORD_NEW_MISSING");
  if (texts[0] != texts[1]) return kvp::tr("_DB_PASSWORD_NEW_REPEAT_FAIL");
  return QString();
}

}  // namespace

KvDBSetupPasswordCtrl::KvDBSetupPasswordCtrl() { loadGui(); }

KvDBSetupPasswordCtrl::~KvDBSetupPasswordCtrl() { unloadGui(); }

KvVisualEffectView* KvDBSetupPasswordCtrl::backgroundView() const { return backgroundView_; }
KvImageView* KvDBSetupPasswordCtrl::imageView() const { return imageView_; }
KvLabel* KvDBSetupPasswordCtrl::titleLabel() const { return titleLabel_; }
KvLabel* KvDBSetupPasswordCtrl::descriptionLabel() const { return descLabel_; }
KvButton* KvDBSetupPasswordCtrl::setPasswordButton() const { return setPasswordButton_; }
KvButton* KvDBSetupPasswordCtrl::noPasswordButton() const { return noPasswordButton_; }

KvView* KvDBSetupPasswordCtrl::setupView() { return paneView_; }

void KvDBSetupPasswordCtrl::loadGui() {
  if (paneView_) return;
  auto* pane = new KvView(QRectF(0, 0, 300, 300));
  pane->setViewDelegate(this);
  paneView_ = pane;
  auto* background = new KvVisualEffectView(pane->bounds());
  background->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  pane->addSubview(background);
  backgroundView_ = background;

  auto* image = new KvImageView(QRectF(0, 0, 128, 128));
  if (std::shared_ptr<SVGData> svg = SVGData::svgNamed(QStringLiteral("svg/lock.svg"))) {
    svg->setMainColor(KvColor::kavaroNormalTextColor().systemColor());
    image->setSvgData(svg);
  }
  auto* opacity = new QGraphicsOpacityEffect(image);
  opacity->setOpacity(0.75);
  image->setGraphicsEffect(opacity);
  background->addSubview(image);
  imageView_ = image;

  auto* title = new KvLabel(QRectF(0, 0, 300, 30));
  title->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Thin"), 18));
  title->setTextColor(KvColor::kavaroNormalTextColor());
  title->setLineBreakMode(0);
  title->setText(setupText("_SET_DB_PASSWORD_QUEST"));
  background->addSubview(title);
  titleLabel_ = title;

  auto* desc = new KvLabel(QRectF(0, 0, 300, 60));
  desc->setFont(kvp::FontTable::systemFont(13));
  desc->setTextColor(KvColor::kavaroNormalTextColor().colorWithNewAlpha(0.75));
  desc->setLineBreakMode(0);
  desc->setText(setupText("_SET_DB_PASSWORD_DESC"));
  background->addSubview(desc);
  descLabel_ = desc;

  KvButton* set = newPasswordPaneButton(setupText("_SET_DB_PASSWORD"));
  set->setKeyEquivalent(QStringLiteral("\r"));
  set->setActionForTarget(QStringLiteral("setPasswordAction:"), this,
                          [this](const QVariant&) { setPasswordAction(); });
  background->addSubview(set);
  setPasswordButton_ = set;
  KvButton* none = newPasswordPaneButton(setupText("_NO_DB_PASSWORD"));
  none->setActionForTarget(QStringLiteral("noPasswordAction:"), this,
                           [this](const QVariant&) { noPasswordAction(); });
  background->addSubview(none);
  noPasswordButton_ = none;
  // Comes last because layoutSubviews uses the buttons, labels and picture without checking for
  // them.
  layoutSubviews();
}

void KvDBSetupPasswordCtrl::unloadGui() { delete paneView_.data(); }

void KvDBSetupPasswordCtrl::layoutSubviews() {
  if (!paneView_ || !backgroundView_) return;
  const QRectF pane = paneView_->bounds();
  backgroundView_->setFrame(pane);
  // The content box: at most 640 × 480, centred in a larger pane.
  double H = pane.height(), W = pane.width(), X = 0, Y = 0;
  if (H > 480) {
    Y = std::round((H - 480) / 2);
    H = 480;
  }
  if (W > 640) {
    X = std::round((W - 640) / 2);
    W = 640;
  }
  // In a pane of 1000 × 800 the box starts at X = 180 and Y = 160, so T is 600 and L is 200, which
  // leaves 20 on each side of the texts within the box.
  const double T = std::min(640.0, W - 40);
  const double L = std::round((W - T) / 2 + X);
  double C =
      std::max(setPasswordButton_->neededSize().width(), noPasswordButton_->neededSize().width());
  // Both buttons get the width of the wider one unless that leaves no room for margins and a gap
  // of 20 each. At W = 300 and C = 150 the limit is 360, so C becomes 120 and the buttons span 20
  // to 140 and 160 to 280.
  if (W < 2 * C + 60) C = std::floor((W - 60) / 2);
  noPasswordButton_->setFrame(QRectF(L, Y + H - 42, C, 22));
  setPasswordButton_->setFrame(QRectF(L + T - C, Y + H - 42, C, 22));

  const double tH = titleLabel_->currentNeededSizeForWidth(T).height();
  const double dH = descLabel_->currentNeededSizeForWidth(T).height();
  const double K = std::ceil(tH + dH + 18);
  const double M = H - 102;
  // K is the height of the texts with 18 between them, M the height they share with the picture.
  // In a pane 800 high, text heights of 22 and 48 give K = 88 and M = 378: the gap is 81, the
  // picture starts at 201 and the title at 410. In a pane 300 high M is 198, so the picture
  // shrinks to 110.
  if (K < M) {
    double size = 128, pictureTop = 0, textTop = 0;
    if (M - K > 128) {
      const double gap = std::floor((M - 128 - K) / 2);
      pictureTop = std::round(Y + gap / 2);
      textTop = std::round(pictureTop + 128 + gap);
    } else {
      size = M - K;
      pictureTop = Y + 20;
      textTop = Y + 136;
    }
    // An earlier layout in a lower pane may have hidden the picture, so it is shown again here.
    imageView_->setHidden(false);
    imageView_->setFrame(QRectF(std::round((W - size) / 2) + X, pictureTop, size, size));
    titleLabel_->setFrame(QRectF(L, textTop, T, std::ceil(tH)));
    descLabel_->setFrame(QRectF(L, textTop + std::ceil(tH + 18), T, std::ceil(dH)));
  } else {
    imageView_->setHidden(true);
    descLabel_->setFrame(QRectF(20, 20, W - 40, H - 82));
  }
}

void KvDBSetupPasswordCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  if (&view == paneView_.data()) layoutSubviews();
}

void KvDBSetupPasswordCtrl::setPasswordAction() {
  // The null string stands for no old password: it passes through the dialog as an invalid user
  // info and reaches the database as a null string again.
  if (setupCtrl_ && setupCtrl_->openDatabaseManager())
    askUserForNewPasswordAndCheckWithOldPassword(QString());
}

void KvDBSetupPasswordCtrl::noPasswordAction() {
  if (setupCtrl_) setupCtrl_->finishCurrentSetupAndLoadNextSetupPane();
}

void KvDBSetupPasswordCtrl::cancelPaneBecausePasswordExists() { noPasswordAction(); }

// Returns the alert, or null without a database or when the dialog manager does not run it. The
// old password is not checked here: it goes along as user info and comes back with the result.
std::shared_ptr<KvAlert> KvDBSetupPasswordCtrl::askUserForNewPasswordAndCheckWithOldPassword(
    const QString& old) {
  KvCOpenDatabaseManager* manager = setupCtrl_ ? setupCtrl_->openDatabaseManager() : nullptr;
  if (!manager) return nullptr;
  auto alert =
      std::make_shared<KvAlert>(kvp::tr("_DB_PASSWORD_ADD"), kvp::tr("_DB_PASSWORD_NEW_DESC"), true,
                                nullptr, QVariant(), 2, QList<bool>{true, true});
  alert->setImage(KvPasswordController::keysPicture());
  alert->setDescriptionStringForTextField(kvp::tr("_DB_PASSWORD_NEW"), 0);
  alert->setDescriptionStringForTextField(kvp::tr("_DB_PASSWORD_NEW_REPEAT"), 1);
  // A missing or mistyped repetition is told beside the fields: the dialog stays with the texts.
  alert->setInputCheck([](const QStringList& texts) { return newPasswordsProblem(texts); });
  // In Qt, window() returns the widget itself while it stands in no window, and the pane must not
  // be taken for the window that holds the sheet.
  if (paneView_ && paneView_->window() != paneView_.data())
    alert->setSheetHolderWindow(paneView_->window());
  alert->setDialogResultMode(3);
  alert->setDialogResultTarget(this);
  // The alert may outlive this pane, so its callbacks hold a guarded pointer and do nothing once
  // the pane is gone.
  QPointer<KvDBSetupPasswordCtrl> self(this);
  alert->setDialogResultAction([self](const QVariant& result, const QVariant& userInfo) {
    if (self) self->enteredNewPasswordsForChangeUserInfo(result, userInfo);
  });
  alert->setDialogCancelAction([self](const QVariant& userInfo) {
    if (self) self->canceledNewPasswordsForChange(userInfo);
  });
  alert->setDialogUserInfo(old.isNull() ? QVariant() : QVariant(old));
  if (!alert->runWithDialogManager(manager->dialogManager())) return nullptr;
  return alert;
}

void KvDBSetupPasswordCtrl::enteredNewPasswordsForChangeUserInfo(const QVariant& texts,
                                                                 const QVariant& userInfo) {
  KvCOpenDatabaseManager* manager = setupCtrl_ ? setupCtrl_->openDatabaseManager() : nullptr;
  if (!manager || texts.typeId() != QMetaType::QStringList) return;
  QStringList entered = texts.toStringList();
  if (entered.size() != 2) return;
  QString first = entered[0], second = entered[1];
  entered.clear();
  // Checked again because this method accepts any pair of texts, whether or not the dialog's own
  // check has run. While a change is running, a further valid pair is ignored.
  if (const QString problem = newPasswordsProblem({first, second}); !problem.isEmpty())
    manager->presentError(KvError::errorWithTitleDescription(kvp::tr("_ERROR"), problem));
  else if (!settingPassword_)
    startSettingPassword(*manager, first, userInfo.toString());
  // The new password is never kept here.
  kvp::SecureBuffer::wipe(first);
  kvp::SecureBuffer::wipe(second);
}

void KvDBSetupPasswordCtrl::startSettingPassword(KvCOpenDatabaseManager& manager,
                                                 const QString& password, const QString& old) {
  // The password's keys take a moment to derive: on a thread of their own, while a drawn
  // message says what goes on and the window's thread stays free; the re-keying with them
  // follows here. Should the window or the database go meanwhile, nothing is changed.
  struct Change {
    kvp::SecureBuffer password;
    kvp::SecureBuffer old;
    std::shared_ptr<KvCOpenDatabaseManager::PreparedPasswordKeys> prepared;
  };
  // Shared by both stages below, because the caller wipes its strings as soon as this method
  // returns. The background stage fills prepared and the later one uses it.
  auto change = std::make_shared<Change>();
  change->password = kvp::SecureBuffer(password);
  change->old = kvp::SecureBuffer(old);
  const QPointer<KvCOpenDatabaseManager> database(&manager);
  // Set before the work starts and cleared first thing when it comes back, ahead of the early
  // returns, so that a change given up there does not block the next one.
  settingPassword_ = true;
  KvBusySheet::runInBackgroundShowing(
      paneView_, kvp::tr("_DB_PASSWORD_SETTING_PROGRESS"), this,
      [change] {
        // This stage works on change alone and stays away from the pane and the manager, which
        // belong to the window's thread.
        QString text = change->password.toString();
        change->prepared = KvCOpenDatabaseManager::preparePasswordKeys(text);
        kvp::SecureBuffer::wipe(text);
      },
      [this, change, database] {
        settingPassword_ = false;
        KvCOpenDatabaseManager* current = setupCtrl_ ? setupCtrl_->openDatabaseManager() : nullptr;
        // Covers both a database deleted in the meantime and one the controller has exchanged for
        // another.
        if (!database || current != database.data()) return;
        const QPointer<KvDBSetupPasswordCtrl> self(this);
        KvErrorPtr error;
        QString text = change->password.toString();
        // An empty buffer goes on as a null string, the form setPasswordAction uses for no old
        // password.
        QString oldText = change->old.isEmpty() ? QString() : change->old.toString();
        const bool changed =
            database->setNewPasswordWithOldPasswordError(text, oldText, &error, change->prepared);
        // Wiped ahead of the check below, so this also happens when the pane or the database is
        // gone after the call.
        kvp::SecureBuffer::wipe(text);
        kvp::SecureBuffer::wipe(oldText);
        change->prepared.reset();
        if (!self || !database) return;
        // A successful change may still carry an error, which is then attached to the success
        // message. Only this branch finishes the step; after a failure the pane stays and its
        // buttons can be used again.
        if (changed) {
          KvErrorPtr info = KvError::informationWithTitleDescription(kvp::tr("_DB_PASSWORD"),
                                                                     kvp::tr("_DB_PASSWORD_SET"));
          if (error) info->addSubError(error);
          database->presentError(info);
          if (setupCtrl_) setupCtrl_->finishCurrentSetupAndLoadNextSetupPane();
        } else if (error) {
          database->presentError(error);
        }
      });
}
