#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>

class KvPrintAccessorizingViewProtocol;
class QWidget;

// Puts a printing object's options view into the print panel and tells the panel when its
// preview must be redrawn: needsPreviewUpdate flips needsPreviewUpdateFlag and calls the
// observer the panel installed. Hands itself to the view at creation and takes itself back when
// it goes, unless the view went first. The view is not owned (its printing object owns it).
// Main thread only.
class KvAccessorizingAdditionalCtrl {
 public:
  explicit KvAccessorizingAdditionalCtrl(KvPrintAccessorizingViewProtocol* view);
  ~KvAccessorizingAdditionalCtrl();
  KvAccessorizingAdditionalCtrl(const KvAccessorizingAdditionalCtrl&) = delete;
  KvAccessorizingAdditionalCtrl& operator=(const KvAccessorizingAdditionalCtrl&) = delete;

  KvPrintAccessorizingViewProtocol* printView() const { return printView_; }
  QWidget* view() const;
  void loadView() {}
  void needsPreviewUpdate() { setNeedsPreviewUpdateFlag(!needsPreviewUpdateFlag_); }
  static QSet<QString> keyPathsForValuesAffectingPreview();  // {"needsPreviewUpdateFlag"}
  QList<QString> localizedSummaryItems() const { return {}; }
  bool needsPreviewUpdateFlag() const { return needsPreviewUpdateFlag_; }
  void setNeedsPreviewUpdateFlag(bool on);
  // The print panel's observer of the flag.
  void setPreviewObserver(std::function<void()> observer) { observer_ = std::move(observer); }

 private:
  KvPrintAccessorizingViewProtocol* printView_;  // not owned
  QPointer<QWidget> widget_;  // the view's widget: tells whether the view still exists
  bool needsPreviewUpdateFlag_ = false;
  std::function<void()> observer_;
};
