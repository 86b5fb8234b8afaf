#pragma once

#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include "KvView.h"

class KvSearchField;
class KvTransactionSearchBarProtocol;

// The thin bar above a transaction list that holds the search field, right-aligned and 100 to
// 180 points wide. Typing reports the search text to the delegate (not owned) 300 ms after the
// last keystroke; clearing the field reports at once. Draws a vertical gradient, a bottom border
// and, when the theme names one, a right border. Main thread only.
class KvTransactionSearchBar : public KvView {
 public:
  // The command of the search buttons that show and hide a search bar.
  static constexpr char kSearchButtonCommand[] = "searchButtonAction:";
  explicit KvTransactionSearchBar(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTransactionSearchBar() override;

  KvSearchField* searchField() const;
  QString searchString() const;
  // Sets the field's text (null stores "") without telling the delegate.
  void setSearchString(const QString& text);
  KvTransactionSearchBarProtocol* searchDelegate() const { return searchDelegate_; }
  void setSearchDelegate(KvTransactionSearchBarProtocol* delegate) { searchDelegate_ = delegate; }

  // Drops a pending report.
  void cancelAllDelayedUpdates();
  // Makes a pending report now; nothing without one.
  void fireAllDelayedUpdatesNow();
  // The pending report's timer, or null while idle.
  const QTimer* pendingUpdateTimer() const { return updateTimer_; }

  // The user changed the field's text.
  void controlTextDidChange();
  void layoutSubviews() override;
  void colorThemeDidChange();

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  void informSearchDelegateAbountSearchStringChange();

  QPointer<KvSearchField> searchField_;
  QPointer<QTimer> updateTimer_;
  KvTransactionSearchBarProtocol* searchDelegate_ = nullptr;
};
