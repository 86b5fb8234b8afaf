#pragma once

#include <QtCore/QString>

class KvAutocompletionView;
class KvAutocompletionViewTableCell;

namespace kvbankcells {

// A standard row with `identifier`, reused from the list's table or made as wide as the field
// and 30 points high; the last entry's row has no divider.
KvAutocompletionViewTableCell* cellForList(KvAutocompletionView& list, const QString& identifier,
                                           bool lastRow);

}  // namespace kvbankcells
