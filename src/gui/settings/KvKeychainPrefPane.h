#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtGui/QImage>

#include <functional>
#include <memory>

#include "KvError.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvPreferencePane.h"

class KvAlert;
class KvCOnlineManager;
class KvKeyChainPrefPanView;
class KvSimpleTableViewCellView;
class SVGData;

// The pane of saved PINs and passwords. Above, the open database's password: add, change or
// remove it (each asking the current password first when there is one) and choose whether the
// keychain remembers it. Below, one list of what is kept outside the database: banking PINs, OFX
// passwords, other passwords of the program, database passwords and the devices allowed to
// synchronise over WLAN without asking, each deletable. The list holds names only: no secret is
// read for it. Passwords typed into the dialogs are wiped here after use. The managers are not
// owned. Main thread only.
class KvKeychainPrefPane : public KvPreferencePane, public KvTableViewDataSource {
 public:
  // The user default of the devices allowed to synchronise without asking: identifier → record.
  static QString devicesWiFiSyncAlwaysAllowedKey() {
    return QStringLiteral("DevicesWiFiSyncAlwaysAllowed");
  }

  // What a list section holds.
  enum class SectionKind { HbciPins, OfxPins, Generic, DatabasePasswords, WLANDevices };
  struct Section {
    SectionKind kind;
    QString name;                // the header text; the keychain service of the keychain sections
    QString service;             // empty for the WLAN devices
    QStringList entries;         // account names (keychain sections)
    QList<QVariantMap> devices;  // device records with "Identifier" (WLAN section)
    int count() const {
      return int(kind == SectionKind::WLANDevices ? devices.size() : entries.size());
    }
  };
  // What an entry row shows.
  // What an entry's row shows. Its picture: the bank's logo, else the keys (a bitmap), or the
  // device's picture (an SVG); neither for an entry of no known form.
  struct EntryLook {
    QString title;
    QString subtitle;
    bool keysPicture = false;
    QImage image;                  // the bank's logo of a banking PIN
    std::shared_ptr<SVGData> svg;  // the device picture of a WLAN device
  };

  KvKeychainPrefPane();
  ~KvKeychainPrefPane() override;

  Kind kind() const override { return Kind::Keychain; }
  std::shared_ptr<SVGData> svgIcon() override;
  void loadGuiElements() override;
  void unloadGuiElements() override;
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override;
  KvCOnlineManager* onlineManager() const { return onlineManager_; }
  void setOnlineManager(KvCOnlineManager* manager) { onlineManager_ = manager; }
  KvKeyChainPrefPanView* paneView() const;
  // Errors and informations go here instead of the database window (tests record them).
  void setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter);

  // ---- The list model.
  void getInformationForTableViewWithReloading(bool reload);
  const QList<Section>& sections() const { return sections_; }
  int countOfRows() const { return countOfRows_; }
  bool isHeaderRow(int row) const;
  int sectionRowIndexForRow(int row) const;  // the header row at or before; -1 for none
  int sectionForRow(int row) const;          // -1 for none
  int rowInSectionForRow(int row) const;     // -1 for a header row or none
  int rowForSectionAndRowInSection(int section, int rowInSection) const;  // -1 for none
  // The look of an entry; `entry` is a keychain account name or a device record.
  EntryLook lookForEntry(const QVariant& entry) const;
  void updateDeleteButtonStatus();
  // Deletes the selected entry.
  void deleteEntryInKeychain();
  // True when the keychain item went (a device record answers false, as its list is a default).
  bool deleteRowInSection(int rowInSection, int section);

  // ---- The database password.
  void addOrChangeDBPassword();
  void enteredOldPasswordForChange(QString password);
  std::shared_ptr<KvAlert> askUserForNewPasswordAndCheckWithOldPassword(const QString& old);
  void enteredNewPasswordsForChange(const QVariant& texts, const QVariant& userInfo);
  void deleteDBPassword();
  void enteredOldPasswordForDelete(QString password);
  bool saveToKeychainWithReloadingCheckboxUpdate(bool save, bool reload, bool updateBox);
  void saveToKeychainChanged();
  // The dialog for the new password while it is shown.
  std::shared_ptr<KvAlert> newPasswordAlert() const { return newPasswordAlert_.lock(); }
  // True from new passwords taken until their change is done (its keys are derived off the
  // window's thread meanwhile).
  bool isChangingPassword() const;

  // ---- KvTableViewDataSource.
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;
  QWidget* rowViewForRow(KvTableView& table, int row) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void present(const KvErrorPtr& error);
  // Whether `password` is the database's current one, counted with its wrong passwords; a
  // message is drawn while it is checked. On refusal `error` says why.
  bool isCurrentPassword(KvCOpenDatabaseManager& manager, const QString& password,
                         KvErrorPtr* error);
  void tableViewSelectionDidChange();
  void reloadTable();
  bool isOwnDatabaseID(const QString& id) const;
  // Whether a keychain entry split at its dashes is a database ID.
  static bool isDatabaseIDText(const QStringList& parts);
  // The readable names of the known packages with that ID (several where a package was copied);
  // empty when none has it.
  QStringList knownDatabaseNames(const QString& id) const;

  // Derives the keys of `newPassword` on a thread of its own, then changes the password here.
  void startPasswordChange(KvCOpenDatabaseManager& manager, const QString& newPassword,
                           const QString& old);

  KvCOnlineManager* onlineManager_ = nullptr;  // not owned
  bool changingPassword_ = false;              // while a new password's keys are derived
  QList<Section> sections_;
  QList<int> headerRows_;
  int countOfRows_ = 0;
  std::function<void(const KvErrorPtr&)> errorPresenter_;
  std::weak_ptr<KvAlert> newPasswordAlert_;
};
