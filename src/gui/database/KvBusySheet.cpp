#include "KvBusySheet.h"

#include <QtCore/QEvent>
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <cmath>
#include <memory>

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

std::function<void()>& beforeBackgroundWork() {
  static std::function<void()> hook;
  return hook;
}

// The thread of runInBackgroundShowing, owned by its context: it ends with the work, or is
// waited for when the context goes first.
class BackgroundRun : public QObject {
 public:
  BackgroundRun(QObject* context, QWidget* sheet, std::function<void()> background,
                std::function<void()> done)
      : QObject(context), sheet_(sheet), done_(std::move(done)) {
    thread_.reset(QThread::create([hook = beforeBackgroundWork(), work = std::move(background)] {
      if (hook) hook();
      if (work) work();
    }));
    thread_->setObjectName(QStringLiteral("KvBackgroundWork"));
    connect(thread_.get(), &QThread::finished, this, [this] { finish(); });
    thread_->start();
  }
  ~BackgroundRun() override {
    if (thread_) thread_->wait();
    KvBusySheet::close(sheet_);
  }

 private:
  void finish() {
    thread_->wait();
    thread_.reset();
    // `done` may end the context and this with it.
    const QPointer<BackgroundRun> self(this);
    const QPointer<QWidget> sheet = sheet_;
    const std::function<void()> done = std::move(done_);
    if (done) done();
    KvBusySheet::close(sheet);
    if (self) deleteLater();
  }

  std::unique_ptr<QThread> thread_;
  QPointer<QWidget> sheet_;
  std::function<void()> done_;
};

}  // namespace

void KvBusySheet::setBeforeBackgroundWorkForTesting(std::function<void()> hook) {
  beforeBackgroundWork() = std::move(hook);
}

void KvBusySheet::runInBackgroundShowing(QWidget* window, const QString& text, QObject* context,
                                         std::function<void()> background,
                                         std::function<void()> done) {
  new BackgroundRun(context, show(window, text), std::move(background), std::move(done));
}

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
