#pragma once

#include <QtCore/QVariant>

class KvAutocompletionView;

// Hears the choice made in a completion list and closes the list when it asks.
class KvAutocompletionViewProtocol {
 public:
  virtual ~KvAutocompletionViewProtocol() = default;
  virtual void userDidSelectAutocompletionObject(const QVariant& object) = 0;
  virtual void autocompletionShouldClose(KvAutocompletionView& list) = 0;
};
