#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>

#include "KvDBSetupPaneProtocol.h"
#include "KvViewDelegateProtocol.h"

class KvAlert;
class KvButton;
class KvCOpenDatabaseManager;
class KvImageView;
class KvLabel;
class KvVisualEffectView;

// The set-up's password step: a picture, a question and its explanation, and the buttons to
// protect the new database with a password or to go on without one. The two entered texts are
// checked here and handed to the open-database manager; our copies are wiped afterwards. Main
// thread only.
class KvDBSetupPasswordCtrl : public QObject,
                              public KvDBSetupPaneProtocol,
                              public KvViewDelegateProtocol {
 public:
  KvDBSetupPasswordCtrl();
  ~KvDBSetupPasswordCtrl() override;

  void setDBSetupCtrl(KvDBSetupCtrl* controller) override { setupCtrl_ = controller; }
  KvDBSetupCtrl* dbSetupCtrl() const { return setupCtrl_; }
  KvView* setupView() override;

  void setPasswordAction();
  void noPasswordAction();
  void cancelPaneBecausePasswordExists();
  // Shows the dialog for the new password (twice) through the database's dialog queue; `old`
  // is the current password (null for a new database). The dialog made, or null.
  std::shared_ptr<KvAlert> askUserForNewPasswordAndCheckWithOldPassword(const QString& old);
  // The dialog's result: the list of the two texts and the old password as user info.
  void enteredNewPasswordsForChangeUserInfo(const QVariant& texts, const QVariant& userInfo);
  void canceledNewPasswordsForChange(const QVariant& /*userInfo*/) {}
  // True from new passwords taken until the database has them (their keys are derived off the
  // window's thread meanwhile).
  bool isSettingPassword() const { return settingPassword_; }

  void layoutSubviews();
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

  KvVisualEffectView* backgroundView() const;
  KvImageView* imageView() const;
  KvLabel* titleLabel() const;
  KvLabel* descriptionLabel() const;
  KvButton* setPasswordButton() const;
  KvButton* noPasswordButton() const;

 private:
  void loadGui();
  void unloadGui();
  // Derives the keys of `password` on a thread of its own, then sets it here.
  void startSettingPassword(KvCOpenDatabaseManager& manager, const QString& password,
                            const QString& old);

  KvDBSetupCtrl* setupCtrl_ = nullptr;  // not owned
  bool settingPassword_ = false;
  QPointer<KvView> paneView_;
  QPointer<KvVisualEffectView> backgroundView_;
  QPointer<KvImageView> imageView_;
  QPointer<KvLabel> titleLabel_, descLabel_;
  QPointer<KvButton> setPasswordButton_, noPasswordButton_;
};
