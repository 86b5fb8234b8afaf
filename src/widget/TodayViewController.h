#pragma once

#include "KvWAccountEditProtocol.h"
#include "KvWidgetLauncher.h"
#include "KvWidgetOnlineManagerDelegateProtocol.h"
#include "View.h"

#include <QtCore/QDateTime>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class KvWAccountRowView;
class KvWNoAccountsView;
class KvWidgetOnlineManager;
class QFileSystemWatcher;
namespace kvp {
class UserDefaults;
}

// The widget's content: one row per account the application shares through its account files
// (KvCWidgetAccountFiles), or the no-accounts view. It keeps the decrypted records in memory,
// watches the accounts folder and reloads an account whose file appears, changes or goes, keeps
// the rows' order in the group defaults ("TodayExtensionElementsOrder", bottom row first),
// chooses each row's balance, date and count of new transactions from the application's file
// and the widget's own online results, removes and reorders rows in edit mode, and hands the
// user over to the application. It never opens a database and never writes an account file.
//
// Coordinates are the view's (y grows downwards): row index 0 is the top row, in the slot
// (0, index × 50, available width, 50). Main thread only.
class TodayViewController : public kvp::View<QWidget>,
                            public KvWAccountEditProtocol,
                            public KvWidgetOnlineManagerDelegateProtocol {
 public:
  enum class UpdateResult { NewData = 0, NoData = 1, Failed = 2 };
  static constexpr double kWidth = 320;
  static constexpr double kRowHeight = 50;
  static constexpr double kMinimumHeight = 30;
  static const QString kElementsOrderKey;     // "TodayExtensionElementsOrder"
  static const QString kLastReadFromDiskKey;  // "TodayExtensionLastReadFromDisk"

  // `launcher` starts the application (null: the program beside this one).
  explicit TodayViewController(std::unique_ptr<KvWidgetLauncher> launcher = nullptr,
                               QWidget* parent = nullptr);
  ~TodayViewController() override;

  // The start: the minimum height and the folder watch.
  void awakeFromNib();
  // The update cycle (the panel shown or its refresh timer): reads the folder while nothing is
  // cached, updates the rows, starts the online refresh 0.2 s and the height 0.1 s later.
  UpdateResult widgetPerformUpdate();
  // Called with the height the widget asks for (the panel sizes itself to it).
  void setPreferredContentSizeHandler(std::function<void(const QSizeF&)> handler);
  QSizeF preferredContentSize() const { return preferredContentSize_; }
  // A line the panel shows under the rows (why a removal failed); empty: none.
  void setStatusTextHandler(std::function<void(const QString&)> handler);
  QString statusText() const { return statusText_; }

  // Installs the online manager before its first use (tests: a clock, an OFX controller).
  void setWidgetOnlineManager(std::unique_ptr<KvWidgetOnlineManager> manager);
  KvWidgetOnlineManager* widgetOnlineManager();
  // Starts the refresh of every cached account with an online connection.
  void startPendingOnlineJobs();

  // ---- The account cache.
  static QString groupContainerURL();
  static QString accountIdentifierFromFileAtPath(const QString& path);
  std::optional<QVariantMap> loadAndDecryptFileAtPath(const QString& path);
  void updateCurrentAccountsWithContentOfGroupContainer();
  void updateCurrentAccountsWithAccountIdentifier(const QString& identifier);
  void updateCurrentAccountsByDeletingAccountWithIdentifier(const QString& identifier);
  std::optional<QVariantMap> accountInformationForAccountIdentifier(const QString& identifier);
  bool fileAtPathNeedsUpdate(const QString& path) const;
  bool hasAccountCache() const { return currentAccounts_.has_value(); }
  QStringList cachedAccountIdentifiers() const;

  // ---- Rows.
  bool updateViews();
  KvWAccountRowView* createOrUpdateViewWithIdentifier(const QString& identifier);
  // The record handed to a row: the cached one with the chosen balance, date and count.
  QVariantMap rowInformationForIdentifier(const QString& identifier);
  static std::optional<qint64>
  countOfNewTransactionsFromCurrentInformationAndOnlineManagerInformation(
      const std::optional<QVariantMap>& current, const std::optional<QVariantMap>& online);
  static QList<KvWAccountRowView*> sortArrayByIdentifiersInArray(
      const QList<KvWAccountRowView*>& rows, const QStringList& identifiers);
  void saveAccountOrder();
  QStringList storedAccountOrder() const;
  void updateHeight();
  double heightForView() const { return heightForView_; }
  double availabelWidth() const;
  QRectF frameForElementAtRow(qsizetype row) const;
  void viewWillTransitionToSize(const QSizeF& size);
  QList<KvWAccountRowView*> accountRows() const;
  KvWAccountRowView* accountRowViewForAccountIdentifier(const QString& identifier) const;
  KvWNoAccountsView* noAccountsView() const { return noAccountsView_; }

  // ---- The watch.
  void startWatchingGroupFolder();
  void stopWatchingGroupFolder();
  bool isWatchingGroupFolder() const { return watcher_ != nullptr; }

  // ---- Edit mode.
  bool widgetAllowsEditing() const { return true; }
  void widgetDidBeginEditing();
  void widgetDidEndEditing();
  bool canEditRows() const { return canEditRows_; }
  // False (and the row kept, with the reason as status text) when the file cannot be deleted.
  bool deleteFileFromGroupContainerWithAccountIdentifier(const QString& identifier,
                                                         QString* reason = nullptr);
  QWidget* elementAtPositionIgnoringElement(const QPointF& point, const QWidget* ignored) const;
  qsizetype rowIndexForElement(const QWidget* element) const;
  void moveElementToIndex(KvWAccountRowView* row, qsizetype index);
  void animateElementToFrame(QWidget* view, const QRectF& frame);
  static unsigned directionForLastPositionNewPosition(const QPointF& last, const QPointF& now);

  // ---- KvWAccountEditProtocol.
  void openKavaroAndShowAccountWithIdentifier(const QString& accountIdentifier) override;
  void openKavaro() override;
  void accountWithIdentifierShouldBeRemoved(const QString& accountIdentifier) override;

  // ---- KvWidgetOnlineManagerDelegateProtocol.
  void updatedOnlineFileDictsForAccountSyncID(const QString& syncID) override;
  void startProgressForAccountSyncID(const QString& syncID) override;
  void updateProgressForAccountSyncIDWithProgressValue(const QString& syncID,
                                                       double value) override;
  void endProgressForAccountSyncIDWithEndValue(const QString& syncID, double value) override;

  kvp::UserDefaults& sharedUserDefaults() const { return *sharedUserDefaults_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void folderChanged();
  void fileChanged(const QString& path);
  void watchAccountFiles();
  void setStatusText(const QString& text);
  void dropRow(KvWAccountRowView* row);
  QString widgetFilePassword();

  std::optional<QMap<QString, QVariantMap>> currentAccounts_;
  std::optional<QList<QPointer<KvWAccountRowView>>> accountsContentViews_;
  QMap<QString, QDateTime> fileDates_;  // modification date of each cached account's file
  std::unique_ptr<kvp::UserDefaults> sharedUserDefaults_;
  KvWNoAccountsView* noAccountsView_ = nullptr;  // owned by this view as parent
  std::unique_ptr<KvWidgetLauncher> launcher_;
  std::unique_ptr<KvWidgetOnlineManager> widgetOnlineManager_;
  std::unique_ptr<QFileSystemWatcher> watcher_;
  std::function<void(const QSizeF&)> preferredContentSizeHandler_;
  std::function<void(const QString&)> statusTextHandler_;
  QString statusText_;
  QString password_;
  QSizeF preferredContentSize_;
  bool canEditRows_ = false;
  double heightForView_ = kMinimumHeight;
  // The drag of edit mode.
  double startingDragTime_ = 0;
  QPointer<QWidget> draggingObject_;  // the row being dragged; not owned
  QPointF positionInDraggingObject_;
  QPointF lastDraggingPosition_;
  qsizetype currentRow_ = -1;
};
