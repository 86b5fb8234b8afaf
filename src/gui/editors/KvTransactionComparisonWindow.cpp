/*
 * Asks whether two entries, shown side by side as HTML, are to be merged, and returns the answer
 * as a number. showComparisonWindow hands the window to the sheet queue and waits in a local event
 * loop; a button or the window's close goes through answer, which stores the value and quits that
 * loop, and close then hides the window. window_ owns the widget, while windowGuard_ tells whether
 * a parent has already destroyed it. A shared_ptr must own the object, or self_ and keep hold
 * nothing.
 */
#include "KvTransactionComparisonWindow.h"

#include "KvDeferredRelease.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cmath>

#include "FontTable.h"
#include "KvButton.h"
#include "KvColor.h"
#include "KvHtmlTextView.h"
#include "KvLabel.h"
#include "KvOsxScroller.h"
#include "KvSheetQueueCtrl.h"
#include "KvView.h"
#include "KvWorkWindow.h"
#include "Localization.h"
#include "ThemePalette.h"

namespace {

// The window opens at the minimum and can grow by only 50 in width and 150 in height.
constexpr int kMinWidth = 600;
constexpr int kMinHeight = 400;
constexpr int kMaxWidth = 650;
constexpr int kMaxHeight = 550;

}  // namespace

KvTransactionComparisonWindow::KvTransactionComparisonWindow() {
  window_ = std::make_unique<QWidget>(nullptr,
                                      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  windowGuard_ = window_.get();
  window_->setObjectName(QStringLiteral("KvTransactionComparisonWindow"));
  KvWorkWindow::markAsPrompt(window_.get());
  window_->resize(kMinWidth, kMinHeight);
  window_->setMinimumSize(kMinWidth, kMinHeight);
  window_->setMaximumSize(kMaxWidth, kMaxHeight);
  kvp::ThemePalette::follow(window_.get());
  window_->installEventFilter(this);

  mainView_ = new KvView(QRectF(0, 0, kMinWidth, kMinHeight), window_.get());
  mainView_->setBackgroundColor(
      KvColor::colorWithName(QStringLiteral("kavaroTransactionListBackgroundColor")));

  auto makeButton = [this](const char* title, uint64_t value) {
    auto* button = new KvButton();
    button->setControlType(0);
    button->setText(kvp::tr(title));
    button->setActionForTarget(QString(), this, [this, value](const QVariant&) { answer(value); });
    mainView_->addSubview(button);
    return button;
  };
  // The numbers are what showComparisonWindow returns: 0 keeps both entries apart, 1 merges, 3
  // merges automatically.
  notMerge_ = makeButton("_MERGE_GUI_BUTTONTITLE_NOTMERGE", 0);
  merge_ = makeButton("_MERGE_GUI_BUTTONTITLE_MERGE", 1);
  autoMerge_ = makeButton("_MERGE_GUI_BUTTONTITLE_AUTOMERGE", 3);

  description_ = new KvLabel();
  description_->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue"), 14));
  description_->setText(kvp::tr("_MERGE_GUI_MAIN_DESCRIPTION"));
  mainView_->addSubview(description_);
  autoDescription_ = new KvLabel();
  autoDescription_->setFont(kvp::FontTable::systemFont(11));
  autoDescription_->setText(kvp::tr("_MERGE_GUI_AUTOMERGE_DESCRIPTION"));
  mainView_->addSubview(autoDescription_);

  webViewA_ = new KvHtmlTextView();
  webViewB_ = new KvHtmlTextView();
  mainView_->addSubview(webViewA_);
  mainView_->addSubview(webViewB_);
  layoutSubviews();
}

KvTransactionComparisonWindow::~KvTransactionComparisonWindow() {
  // Wakes a showComparisonWindow still waiting; it finds its guard null and returns 0 without
  // touching members. Below, a null windowGuard_ means the widget is already deleted, so window_
  // must give up its pointer or it would be deleted twice.
  if (loop_) loop_->quit();
  if (window_) {
    window_->removeEventFilter(this);
    if (!windowGuard_) {
      (void)window_.release();  // its parent window went first and took it along
    } else if (window_->parentWidget()) {
      window_->setParent(nullptr);
    }
  }
}

QWidget* KvTransactionComparisonWindow::sheetWindow() const { return windowGuard_; }

QString KvTransactionComparisonWindow::stylizedHtmlStringForString(const QString& html) {
  return QStringLiteral(
             "<style>html {-webkit-text-size-adjust:100%;}body {font-family: \"Helvetica\";"
             "font-size: 10pt;}</style>") +
         html;
}

void KvTransactionComparisonWindow::setHTMLDescriptionA(const QString& html) {
  webViewA_->setHtml(stylizedHtmlStringForString(html));
}

void KvTransactionComparisonWindow::setHTMLDescriptionB(const QString& html) {
  webViewB_->setHtml(stylizedHtmlStringForString(html));
}

// Works from both ends towards the middle: description at the top, automatic merge text and
// buttons upwards from the bottom, and the HTML views in what is left. At 600 × 400, w is 566 and
// h is 273, so the columns start at 17 and 310 with a gap of 20. With texts 20 and 30 high, the
// views run from 45 to 285; the height is cut off at 0 when long texts leave no room.
void KvTransactionComparisonWindow::layoutSubviews() {
  if (!windowGuard_) return;
  const QRectF area(0, 0, windowGuard_->width(), windowGuard_->height());
  mainView_->setFrame(area);
  const double left = area.x() + 17;
  const double top = area.y() + 17;
  const double w = area.width() - 34;
  const double h = std::round(w * 0.5 - 10);
  const double H = area.height();
  const double W = area.width();
  const double d = description_->currentNeededSizeForWidth(w).height();
  description_->setFrame(QRectF(left, top, w, d));
  const double a = autoDescription_->currentNeededSizeForWidth(w).height();
  autoDescription_->setFrame(QRectF(left, H - 17 - a, w, a));
  const double autoTop = H - 17 - a - 30;
  autoMerge_->setFrame(QRectF(left, autoTop, w, 22));
  const double b = autoTop - 30;
  notMerge_->setFrame(QRectF(left, b, h, 22));
  merge_->setFrame(QRectF(W - h - 17, b, h, 22));
  const double t = top + d + 8;
  const double height = std::max(0.0, b - 8 - t);
  webViewA_->setGeometry(QRect(int(left), int(t), int(h), int(height)));
  webViewB_->setGeometry(QRect(int(W - h - 17), int(t), int(h), int(height)));
}

void KvTransactionComparisonWindow::show() {
  // The window the user works in, never an alert or question in front of it: the comparison
  // would go when that one is answered, its question unanswered.
  KvSheetQueueCtrl::stdSheetCtrl().showWindowInParentWindow(this, KvWorkWindow::active());
}

void KvTransactionComparisonWindow::showInWindowWithInformation(
    QWidget* parent, const QVariantMap& /*information*/) {
  if (!windowGuard_) return;
  // Keeps the object alive while its window is up, even if the caller holds no reference; close
  // lets go.
  if (!self_) self_ = weak_from_this().lock();
  QWidget* window = window_.get();
  if (QWidget* holder = KvWorkWindow::of(parent); holder && holder != window) {
    // The flags are passed along because setParent with a parent alone resets them, which would
    // embed the dialog in the holder as a child.
    if (window->parentWidget() != holder) window->setParent(holder, window->windowFlags());
    // Modality is set before show, since changing it on a visible window has no effect.
    window->setWindowModality(Qt::WindowModal);
    window->move(holder->frameGeometry().center() -
                 QPoint(window->width() / 2, window->height() / 2));
  } else {
    window->setWindowModality(Qt::ApplicationModal);
  }
  layoutSubviews();
  window->show();
  window->raise();
  window->activateWindow();
}

uint64_t KvTransactionComparisonWindow::showComparisonWindow() {
  // Clears the answer of an earlier run.
  resultValue_ = 0;
  show();
  // keep prevents destruction while the loop runs, provided a shared_ptr owns the object; alive
  // covers the case where it does not.
  const std::shared_ptr<KvTransactionComparisonWindow> keep = weak_from_this().lock();
  const QPointer<KvTransactionComparisonWindow> alive(this);
  QEventLoop loop;
  loop_ = &loop;
  loop.exec(QEventLoop::DialogExec);
  // The object is gone, so no member may be touched, not even loop_.
  if (!alive) return 0;
  // The loop lives on this stack frame, so the pointer must not outlast it.
  loop_ = nullptr;
  close();
  return resultValue_;
}

void KvTransactionComparisonWindow::close() {
  if (windowGuard_) {
    windowGuard_->hide();
    // Detached so that a parent destroyed later does not take the widget along.
    if (windowGuard_->parentWidget()) windowGuard_->setParent(nullptr, windowGuard_->windowFlags());
  }
  // close can run inside the click handler of one of this window's own buttons. Dropping the last
  // reference right here would destroy that button during its call, so the release is handed on.
  KvDeferredRelease::afterThisTurn(std::move(self_));
}

void KvTransactionComparisonWindow::endModal() {
  if (loop_) loop_->quit();
}

void KvTransactionComparisonWindow::answer(uint64_t value) {
  resultValue_ = value;
  endModal();
  // With a loop running, showComparisonWindow closes after the loop returns; a window shown
  // through show alone has to close itself.
  if (!loop_) close();
}

bool KvTransactionComparisonWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowGuard_.data()) {
    if (event->type() == QEvent::Resize) {
      layoutSubviews();
    } else if (event->type() == QEvent::Close) {
      // The window manager's close answers "do not merge", so the importer never waits forever.
      event->ignore();
      answer(0);
      // Keeps the event from the widget, whose default handler would accept it; hiding is left to
      // close.
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
