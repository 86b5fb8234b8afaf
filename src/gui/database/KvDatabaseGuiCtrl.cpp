#include "KvDatabaseGuiCtrl.h"
#include "DataFolder.h"

#include <QtCore/QEvent>

#include "KvUpdateAndReplaceGuiCtrl.h"

#include "FileDialogStartFolder.h"
#include "KvDeferredRelease.h"
#include "ThemePalette.h"

#include "KvButton.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDatabaseMgrGuiMainView.h"
#include "KvDatabasesView.h"
#include "KvDatabasesViewServices.h"
#include "KvMakerServicesConfig.h"
#include "KvMakerServicesInterface.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvScreenKeeper.h"
#include "KvWindowScreenFit.h"

#include "Localization.h"
#include "KvWorkWindow.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// Only the height changes: 433 to 700 points.
constexpr QSize kMinimumContentSize(600, 433);

// A previous-version database is a package: a folder named "….Kavaro3".
bool isPreviousVersionPackage(const QString& path) {
  const QFileInfo info(path);
  return info.isDir() && info.suffix().compare(QLatin1String("Kavaro3"), Qt::CaseInsensitive) == 0;
}

// The import panel takes packages as the files they stand for. A file panel opens every folder
// it is given, so a package chosen in the list, typed, or opened by a double click would only be
// entered and could never be imported: here it is the answer.
class KvPackageOpenPanel : public QFileDialog {
 public:
  KvPackageOpenPanel(QWidget* parent, const QString& folder, const QString& filter)
      : QFileDialog(parent, QString(), folder, filter) {
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
      if (isVisible() && isPreviousVersionPackage(folder)) choose({QUrl::fromLocalFile(folder)});
    });
  }
  // The packages and files chosen, in the panel's order.
  const QList<QUrl>& chosenURLs() const { return chosen_; }

  void accept() override {
    const QStringList entries = selectedFiles();
    QList<QUrl> chosen;
    bool package = false;
    for (const QString& entry : entries) {
      const bool isPackage = isPreviousVersionPackage(entry);
      // Any other folder is entered, as the panel does.
      if (!isPackage && !QFileInfo(entry).isFile()) {
        QFileDialog::accept();
        return;
      }
      package = package || isPackage;
      chosen << QUrl::fromLocalFile(entry);
    }
    if (!package) {
      QFileDialog::accept();
      return;
    }
    choose(chosen);
  }

 private:
  void choose(const QList<QUrl>& urls) {
    chosen_ = urls;
    QDialog::accept();
  }

  QList<QUrl> chosen_;
};

}  // namespace

KvDatabaseGuiCtrl::KvDatabaseGuiCtrl() = default;

KvDatabaseGuiCtrl::~KvDatabaseGuiCtrl() {
  if (selectionAlert_) {
    selectionAlert_->setDelegate(nullptr);
    selectionAlert_->closeDialogWithoutResult();
  }
  delete window_.data();
}

void KvDatabaseGuiCtrl::setActiveDatabaseManager(KvCDatabaseManager* manager) {
  manager_ = manager;
  if (mainView_) {
    installGridServices();
    mainView_->databasesView()->setDatabaseManager(manager);
  }
}

void KvDatabaseGuiCtrl::setDatabasesViewServicesFactory(DatabasesViewServicesFactory factory) {
  servicesFactory_ = std::move(factory);
  if (mainView_) installGridServices();
}

void KvDatabaseGuiCtrl::installGridServices() {
  if (!mainView_ || !servicesFactory_) return;
  mainView_->databasesView()->setServices(servicesFactory_(manager_));
}

bool KvDatabaseGuiCtrl::isVisible() const { return window_ && window_->isVisible(); }

KvDatabasesView* KvDatabaseGuiCtrl::databasesView() const {
  return mainView_ ? mainView_->databasesView() : nullptr;
}

void KvDatabaseGuiCtrl::showDatabaseManagerGui(KvCDatabaseManager* manager) {
  setActiveDatabaseManager(manager);
  if (!window_) initializeWindow();
  if (!mainView_) initializeGui();
  // Shown again where the user left it, the first time in the middle of the screen: a window
  // whose place the program never set is placed anew by the window manager each time it maps, so
  // it moved by itself across closes, and beside another program's window (the widget's panel)
  // a placing window manager put it against the screen's left edge.
  if (!window_->isVisible()) {
    if (leftAt_)
      window_->move(*leftAt_);
    else
      centreOnScreen();
  }
  // Also shown by itself once a database closed (for a synchronisation, say): a question
  // waiting for the user then stays in front of it.
  KvWorkWindow::bringForward(window_);
  fitOnScreen();
}

void KvDatabaseGuiCtrl::fitOnScreen() {
  const auto screen = KvOpenDatabaseGuiCtrl::mainScreenFrames();
  if (!window_ || !screen) return;
  const QMenuBar* bar = window_->findChild<QMenuBar*>();
  KvWindowScreenFit::fitIntoVisibleFrame(
      window_, kMinimumContentSize + QSize(0, bar ? bar->sizeHint().height() : 0),
      screen->visible.toAlignedRect());
}

void KvDatabaseGuiCtrl::centreOnScreen() {
  const auto screen = KvOpenDatabaseGuiCtrl::mainScreenFrames();
  if (!window_ || !screen) return;
  const QRect visible = screen->visible.toAlignedRect();
  // Not framed yet: the decoration is the one the window manager drew around another window.
  const QMargins decoration = KvScreenKeeper::decorationOf(window_);
  const QSize frame = window_->size().grownBy(decoration);
  // A position is the decoration's corner; a frame larger than the area keeps its corner in it.
  const QPoint corner(visible.left() + std::max(0, (visible.width() - frame.width()) / 2),
                      visible.top() + std::max(0, (visible.height() - frame.height()) / 2));
  window_->move(corner);
}

void KvDatabaseGuiCtrl::initializeWindow() {
  window_ = new QWidget(nullptr, Qt::Window);
  window_->setObjectName(QStringLiteral("KvDatabaseManagerWindow"));
  window_->setWindowTitle(kvp::tr("_DB_MANAGER_WINDOW_TITLE"));
  // The ground the translucent panels and the tiles lie on: the theme's background, so their
  // texts keep their contrast in a dark theme too.
  window_->setAutoFillBackground(true);
  kvp::ThemePalette::follow(window_);
  auto* layout = new QVBoxLayout(window_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (menuBarFactory_) layout->setMenuBar(menuBarFactory_(window_));
  window_->resize(600, 600);
  window_->installEventFilter(this);
}

bool KvDatabaseGuiCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return QObject::eventFilter(watched, event);
  // The place is taken from moves while the window shows, never on hiding: a window hidden
  // before the window manager reported where it put it answers the origin. Nor from what the
  // window system reports while the window manager still places a new window: it frames it at
  // the screen's corner first, and a list shown and closed again within moments (a
  // synchronisation closing and reopening the database) came back in the top-left corner. Once
  // placed, the window's place is taken as it then stands, and every move after.
  switch (event->type()) {
    case QEvent::Show: {
      shownFor_.start();
      const int showing = ++showings_;
      QTimer::singleShot(KvScreenKeeper::kPlacingMs, this, [this, showing] {
        if (showing == showings_ && window_ && window_->isVisible()) leftAt_ = window_->pos();
      });
      break;
    }
    case QEvent::Hide:
      ++showings_;
      break;
    case QEvent::Move:
      if (window_->isVisible() &&
          (!event->spontaneous() || shownFor_.hasExpired(KvScreenKeeper::kPlacingMs)))
        leftAt_ = window_->pos();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void KvDatabaseGuiCtrl::initializeGui() {
  mainView_ = new KvDatabaseMgrGuiMainView(QRectF(0, 0, 600, 600), manager_, window_);
  installGridServices();
  mainView_->setMaximumSize(600, 700);
  window_->layout()->addWidget(mainView_);
  const QMenuBar* bar = window_->findChild<QMenuBar*>();
  // The window holds the minimum, so that the content follows a window shrunk to a small screen.
  window_->setMinimumSize(kMinimumContentSize + QSize(0, bar ? bar->sizeHint().height() : 0));
  window_->resize(600, 600 + (bar ? bar->sizeHint().height() : 0));
  fitOnScreen();
  configureControls();
}

void KvDatabaseGuiCtrl::configureControls() {
  const auto wire = [this](KvButton* button, const char* name,
                           void (KvDatabaseGuiCtrl::*action)()) {
    button->setActionForTarget(QString::fromLatin1(name), this,
                               [this, action](const QVariant&) { (this->*action)(); });
  };
  wire(mainView_->importDatabaseBtn(), "importDatabase:", &KvDatabaseGuiCtrl::importDatabase);
  wire(mainView_->helpBtn(), "openHelpAction:", &KvDatabaseGuiCtrl::openHelpAction);
  wire(mainView_->newsletterBtn(), "subscribeNewsletter:", &KvDatabaseGuiCtrl::subscribeNewsletter);
  mainView_->helpBtn()->setEnabled(makerServices_ && makerServices_->canShowHelp());
  mainView_->newsletterBtn()->setEnabled(makerServices_ &&
                                         makerServices_->canSubscribeNewsletter());
}

void KvDatabaseGuiCtrl::setMakerServices(std::shared_ptr<KvMakerServicesInterface> services) {
  makerServices_ = std::move(services);
  if (mainView_) configureControls();
}

void KvDatabaseGuiCtrl::closeDatabaseManagerGui() {
  if (window_) window_->close();
}

void KvDatabaseGuiCtrl::databaseManagerWillDeallocate(KvCDatabaseManager* manager) {
  if (manager_ != manager) return;
  manager_ = nullptr;
  if (mainView_) mainView_->databasesView()->setDatabaseManager(nullptr);
}

void KvDatabaseGuiCtrl::updateImportProgressToForImportURL(double progress, const QUrl& url) {
  if (mainView_) mainView_->databasesView()->updateImportProgressToForImportURL(progress, url);
}

std::shared_ptr<KvCUpdateAndReplaceGuiCtrlProtocol>
KvDatabaseGuiCtrl::iCloudUpdateAndReplaceManagerGui() {
  return std::make_shared<KvUpdateAndReplaceGuiCtrl>();
}

void KvDatabaseGuiCtrl::availableDatabasesDidChange() {
  if (mainView_) mainView_->databasesView()->rebuildDatabaseArray();
}

// ---- Foot buttons

QFileDialog* KvDatabaseGuiCtrl::importPanel() const { return importPanel_; }

void KvDatabaseGuiCtrl::importDatabase() {
  if (!manager_ || !window_ || importPanel_) return;
  // The previous version kept its databases in its own folder of the user's data.
  const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                             .filePath(QStringLiteral("Kavaro/Kavaro3"));
  auto* panel = new KvPackageOpenPanel(window_, kvp::fileDialogStartFolder(QString(), folder),
                                       QStringLiteral("Kavaro3 (*.Kavaro3 *.kvo3a)"));
  importPanel_ = panel;
  importPanel_->setObjectName(QStringLiteral("importDatabasePanel"));
  importPanel_->setOption(QFileDialog::DontUseNativeDialog);
  importPanel_->setOption(QFileDialog::ReadOnly);
  importPanel_->setFileMode(QFileDialog::ExistingFiles);
  importPanel_->setWindowModality(Qt::WindowModal);
  importPanel_->setAttribute(Qt::WA_DeleteOnClose);
  connect(panel, &QFileDialog::accepted, this, [this, panel] {
    importDatabasesAtURLs(panel->chosenURLs().isEmpty() ? panel->selectedUrls()
                                                        : panel->chosenURLs());
  });
  importPanel_->open();
}

void KvDatabaseGuiCtrl::importDatabasesAtURLs(const QList<QUrl>& urls) {
  if (!manager_) return;
  for (const QUrl& url : urls) manager_->importKavaro3DatabaseAtURL(url);
}

void KvDatabaseGuiCtrl::openHelpAction() {
  if (makerServices_) makerServices_->showHelp(window_);
}

QUrl KvDatabaseGuiCtrl::makerSocialPageURL() {
  return KvMakerServicesConfig::current().socialPageURL();
}

void KvDatabaseGuiCtrl::subscribeNewsletter() {
  if (makerServices_) makerServices_->subscribeNewsletter(window_, makerSocialPageURL());
}

// ---- A document's database

void KvDatabaseGuiCtrl::showDatabaseSelectionGuiForFile(const QUrl& file) {
  if (file.isEmpty() || !manager_) return;
  if (selectionFactory_) {
    QPointer<KvDatabaseGuiCtrl> self(this);
    selectionFactory_(window_, manager_, file, [self](const QVariant& answer) {
      if (self) self->userSelectionDatabaseDidEnd(answer);
    });
    return;
  }
  showDefaultDatabaseSelection(file);
}

// Without a chooser installed: a pop-up of the databases in an alert.
void KvDatabaseGuiCtrl::showDefaultDatabaseSelection(const QUrl& file) {
  selectionChoices_ = manager_->availableDatabases();
  if (selectionChoices_.isEmpty()) {
    // Nowhere to import to: say so, and the copy made for the import goes.
    if (manager_->isTemporaryFileForImport(file)) kvp::DataFolder::removeFile(file.toLocalFile());
    if (KvCMainAppManager* app = KvCMainAppManager::defaultManager())
      app->presentError(KvError::errorWithTitleDescription(
          tr("The file “%1” cannot be imported").arg(QFileInfo(file.toLocalFile()).fileName()),
          tr("There is no database to import it into. Please create one first.")));
    return;
  }
  QMap<qint64, QString> items;
  for (qsizetype i = 0; i < selectionChoices_.size(); ++i) {
    const QString base = QFileInfo(selectionChoices_[i].toLocalFile()).completeBaseName();
    QString name = manager_->shownNameFromDatabaseFileName(base);
    if (name.isEmpty()) name = kvp::tr("_DB_WITHOUT_NAME");
    // Two databases of one name stay two choices.
    if (items.values().contains(name))
      name += QStringLiteral(" (%1)").arg(manager_->databaseIDFromDatabaseFileName(base).left(8));
    items.insert(i, name);
  }
  if (selectionAlert_) {
    selectionAlert_->setDelegate(nullptr);
    selectionAlert_->closeDialogWithoutResult();
  }
  selectionAlert_ = std::make_shared<KvAlert>(
      kvp::tr("_IMPORT"), QFileInfo(file.toLocalFile()).fileName(), items,
      items.isEmpty() ? std::nullopt : std::optional<qint64>(0), this, QVariant(file));
  selectionAlert_->showForWindow(isVisible() ? window_.data() : nullptr);
}

void KvDatabaseGuiCtrl::alertDidCloseWithResult(KvAlert& alert, int32_t result,
                                                const QVariant& userInput,
                                                const QVariant& contextInfo) {
  if (&alert != selectionAlert_.get()) return;
  // The alert is still finishing its answer: it goes one turn later.
  KvDeferredRelease::afterThisTurn(std::move(selectionAlert_));
  const QUrl file = contextInfo.toUrl();
  const qsizetype index = userInput.isValid() ? userInput.toLongLong() : -1;
  if (result != 0 || index < 0 || index >= selectionChoices_.size()) {
    // Not imported: the copy made for the import goes.
    if (manager_ && manager_->isTemporaryFileForImport(file))
      kvp::DataFolder::removeFile(file.toLocalFile());
    return;
  }
  userSelectionDatabaseDidEnd(
      QVariantMap{{"ContextInfo", file}, {"SelectedDatabase", selectionChoices_[index]}});
}

void KvDatabaseGuiCtrl::userSelectionDatabaseDidEnd(const QVariant& answer) {
  if (!manager_ || answer.typeId() != QMetaType::QVariantMap) return;
  const QVariantMap map = answer.toMap();
  const QUrl file = map.value("ContextInfo").toUrl(),
             database = map.value("SelectedDatabase").toUrl();
  if (file.isEmpty() || database.isEmpty()) return;
  manager_->addTemporaryFilesForImport(QVariantMap{{"DatabaseURL", database}, {"FileURL", file}});
  if (!manager_->isDatabaseOpenAtURL(database)) {
    manager_->openDatabaseAtURL(database);
    return;
  }
  KvCOpenDatabaseManager* open = manager_->openDatabaseManagerForURL(database);
  if (!open) return;
  // The waiting files are taken over at once, so a later opening does not import them again.
  for (const QUrl& waiting : manager_->temporaryFilesForImportToDatabaseAtURL(database))
    for (const KvCImportQueue::Kind kind :
         {KvCImportQueue::CSV, KvCImportQueue::OFX, KvCImportQueue::QIF,
          KvCImportQueue::CategoryFile, KvCImportQueue::MT940})
      if (KvCImportQueue::isFileOfKind(waiting, kind)) {
        if (manager_->isTemporaryFileForImport(waiting))
          open->addImportCopyToQueue(kind, waiting);
        else
          open->addImportFileToQueue(kind, QVariant(waiting));
        open->processImportQueue(kind);
        break;
      }
}
