#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>

#include "KvAppPreferencePane.h"

class KvButton;
class KvCheckbox;
class KvLabel;
class KvMenuItem;
class KvPopUpButton;

// The general pane: first day of the week, refresh interval, start section, reconciling, the two
// database-window behaviours, WLAN synchronisation and usage statistics; below them the cloud
// folder (chosen, checked and announced here) and the permission for messages from the maker.
// The statistics and maker-message boxes are disabled, with a line saying why, while the build
// has no address for them. The pane keeps no values: each update reads them again.
// Main thread only.
class KvAppGeneralPreferencePane : public KvAppPreferencePane {
 public:
  KvAppGeneralPreferencePane();
  ~KvAppGeneralPreferencePane() override;

  static QString identifier() { return QStringLiteral("GeneralPreferencePane"); }

  void update() override;

  // ---- The change actions.
  void firstWeekdayChanged(KvMenuItem& sender);
  void onlineUpdateIntervalChanged(KvMenuItem& sender);
  void startSectionChanged(KvMenuItem& sender);
  void reconcilingAvailabilityChanged(KvCheckbox& sender);
  void openLastDBAfterLaunchChanged(KvCheckbox& sender);
  void closeDBManagerAfterOpeningDBChanged(KvCheckbox& sender);
  void wifiSyncActiveChanged(KvCheckbox& sender);
  void statsSendingChanged();
  void makerMessagesChanged(KvCheckbox& sender);

  // ---- The cloud folder.
  // Asks for a folder (a non-native folder dialog; tests replace the question) and stores it.
  void chooseCloudFolder();
  // Stores `path` as the cloud folder and announces it when it is acceptable; otherwise shows
  // why and stores nothing. Answers whether it was stored.
  bool setCloudFolderPath(const QString& path);
  // Removes the cloud folder and announces it (only when one was stored).
  void clearCloudFolder();
  // Gives the keyboard focus to the cloud folder's choose button.
  void focusCloudFolderChooser();
  // The address book's vCard folder: a folder the user picks (asked like the cloud folder), or
  // back to the standard folder.
  void chooseAddressBookFolder();
  void useStandardAddressBookFolder();
  // Why `path` cannot be the cloud folder: it must be an existing folder the user can write
  // that neither lies inside nor holds the application's base folder or the databases folder
  // (an empty folder path is ignored). Empty when it can.
  static QString cloudFolderRefusalReason(const QString& path, const QString& basisFolder,
                                          const QString& databasesFolder);
  // Replaces the folder question (tests): answers the chosen path, empty for cancel.
  void setFolderQuestion(std::function<QString(QWidget* parent)> question) {
    folderQuestion_ = std::move(question);
  }

  KvPopUpButton* firstWeekdayPopUp() const;
  KvPopUpButton* standardLoadIntervalPopUp() const;
  KvPopUpButton* startupSectionPopUp() const;
  KvCheckbox* reconcileAvailabelCheckbox() const;
  KvCheckbox* openLastDatabaseAfterLaunchCheckbox() const;
  KvCheckbox* closeDatabaseManagerAfterOpeningDatabaseCheckbox() const;
  KvCheckbox* wifiSyncActiveCheckbox() const;
  KvCheckbox* sendStatsCheckBox() const;
  KvLabel* sendStatsDescLabel() const;
  KvLabel* sendStatsUnavailableLabel() const;
  KvLabel* cloudFolderPathLabel() const;
  KvLabel* cloudFolderRefusalLabel() const;
  KvButton* cloudFolderChooseButton() const;
  KvButton* cloudFolderClearButton() const;
  KvLabel* addressBookPathLabel() const;
  KvButton* addressBookChooseButton() const;
  KvButton* addressBookStandardButton() const;
  KvCheckbox* makerMessagesCheckbox() const;
  KvLabel* makerMessagesUnavailableLabel() const;

 protected:
  void loadControls(KvView& content) override;
  void forgetControls() override;
  bool contentViewIsClear() const override { return true; }

 private:
  void layoutAdditions();
  void showCloudFolderRefusal(const QString& reason);

  std::function<QString(QWidget* parent)> folderQuestion_;
  QPointer<KvLabel> firstWeekdayLabel_;
  QPointer<KvPopUpButton> firstWeekdayPopUp_;
  QPointer<KvLabel> standardLoadIntervalLabel_;
  QPointer<KvPopUpButton> standardLoadIntervalPopUp_;
  QPointer<KvLabel> startupSectionLabel_;
  QPointer<KvPopUpButton> startupSectionPopUp_;
  QPointer<KvLabel> reconcileAvailableLabel_;
  QPointer<KvCheckbox> reconcileAvailabelCheckbox_;
  QPointer<KvLabel> databasesLabel_;
  QPointer<KvCheckbox> openLastDatabaseAfterLaunchCheckbox_;
  QPointer<KvCheckbox> closeDatabaseManagerAfterOpeningDatabaseCheckbox_;
  QPointer<KvCheckbox> wifiSyncActiveCheckbox_;
  QPointer<KvCheckbox> sendStatsCheckBox_;
  QPointer<KvLabel> sendStatsDescLabel_;
  QPointer<KvLabel> sendStatsUnavailableLabel_;
  QPointer<KvLabel> cloudFolderLabel_;
  QPointer<KvLabel> cloudFolderPathLabel_;
  QPointer<KvButton> cloudFolderChooseButton_;
  QPointer<KvButton> cloudFolderClearButton_;
  QPointer<KvLabel> cloudFolderRefusalLabel_;
  QPointer<KvLabel> addressBookLabel_;
  QPointer<KvLabel> addressBookPathLabel_;
  QPointer<KvButton> addressBookChooseButton_;
  QPointer<KvButton> addressBookStandardButton_;
  QPointer<KvCheckbox> makerMessagesCheckbox_;
  QPointer<KvLabel> makerMessagesUnavailableLabel_;
};
