#pragma once

class KvSmartCardReader;

namespace kvp {
class ManagedObject;
}

// One element of the organizer sidebar: a database object (account, account folder, stock,
// depot, budget, budget folder) or a chip-card reader, never both. Neither is owned; an element
// with neither is "no element" (selecting it clears the selection).
struct KvOrganizerElement {
  kvp::ManagedObject* object = nullptr;
  KvSmartCardReader* reader = nullptr;

  KvOrganizerElement() = default;
  KvOrganizerElement(kvp::ManagedObject* managedObject) : object(managedObject) {}  // NOLINT
  static KvOrganizerElement forReader(KvSmartCardReader* cardReader) {
    KvOrganizerElement element;
    element.reader = cardReader;
    return element;
  }
  bool isNull() const { return !object && !reader; }
  bool operator==(const KvOrganizerElement& other) const = default;
};
