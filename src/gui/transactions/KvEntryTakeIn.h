#pragma once

#include "KvCDBasisEntry.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"

// What a save on its own may store of text typed for an entry while the edit goes on: the
// manager asks a question before it changes an entry of a recurring rule, and before typed text
// replaces a linked partner (contact, account relation or counter-entry). Such text waits for
// the end of the edit. Main thread only.
class KvEntryTakeIn {
 public:
  KvEntryTakeIn() = delete;

  // Whether `item` (an entry or a split) belongs to an entry of a recurring rule.
  static bool belongsToRecurringRule(const KvCDBasisEntry* item) {
    const auto* split = dynamic_cast<const KvCDSplitEntry*>(item);
    const KvCDEntry* entry = split ? split->entry() : dynamic_cast<const KvCDEntry*>(item);
    return entry && entry->recurring_rule();
  }

  // Whether `item` is linked to a transfer partner that typed text would replace.
  static bool hasLinkedPartner(const KvCDBasisEntry* item) {
    return item && (item->transfer_entry() || item->transfer_contact() ||
                    item->transfer_account_relation());
  }
};
