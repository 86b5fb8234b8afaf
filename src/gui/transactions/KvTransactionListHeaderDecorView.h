#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <optional>

#include "KvView.h"

class KvOsxTableHeaderView;

// Lies over the header of the multi-column transaction list, passing every mouse event through:
// draws the icons of the icon columns and the sort indicator, answers the columns' tooltips, and
// tells its owner when a header was clicked (not at a resize edge), dragged onto another column,
// or when column widths changed by dragging an edge. Main thread only.
class KvTransactionListHeaderDecorView : public KvView {
 public:
  struct Callbacks {
    std::function<void(int column)> clicked;
    std::function<void(int from, int to)> dragged;
    std::function<void(int column)> resized;
  };

  explicit KvTransactionListHeaderDecorView(KvOsxTableHeaderView* header);
  ~KvTransactionListHeaderDecorView() override;

  void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
  // The icon (SVG resource) and tooltip of a column, by identifier.
  void setIconForColumn(const QString& identifier, const QString& icon, const QString& tooltip);
  void clearIcons();
  // The column whose header shows the sort indicator, and its direction; none: no indicator.
  void setSortIndicator(const QString& identifier, bool ascending);
  void clearSortIndicator();
  std::optional<std::pair<QString, bool>> sortIndicator() const { return sortIndicator_; }
  QString iconForColumn(const QString& identifier) const;
  QString tooltipForColumn(const QString& identifier) const;

  void drawRect(QPainter& painter, const QRectF& dirty) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<KvOsxTableHeaderView> header_;
  Callbacks callbacks_;
  std::map<QString, std::pair<QString, QString>> icons_;  // identifier → icon, tooltip
  std::optional<std::pair<QString, bool>> sortIndicator_;
  int pressColumn_ = -1;
  std::vector<double> widthsAtPress_;
};
