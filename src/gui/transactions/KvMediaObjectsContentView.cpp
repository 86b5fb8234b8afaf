/*
 * Lays out the attachments panel and turns clicks on its buttons into calls on the controller. The
 * table takes its rows from the controller, so the row count, the needed height and the table's
 * frame depend on setGuiCtrl having been called. selectionDidChange decides which buttons are
 * usable. neededHeightValue and layoutSubviews both work from rowCount and have to keep to the
 * same measures. While there are no attachments, a label made on demand takes the table's place.
 */
#include "KvMediaObjectsContentView.h"

#include <QtGui/QPainter>

#include <cmath>

#include "FontTable.h"
#include "KvButton.h"
#include "KvLabel.h"
#include "KvMediaObjectsGuiCtrl.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvTransactionListDrawing.h"
#include "SVGData.h"

namespace {

// The named icon is copied before it is coloured, so that the tint belongs to this button alone.
// If there is no icon of that name, the button gets none and tintButton later skips the colouring.
KvButton* mediaPanelButton(QWidget* parent, const char* svg, int style, double svgSize) {
  auto* button = new KvButton(QRectF(0, 0, 10, 10), parent);
  button->setButtonStyle(style);
  button->setDrawsBackground(false);
  button->setSvgMaxSize(QSizeF(svgSize, svgSize));
  if (std::shared_ptr<SVGData> shared = SVGData::svgNamed(QStringLiteral("svg/") + svg)) {
    std::shared_ptr<SVGData> icon = shared->copyWithZone();
    icon->setMainColor(KvColor::kavaroOrganizerFontColor().systemColor());
    button->setSvgData(icon);
  }
  return button;
}

}  // namespace

KvMediaObjectsContentView::KvMediaObjectsContentView(const QRectF& frame, QWidget* parent)
    : KvDragDropFileView(frame, parent) {
  captionLabel_ = new KvLabel(QRectF(0, 0, 10, 10), this);
  captionLabel_->setText(KvTransactionListDrawing::core("_MEDIA_AVAILABLE_MEDIA_OBJECTS_TITLE"));
  captionLabel_->setFont(kvp::FontTable::boldSystemFont(12));
  captionLabel_->setTextColor(KvColor::kavaroOrganizerFontColor());
  captionLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  table_ = new KvTableView(QRectF(0, 40, 350, 40), this);
  table_->osxTableView()->setAllowsMultipleSelection(true);
  table_->setAutoFillBackground(false);
  table_->viewport()->setAutoFillBackground(false);
  table_->setFrameShape(QFrame::NoFrame);

  finderButton_ = mediaPanelButton(this, "finder.svg", 1, 16);
  exportButton_ = mediaPanelButton(this, "export.svg", 5, 16);
  quickLookButton_ = mediaPanelButton(this, "quicklook.svg", 5, 16);
  deleteButton_ = mediaPanelButton(this, "delete.svg", 5, 24);
  addButton_ = mediaPanelButton(this, "add.svg", 5, 24);
  finderButton_->setToolTip(KvTransactionListDrawing::core("_MEDIA_SHOW_IN_FILE_MANAGER"));
  exportButton_->setToolTip(KvTransactionListDrawing::core("_MEDIA_FILE_EXPORT_TITLE"));
  // These three go through the panel's own methods, which look at guiCtrl_ at the click and do
  // nothing while it is null. The file-manager and export buttons get their actions in setGuiCtrl.
  quickLookButton_->setActionForTarget(QStringLiteral("previewForMedia:"), this,
                                       [this](const QVariant&) { previewForMedia(); });
  deleteButton_->setActionForTarget(QStringLiteral("deleteMedia:"), this,
                                    [this](const QVariant&) { deleteMedia(); });
  addButton_->setActionForTarget(QStringLiteral("addMediaObject:"), this,
                                 [this](const QVariant&) { addMediaObject(addButton_); });
  selectionDidChange();
  layoutSubviews();
}

KvMediaObjectsContentView::~KvMediaObjectsContentView() = default;

void KvMediaObjectsContentView::setGuiCtrl(KvMediaObjectsGuiCtrl* ctrl) {
  guiCtrl_ = ctrl;
  if (!table_) return;
  table_->setKvTableViewDelegate(ctrl);
  table_->setDataSource(ctrl);
  setDragDropFileDelegate(ctrl);
  if (ctrl) {
    finderButton_->setActionForTarget(QStringLiteral("showFileInFinder:"), ctrl,
                                      [ctrl](const QVariant&) { ctrl->showFileInFinder(); });
    exportButton_->setActionForTarget(QStringLiteral("exportFiles:"), ctrl,
                                      [ctrl](const QVariant&) { ctrl->exportFiles(); });
  }
}

int KvMediaObjectsContentView::rowCount() const {
  return guiCtrl_ && table_ ? guiCtrl_->numberOfRowsInTableView(*table_) : 0;
}

void KvMediaObjectsContentView::reloadData() {
  if (table_) table_->reloadData();
  selectionDidChange();
}

void KvMediaObjectsContentView::reloadDataForRow(int row) {
  if (table_ && row >= 0) table_->reloadDataForRowIndexesColumnIndexes({row}, {0});
}

int KvMediaObjectsContentView::selectedRow() const {
  return table_ ? table_->osxTableView()->selectedRow() : -1;
}

std::set<int> KvMediaObjectsContentView::selectedRows() const {
  return table_ ? table_->osxTableView()->selectedRowIndexes() : std::set<int>();
}

void KvMediaObjectsContentView::removeSelection() {
  if (table_) table_->osxTableView()->deselectAll();
  selectionDidChange();
}

// The colour is worked out afresh from the font colour at each call, so disabling twice does not
// fade the icon twice: an opaque colour goes to 0.3, not to 0.09.
void KvMediaObjectsContentView::tintButton(KvButton* button, bool enabled) {
  if (!button) return;
  button->setEnabled(enabled);
  if (std::shared_ptr<SVGData> svg = button->svgData()) {
    QColor color = KvColor::kavaroOrganizerFontColor().systemColor();
    if (!enabled) color.setAlphaF(0.3 * color.alphaF());
    svg->setMainColor(color);
    button->setSvgData(svg);
  }
}

void KvMediaObjectsContentView::selectionDidChange() {
  const std::set<int> rows = selectedRows();
  bool files = !rows.empty();
  // A single row whose stored file is gone can only be deleted.
  if (rows.size() == 1 && guiCtrl_ &&
      !guiCtrl_->fileForMediaObjectForItemAtIndexExists(*rows.begin()))
    files = false;
  tintButton(finderButton_, files);
  tintButton(exportButton_, files);
  tintButton(quickLookButton_, files);
  tintButton(deleteButton_, !rows.empty());
  tintButton(addButton_, true);
}

double KvMediaObjectsContentView::neededHeightValue() const {
  const int n = rowCount();
  // One to five rows count: 0 attachments give kRowHeight + 80, 3 give 3 * kRowHeight + 80 and 12
  // give 5 * kRowHeight + 80. The 80 is the top bar of 40, then 35 for the gap and the bottom
  // buttons, then 5 below them.
  const int k = n > 5 ? 5 : (n >= 1 ? n : 1);
  return KvMediaObjectsGuiCtrl::kRowHeight * k + 40 + 35 + 5;
}

void KvMediaObjectsContentView::showMediaTableView() {
  if (!table_ || !table_->isHidden()) return;
  if (emptyLabel_) {
    // The pointer is cleared before layoutSubviews runs, so the label that is going away is not
    // placed again.
    emptyLabel_->deleteLater();
    emptyLabel_->hide();
    emptyLabel_ = nullptr;
    layoutSubviews();
  }
  table_->show();
}

void KvMediaObjectsContentView::hideMediaTableView() {
  if (!table_ || table_->isHidden()) return;
  if (!emptyLabel_) {
    emptyLabel_ = new KvLabel(QRectF(0, 0, 10, 10), this);
    emptyLabel_->setText(KvTransactionListDrawing::core("_MEDIA_NO_OBJECTS_ASSIGNED_TITLE"));
    emptyLabel_->setTextColor(KvColor::grayColor());
    emptyLabel_->setAlignment(Qt::AlignCenter);
    // A child made after its parent is on screen stays hidden until it is shown explicitly.
    emptyLabel_->show();
    layoutSubviews();
  }
  table_->hide();
}

void KvMediaObjectsContentView::deleteMedia() {
  if (guiCtrl_) guiCtrl_->deleteMediaFromEntryInIndexSet(selectedRows());
}

void KvMediaObjectsContentView::previewForMedia() {
  if (guiCtrl_) guiCtrl_->showQuickLookForMediaAtIndexSet();
}

void KvMediaObjectsContentView::addMediaObject(QWidget* sender) {
  if (guiCtrl_) guiCtrl_->addMediaToEntry(sender);
}

void KvMediaObjectsContentView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvDragDropFileView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvMediaObjectsContentView::layoutSubviews() {
  const double w = bounds().width();
  const double h = bounds().height();
  const double r = KvMediaObjectsGuiCtrl::kRowHeight;
  const int n = rowCount();
  // The same clamp as in neededHeightValue: no rows still take the height of one, which leaves
  // space for the label, and seven rows take the height of five.
  const double t = std::min(n, 5) * r > 0 ? std::min(n, 5) * r : r;
  if (captionLabel_) captionLabel_->setFrame(QRectF(10, 5, w - 10, 30));
  // The buttons are 30 wide at a pitch of 35 from the right: for a width of 350 they start at 315,
  // 280 and 245. The caption spans the bar beneath them; the buttons were created later and so lie
  // on top.
  if (finderButton_) finderButton_->setFrame(QRectF(w - 35, 5, 30, 30));
  if (exportButton_) exportButton_->setFrame(QRectF(w - 70, 5, 30, 30));
  if (quickLookButton_) quickLookButton_->setFrame(QRectF(w - 105, 5, 30, 30));
  if (table_) table_->setFrame(QRectF(0, 40, w, t));
  if (addButton_) addButton_->setFrame(QRectF(5, 40 + t + 5, 30, 30));
  if (deleteButton_) deleteButton_->setFrame(QRectF(w - 35, 40 + t + 5, 30, 30));
  if (emptyLabel_) {
    // Centred on the panel; as wide as the panel, so that the label's own insets never cut it.
    const QSizeF size = emptyLabel_->currentNeededSizeForWidth(w);
    // For h = 200 and a text height of 17.2 the label starts at 100 - 9 = 91 and is 18 + 2 = 20
    // high.
    emptyLabel_->setFrame(QRectF(0, std::ceil(h / 2) - std::ceil(size.height() / 2), w,
                                 std::ceil(size.height()) + 2));
  }
  // paintEvent takes the edges of the bars from the table's frame, so a new layout needs a
  // repaint.
  update();
}

void KvMediaObjectsContentView::paintEvent(QPaintEvent* event) {
  KvDragDropFileView::paintEvent(event);
  // Both bars: black at 5 %, above and below the table.
  QPainter painter(this);
  const double w = bounds().width();
  const double tableBottom = table_ ? 40 + table_->frame().height() : 80;
  const QColor bar(0, 0, 0, 13);
  painter.fillRect(QRectF(0, 0, w, 40), bar);
  painter.fillRect(QRectF(0, tableBottom, w, bounds().height() - tableBottom), bar);
}

// Hiding the panel inside a window that stays visible cancels nothing; the controller is told when
// the window itself is gone or hidden. removeContentView clears guiCtrl_ before it hides the view,
// so no call comes from there.
void KvMediaObjectsContentView::hideEvent(QHideEvent* event) {
  KvDragDropFileView::hideEvent(event);
  // Off screen no row waits for a thumbnail.
  if (!window() || !window()->isVisible())
    if (guiCtrl_) guiCtrl_->contentViewWillBeRemoved();
}
