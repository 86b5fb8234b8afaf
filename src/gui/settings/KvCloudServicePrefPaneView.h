#pragma once

#include <QtCore/QPointer>

#include <functional>

#include "KvError.h"
#include "KvView.h"

class KvButton;
class KvCOpenDatabaseManager;
class KvImageView;
class KvLabel;
class QProgressBar;

// The view of the cloud-folder pane: a lamp and a text telling whether the database is kept in
// the cloud folder, the button that puts it there or takes it out (asking first), the button
// that drops only the connection to the cloud copy, and the progress of a transfer. The
// database is not owned. Main thread only.
class KvCloudServicePrefPaneView : public KvView {
 public:
  // The lamp shown with the state text.
  enum class Lamp { Red, Yellow, Green, Off };
  // What the main button does.
  enum class MainAction { None, ShowPasswordHint, Add, Delete };

  explicit KvCloudServicePrefPaneView(const QRectF& frame);
  ~KvCloudServicePrefPaneView() override;

  KvCOpenDatabaseManager* openDatabaseManager() const { return openDatabaseManager_; }
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager);
  // Questions and errors go here instead of the database window (tests answer them).
  void setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter);

  // The command of the button shown while no cloud service answers: the application opens its
  // preferences at the cloud folder's choice.
  static QString showiCloudPrefsCommand() { return QStringLiteral("showiCloudPrefs:"); }

  void updateGUI();
  void showLoadingGui(bool show);
  // Makes (on) or removes (off) the button to the preferences' cloud folder.
  void showSystemPrefButton(bool show);
  // The button's action: sends showiCloudPrefsCommand along the command walk.
  void showiCloudPrefs();
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;

  // The button actions.
  void performMainAction();
  void showPasswordHint();
  void addDatabaseToiCloud();
  void deleteDatabaseFromiCloud();
  void removeDatabaseFromiCloud();
  void removeConnectionToDatabaseOniCloud();
  void deleteConnectionToiCloudDatabase();

  Lamp lamp() const { return lamp_; }
  MainAction mainAction() const { return mainAction_; }
  KvButton* addOrDeleteiCloudDBButton() const { return addOrDeleteButton_; }
  KvButton* removeConnectionButton() const { return removeConnectionButton_; }
  KvLabel* iCloudDescriptionLabel() const { return descriptionLabel_; }
  KvLabel* progressDescriptionLabel() const { return progressLabel_; }
  QProgressBar* progressbar() const { return progressbar_; }
  KvImageView* decorationImageView() const { return decorationImageView_; }
  // Null while a cloud service answers.
  KvButton* showSystemiCloudPrefButton() const;

 private:
  void present(const KvErrorPtr& error);
  void setLamp(Lamp lamp);

  KvCOpenDatabaseManager* openDatabaseManager_ = nullptr;  // not owned
  std::function<void(const KvErrorPtr&)> errorPresenter_;
  Lamp lamp_ = Lamp::Off;
  MainAction mainAction_ = MainAction::None;
  // Children of this view.
  KvButton* addOrDeleteButton_ = nullptr;
  KvButton* removeConnectionButton_ = nullptr;
  QPointer<KvButton> showSystemiCloudPrefButton_;  // made only while no cloud service answers
  KvLabel* descriptionLabel_ = nullptr;
  KvImageView* imageView_ = nullptr;
  KvImageView* statusImageView_ = nullptr;
  KvImageView* decorationImageView_ = nullptr;
  KvLabel* progressLabel_ = nullptr;
  QProgressBar* progressbar_ = nullptr;
};
