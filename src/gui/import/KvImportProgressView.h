#pragma once

#include "KvView.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QVariantMap>

class KvLabel;
class QProgressBar;

// The content of an import's progress sheet: a title, a bar and the line "n of m imported".
// Progress dictionaries ("MaxEntries", "EntriesImported", "BarValue", "Subtitle": a localisation
// key replacing the count line's format) are applied in that order; missing keys change nothing.
// An import reports every entry; the bar and the line are drawn from those reports at most every
// kShowIntervalMs of wall time (the last report always drawn, at the latest after that interval),
// so a long import does not spend its time re-laying out and painting the line. The accessors
// give the state of the last report. Main thread only.
class KvImportProgressView : public KvView {
 public:
  static constexpr int kShowIntervalMs = 50;

  explicit KvImportProgressView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvImportProgressView() override;

  void updateProgressWithInformation(const QVariantMap& info);
  qint64 maxEntries() const { return maxEntries_; }
  void setMaxEntries(qint64 count);
  qint64 entriesImported() const { return entriesImported_; }
  void setEntriesImported(qint64 count);
  // The bar's value, 0 to 1.
  double progressValue() const;
  void setProgressValue(double value);
  QString progressInfoText() const;

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;

 private:
  QString progressInfoLine() const;
  // Draws the state now, or within kShowIntervalMs when it was drawn less than that ago.
  void showProgressWhenDue();
  void showProgress();

  QPointer<KvLabel> progressTitleLabel_;
  QPointer<KvLabel> progressInfoLabel_;
  QPointer<QProgressBar> progressBar_;
  qint64 maxEntries_ = 0;
  qint64 entriesImported_ = 0;
  double barValue_ = 0;
  QElapsedTimer shownClock_;
  QTimer pendingShow_;
  QString localizedCoreKey_ = QStringLiteral("_IMPORT_PROGRESS_NUMBER_OF_ENTRIES_IMPORTED");
};
