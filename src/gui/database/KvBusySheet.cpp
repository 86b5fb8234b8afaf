#include "KvBusySheet.h"

#include <QtCore/QEvent>
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <cmath>

#include "FontTable.h"
#include "KvColor.h"
#include "KvLabel.h"
#include "ThemePalette.h"

namespace {

constexpr int kWidth = 360;
constexpr int kMargin = 20;
constexpr int kWaitForDrawingMs = 500;

// Ends the wait once the sheet has been drawn: after its first paint event is handled.
class DrawnWatcher : public QObject {
 public:
  explicit DrawnWatcher(QEventLoop& loop) : loop_(loop) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) QTimer::singleShot(0, &loop_, [this] { loop_.quit(); });
    return QObject::eventFilter(watched, event);
  }

 private:
  QEventLoop& loop_;
};

}  // namespace

QWidget* KvBusySheet::show(QWidget* window, const QString& text) {
  QWidget* holder = window ? window->window() : nullptr;
  if (!holder || !holder->isVisible()) return nullptr;
  // The window owns the sheet; it goes at the end, or with the window should that go first.
  auto* sheet = new QWidget(holder, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  sheet->setObjectName(QStringLiteral("KvBusySheet"));
  sheet->setAutoFillBackground(true);
  kvp::ThemePalette::follow(sheet);
  QPalette palette = sheet->palette();
  palette.setColor(
      QPalette::Window,
      KvColor::colorWithName(QStringLiteral("kavaroOsxAlertBackgroundColor")).systemColor());
  sheet->setPalette(palette);
  auto* label = new KvLabel(QRectF(kMargin, kMargin, kWidth - 2 * kMargin, 20), sheet);
  label->setObjectName(QStringLiteral("busyText"));
  label->setFont(kvp::FontTable::systemFont(13));
  label->setTextColor(KvColor::kavaroNormalTextColor());
  label->setLineBreakMode(0);  // wrapped at words, as measured
  label->setText(text);
  const double height = label->currentNeededSizeForWidth(kWidth - 2 * kMargin).height();
  label->setFrame(QRectF(kMargin, kMargin, kWidth - 2 * kMargin, std::ceil(height)));
  sheet->setFixedSize(kWidth, int(std::ceil(height)) + 2 * kMargin);
  sheet->setWindowModality(Qt::WindowModal);
  const QRect area = holder->frameGeometry();
  sheet->move(area.center() - QPoint(sheet->width() / 2, sheet->height() / 2));
  sheet->show();
  return sheet;
}

void KvBusySheet::close(QWidget* sheet) {
  if (!sheet) return;
  sheet->hide();
  sheet->deleteLater();
}

void KvBusySheet::runShowing(QWidget* window, const QString& text,
                             const std::function<void()>& work) {
  QWidget* sheet = show(window, text);
  if (!sheet) {
    if (work) work();
    return;
  }
  const QPointer<QWidget> alive(sheet);
  QEventLoop loop;
  DrawnWatcher watcher(loop);
  sheet->installEventFilter(&watcher);
  // Shown before the filter was in place: the first paint is still to come.
  sheet->update();
  QTimer::singleShot(kWaitForDrawingMs, &loop, [&loop] { loop.quit(); });
  // Only what draws and shows the sheet: no input reaches the window meanwhile.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (alive) sheet->removeEventFilter(&watcher);
  if (work) work();
  if (alive) close(sheet);
}
