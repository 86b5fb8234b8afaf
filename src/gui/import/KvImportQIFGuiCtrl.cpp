/*
 * Builds the settings and progress contents once, shows one of them at a time in a sheet, and
 * passes settings both ways between the importer and the views. Incoming settings go to the four
 * views; a change in a view comes back through updateImportManagerWithInformation. OK and Cancel
 * are left to the importer while it exists. The controller deletes itself once the importer is
 * gone and the completion of each shown sheet has run.
 */
#include "KvImportQIFGuiCtrl.h"

#include <QtCore/QPointer>

#include <cmath>

#include "KvButton.h"
#include "KvCImportQIFManager.h"
#include "KvImportProgressView.h"
#include "KvImportQIFAccountSelectionView.h"
#include "KvImportQIFAdvancedAssignmentsView.h"
#include "KvImportQIFFormatEncodingSettingsView.h"
#include "KvImportQIFOptionsView.h"
#include "KvImportQIFStandardAccountView.h"
#include "KvImportSheetWindow.h"
#include "KvPopover.h"
#include "KvView.h"
#include "Localization.h"

KvImportQIFGuiCtrl::KvImportQIFGuiCtrl(KvCImportQIFManager* manager, QObject* parent)
    : QObject(parent), importQIFManager_(manager) {
  loadGuiElements();
  if (manager) {
    // With this controller as the context, the connection ends if the controller goes first. The
    // signal comes from the importer's QObject destructor, so the handler must not call the
    // importer, only forget it.
    connect(manager, &QObject::destroyed, this, [this] {
      managerGone_ = true;
      importQIFManager_ = nullptr;
      deleteWhenUnused();
    });
  } else {
    // Only the flag is set, so the controller stays usable; the deletion check runs when a shown
    // sheet completes.
    managerGone_ = true;
  }
}

KvImportQIFGuiCtrl::~KvImportQIFGuiCtrl() {
  // This takes the options view back from the popover's holder. Otherwise the popover would
  // destroy a view that importSettingsView_ still owns.
  closePopover();
  // A view's report still under way reaches no importer.
  if (formatEncodingSettingsView_) formatEncodingSettingsView_->setGuiCtrl(nullptr);
  if (standardAccountView_) standardAccountView_->setGuiCtrl(nullptr);
  if (accountSelectionView_) accountSelectionView_->setGuiCtrl(nullptr);
  if (advancedAssignmentsView_) advancedAssignmentsView_->setGuiCtrl(nullptr);
  if (window_) {
    // The completion's QPointer is still set while this destructor runs, so without this line a
    // completion run by the deletion would call into a controller being destroyed.
    window_->setCompletion(nullptr);
    delete window_.data();
  }
}

KvCImportQIFManager* KvImportQIFGuiCtrl::importQIFManager() const { return importQIFManager_; }
KvImportQIFFormatEncodingSettingsView* KvImportQIFGuiCtrl::formatEncodingSettingsView() const {
  return formatEncodingSettingsView_;
}
KvImportQIFStandardAccountView* KvImportQIFGuiCtrl::standardAccountView() const {
  return standardAccountView_;
}
KvImportQIFAccountSelectionView* KvImportQIFGuiCtrl::accountSelectionView() const {
  return accountSelectionView_;
}
KvImportQIFAdvancedAssignmentsView* KvImportQIFGuiCtrl::advancedAssignmentsView() const {
  return advancedAssignmentsView_;
}
KvImportProgressView* KvImportQIFGuiCtrl::progressView() const { return progressView_; }
KvButton* KvImportQIFGuiCtrl::importSettingsButton() const { return importSettingsButton_; }
KvButton* KvImportQIFGuiCtrl::okButton() const { return okButton_; }
KvButton* KvImportQIFGuiCtrl::cancelButton() const { return cancelButton_; }
KvImportSheetWindow* KvImportQIFGuiCtrl::window() const { return window_; }

void KvImportQIFGuiCtrl::loadGuiElements() {
  // This size is only a start: showQIFImportGuiSettings lays the elements out before the sheet is
  // shown.
  const QRectF small(0, 0, 10, 10);
  contentView_ = std::make_unique<KvView>(small);
  contentView_->setObjectName(QStringLiteral("qifImportSettingsContent"));
  KvView* content = contentView_.get();
  auto* format = new KvImportQIFFormatEncodingSettingsView(small, content);
  format->setGuiCtrl(this);
  formatEncodingSettingsView_ = format;
  auto* options = new KvButton(small, content);
  options->setObjectName(QStringLiteral("qifOptionsButton"));
  options->setText(kvp::tr("_IMPORT_OFX_OPTIONS"));
  options->setControlType(0);
  options->setActionForTarget(QStringLiteral("showImportOptionsPopover"), this,
                              [this](const QVariant&) { showImportOptionsPopover(); });
  importSettingsButton_ = options;
  // The options view gets no parent, since it is on screen only inside the popover; in between,
  // this unique pointer alone owns it. It is given no controller either: its values are collected
  // by importSettings.
  importSettingsView_ = std::make_unique<KvImportQIFOptionsView>(small);
  auto* standard = new KvImportQIFStandardAccountView(small, content);
  standard->setGuiCtrl(this);
  standardAccountView_ = standard;
  auto* accounts = new KvImportQIFAccountSelectionView(small, content);
  accounts->setGuiCtrl(this);
  accountSelectionView_ = accounts;
  auto* assignments = new KvImportQIFAdvancedAssignmentsView(small, content);
  assignments->setGuiCtrl(this);
  advancedAssignmentsView_ = assignments;
  auto* ok = new KvButton(small, content);
  ok->setObjectName(QStringLiteral("qifOkButton"));
  ok->setControlType(0);
  ok->setText(kvp::tr("_OK"));
  ok->setActionForTarget(KvImportSheetWindow::acceptCommand(), this,
                         [this](const QVariant&) { acceptImportSettings(); });
  okButton_ = ok;
  auto* cancel = new KvButton(small, content);
  cancel->setObjectName(QStringLiteral("qifCancelButton"));
  cancel->setText(kvp::tr("_CANCEL"));
  cancel->setControlType(0);
  cancel->setActionForTarget(KvImportSheetWindow::cancelCommand(), this,
                             [this](const QVariant&) { cancelImportSettings(); });
  cancelButton_ = cancel;

  auto* progress = new KvImportProgressView(QRectF(0, 0, kProgressWidth, 100));
  // The height falls back to 100 if the view names none. Rounding up keeps the conversion to int
  // below from cutting off a fraction.
  const double hp = std::ceil(progress->neededHeightForWidth(kProgressWidth).value_or(100));
  progressContentView_ = std::make_unique<KvView>(QRectF(0, 0, kProgressWidth, hp));
  progressContentView_->setObjectName(QStringLiteral("qifImportProgressContent"));
  progressContentView_->resize(int(kProgressWidth), int(hp));
  progress->setParent(progressContentView_.get());
  progress->setFrame(QRectF(0, 0, kProgressWidth, hp));
  // setParent hides a widget, so it has to be shown again explicitly.
  progress->show();
  progressView_ = progress;
}

// Buttons and assignments are placed from the bottom edge, the format, options and standard
// account parts from the top, and the account table takes the rest. Heights are asked for at the
// new width because titles may wrap.
void KvImportQIFGuiCtrl::layoutGUIElementsWithNewSize(const QSizeF& size) {
  if (!contentView_ || !okButton_) return;
  const double w = size.width(), h = size.height();
  contentView_->setFrame(QRectF(0, 0, w, h));
  contentView_->resize(int(w), int(h));
  const double wo = std::ceil(okButton_->neededWidth());
  // The 42 is the button height of 22 plus a margin of 20 below.
  okButton_->setFrame(QRectF(w - wo - 20, h - 42, wo, 22));
  const double wc = std::ceil(cancelButton_->neededWidth());
  // Cancel ends 8 to the left of OK: with w = 600, wo = 80 and wc = 90, OK starts at 500 and
  // Cancel spans 402 to 492.
  cancelButton_->setFrame(QRectF(w - wo - 20 - 8 - wc, h - 42, wc, 22));
  const double ha = advancedAssignmentsView_->neededHeightForWidth(w).value_or(0);
  // This leaves 20 between the assignments and the buttons: with h = 700 and ha = 152 they start
  // at 486 and end at 638, and the buttons start at 658.
  const double assignmentsY = h - 42 - 20 - ha;
  advancedAssignmentsView_->setFrame(QRectF(0, assignmentsY, w, ha));
  const double hf = formatEncodingSettingsView_->neededHeightForWidth(w).value_or(0);
  formatEncodingSettingsView_->setFrame(QRectF(0, 0, w, hf));
  const double wb = std::ceil(importSettingsButton_->neededWidth());
  importSettingsButton_->setFrame(QRectF(std::ceil(w / 2) - std::ceil(wb / 2), hf, wb, 22));
  const double hs = standardAccountView_->neededHeightForWidth(w).value_or(0);
  standardAccountView_->setFrame(QRectF(0, hf + 22, w, hs));
  const double top = hf + 22 + hs;
  // With assignmentsY = 486 and top = 204 the table gets 282. In a sheet too low for all parts the
  // difference is negative and the height becomes 0.
  accountSelectionView_->setFrame(QRectF(0, top, w, std::max(0.0, assignmentsY - top)));
}

// ---- Sheets

void KvImportQIFGuiCtrl::showSheet(KvView* content, bool resizable) {
  // One sheet is up at a time; the earlier one is ended first, but its completion is still to
  // come.
  if (window_) endSheet();
  // This counts sheets whose completion has not run yet, including ended ones. When progress
  // replaces the settings the count goes from 1 to 2, and back to 1 after the old sheet's
  // completion.
  ++shownSheets_;
  auto* window = new KvImportSheetWindow(windowToShowIn_, content, resizable);
  window_ = window;
  // Only the settings sheet is shown as resizable, so the progress sheet gets neither a new layout
  // nor an escape action here.
  if (resizable) {
    window->setMaximumSize(int(kMaxSheetWidth), 5000);
    window->setResizeAction([this](const QSize& size) { layoutGUIElementsWithNewSize(size); });
    window->setEscapeAction([this] { cancelImportSettings(); });
  }
  // An ended sheet runs its completion a turn later; a controller deleted meanwhile (with its
  // parent) is not reached.
  window->setCompletion([self = QPointer<KvImportQIFGuiCtrl>(this)](int) {
    if (!self) return;
    --self->shownSheets_;
    self->deleteWhenUnused();
  });
  window->show();
}

void KvImportQIFGuiCtrl::endSheet() {
  if (!window_) return;
  KvImportSheetWindow* window = window_;
  // The member is cleared before the sheet ends, so that code run by the ending sees no open sheet
  // and a repeated call returns at once.
  window_ = nullptr;
  window->endSheet(0);
}

void KvImportQIFGuiCtrl::deleteWhenUnused() {
  // Both conditions are needed, as either can come last. The deletion is deferred because the
  // callers are handlers of the importer's signal or of the sheet's completion, which are still
  // running.
  if (managerGone_ && shownSheets_ == 0) deleteLater();
}

void KvImportQIFGuiCtrl::showQIFImportGuiSettings() {
  layoutGUIElementsWithNewSize(QSizeF(kSheetWidth, kSheetHeight));
  showSheet(contentView_.get(), true);
}

void KvImportQIFGuiCtrl::dismissQIFImportGuiSettings() {
  closePopover();
  // The content is compared so that a late dismissal of the settings does not end a progress sheet
  // that has replaced them.
  if (window_ && window_->contentView() == contentView_.get()) endSheet();
}

void KvImportQIFGuiCtrl::showImportProgress() { showSheet(progressContentView_.get(), false); }

void KvImportQIFGuiCtrl::dismissImportProgress() {
  if (window_ && window_->contentView() == progressContentView_.get()) endSheet();
}

// ---- Updates

void KvImportQIFGuiCtrl::updateGUIWithSettings(const QVariantMap& settings) {
  if (settings.isEmpty()) return;
  // Each view gets the whole map and picks out its own keys, so a partial map leaves the other
  // settings as they are.
  if (formatEncodingSettingsView_) formatEncodingSettingsView_->updateGuiWithSettings(settings);
  if (standardAccountView_) standardAccountView_->updateGuiWithSettings(settings);
  if (accountSelectionView_) accountSelectionView_->updateGuiWithSettings(settings);
  if (advancedAssignmentsView_) advancedAssignmentsView_->updateGuiWithSettings(settings);
}

void KvImportQIFGuiCtrl::updateProgressWithInfo(const QVariantMap& info) {
  if (progressView_) progressView_->updateProgressWithInformation(info);
}

// Later inserts win if two views use the same key. The format view is not asked, since it sends
// each of its choices when it is made.
QVariantMap KvImportQIFGuiCtrl::importSettings() {
  QVariantMap settings;
  if (standardAccountView_) settings.insert(standardAccountView_->importSettings());
  if (accountSelectionView_) settings.insert(accountSelectionView_->importSettings());
  if (advancedAssignmentsView_) settings.insert(advancedAssignmentsView_->importSettings());
  if (importSettingsView_) settings.insert(importSettingsView_->importSettings());
  return settings;
}

void KvImportQIFGuiCtrl::updateImportManagerWithInformation(const QVariantMap& information) {
  // Once the importer is gone, changes in the views are dropped without notice.
  if (importQIFManager_) importQIFManager_->updateImportSettingsFromGUI(information);
}

// ---- Actions and popover

void KvImportQIFGuiCtrl::showImportOptionsPopover() {
  // The options button works as a toggle: a press while the popover is open closes it.
  if (importSettingsPopover_) {
    closePopover();
    return;
  }
  if (!importSettingsView_ || !importSettingsButton_) return;
  const double h = importSettingsView_->neededHeightForWidth(kOptionsWidth).value_or(100);
  // The popover owns and destroys its content: the options view lives in a holder that the
  // popover takes, and comes back out of it when the popover closes.
  auto* holder = new KvView(QRectF(0, 0, kOptionsWidth, h));
  importSettingsView_->setParent(holder);
  importSettingsView_->setFrame(QRectF(0, 0, kOptionsWidth, h));
  importSettingsView_->show();
  auto popover = std::make_shared<KvPopover>(holder);
  popover->setContentSizeAnimated(QSizeF(kOptionsWidth, h), false);
  popover->setDelegate(this);
  importSettingsPopover_ = popover;
  // The anchor is the button's whole area in its own coordinates, hence the origin at 0, 0.
  popover->showAtPositionOfViewWithArrowDirectionAnimated(
      QRectF(QPointF(0, 0), importSettingsButton_->size()), importSettingsButton_, 3, true);
}

void KvImportQIFGuiCtrl::takeBackOptionsView() {
  if (importSettingsView_) {
    importSettingsView_->hide();
    // Without a parent the view survives the destruction of the holder and can be put into a new
    // one next time.
    importSettingsView_->setParent(nullptr);
  }
}

void KvImportQIFGuiCtrl::closePopover() {
  if (!importSettingsPopover_) return;
  // The local pointer keeps the popover alive to the end of this method, while the member is
  // already empty for any code that the closing runs.
  const std::shared_ptr<KvPopover> popover = std::move(importSettingsPopover_);
  importSettingsPopover_.reset();
  // Without a delegate this close does not come back through popoverDidClose; the view is taken
  // back here, before performClose, while the holder still exists.
  popover->setDelegate(nullptr);
  takeBackOptionsView();
  popover->performClose(nullptr);
}

void KvImportQIFGuiCtrl::popoverDidClose(KvPopover& popover) {
  // A popover that is no longer the current one is ignored, so its late close cannot take the
  // options view out of a newer one.
  if (importSettingsPopover_.get() != &popover) return;
  popover.setDelegate(nullptr);
  // The view has to leave the holder before the reset, which may release the last reference to the
  // popover and its content.
  takeBackOptionsView();
  importSettingsPopover_.reset();
}

void KvImportQIFGuiCtrl::acceptImportSettings() {
  // Closing the popover loses no option values: the view outlives it, and importSettings reads
  // them from there.
  closePopover();
  if (importQIFManager_)
    importQIFManager_->acceptImportSettings();
  else
    dismissQIFImportGuiSettings();  // the importer is gone: nothing to import, the sheet ends
}

// The Cancel button and the sheet's escape action both end up here, so they behave alike.
void KvImportQIFGuiCtrl::cancelImportSettings() {
  closePopover();
  if (importQIFManager_)
    importQIFManager_->cancelImportSettings();
  else
    dismissQIFImportGuiSettings();
}
