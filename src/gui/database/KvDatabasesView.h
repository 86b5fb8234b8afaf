#pragma once

#include "KvAlert.h"
#include "KvDatabaseView.h"
#include "KvError.h"
#include "KvQuickSelectionMenuProtocol.h"
#include "KvScrollView.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <array>
#include <functional>
#include <memory>

class KvCDatabaseManager;
class KvDatabasesViewServices;
class KvGradientView;
class KvLabel;
class KvQuickSelectionMenuCtrl;
class QMimeData;

namespace kvp {
class Layer;
class LayerHostWidget;
}  // namespace kvp

// The scrolling grid of the database-manager window: one tile per database in two sections
// (on this computer, with the conversions in progress and the add tile last; only in iCloud),
// the selection, the quick menu at the selected tile and its commands (open, close, rename,
// delete, connect to iCloud, new database), file drops onto local tiles and merging by dragging
// one tile onto another. The database manager is not owned; the services are.
// Main thread only.
class KvDatabasesView : public KvScrollView,
                        public KvDatabaseViewTarget,
                        public KvAlertProtocol,
                        public KvQuickSelectionMenuProtocol {
 public:
  // The MIME type a dragged tile carries its identifier under; only this grid accepts it.
  static const QString kPrivateDragDatabaseViewType;  // "application/x-kavaro-database-tile"
  static constexpr double kCellWidth = 160;
  static constexpr double kMinCellDistance = 20;

  KvDatabasesView(const QRectF& frame, KvCDatabaseManager* manager, QWidget* parent = nullptr);
  ~KvDatabasesView() override;

  KvCDatabaseManager* databaseManager() const { return manager_; }
  void setDatabaseManager(KvCDatabaseManager* manager);
  KvDatabasesViewServices& services() const { return *services_; }
  void setServices(std::unique_ptr<KvDatabasesViewServices> services);  // rebuilds
  // Errors and questions go here; by default to the main app manager.
  void setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter);
  void presentError(const KvErrorPtr& error) const;

  // ---- Tiles
  void rebuildDatabaseArray();
  void layoutSubviews() override;
  void updateSelectionState();
  void updateImportProgressToForImportURL(double progress, const QUrl& url);
  const QList<QVariantMap>& onlyLocalDatabasesArray() const { return localData_; }
  const QList<QVariantMap>& onlyCloudDatabasesArray() const { return cloudData_; }
  const QList<KvDatabaseView*>& localDatabaseViewsArray() const { return localTiles_; }
  const QList<KvDatabaseView*>& cloudDatabaseViewsArray() const { return cloudTiles_; }
  KvLabel* localDatabasesLabel() const { return localLabel_; }
  KvLabel* cloudDatabasesLabel() const { return cloudLabel_; }
  KvGradientView* cloudGradientView() const { return cloudSeparator_; }
  const QStringList& deletingCloudDatabasesCache() const { return deletingCloud_; }
  KvDatabaseView* selectedDatabaseView() const;
  const QString& selectedDBURL() const { return selectedDBURL_; }
  KvDatabaseView* databaseViewAtPoint(const QPointF& contentPoint) const;

  // ---- Selection and quick menu (KvDatabaseViewTarget)
  void singleClickOnDBCell(KvDatabaseView& tile) override;
  void doubleClickOnDBCell(KvDatabaseView& tile) override;
  void singleRightClickOnDBCell(KvDatabaseView& tile) override;
  void showQuickMenuFor(KvDatabaseView& tile);
  void menuDidClose(KvQuickSelectionMenuCtrl& menu) override;
  KvQuickSelectionMenuCtrl* lastQuickSelectionMenu() const { return quickMenu_.get(); }

  // ---- Commands
  void addNewDatabase(QWidget* sender = nullptr);
  void editSelectedDatabase();
  void openSelectedDatabase();
  bool openDatabaseAtURL(const QUrl& url);
  void closeSelectedDatabase();
  void deleteSelectedDatabase();
  void connectToiCloudDB();
  void deleteDatabaseWithoutQuestionAtURL(const QUrl& url);
  void deleteCloudDatabaseWithoutQuestionAtPath(const QVariantMap& dict);
  void deleteCloudAndLocalDatabaseWithoutQuestionWithDict(const QVariantMap& dict);
  void addDatabaseToDeletingFromCloudArray(const QString& path);
  void alertDidCloseWithResult(KvAlert& alert, int32_t result, const QVariant& userInput,
                               const QVariant& contextInfo) override;
  KvAlert* alert() const { return alert_.get(); }

  // ---- File drops
  static bool isCSVFileAtFilePath(const QString& path);
  static bool isOFXFileAtFilePath(const QString& path);
  static bool isQIFFileAtFilePath(const QString& path);
  static bool isMT940FileAtFilePath(const QString& path);
  // The dropped local files when every one is a local file of an accepted kind; empty otherwise.
  static QList<QUrl> allowedObjectsForDragging(const QMimeData& data);
  // Highlights the local tile under `viewPoint` (in the grid's visible area) as the target;
  // its rectangle there, or an empty one. No files: the highlight goes.
  QRectF rectForAllowedDragAndDrop(const QList<QUrl>& files, const QPointF& viewPoint);
  // The dropped files by import kind (KvCImportQueue::Kind); files of no kind are left out.
  static std::array<QVariantList, 5> sortDroppedFiles(const QList<QUrl>& files);
  // The files dropped on the highlighted tile.
  void draggingDidEndWithObjects(const QList<QUrl>& files);
  KvDatabaseView* lastViewDraggedOver() const { return lastViewDraggedOver_; }

  // ---- Tile dragging
  void tileMousePressed(KvDatabaseView& tile, QMouseEvent& event) override;
  void tileMouseDragged(KvDatabaseView& tile, QMouseEvent& event) override;
  void tileMouseReleased(KvDatabaseView& tile, QMouseEvent& event) override;
  // The tile a press at `contentPoint` drags (nor the add tile nor one in WLAN synchronisation).
  KvDatabaseView* draggingObjectAtLocalPoint(const QPointF& contentPoint) const;
  void setDraggingObject(KvDatabaseView* tile) { draggingObject_ = tile; }
  KvDatabaseView* draggingObject() const { return draggingObject_; }
  KvDatabaseView* destinationObject() const { return destinationObject_; }
  // The tile drag is over `contentPoint`: true when a tile there would take it.
  bool updateDraggingWithLocalPoint(const QPointF& contentPoint);
  // The tile drag was dropped: the merge menu at the destination; false without one.
  bool performTileDrop();
  void tileDraggingEnded();
  kvp::Layer* draggingFeedbackLayer() const;
  void showMergeQuickMenuWithSourceViewTargetView(KvDatabaseView& source, KvDatabaseView& target);
  // The merge chosen in the merge menu: target is database A, source database B.
  void mergeDatabases(const QString& targetID, const QString& sourceID);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Delete or Backspace asks to delete the selected database, as the menu's Delete does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void loadGUI();
  QVariantMap localEntryForURL(const QUrl& url);
  void syncTiles(QList<KvDatabaseView*>& tiles, const QList<QVariantMap>& data, bool cloud);
  void closeQuickMenu();
  void clearSelection();
  void dropAlert();
  void showNameDialog(const QString& description, const QString& preset, const QString& placeholder,
                      const QVariantMap& context, QWidget* window);
  void showDraggingFeedbackForView(KvDatabaseView* tile);
  void startTileDrag(KvDatabaseView& tile);

  KvCDatabaseManager* manager_ = nullptr;  // not owned
  std::unique_ptr<KvDatabasesViewServices> services_;
  std::function<void(const KvErrorPtr&)> errorPresenter_;
  QList<QVariantMap> localData_;
  QList<QVariantMap> cloudData_;
  QList<KvDatabaseView*> localTiles_;  // children of the document view
  QList<KvDatabaseView*> cloudTiles_;
  KvLabel* localLabel_ = nullptr;
  KvLabel* cloudLabel_ = nullptr;
  KvGradientView* localSeparator_ = nullptr;
  KvGradientView* cloudSeparator_ = nullptr;
  QString selectedDBURL_;
  std::shared_ptr<KvAlert> alert_;
  std::shared_ptr<KvQuickSelectionMenuCtrl> quickMenu_;
  // The last press hit the tile whose bar showed: the bar is gone by the time the click counts
  // (it closes as the button goes up), and that click only takes it away.
  bool pressOnTileWithBar_ = false;
  QStringList deletingCloud_;
  QPointer<KvDatabaseView> lastViewDraggedOver_;
  QPointer<KvDatabaseView> draggingObject_;
  QPointer<KvDatabaseView> destinationObject_;
  kvp::LayerHostWidget* feedbackHost_ = nullptr;  // child of the viewport
  std::shared_ptr<kvp::Layer> feedbackLayer_;
  bool startedDrag_ = false;
  double mouseDownStartTime_ = 0;
  std::vector<quint64> observers_;
};
