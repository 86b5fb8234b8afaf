#pragma once

#include "KvAlert.h"
#include "KvCDatabaseGuiCtrlProtocol.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class KvDatabaseMgrGuiMainView;
class KvDatabasesView;
class KvDatabasesViewServices;
class KvMakerServicesInterface;
class QFileDialog;
class QMenuBar;

// The database-manager window's controller and the GUI side of the database manager: shows and
// closes the window (600 points wide, 433 to 700 high), asks which database a document handed
// to the program goes to, forwards conversion progress and list changes to the tile grid, and
// runs the foot buttons (import of previous-version databases, help, newsletter). The window
// and its content are built on the first show and kept. The database manager is not owned.
// Main thread only.
class KvDatabaseGuiCtrl : public QObject,
                          public KvCDatabaseGuiCtrlProtocol,
                          public KvAlertProtocol {
 public:
  // Asks the user for the database `file` goes to and answers `done` with {"ContextInfo": file,
  // "SelectedDatabase": database URL} (nothing when cancelled).
  using DatabaseSelectionFactory =
      std::function<void(QWidget* window, KvCDatabaseManager* manager, const QUrl& file,
                         std::function<void(const QVariant& answer)> done)>;

  KvDatabaseGuiCtrl();
  ~KvDatabaseGuiCtrl() override;

  // ---- KvCDatabaseGuiCtrlProtocol
  void setActiveDatabaseManager(KvCDatabaseManager* manager) override;
  KvCDatabaseManager* activeDatabaseManager() const override { return manager_; }
  void showDatabaseManagerGui(KvCDatabaseManager* manager) override;
  void closeDatabaseManagerGui() override;
  void databaseManagerWillDeallocate(KvCDatabaseManager* manager) override;
  void showDatabaseSelectionGuiForFile(const QUrl& file) override;
  void updateImportProgressToForImportURL(double progress, const QUrl& url) override;
  bool respondsToAvailableDatabasesDidChange() const override { return true; }
  void availableDatabasesDidChange() override;
  // A new progress window for a run from the cloud folder (KvUpdateAndReplaceGuiCtrl).
  std::shared_ptr<KvCUpdateAndReplaceGuiCtrlProtocol> iCloudUpdateAndReplaceManagerGui() override;

  // ---- Window and content (null before the first show)
  QWidget* window() const { return window_; }
  bool isVisible() const;
  KvDatabaseMgrGuiMainView* mainView() const { return mainView_; }
  KvDatabasesView* databasesView() const;
  void setMenuBarFactory(std::function<QMenuBar*(QWidget*)> factory) {
    menuBarFactory_ = std::move(factory);
  }

  // ---- Foot buttons
  void importDatabase();
  QFileDialog* importPanel() const;
  // The files chosen in the import panel, in its order.
  void importDatabasesAtURLs(const QList<QUrl>& urls);
  void openHelpAction();
  void subscribeNewsletter();
  void setMakerServices(std::shared_ptr<KvMakerServicesInterface> services);
  static QUrl makerSocialPageURL();

  // The grid's services for a database manager (WLAN, iCloud, running conversions); without a
  // factory the grid keeps its least services.
  using DatabasesViewServicesFactory =
      std::function<std::unique_ptr<KvDatabasesViewServices>(KvCDatabaseManager* manager)>;
  void setDatabasesViewServicesFactory(DatabasesViewServicesFactory factory);

  // ---- A document's database
  void setDatabaseSelectionFactory(DatabaseSelectionFactory factory) {
    selectionFactory_ = std::move(factory);
  }
  void userSelectionDatabaseDidEnd(const QVariant& answer);
  // The chooser shown while no other is installed; null when none is open.
  KvAlert* selectionAlert() const { return selectionAlert_.get(); }
  void alertDidCloseWithResult(KvAlert& alert, int32_t result, const QVariant& userInput,
                               const QVariant& contextInfo) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void initializeWindow();
  void initializeGui();
  // The window on the main screen's visible frame.
  void fitOnScreen();
  // Places the window, decoration included, in the middle of the main screen's visible frame.
  void centreOnScreen();
  void configureControls();
  void showDefaultDatabaseSelection(const QUrl& file);
  void installGridServices();

  KvCDatabaseManager* manager_ = nullptr;  // not owned
  QPointer<QWidget> window_;               // owned (deleted with the controller)
  KvDatabaseMgrGuiMainView* mainView_ = nullptr;
  QPointer<QFileDialog> importPanel_;
  std::function<QMenuBar*(QWidget*)> menuBarFactory_;
  std::shared_ptr<KvMakerServicesInterface> makerServices_;
  DatabaseSelectionFactory selectionFactory_;
  DatabasesViewServicesFactory servicesFactory_;
  std::shared_ptr<KvAlert> selectionAlert_;
  QList<QUrl> selectionChoices_;
  // Where the window stood when it was last hidden (the frame's corner): it shows there again.
  // Unset until it first showed: it opens in the middle of the screen.
  std::optional<QPoint> leftAt_;
  QElapsedTimer shownFor_;  // since the window last showed
  int showings_ = 0;        // counts shows and hides, so a look after the placing time knows
                            // whether the window stayed shown
};
