/*
 * Lays out the top part of the merge window: the databases taking part, a Cancel button and a thin
 * line along the bottom edge. The mode is fixed at construction: initial sync adds a single
 * centred database view and hides the server and client views, and the layout branches on whether
 * that view exists. Names and pictures are handed down to the database views, and Cancel goes up
 * to the controller.
 */
#include "KvDatabaseMergeInfoView.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <cmath>

#include "KvButton.h"
#include "KvDatabaseMergeGuiCtrl.h"
#include "KvDatabaseMergeInfoDatabaseView.h"
#include "Localization.h"

KvDatabaseMergeInfoView::KvDatabaseMergeInfoView(const QRectF& frame, bool initialSync,
                                                 QWidget* parent)
    : KvView(frame, parent), isInitialSync_(initialSync) {
  setCanMoveWindow(true);
  // White under the standard theme; the theme's own background under a dark one, so the names stay
  // readable.
  setBackgroundColor(KvColor::kavaroBackgroundColor());
  borderView_ = new KvView(QRectF(0, 0, 10, 10), this);  // owned by the view
  borderView_->setBackgroundColor(KvColor::lightGrayColor());
  serverView_ = new KvDatabaseMergeInfoDatabaseView(QRectF(), this);  // owned by the view
  clientView_ = new KvDatabaseMergeInfoDatabaseView(QRectF(), this);  // owned by the view
  cancelButton_ = new KvButton(QRectF(0, 0, 10, 10), this);           // owned by the view
  cancelButton_->setControlType(0);
  cancelButton_->setText(kvp::tr("_CANCEL"));
  cancelButton_->setActionForTarget(QStringLiteral("cancelMergeAction:"), this,
                                    [this](const QVariant&) { cancelAction(); });
  if (initialSync) {
    initialSyncView_ = new KvDatabaseMergeInfoDatabaseView(QRectF(), this);  // owned by the view
    // The two sides are built but never shown in this mode.
    serverView_->hide();
    clientView_->hide();
  }
  // Comes last because the layout uses the button, the border and the database views, and picks
  // its branch by initialSyncView_.
  layoutSubviews();
}

void KvDatabaseMergeInfoView::setDatabaseInformationWithNameForInitialSync(
    const QString& name, const std::shared_ptr<SVGData>& svg) {
  // Outside initial-sync mode there is no such view and the call is ignored.
  if (!initialSyncView_) return;
  initialSyncView_->setDatabaseName(name);
  initialSyncView_->setDatabaseSVG(svg);
}

void KvDatabaseMergeInfoView::setServerDatabaseNameAndDatabaseSVG(
    const QString& name, const std::shared_ptr<SVGData>& svg) {
  serverView_->setDatabaseName(name);
  // A null picture is ignored by the database view, so the name changes while the earlier picture
  // stays.
  serverView_->setDatabaseSVG(svg);
}

void KvDatabaseMergeInfoView::setClientDatabaseNameAndDatabaseSVG(
    const QString& name, const std::shared_ptr<SVGData>& svg) {
  clientView_->setDatabaseName(name);
  clientView_->setDatabaseSVG(svg);
}

void KvDatabaseMergeInfoView::cancelAction() {
  if (!cancelButton_->isEnabled()) return;
  // Disabled first: a second press while the controller works sends nothing.
  cancelButton_->setEnabled(false);
  if (guiCtrl_) guiCtrl_->cancelGui();
}

void KvDatabaseMergeInfoView::setFrame(const QRectF& frame) {
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvDatabaseMergeInfoView::setFrameSize(const QSizeF& size) {
  const bool changed = size != frame().size();
  KvView::setFrameSize(size);
  if (changed) layoutSubviews();
}

void KvDatabaseMergeInfoView::layoutSubviews() {
  const double W = bounds().width(), H = bounds().height();
  const QSizeF button = cancelButton_->neededSize();
  const double bw = button.width(), bh = button.height();
  if (initialSyncView_) {
    // The height ends the view exactly at the button's top edge: 40 + (H - bh - 48) = H - bh - 8.
    initialSyncView_->setFrame(QRectF(std::ceil((W - (H - 80)) / 2), 40, H - 80, H - bh - 48));
    cancelButton_->setFrame(QRectF(std::ceil((W - bw) / 2), H - bh - 8, bw, bh));
  } else {
    const double Wi = W - 80, Hi = H - 80;
    const double half = (W - bw) / 2;
    // Too narrow for views of 150 beside the button: the sides share what it leaves, less 4 at the
    // outer edges. With W = 380 and bw = 100, half is 140: server 4 to 140, button 140 to 240,
    // client 240 to 376.
    if (half < 150) {
      serverView_->setFrame(QRectF(4, 40, half - 4, Hi));
      cancelButton_->setFrame(QRectF(half, H - bh - 8, bw, bh));
      clientView_->setFrame(QRectF(half + bw, 40, half - 4, Hi));
    } else {
      // Each side gets a column of 30% of Wi, and r centres the 150 wide view in it; r is negative
      // when the column is narrower. W = 720 gives Wi = 640, q = 192, r = 21: server 63 to 213,
      // client 507 to 657, both 63 from their edge. A button 100 wide then starts at 213 + 20 + 79
      // = 312.
      const double q = std::ceil(0.3 * Wi);
      const double r = std::ceil((q - 150) / 2);
      serverView_->setFrame(QRectF(42 + r, 40, 150, Hi));
      clientView_->setFrame(QRectF(38 + Wi - q + r, 40, 150, Hi));
      cancelButton_->setFrame(
          QRectF(serverView_->frame().right() + 20 + std::ceil((Wi - q - 190 - bw) / 2), H - bh - 8,
                 bw, bh));
    }
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  // One device pixel in logical units, such as 0.5 at a pixel ratio of 2; without a screen the
  // ratio counts as 1.
  const double t = 1.0 / (screen ? screen->devicePixelRatio() : 1.0);
  borderView_->setFrame(QRectF(0, H - t, W, t));
}
