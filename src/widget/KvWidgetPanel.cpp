/*
 * Builds the widget's window and links Qt with one TodayViewController: showing the panel, the
 * refresh timer and the Edit/Done button call into the controller, and its handlers come back with
 * a content height or a status text. Both handlers end in layoutPanel, which derives the window's
 * fixed size from contentHeight_ and the status label's text. The constructor makes the children
 * and sets the handlers first and wakes the controller last, because waking it already reports a
 * height.
 */
#include "KvWidgetPanel.h"

#include "KvWButton.h"
#include "KvWidgetLauncher.h"
#include "KvWidgetTexts.h"
#include "TodayViewController.h"

#include "KvColor.h"
#include "KvLabel.h"

#include "StandardPaths.h"
#include "UserDefaults.h"

#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QSystemTrayIcon>

#include <cmath>

const QString KvWidgetPanel::kPositionKey = QStringLiteral("WidgetPanelPosition");

namespace {

const QColor kBackground(32, 33, 38);
const QColor kHeaderBackground(44, 46, 53);
constexpr int kStatusHeight = 20;

// The panel's own settings file, separate from the group defaults in which the controller keeps
// the row order.
QString panelSettingsPath() {
  return QDir(kvp::StandardPaths::configurationFolder())
      .filePath(QStringLiteral("Kavaro/kavaro-widget.conf"));
}

}  // namespace

KvWidgetPanel::KvWidgetPanel(std::unique_ptr<KvWidgetLauncher> launcher, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      settings_(std::make_unique<kvp::UserDefaults>(panelSettingsPath())) {
  setWindowTitle(KvWidgetTexts::text("_TODAY_EXTENSION_PANEL_TITLE"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  titleLabel_ = new KvLabel(QRectF(12, 0, 150, kHeaderHeight), this);  // owned by the panel
  titleLabel_->setText(KvWidgetTexts::text("_TODAY_EXTENSION_PANEL_TITLE"));
  titleLabel_->setTextColor(KvColor::whiteColor());
  QFont bold = titleLabel_->font();
  bold.setBold(true);
  titleLabel_->setFont(bold);
  editButton_ = new KvWButton(QRectF(), this);  // owned by the panel
  editButton_->setTitle(KvWidgetTexts::text("_TODAY_EXTENSION_EDIT_BUTTON_TITLE"));
  editButton_->setAction([this] { toggleEditing(); });
  controller_ = new TodayViewController(std::move(launcher), this);  // owned by the panel
  controller_->setPreferredContentSizeHandler(
      [this](const QSizeF& size) { contentHeightChanged(size.height()); });
  controller_->setStatusTextHandler([this](const QString& text) { statusTextChanged(text); });
  statusLabel_ = new KvLabel(QRectF(), this);  // owned by the panel
  statusLabel_->setTextColor(KvColor(251.0 / 255.0, 140.0 / 255.0, 120.0 / 255.0, 1));
  statusLabel_->setLineBreakMode(4);
  statusLabel_->hide();
  refreshTimer_.setInterval(kRefreshIntervalMs);
  QObject::connect(&refreshTimer_, &QTimer::timeout, this,
                   [this] { controller_->widgetPerformUpdate(); });
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    trayIcon_ = std::make_unique<QSystemTrayIcon>(QIcon::fromTheme(QStringLiteral("kavaro")));
    trayIcon_->setToolTip(windowTitle());
    QObject::connect(trayIcon_.get(), &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                       if (reason == QSystemTrayIcon::Trigger) setVisible(!isVisible());
                     });
    trayIcon_->show();
  }
  // A missing value reads as the point (0, 0) and leaves the place to the window system; a stored
  // (0, 0) is treated the same way.
  const QPoint stored = settings_->objectForKey(kPositionKey).toPoint();
  if (!stored.isNull()) move(stored);
  controller_->awakeFromNib();
  layoutPanel();
}

// Defaulted here, where UserDefaults and QSystemTrayIcon are complete types, as the unique_ptr
// members need to delete them.
KvWidgetPanel::~KvWidgetPanel() = default;

void KvWidgetPanel::toggleEditing() {
  editing_ = !editing_;
  editButton_->setTitle(KvWidgetTexts::text(editing_ ? "_TODAY_EXTENSION_DONE_BUTTON_TITLE"
                                                     : "_TODAY_EXTENSION_EDIT_BUTTON_TITLE"));
  if (editing_)
    controller_->widgetDidBeginEditing();
  else
    controller_->widgetDidEndEditing();
}

void KvWidgetPanel::contentHeightChanged(double height) {
  contentHeight_ = std::max(height, TodayViewController::kMinimumHeight);
  layoutPanel();
}

void KvWidgetPanel::statusTextChanged(const QString& text) {
  statusLabel_->setText(text);
  statusLabel_->setVisible(!text.isEmpty());
  layoutPanel();
}

// Stacks header, content and status line. A content height of 30.5 without a status text gives 28
// + 31 + 0 = 59; a text adds 20.
void KvWidgetPanel::layoutPanel() {
  const int width = int(TodayViewController::kWidth);
  const int content = int(std::ceil(contentHeight_));
  // Asks for the text and not isVisible(), which is false for a child as long as the panel itself
  // is hidden.
  const int status = statusLabel_->text().isEmpty() ? 0 : kStatusHeight;
  const QSize needed(width, kHeaderHeight + content + status);
  const QSize editSize = editButton_->sizeHint();
  editButton_->setFrame(
      QRectF(width - editSize.width() - 10, (kHeaderHeight - 20) / 2.0, editSize.width(), 20));
  controller_->setFrame(QRectF(0, kHeaderHeight, width, content));
  statusLabel_->setFrame(QRectF(12, kHeaderHeight + content, width - 24, kStatusHeight));
  if (size() != needed) setFixedSize(needed);
  update();
}

void KvWidgetPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // WA_OpaquePaintEvent stops Qt from clearing the window first, so the whole area must be filled
  // here.
  painter.fillRect(rect(), kBackground);
  painter.fillRect(QRect(0, 0, width(), kHeaderHeight), kHeaderBackground);
}

void KvWidgetPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The timer first fires a full interval later, so a panel that appears asks for an update at
  // once.
  controller_->widgetPerformUpdate();
  refreshTimer_.start();
}

void KvWidgetPanel::hideEvent(QHideEvent* event) {
  refreshTimer_.stop();
  QWidget::hideEvent(event);
}

void KvWidgetPanel::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Moves of a hidden panel are not stored, so restoring the position in the constructor does not
  // write it again.
  if (isVisible()) settings_->setObjectForKey(pos(), kPositionKey);
}
