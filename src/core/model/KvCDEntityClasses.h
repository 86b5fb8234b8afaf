#pragma once

#include <QtCore/QStringList>

// The entity classes of the main model as a whole (the registration itself is generated from
// the model file together with the accessors).
class KvCDEntityClasses {
 public:
  // Registers every entity class with the object graph's class factory (once per process;
  // later calls do nothing). Done before the first context of a database makes objects.
  static void registerClasses();
  // The entity names of the main model, in model order.
  static QStringList entityNames();
};
