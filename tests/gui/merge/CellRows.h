/*
 * Turns the visible widgets of a merge question cell into a list of strings that tests can compare
 * with the expected rows. One function collects the widgets, sorts them by position and marks the
 * outlined one; the other writes the text of a single widget. They call each other, because an
 * embedded cell is written as its own rows in brackets, so one of them is declared ahead. A null
 * string means that a widget is no row and is dropped, while an empty string stays in the list.
 */
#pragma once

#include <QtCore/QStringList>

#include <algorithm>

#include "KvCategorySymbolView.h"
#include "KvCheckbox.h"
#include "KvDatabaseMergeQuestionCell.h"
#include "KvDatabaseMergeQuestionTextCell.h"
#include "KvDescriptionTitleView.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMergeContactAccountRelationshipView.h"
#include "KvMergeContactAddressView.h"
#include "KvMergeContactNamesMailsPhonesCell.h"
#include "KvScrollView.h"

namespace mergeguitest {

// What a cell shows, top to bottom: one text per shown row ("description=value" for a labelled
// row, the text of a label, "checkbox:on", "image", "swatch", an embedded cell as "[…]"), with
// "*" before the row the outline frames. The rule lines are left out.
inline QStringList shownRows(const KvDatabaseMergeQuestionCell* cell);

inline QString rowText(QWidget* child) {
  if (auto* row = dynamic_cast<KvDescriptionTitleView*>(child))
    return row->description() + QLatin1Char('=') +
           (row->currentLabelMode() == 0 ? row->title() : row->titles().join(QLatin1Char(',')));
  if (auto* label = dynamic_cast<KvLabel*>(child)) return label->text();
  if (auto* box = dynamic_cast<KvCheckbox*>(child))
    return box->isON() ? QStringLiteral("checkbox:on") : QStringLiteral("checkbox:off");
  if (auto* image = dynamic_cast<KvImageView*>(child))
    return image->svgData() || !image->image().isNull() ? QStringLiteral("image")
                                                        : QStringLiteral("image:empty");
  // Tried before the general question cell below, so that a text cell gives its plain text and not
  // a bracketed list.
  if (auto* text = dynamic_cast<KvDatabaseMergeQuestionTextCell*>(child)) return text->shownText();
  if (auto* sub = dynamic_cast<KvDatabaseMergeQuestionCell*>(child))
    return QLatin1Char('[') + shownRows(sub).join(QLatin1Char(';')) + QLatin1Char(']');
  if (auto* address = dynamic_cast<KvMergeContactAddressView*>(child))
    return address->shownLines().join(QLatin1Char(','));
  if (auto* account = dynamic_cast<KvMergeContactAccountRelationshipView*>(child))
    return account->shownLines().join(QLatin1Char(','));
  if (auto* list = dynamic_cast<KvMergeContactNamesMailsPhonesCell*>(child))
    return list->shownLines().join(QLatin1Char(','));
  if (dynamic_cast<KvCategorySymbolView*>(child)) return QStringLiteral("image");
  if (auto* view = dynamic_cast<KvView*>(child)) {
    // A view at most 1 high is a rule line; the null string makes the caller skip it.
    if (view->frame().height() <= 1) return QString();
    return view->backgroundColor()
               ? QStringLiteral("swatch:") + view->backgroundColor()->systemColor().name()
               : QStringLiteral("swatch");
  }
  return QString();
}

inline QStringList shownRows(const KvDatabaseMergeQuestionCell* cell) {
  if (auto* text = dynamic_cast<const KvDatabaseMergeQuestionTextCell*>(cell))
    return {text->shownText()};
  // With a scroll view the rows sit in its document view, otherwise directly in the cell.
  QWidget* content = cell->scrollView() ? static_cast<QWidget*>(cell->scrollView()->documentView())
                                        : const_cast<KvDatabaseMergeQuestionCell*>(cell);
  QList<QWidget*> children;
  // Asks for isHidden and not isVisible, since a child of a cell that was never put on screen
  // counts as invisible even when it is in use.
  for (QObject* object : content->children())
    if (auto* widget = qobject_cast<QWidget*>(object); widget && !widget->isHidden())
      children << widget;
  // Stable, so widgets with the same top keep their child order.
  std::stable_sort(children.begin(), children.end(), [](QWidget* a, QWidget* b) {
    return a->geometry().top() < b->geometry().top();
  });
  const std::optional<QRectF> outline = cell->highlightFrame();
  QStringList rows;
  for (QWidget* child : children) {
    QString text = rowText(child);
    if (text.isNull()) continue;
    const QRectF frame = QRectF(child->mapTo(content, QPoint(0, 0)), QSizeF(child->size()));
    // The outline lies 4 outside its row, rounded outwards to whole pixels: a row at 20, 20 of 100
    // x 20 matches an outline at 16, 16 of 108 x 28.
    if (outline && *outline == frame.adjusted(-4, -4, 4, 4).toAlignedRect().toRectF())
      text.prepend(QLatin1Char('*'));
    rows << text;
  }
  return rows;
}

}  // namespace mergeguitest
