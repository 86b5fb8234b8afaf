/*
 * Builds two sheet contents once, in the constructor, and shows one at a time in a fresh sheet
 * window. Data, settings and warnings from the importer are passed down to the views; Accept,
 * Cancel, Return and Escape on the settings sheet go up to the importer, or just end the sheet
 * when the importer is gone. The count of shown sheets and the flag for a destroyed importer
 * together decide when the controller deletes itself. Ending a sheet and running its completion
 * are separate steps, so the count drops later than the window pointer.
 */
#include "KvImportCSVGuiCtrl.h"

#include <QtCore/QPointer>

#include <QtCore/QTimer>

#include <cmath>

#include "KvButton.h"
#include "KvCImportCSVManager.h"
#include "KvImportCSVDataView.h"
#include "KvImportCSVExtendedSettingsView.h"
#include "KvImportCSVFormatEncodingSettingsView.h"
#include "KvImportCSVInfoCancelAcceptView.h"
#include "KvImportCSVWarningInfoView.h"
#include "KvImportProgressView.h"
#include "KvImportSheetWindow.h"
#include "KvView.h"

KvImportCSVGuiCtrl::KvImportCSVGuiCtrl(KvCImportCSVManager* manager, QObject* parent)
    : QObject(parent), importCSVManager_(manager) {
  buildViews();
  if (manager) {
    connect(manager, &QObject::destroyed, this, [this] {
      managerGone_ = true;
      importCSVManager_ = nullptr;
      deleteWhenUnused();
    });
  } else {
    // Nothing is deleted here: a controller made without an importer stays until the completion of
    // a sheet finds the count at zero, or until its parent deletes it.
    managerGone_ = true;
  }
}

KvImportCSVGuiCtrl::~KvImportCSVGuiCtrl() {
  // A report still pending in the format row reaches no importer.
  if (dataView_) dataView_->setGuiCtrl(nullptr);
  if (formatEncodingSettingsView_) formatEncodingSettingsView_->setGuiCtrl(nullptr);
  // The window goes first, while the content views it was given still exist; the members are
  // destroyed only after this body.
  if (window_) {
    window_->setCompletion(nullptr);
    delete window_.data();
  }
}

KvImportCSVDataView* KvImportCSVGuiCtrl::dataView() const { return dataView_; }
KvImportCSVFormatEncodingSettingsView* KvImportCSVGuiCtrl::formatEncodingSettingsView() const {
  return formatEncodingSettingsView_;
}
KvImportCSVExtendedSettingsView* KvImportCSVGuiCtrl::extendedSettingsView() const {
  return extendedSettingsView_;
}
KvImportCSVWarningInfoView* KvImportCSVGuiCtrl::warningsView() const { return warningsView_; }
KvImportCSVInfoCancelAcceptView* KvImportCSVGuiCtrl::infoCancelAcceptView() const {
  return infoCancelAcceptView_;
}
KvImportProgressView* KvImportCSVGuiCtrl::progressView() const { return progressView_; }
KvImportSheetWindow* KvImportCSVGuiCtrl::window() const { return window_; }

void KvImportCSVGuiCtrl::buildViews() {
  // Stacks the parts from the top and sizes the sheet to their sum. With the fallback heights 360,
  // 132, 110 and 84 the format row starts at 360, the row of warnings and options at 492, the bar
  // at 602, and the content is 686 high. The height of the warnings does not enter the sum: their
  // row is as high as the options.
  const double w = kSheetWidth;
  mainSettingsContentView_ = std::make_unique<KvView>(QRectF(0, 0, w, 100));
  mainSettingsContentView_->setObjectName(QStringLiteral("csvImportSettingsContent"));
  KvView* content = mainSettingsContentView_.get();
  auto* format = new KvImportCSVFormatEncodingSettingsView(QRectF(0, 0, w, 132), content);
  auto* extended = new KvImportCSVExtendedSettingsView(QRectF(0, 0, w / 2, 110), content);
  auto* data = new KvImportCSVDataView(QRectF(0, 0, w, 100), content);
  auto* warnings = new KvImportCSVWarningInfoView(QRectF(0, 0, w / 2, 34), content);
  auto* bar = new KvImportCSVInfoCancelAcceptView(QRectF(0, 0, w, 84), content);
  data->setGuiCtrl(this);
  format->setGuiCtrl(this);
  // The views are made with provisional frames and measured here; the preview and the warnings
  // depend on the width they will get, so they are asked for that width.
  const double h1 = std::ceil(data->neededHeightForWidth(w).value_or(360));
  const double h2 = format->neededHeight().value_or(132);
  const double h3 = warnings->neededHeightForWidth(w / 2).value_or(34);
  const double h4 = extended->neededHeight().value_or(110);
  const double h5 = bar->neededHeight().value_or(84);
  data->setFrame(QRectF(0, 0, w, h1));
  format->setFrame(QRectF(0, h1, w, h2));
  warnings->setFrame(QRectF(0, h1 + h2, w / 2, h3));
  extended->setFrame(QRectF(w / 2, h1 + h2, w / 2, h4));
  bar->setFrame(QRectF(0, h1 + h2 + h4, w, h5));
  bar->acceptButton()->setActionForTarget(KvImportSheetWindow::acceptCommand(), this,
                                          [this](const QVariant&) { acceptImportSettings(); });
  bar->cancelButton()->setActionForTarget(KvImportSheetWindow::cancelCommand(), this,
                                          [this](const QVariant&) { cancelImportSettings(); });
  content->setFrame(QRectF(0, 0, w, h1 + h2 + h4 + h5));
  content->resize(int(w), int(h1 + h2 + h4 + h5));
  // The content view owns these children as their parent. The members only watch them and turn
  // null if a child is destroyed, hence the null checks elsewhere.
  dataView_ = data;
  formatEncodingSettingsView_ = format;
  extendedSettingsView_ = extended;
  warningsView_ = warnings;
  infoCancelAcceptView_ = bar;

  auto* progress = new KvImportProgressView(QRectF(0, 0, kProgressWidth, 100));
  // Measured before its container exists, because the container takes its height from the result.
  // The view therefore starts without a parent and is adopted below.
  const double hp = std::ceil(progress->neededHeightForWidth(kProgressWidth).value_or(100));
  mainProgressContentView_ = std::make_unique<KvView>(QRectF(0, 0, kProgressWidth, hp));
  mainProgressContentView_->setObjectName(QStringLiteral("csvImportProgressContent"));
  mainProgressContentView_->resize(int(kProgressWidth), int(hp));
  progress->setParent(mainProgressContentView_.get());
  progress->setFrame(QRectF(0, 0, kProgressWidth, hp));
  // Changing the parent hides a widget, so without this call the progress sheet would come up
  // empty.
  progress->show();
  progressView_ = progress;
}

// ---- Sheets

void KvImportCSVGuiCtrl::showSheet(KvView* content, bool resizable) {
  if (window_) endSheet();
  // Counts sheets whose completion has not run yet, not just the visible one. When progress
  // replaces settings the count goes from 1 to 2, then back to 1 once the old sheet's completion
  // has run.
  ++shownSheets_;
  auto* window = new KvImportSheetWindow(windowToShowIn_, content, resizable);
  window_ = window;
  // Escape cancels the settings sheet only; on the progress sheet the key is taken but does
  // nothing.
  window->setEscapeAction([this, content] {
    if (content == mainSettingsContentView_.get()) cancelImportSettings();
  });
  window->setReturnAction([this, content] {
    // Only while Accept is enabled, as its key equivalent.
    if (content == mainSettingsContentView_.get() && infoCancelAcceptView_ &&
        infoCancelAcceptView_->acceptButton()->isEnabled())
      acceptImportSettings();
  });
  if (resizable)
    window->setResizeAction([this](const QSize& size) { layoutGUIElementsWithNewSize(size); });
  if (content == mainSettingsContentView_.get()) {
    // On a screen too low for the whole sheet the preview keeps a few rows and the sheet
    // scrolls: the column types are chosen in the preview's header.
    const double rows = formatEncodingSettingsView_->frame().height() +
                        extendedSettingsView_->frame().height() +
                        infoCancelAcceptView_->frame().height();
    // The least height is the preview's own minimum plus the fixed rows: with rows of 132, 110 and
    // 84 that is the preview's minimum plus 326, rounded up.
    const int width = KvImportSheetWindow::kLeastContentWidth;
    window->setContentMinimumSize(
        QSize(width, int(std::ceil(dataView_->leastHeightForWidth(width) + rows))));
  }
  // An ended sheet runs its completion a turn later; a controller deleted meanwhile (with its
  // parent) is not reached.
  window->setCompletion([self = QPointer<KvImportCSVGuiCtrl>(this)](int) {
    if (!self) return;
    --self->shownSheets_;
    self->deleteWhenUnused();
  });
  window->show();
}

void KvImportCSVGuiCtrl::endSheet() {
  if (!window_) return;
  // The member is cleared before the window is told to end, so code run from that call already
  // sees no sheet, and a second call returns at once. The count is left to the completion.
  KvImportSheetWindow* window = window_;
  window_ = nullptr;
  window->endSheet(0);
}

void KvImportCSVGuiCtrl::deleteWhenUnused() {
  // Both conditions are tested on each of the two events, the importer's destruction and a sheet's
  // completion, so their order does not matter. Deletion is deferred because the caller is still
  // running inside this object.
  if (managerGone_ && shownSheets_ == 0) deleteLater();
}

// Only cuts the link: Accept and Cancel now just end the sheet. The controller is not up for
// deletion until the importer is really destroyed.
void KvImportCSVGuiCtrl::removeCSVImportManager() { importCSVManager_ = nullptr; }

void KvImportCSVGuiCtrl::showCSVImportGuiSettings() {
  showSheet(mainSettingsContentView_.get(), true);
}

void KvImportCSVGuiCtrl::dismissCSVImportGuiSettings() {
  // Checks which content is showing, so a late dismissal of the settings cannot close a progress
  // sheet that has replaced them.
  if (window_ && window_->contentView() == mainSettingsContentView_.get()) endSheet();
}

void KvImportCSVGuiCtrl::showImportProgress() { showSheet(mainProgressContentView_.get(), false); }

void KvImportCSVGuiCtrl::dismissImportProgress() {
  if (window_ && window_->contentView() == mainProgressContentView_.get()) endSheet();
}

// ---- Updates

void KvImportCSVGuiCtrl::updateGUIWithImportData(const QVariantMap& data) {
  if (data.isEmpty() || !dataView_) return;
  dataView_->updateImportDataWithData(data);
}

void KvImportCSVGuiCtrl::updateGUIWithSettings(const QVariantMap& settings) {
  if (settings.isEmpty()) return;
  if (formatEncodingSettingsView_)
    formatEncodingSettingsView_->updateGUIElementsWithSettings(settings);
  if (extendedSettingsView_) extendedSettingsView_->updateGUIElementsWithSettings(settings);
}

void KvImportCSVGuiCtrl::updateGUIWithErrorAndWarnings(const QVariantMap& info) {
  if (info.isEmpty()) return;
  // Both views get the same map and pick out their own keys. A report that is not empty but lacks
  // "ActivateImportButton" disables Accept, so partial reports are not neutral.
  if (infoCancelAcceptView_) infoCancelAcceptView_->updateGUIElementsWithSettings(info);
  if (warningsView_) warningsView_->updateGUIElementsWithSettings(info);
}

void KvImportCSVGuiCtrl::updateProgressWithInfo(const QVariantMap& info) {
  if (progressView_) progressView_->updateProgressWithInformation(info);
}

std::optional<QList<qint64>> KvImportCSVGuiCtrl::selectedItemsInColumns() {
  // No value means there is no preview to ask, which differs from an empty list of selections.
  return dataView_ ? dataView_->columnSelections() : std::nullopt;
}

QVariantMap KvImportCSVGuiCtrl::importSettings() {
  QVariantMap settings;
  if (formatEncodingSettingsView_)
    settings.insert(formatEncodingSettingsView_->settingsForImport());
  // Inserted second, so on a key present in both maps the value of the extended settings wins.
  if (extendedSettingsView_) settings.insert(extendedSettingsView_->settingsForImport());
  return settings;
}

// ---- Actions

void KvImportCSVGuiCtrl::acceptImportSettings() {
  // Repeats the button's state check because this method is public and can be called without a
  // click.
  if (infoCancelAcceptView_ && !infoCancelAcceptView_->acceptButton()->isEnabled()) return;
  // A separator or pattern still being typed reaches the importer before it reads the settings.
  if (formatEncodingSettingsView_) formatEncodingSettingsView_->removeCurrentFirstResponder();
  if (importCSVManager_)
    importCSVManager_->acceptImportSettings();
  else
    dismissCSVImportGuiSettings();  // the importer is gone: nothing to import, the sheet ends
}

void KvImportCSVGuiCtrl::cancelImportSettings() {
  if (importCSVManager_)
    importCSVManager_->cancelImportSettings();
  else
    dismissCSVImportGuiSettings();
}

void KvImportCSVGuiCtrl::layoutGUIElementsWithNewSize(const QSizeF& size) {
  if (!mainSettingsContentView_ || !infoCancelAcceptView_) return;
  // Works from the bottom up, since every part but the preview keeps its height. For a height of
  // 800 with rows of 84, 110 and 132, the bar goes to 716, the options row to 606 and the format
  // row to 474, which leaves the preview 474 high.
  const double w = size.width(), h = size.height();
  mainSettingsContentView_->setFrame(QRectF(0, 0, w, h));
  mainSettingsContentView_->resize(int(w), int(h));
  const QRectF bar = infoCancelAcceptView_->frame();
  infoCancelAcceptView_->setFrame(QRectF(bar.x(), h - bar.height(), w, bar.height()));
  const QRectF extended = extendedSettingsView_->frame();
  const double rowY = h - bar.height() - extended.height();
  // Keeps its width and sticks to the right edge, while the warnings stay on the left: at width
  // 900 a view 350 wide starts at 550, and the gap between the two grows.
  extendedSettingsView_->setFrame(
      QRectF(w - extended.width(), rowY, extended.width(), extended.height()));
  const QRectF warnings = warningsView_->frame();
  warningsView_->setFrame(QRectF(warnings.x(), rowY, warnings.width(), warnings.height()));
  const QRectF format = formatEncodingSettingsView_->frame();
  const double formatY = rowY - format.height();
  formatEncodingSettingsView_->setFrame(QRectF(format.x(), formatY, w, format.height()));
  const QRectF data = dataView_->frame();
  dataView_->setFrame(QRectF(data.x(), data.y(), w, formatY));
}
