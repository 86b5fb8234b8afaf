/*
 * Builds the content of the migration panel. The constructor puts the message above a spinner that
 * starts turning at once, and drawRect paints the card and its dark ring beneath both. The message
 * joins the application's name and the localized text, and the text stands alone when the name is
 * empty.
 */
#include "KvMigrationProgressView.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "FontTable.h"
#include "KvColor.h"
#include "KvCMainAppManager.h"
#include "KvLabel.h"
#include "KvProgressSpinner.h"
#include "Localization.h"

KvMigrationProgressView::KvMigrationProgressView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  const QRectF b = bounds();
  spinner_ = new KvProgressSpinner(this);
  // Both children are placed from the bounds: in a view 200 high the message spans 20 to 130 and
  // the spinner 140 to 170, which leaves 10 between them.
  spinner_->setGeometry(int(b.width() * 0.5 - 15), int(b.height() - 60), 30, 30);
  spinner_->startAnimation();
  label_ = new KvLabel(QRectF(b.x() + 20, b.y() + 20, b.width() - 40, b.height() - 90));
  label_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  label_->setLineBreakMode(0);
  label_->setFont(kvp::FontTable::boldSystemFont(17));
  // The card is white under every theme, so its text is dark under every theme too (a themed
  // label turns light at night and vanishes on the card).
  label_->setTextColor(KvColor::blackColor());
  label_->setText(messageForApplicationName(KvCMainAppManager::applicationNameString()));
  addSubview(label_);
}

KvMigrationProgressView::~KvMigrationProgressView() {
  if (spinner_) spinner_->stopAnimation();
}

KvLabel* KvMigrationProgressView::label() const { return label_; }
KvProgressSpinner* KvMigrationProgressView::progressIndicator() const { return spinner_; }

QString KvMigrationProgressView::messageForApplicationName(const QString& applicationName) {
  const QString info = kvp::tr("_MIGRATION_IN_PROGRESS_INFO");
  if (applicationName.isEmpty()) return info;
  return QStringLiteral("%1\n\n%2").arg(applicationName, info);
}

void KvMigrationProgressView::drawRect(QPainter& painter, const QRectF& dirty) {
  KvView::drawRect(painter, dirty);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(bounds().adjusted(6, 6, -6, -6), 10, 10);
  painter.fillPath(card, QColor::fromRgbF(1, 1, 1, 0.9));
  // A stroke is centred on its path, so a pen 6 wide on a path inset by 3 covers the outer 6 of
  // the view and ends where the card's straight sides begin.
  QPainterPath ring;
  ring.addRoundedRect(bounds().adjusted(3, 3, -3, -3), 16, 16);
  painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.9), 6));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(ring);
}
