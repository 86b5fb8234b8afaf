/*
 * Keeps the last reported counts, bar value and text key of an import and draws them into a label
 * and a progress bar. Reports go through updateProgressWithInformation, which stores the values at
 * once but leaves the drawing to showProgressWhenDue; that draws now or starts a single-shot
 * timer. The plain setters skip this limit and draw immediately. Both ways end in showProgress,
 * which reads only the stored fields, so a late drawing shows the newest state and not the one
 * that started the timer.
 */
#include "KvImportProgressView.h"

#include <QtWidgets/QProgressBar>

#include <algorithm>
#include <cmath>

#include "FontTable.h"
#include "KvLabel.h"
#include "Localization.h"
#include "LocalizedCount.h"

namespace {

// QProgressBar counts in whole numbers, so the 0 to 1 value is scaled to this range: 0.25 becomes
// 2500.
constexpr int kBarSteps = 10000;
constexpr double kMargin = 16;

}  // namespace

KvImportProgressView::KvImportProgressView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  progressTitleLabel_ = new KvLabel(QRectF(), this);
  progressTitleLabel_->setObjectName(QStringLiteral("progressTitle"));
  progressTitleLabel_->setFont(kvp::FontTable::boldSystemFont(13));
  progressTitleLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  progressTitleLabel_->setLineBreakMode(0);
  progressTitleLabel_->setText(kvp::tr("_IMPORT_PROGRESS_ENTRIES_ARE_IMPORTED"));
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  progressBar_->setRange(0, kBarSteps);
  progressBar_->setTextVisible(false);
  progressInfoLabel_ = new KvLabel(QRectF(), this);
  progressInfoLabel_->setObjectName(QStringLiteral("progressInfo"));
  progressInfoLabel_->setFont(kvp::FontTable::systemFont(11));
  progressInfoLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  progressInfoLabel_->setLineBreakMode(0);
  pendingShow_.setSingleShot(true);
  QObject::connect(&pendingShow_, &QTimer::timeout, this, [this] { showProgress(); });
  // Runs before the layout because layoutSubviews measures the info label's text. It also starts
  // shownClock_, so a report right after construction already waits for the interval.
  showProgress();
  layoutSubviews();
}

KvImportProgressView::~KvImportProgressView() = default;

void KvImportProgressView::updateProgressWithInformation(const QVariantMap& info) {
  if (info.isEmpty()) return;
  if (info.contains(QStringLiteral("MaxEntries")))
    maxEntries_ = info.value(QStringLiteral("MaxEntries")).toLongLong();
  if (info.contains(QStringLiteral("EntriesImported")))
    entriesImported_ = info.value(QStringLiteral("EntriesImported")).toLongLong();
  if (info.contains(QStringLiteral("BarValue")))
    barValue_ = std::clamp(double(info.value(QStringLiteral("BarValue")).toFloat()), 0.0, 1.0);
  // A missing key reads as an empty string, so missing and empty both keep the current text key.
  const QString subtitle = info.value(QStringLiteral("Subtitle")).toString();
  if (!subtitle.isEmpty()) localizedCoreKey_ = subtitle;
  showProgressWhenDue();
}

void KvImportProgressView::setMaxEntries(qint64 count) {
  maxEntries_ = count;
  showProgress();
}

void KvImportProgressView::setEntriesImported(qint64 count) {
  entriesImported_ = count;
  showProgress();
}

double KvImportProgressView::progressValue() const {
  // Rounded to the bar's steps, so the result is a value the bar can show: 0.33333 becomes step
  // 3333 and returns 0.3333.
  return double(std::lround(barValue_ * kBarSteps)) / kBarSteps;
}

void KvImportProgressView::setProgressValue(double value) {
  barValue_ = std::clamp(value, 0.0, 1.0);
  showProgress();
}

QString KvImportProgressView::progressInfoText() const { return progressInfoLine(); }

QString KvImportProgressView::progressInfoLine() const {
  // The key is a localisation key from the importer; an unknown one still shows the counts.
  const QByteArray key = localizedCoreKey_.toUtf8();
  // Each arg fills the lowest-numbered place marker left, so the imported count comes before the
  // total: 3 and 10 turn "%1 of %2" into "3 of 10".
  return kvp::trCount(key.constData(), maxEntries_).arg(entriesImported_).arg(maxEntries_);
}

void KvImportProgressView::showProgressWhenDue() {
  // Without the test for a positive total, the initial 0 of 0 would count as complete and bypass
  // the limit.
  const bool complete = maxEntries_ > 0 && entriesImported_ >= maxEntries_;
  const qint64 since = shownClock_.isValid() ? shownClock_.elapsed() : kShowIntervalMs;
  if (complete || since >= kShowIntervalMs) {
    showProgress();
    return;
  }
  // A running timer is not restarted, or a steady stream of reports would keep pushing the drawing
  // back. With the last drawing 20 ms ago it waits the remaining 30 ms.
  if (!pendingShow_.isActive()) pendingShow_.start(int(kShowIntervalMs - since));
}

// Every drawing, whatever asked for it, cancels the pending one and restarts the interval. Text
// and bar are touched only when they differ from what is shown, so a report that changes nothing
// visible costs no repaint.
void KvImportProgressView::showProgress() {
  pendingShow_.stop();
  shownClock_.start();
  if (progressInfoLabel_) {
    const QString line = progressInfoLine();
    if (line != progressInfoLabel_->text()) {
      progressInfoLabel_->setText(line);
      progressInfoLabel_->update();
    }
  }
  if (progressBar_) {
    const int value = int(std::lround(barValue_ * kBarSteps));
    if (value != progressBar_->value()) {
      progressBar_->setValue(value);
      progressBar_->update();
    }
  }
}

void KvImportProgressView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvImportProgressView::setFrameSize(const QSizeF& size) {
  // Goes through setFrame, which does the size comparison and the layout.
  setFrame(QRectF(frame().topLeft(), size));
}

// Stacks title, bar and info line from the top. With a title 16 high the bar starts at 16 + 16 + 8
// = 40, ends at 62, and the info line follows at 70.
void KvImportProgressView::layoutSubviews() {
  const double inner = std::max(0.0, bounds().width() - 2 * kMargin);
  const double title = std::ceil(progressTitleLabel_->currentNeededSizeForWidth(inner).height());
  progressTitleLabel_->setFrame(QRectF(kMargin, kMargin, inner, title));
  const double barY = kMargin + title + 8;
  progressBar_->setGeometry(int(kMargin), int(barY), int(inner), 22);
  const double info = std::ceil(progressInfoLabel_->currentNeededSizeForWidth(inner).height());
  progressInfoLabel_->setFrame(QRectF(kMargin, barY + 30, inner, info));
}

std::optional<double> KvImportProgressView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

std::optional<double> KvImportProgressView::neededHeightForWidth(double width) const {
  const double inner = std::max(0.0, width - 2 * kMargin);
  const double title = std::ceil(progressTitleLabel_->currentNeededSizeForWidth(inner).height());
  const double info = std::ceil(progressInfoLabel_->currentNeededSizeForWidth(inner).height());
  // The 70 must match layoutSubviews: 16 above the title, 8 below it, 30 from the bar's top to the
  // info line and 16 at the bottom. A title of 16 and a line of 14 give 100.
  return title + info + 70;
}
