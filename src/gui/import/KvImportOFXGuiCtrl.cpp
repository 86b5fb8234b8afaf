/*
 * Builds the contents of a settings sheet and a progress sheet once, keeps them for its whole life
 * and shows them one at a time, each time in a new sheet window. Data from the importer fans out
 * to the views through updateGUIWithData(), and single edits go back through
 * updateImportManagerWithInformation(). The controller's own end depends on two events that may
 * come in either order, the importer's destruction and the completion of the last sheet, so both
 * of them ask deleteWhenUnused().
 */
#include "KvImportOFXGuiCtrl.h"

#include <QtCore/QPointer>

#include <cmath>

#include "KvButton.h"
#include "KvCImportOFXManager.h"
#include "KvColor.h"
#include "KvImportOFXAccountDataView.h"
#include "KvImportOFXAccountsView.h"
#include "KvImportOFXCancelAcceptView.h"
#include "KvImportOFXFileInformationView.h"
#include "KvImportOFXSettingsView.h"
#include "KvImportProgressView.h"
#include "KvImportSheetWindow.h"
#include "KvView.h"

KvImportOFXGuiCtrl::KvImportOFXGuiCtrl(KvCImportOFXManager* manager, QObject* parent)
    : QObject(parent), ofxManager_(manager) {
  loadGuiElements();
  if (manager) {
    // destroyed comes from the QObject destructor, when the manager's own part no longer exists:
    // the handler may note the fact but must not call the manager. With this object as context,
    // the connection ends if the controller goes first.
    connect(manager, &QObject::destroyed, this, [this] {
      managerGone_ = true;
      ofxManager_ = nullptr;
      deleteWhenUnused();
    });
  } else {
    // Deletion is not requested here, so a controller made without a manager can still show a
    // sheet and goes when that sheet has completed.
    managerGone_ = true;
  }
}

KvImportOFXGuiCtrl::~KvImportOFXGuiCtrl() {
  // A view's report still under way reaches no controller.
  if (settingsView_) {
    settingsView_->closePopoverIfOpen();
    settingsView_->setGuiCtrl(nullptr);
  }
  if (accountsView_) accountsView_->setGuiCtrl(nullptr);
  // The window goes while its content view still exists: the members that own the two contents are
  // destroyed only after this body has run.
  if (window_) {
    window_->setCompletion(nullptr);
    delete window_.data();
  }
}

KvCImportOFXManager* KvImportOFXGuiCtrl::ofxManager() const { return ofxManager_; }
QWidget* KvImportOFXGuiCtrl::windowToShowIn() const { return windowToShowIn_; }
void KvImportOFXGuiCtrl::setWindowToShowIn(QWidget* window) { windowToShowIn_ = window; }
KvImportOFXSettingsView* KvImportOFXGuiCtrl::settingsView() const { return settingsView_; }
KvImportOFXAccountsView* KvImportOFXGuiCtrl::accountsView() const { return accountsView_; }
KvImportOFXAccountDataView* KvImportOFXGuiCtrl::accountDataView() const { return accountDataView_; }
KvImportOFXFileInformationView* KvImportOFXGuiCtrl::fileInformationView() const {
  return fileInformationView_;
}
KvImportOFXCancelAcceptView* KvImportOFXGuiCtrl::cancelAcceptView() const {
  return cancelAcceptView_;
}
KvImportProgressView* KvImportOFXGuiCtrl::progressView() const { return progressView_; }
KvImportSheetWindow* KvImportOFXGuiCtrl::window() const { return window_; }

// The two content views are owned by unique_ptr, and the views inside them by their Qt parent. The
// QPointer members only watch, which is why the other methods check them before use.
void KvImportOFXGuiCtrl::loadGuiElements() {
  const QRectF small(0, 0, 10, 10);
  mainSettingsView_ = std::make_unique<KvView>(small);
  mainSettingsView_->setObjectName(QStringLiteral("ofxImportSettingsContent"));
  mainSettingsView_->setBackgroundColor(KvColor::clearColor());
  KvView* content = mainSettingsView_.get();
  auto* settings = new KvImportOFXSettingsView(small, content);
  settings->setGuiCtrl(this);
  settingsView_ = settings;
  auto* accounts = new KvImportOFXAccountsView(small, content);
  accounts->setGuiCtrl(this);
  accountsView_ = accounts;
  accountDataView_ = new KvImportOFXAccountDataView(small, content);
  fileInformationView_ = new KvImportOFXFileInformationView(small, content);
  auto* bar = new KvImportOFXCancelAcceptView(small, content);
  bar->cancelButton()->setActionForTarget(KvImportSheetWindow::cancelCommand(), this,
                                          [this](const QVariant&) { cancelImportSettings(); });
  bar->acceptButton()->setActionForTarget(KvImportSheetWindow::acceptCommand(), this,
                                          [this](const QVariant&) { acceptImportSettings(); });
  cancelAcceptView_ = bar;

  // Created without a parent, because its needed height at the fixed width decides the size of the
  // container made next.
  auto* progress = new KvImportProgressView(QRectF(0, 0, kProgressWidth, 100));
  const double hp = std::ceil(progress->neededHeightForWidth(kProgressWidth).value_or(100));
  mainProgressView_ = std::make_unique<KvView>(QRectF(0, 0, kProgressWidth, hp));
  mainProgressView_->setObjectName(QStringLiteral("ofxImportProgressContent"));
  mainProgressView_->resize(int(kProgressWidth), int(hp));
  progress->setParent(mainProgressView_.get());
  progress->setFrame(QRectF(0, 0, kProgressWidth, hp));
  // Qt hides a widget when its parent changes, so it has to be shown explicitly.
  progress->show();
  progressView_ = progress;
}

// Stacks the settings and accounts from the top and the buttons and file line from the bottom; the
// account data gets what is left. With heights of 82, 128, 50 and 40 in a sheet 500 high, it
// starts at 210 and is 200 high. The remainder is held at 0 when the other rows fill the sheet.
void KvImportOFXGuiCtrl::layoutGUIElementsWithNewSize(const QSizeF& size) {
  if (!mainSettingsView_ || !settingsView_ || !accountsView_ || !accountDataView_ ||
      !fileInformationView_ || !cancelAcceptView_)
    return;
  const double w = size.width(), h = size.height();
  mainSettingsView_->setFrame(QRectF(0, 0, w, h));
  mainSettingsView_->resize(int(w), int(h));
  const double s = settingsView_->neededHeight().value_or(82);
  settingsView_->setFrame(QRectF(0, 0, w, s));
  const double a = accountsView_->neededHeightForWidth(w).value_or(128);
  accountsView_->setFrame(QRectF(0, s, w, a));
  const double c = cancelAcceptView_->neededHeight().value_or(50);
  cancelAcceptView_->setFrame(QRectF(0, h - c, w, c));
  // Measured at the width it gets.
  fileInformationView_->setFrameSize(QSizeF(w, fileInformationView_->frame().height()));
  const double f = fileInformationView_->neededHeight().value_or(40);
  fileInformationView_->setFrame(QRectF(0, h - c - f, w, f));
  accountDataView_->setFrame(QRectF(0, s + a, w, std::max(0.0, h - c - f - (s + a))));
}

// ---- Sheets

void KvImportOFXGuiCtrl::showSheet(KvView* content, bool resizable) {
  // One window at a time: a sheet still open is ended first. Its completion runs later, so the
  // count can stand at 2 for a moment, and that completion then lowers it to 1 and cannot delete
  // the controller under the new sheet.
  if (window_) endSheet();
  ++shownSheets_;
  auto* window = new KvImportSheetWindow(windowToShowIn_, content, resizable);
  window_ = window;
  // The flag also tells the settings sheet from the progress sheet: only the former gets the
  // layout and the two key actions.
  if (resizable) {
    window->setResizeAction([this](const QSize& size) { layoutGUIElementsWithNewSize(size); });
    window->setEscapeAction([this] { cancelImportSettings(); });
    window->setReturnAction([this] { acceptImportSettings(); });
  }
  // An ended sheet runs its completion a turn later; a controller deleted meanwhile (with its
  // parent) is not reached.
  window->setCompletion([self = QPointer<KvImportOFXGuiCtrl>(this)](int) {
    if (!self) return;
    --self->shownSheets_;
    self->deleteWhenUnused();
  });
  window->show();
}

// window_ is cleared before the window is told to end, so a call coming back in finds no sheet and
// does not end it twice. The count stays as it is until the completion runs.
void KvImportOFXGuiCtrl::endSheet() {
  if (!window_) return;
  KvImportSheetWindow* window = window_;
  window_ = nullptr;
  window->endSheet(0);
}

// Called from the manager's signal and from a sheet's completion, hence deleteLater(): the object
// outlives the call in progress. Asking twice does no harm.
void KvImportOFXGuiCtrl::deleteWhenUnused() {
  if (managerGone_ && shownSheets_ == 0) deleteLater();
}

void KvImportOFXGuiCtrl::showOFXImportGuiSettings() {
  // Opens the sheet for a new answer, since the flag remains set from an earlier showing.
  answered_ = false;
  layoutGUIElementsWithNewSize(QSizeF(kSheetWidth, kSheetHeight));
  showSheet(mainSettingsView_.get(), true);
}

void KvImportOFXGuiCtrl::dismissOFXImportGuiSettings() {
  if (settingsView_) settingsView_->closePopoverIfOpen();
  // The content is compared so that a late dismissal of the settings leaves a progress sheet
  // standing that has taken their place.
  if (window_ && window_->contentView() == mainSettingsView_.get()) {
    // No more size changes reach the layout.
    window_->setResizeAction(nullptr);
    endSheet();
  }
}

void KvImportOFXGuiCtrl::showImportProgress() { showSheet(mainProgressView_.get(), false); }

void KvImportOFXGuiCtrl::dismissImportProgress() {
  if (window_ && window_->contentView() == mainProgressView_.get()) endSheet();
}

void KvImportOFXGuiCtrl::updateProgressWithInfo(const QVariantMap& info) {
  if (progressView_) progressView_->updateProgressWithInformation(info);
}

// ---- Updates

void KvImportOFXGuiCtrl::updateGUIWithData(const QVariantMap& data) {
  if (data.isEmpty()) return;
  if (accountsView_) accountsView_->updateGuiWithInformation(data);
  if (accountDataView_) accountDataView_->updateGuiWithInformation(data);
  if (fileInformationView_) fileInformationView_->updateGuiWithInformation(data);
  if (settingsView_) settingsView_->updateGuiWithInformation(data);
}

QVariantMap KvImportOFXGuiCtrl::importSettings() {
  return settingsView_ ? settingsView_->importOptions() : QVariantMap();
}

void KvImportOFXGuiCtrl::updateImportManagerWithInformation(const QVariantMap& information) {
  if (information.isEmpty()) return;
  if (ofxManager_) ofxManager_->updateWithInformation(information);
}

void KvImportOFXGuiCtrl::accountSelectionDidChange(qint64 row) {
  if (accountDataView_) accountDataView_->currentAccountChanged(row);
}

// ---- Actions

void KvImportOFXGuiCtrl::acceptImportSettings() {
  // Accept and cancel share this flag, and the buttons and the sheet's key actions all end up
  // here, so whichever comes first counts. It is set before the manager is called, so an answer
  // arriving during that call is ignored.
  if (answered_) return;
  answered_ = true;
  if (settingsView_) settingsView_->closePopoverIfOpen();
  if (ofxManager_)
    ofxManager_->acceptImportSettings();
  else
    dismissOFXImportGuiSettings();  // the importer is gone: nothing to import, the sheet ends
}

void KvImportOFXGuiCtrl::cancelImportSettings() {
  if (answered_) return;
  answered_ = true;
  if (settingsView_) settingsView_->closePopoverIfOpen();
  // With a manager the sheet is not ended here; that is left to a later dismissal or to the next
  // sheet shown.
  if (ofxManager_)
    ofxManager_->cancelImportSettings();
  else
    dismissOFXImportGuiSettings();
}
