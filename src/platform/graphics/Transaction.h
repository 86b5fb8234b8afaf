#pragma once

namespace kvp {

// A scope of layer changes. While a scope with disabled actions is open on this thread, property
// changes of layers take no action (no animation), whatever the layers and delegates would do.
// Scopes nest; the innermost decides.
class Transaction {
 public:
  explicit Transaction(bool disableActions = true);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  static bool disableActions();

 private:
  bool previous_;
};

}  // namespace kvp
