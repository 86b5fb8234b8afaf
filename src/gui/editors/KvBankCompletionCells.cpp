/*
 * Finds a reusable completion row in the list's table, or makes one and names it so that it can be
 * found next time.
 */
#include "KvBankCompletionCells.h"

#include "KvAutocompletionView.h"
#include "KvAutocompletionViewTableCell.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvTextField.h"

namespace kvbankcells {

KvAutocompletionViewTableCell* cellForList(KvAutocompletionView& list, const QString& identifier,
                                           bool lastRow) {
  auto* cell = dynamic_cast<KvAutocompletionViewTableCell*>(
      list.tableView()->osxTableView()->makeViewWithIdentifier(identifier));
  if (!cell) {
    const double width = list.textField() ? list.textField()->frame().width() : 200;
    cell = new KvAutocompletionViewTableCell(QRectF(0, 0, width, 30));
    cell->setObjectName(identifier);
  }
  // Set for reused cells too, as the cell may last have stood in another position.
  cell->setIsLastRow(lastRow);
  return cell;
}

}  // namespace kvbankcells
