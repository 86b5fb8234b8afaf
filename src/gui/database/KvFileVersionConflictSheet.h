#pragma once

#include "KvCFileVersionsInterface.h"
#include "KvOsxTableViewDelegateProtocol.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

class KvButton;
class KvCDatabaseManager;
class KvLabel;
class KvOsxStandardWindow;
class KvTableView;
class KvView;
class QTimer;

// The sheet that settles a conflict of the cloud folder, in one of two modes:
// - file versions: the current version of a package and the copies the sync client left; the
//   user picks the one to keep, which takes the package's place (a chosen copy also gets a new
//   "lastModified" in its external metadata); the others are moved aside;
// - database IDs: several packages in the folder with one database ID; the user picks the one to
//   keep and the others are moved aside.
// An application-modal window without close button; a timer checks every second whether another
// device settled the file versions already. When the conflict is settled, `action` runs once;
// the caller closes and drops the sheet. A failure is shown and leaves the sheet open with what
// is left. Main thread only.
class KvFileVersionConflictSheet : public QObject, public KvTableViewDataSource {
 public:
  // One candidate of database-ID mode.
  struct MultiDBConflictObject {
    QString file_path;
    QVariantMap metadata_item;  // "path", "contentChangeDate", "fileSize"
    std::optional<KvCFileVersionsInterface::Version> file_version;
  };

  // File-version mode for the package at `conflictedURL`.
  KvFileVersionConflictSheet(const QUrl& conflictedURL,
                             std::shared_ptr<KvCFileVersionsInterface> versions,
                             KvCDatabaseManager* dbManager);
  // Database-ID mode: the rows are the items of the first database ID that several of
  // `metadataItems` (in their order) carry.
  KvFileVersionConflictSheet(KvCDatabaseManager* dbManager, const QList<QVariantMap>& metadataItems,
                             std::shared_ptr<KvCFileVersionsInterface> versions);
  ~KvFileVersionConflictSheet() override;

  void setAction(std::function<void()> action) { action_ = std::move(action); }
  // Shows an error (by default through the main app manager).
  void setErrorPresenter(std::function<void(const KvErrorPtr&)> present) {
    present_ = std::move(present);
  }

  void show();
  void close();
  void chooseSelectedElement();
  void checkIfConfictIsSolvedByOtherDevice();
  void layoutSubviews();

  bool isMultiDatabaseIDsConflict() const { return isMultiDatabaseIDsConflict_; }
  const QList<KvCFileVersionsInterface::Version>& allConflicts() const { return allConflicts_; }
  const QList<MultiDBConflictObject>& multiDBConflictDataArray() const { return multiDB_; }
  // The two texts of a database-ID row.
  QString modificationDateStringForRow(int row) const;
  QString deviceNameForRow(int row) const;
  // " (2 KB)" and so on: the size of a candidate as the row shows it.
  static QString sizeText(double bytes, bool afterDate);

  QWidget* window() const;
  KvTableView* tableView() const;
  KvButton* finishedButton() const;
  KvLabel* descriptionLabel() const;
  KvView* mainView() const;
  bool autoCheckTimerRunning() const;

  // KvTableViewDataSource
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;

 private:
  void startAutoCheckTimer();
  void invalidateAutoCheckTimer();
  void performAction();
  void present(const KvErrorPtr& error);
  void reloadVersions();

  QUrl conflictedURL_;
  std::shared_ptr<KvCFileVersionsInterface> versions_;
  QList<KvCFileVersionsInterface::Version> allConflicts_;
  std::optional<KvCFileVersionsInterface::Version> currentVersion_;
  KvCDatabaseManager* dbManager_ = nullptr;  // not owned
  QList<MultiDBConflictObject> multiDB_;
  bool isMultiDatabaseIDsConflict_ = false;
  std::function<void()> action_;
  std::function<void(const KvErrorPtr&)> present_;
  std::unique_ptr<KvOsxStandardWindow> window_;
  QPointer<KvView> mainView_;
  QPointer<KvLabel> descriptionLabel_;
  QPointer<KvTableView> tableView_;
  QPointer<KvButton> finishedButton_;
  QTimer* autoResolvedCheckTimer_ = nullptr;  // child
};
