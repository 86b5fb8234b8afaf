/*
 * Gives self-drawn rows an accessibility tree without a widget behind each text. The factory
 * answers Qt's request for a row's interface with a KvRowAccessible, which appends the drawn parts
 * to the widget children. A part stores a guarded row pointer and an index, not its text or place,
 * and looks both up through accessibleParts() when asked. Part interfaces are made on first
 * request and stay registered with QAccessible until the row's interface is destroyed.
 */
#include "KvRowAccessibleParts.h"

#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QWidget>

#include <utility>

#include "KvDrawnLabel.h"
#include "KvHelperGui.h"
#include "Localization.h"

namespace {

// Reads the row's drawn parts as its children: the row's own child widgets first, then the
// parts in reading order, each a static text with its spoken name.
class KvRowAccessible : public QAccessibleWidget {
 public:
  explicit KvRowAccessible(QWidget* cell) : QAccessibleWidget(cell) {}
  // Registration hands the parts to QAccessible's cache, so they are deleted there by id; a plain
  // delete would leave stale ids behind.
  ~KvRowAccessible() override {
    for (const QAccessible::Id id : std::as_const(parts_))
      QAccessible::deleteAccessibleInterface(id);
  }
  int childCount() const override { return QAccessibleWidget::childCount() + partCount(); }
  // Indices below the widget count go to the base class, the rest are shifted down to parts. With
  // 2 child widgets and 3 parts, child(3) is part 1, and asking for it first also registers part
  // 0, so that a part's position in parts_ equals its index. The list does not shrink when a
  // reused row has fewer parts.
  QAccessibleInterface* child(int index) const override {
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets) return QAccessibleWidget::child(index);
    const int part = index - widgets;
    if (part < 0 || part >= partCount()) return nullptr;
    while (parts_.size() <= part) {
      auto* made = new Part(widget(), int(parts_.size()));
      parts_ << QAccessible::registerAccessibleInterface(made);
    }
    return QAccessible::accessibleInterface(parts_[part]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (qsizetype i = 0; i < parts_.size(); ++i)
      if (QAccessible::accessibleInterface(parts_[i]) == child)
        return QAccessibleWidget::childCount() + int(i);
    return QAccessibleWidget::indexOfChild(child);
  }

 private:
  // One drawn part, read from the row each time it is asked: a reused row shows other parts.
  class Part : public QAccessibleInterface {
   public:
    Part(QWidget* cell, int index) : cell_(cell), index_(index) {}
    // False once the row is gone or now shows too few parts for this index; text() and rect() then
    // answer empty.
    bool isValid() const override {
      return parts() && index_ < int(parts()->accessibleParts().size());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return cell_ ? cell_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
      return cell_ ? QAccessible::queryAccessibleInterface(cell_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
      if (t != QAccessible::Name || !isValid()) return QString();
      return parts()->accessibleParts().at(index_).name;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
      if (!isValid()) return QRect();
      const QRect place =
          KvDrawnLabel::widgetRectForFrame(parts()->accessibleParts().at(index_).frame);
      // Just the corner is mapped to the screen; the size is taken over unchanged from the row's
      // coordinates.
      return QRect(cell_->mapToGlobal(place.topLeft()), place.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
      QAccessible::State state;
      state.readOnly = true;
      if (!cell_ || !cell_->isVisible()) state.invisible = true;
      return state;
    }

   private:
    // A cross-cast, because QWidget and KvRowAccessibleParts are unrelated bases of the row. It
    // gives null when the QPointer has been cleared, so callers check before use.
    const KvRowAccessibleParts* parts() const {
      return dynamic_cast<const KvRowAccessibleParts*>(cell_.data());
    }
    QPointer<QWidget> cell_;
    int index_;
  };

  // None while the row is being destroyed.
  int partCount() const {
    const auto* row = dynamic_cast<const KvRowAccessibleParts*>(widget());
    return row ? int(row->accessibleParts().size()) : 0;
  }
  mutable QList<QAccessible::Id> parts_;
};

// Returning null for an object that is not such a row lets Qt go on to its other factories.
QAccessibleInterface* rowAccessible(const QString& /*className*/, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget && dynamic_cast<KvRowAccessibleParts*>(widget)) return new KvRowAccessible(widget);
  return nullptr;
}

}  // namespace

void KvRowAccessibleParts::installAccessibleFactory() {
  // The static initialiser runs once per process, so each row constructor may call this without
  // stacking up factories.
  static const bool installed = [] {
    QAccessible::installFactory(rowAccessible);
    return true;
  }();
  (void)installed;
}

QString KvRowAccessibleParts::spokenAmount(const std::optional<kvp::Decimal>& amount,
                                           const QString& currencyCode) {
  // Both values go into one arg() call, so a percent sign in the first text is not taken for a
  // placeholder.
  return QStringLiteral("%1 %2").arg(
      kvp::tr("_AMOUNT"), KvHelperGui::speechableStringForAmountWithCurrency(amount, currencyCode));
}
