/*
 * Turns typing in a search field into delayed reports to a delegate and paints the strip behind
 * the field. Each edit by the user discards the pending timer and, unless the field is now empty,
 * starts a new one. The timer's expiry, an early flush and an emptied field all end in the same
 * reporting method, which clears the timer first and then passes on the text the field holds at
 * that moment.
 */
#include "KvTransactionSearchBar.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

#include "KvColor.h"
#include "KvSearchField.h"
#include "KvTransactionSearchBarProtocol.h"
#include "KvXMLThemeParser.h"
#include "NotificationCenter.h"

KvTransactionSearchBar::KvTransactionSearchBar(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  setBackgroundColor(KvColor::kavaroBackgroundColor());
  searchField_ = new KvSearchField(this);
  const QRectF b = bounds();
  // A provisional place in the right third; the layoutSubviews call at the end of the constructor
  // replaces it.
  searchField_->setGeometry(
      QRectF(b.width() * 2 / 3, 0, b.width() / 3, b.height()).toAlignedRect());
  searchField_->setAttribute(Qt::WA_MacShowFocusRect, false);
  // QLineEdit emits textEdited for user input but not for setText, so text set by the program
  // starts no report.
  QObject::connect(searchField_, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
  searchField_->show();
  layoutSubviews();
}

KvTransactionSearchBar::~KvTransactionSearchBar() {
  cancelAllDelayedUpdates();
  searchDelegate_ = nullptr;
}

KvSearchField* KvTransactionSearchBar::searchField() const { return searchField_; }

QString KvTransactionSearchBar::searchString() const { return searchField_->text(); }

void KvTransactionSearchBar::setSearchString(const QString& text) {
  // A report that is already pending stays pending and will carry the text set here.
  searchField_->setText(text.isNull() ? QStringLiteral("") : text);
}

void KvTransactionSearchBar::cancelAllDelayedUpdates() {
  if (updateTimer_) {
    updateTimer_->stop();
    // Immediate deletion suits callers outside the timer's own signal. While a report runs,
    // updateTimer_ is already null, so a delegate that cancels from its callback deletes nothing
    // here.
    delete updateTimer_.data();
  }
  updateTimer_ = nullptr;
}

void KvTransactionSearchBar::fireAllDelayedUpdatesNow() {
  if (updateTimer_) informSearchDelegateAbountSearchStringChange();
}

void KvTransactionSearchBar::controlTextDidChange() {
  cancelAllDelayedUpdates();
  if (searchField_->text().isEmpty()) {
    informSearchDelegateAbountSearchStringChange();
    return;
  }
  // The bar is the timer's parent: a bar that goes takes its pending report along.
  updateTimer_ = new QTimer(this);
  updateTimer_->setSingleShot(true);
  updateTimer_->setInterval(300);
  QObject::connect(updateTimer_, &QTimer::timeout, this,
                   [this] { informSearchDelegateAbountSearchStringChange(); });
  updateTimer_->start();
}

// The pointer is cleared before the delegate is called, so the delegate may set a new text, cancel
// or flush without meeting the old timer or causing a second report.
void KvTransactionSearchBar::informSearchDelegateAbountSearchStringChange() {
  if (updateTimer_) {
    updateTimer_->stop();
    updateTimer_->deleteLater();  // it may be the timer whose signal runs this
    updateTimer_ = nullptr;
  }
  if (searchDelegate_) searchDelegate_->searchStringDidChange(searchField_->text());
}

void KvTransactionSearchBar::layoutSubviews() {
  if (!searchField_) return;
  const QRectF b = bounds();
  // A bar 300 wide gives a field of 180 at x = 100; one 200 wide gives 160 at x = 20. The right
  // margin is 20 in both cases.
  const double width = std::clamp(b.width() - 40, 100.0, 180.0);
  const double x = b.x() + b.width() - width - 20;
  // Rounded up to a whole coordinate: a bar 29 high puts the field at y = 4, not 3.5.
  const double y = std::ceil((b.height() - 22) / 2);
  searchField_->setGeometry(QRectF(x, y, width, 22).toAlignedRect());
}

void KvTransactionSearchBar::colorThemeDidChange() {
  setBackgroundColor(KvColor::kavaroBackgroundColor());
  update();
}

void KvTransactionSearchBar::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  const QRectF b = bounds();
  // The two-colour gradient over the whole bar, top to bottom.
  QLinearGradient gradient(b.topLeft(), b.bottomLeft());
  gradient.setColorAt(0, KvColor::kavaroSearchBarBackgroundColor1().systemColor());
  gradient.setColorAt(1, KvColor::kavaroSearchBarBackgroundColor2().systemColor());
  painter.fillRect(b, gradient);
  painter.setPen(QPen(KvColor::kavaroSearchBarBorderColor().systemColor(), 1));
  // A pen of width 1 is centred on its line, so the offset of 0.5 makes it cover exactly the last
  // unit of the bar's height.
  painter.drawLine(QPointF(b.left(), b.bottom() - 0.5), QPointF(b.right(), b.bottom() - 0.5));
  const auto colors = KvXMLThemeParser::sharedXMLManager().loadColorTheme();
  const auto border = colors.constFind(QStringLiteral("kavaroInspectorBorderColor"));
  if (border != colors.cend())
    painter.fillRect(QRectF(b.right() - 1, b.top(), 1, b.height()), border->systemColor());
}
