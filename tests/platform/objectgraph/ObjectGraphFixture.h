#pragma once

#include "InMemoryStore.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"

#include <QtCore/QUuid>
#include <gtest/gtest.h>

#include <memory>

namespace kvtest {

// The test model in a fresh in-memory store, with one context.
class ObjectGraphFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  // A second coordinator and context on the same store rows (what a reopened database sees).
  std::unique_ptr<kvp::ManagedObjectContext> reopenedContext();
  std::optional<QList<kvp::ManagedObject*>> fetch(kvp::ManagedObjectContext* context,
                                                  const QString& entity,
                                                  kvp::PredicatePtr predicate = nullptr,
                                                  QList<kvp::SortDescriptor> sorts = {},
                                                  qint64 limit = 0);
  QStringList names(const QList<kvp::ManagedObject*>& objects) const;
  kvp::ManagedObject* insert(const QString& entity, const QString& name);

  std::shared_ptr<const kvp::ManagedObjectModel> model;
  std::shared_ptr<kvp::PersistentStoreCoordinator> coordinator;
  InMemoryStore* store = nullptr;
  std::unique_ptr<kvp::ManagedObjectContext> context;
  QUrl url;
  std::vector<std::shared_ptr<kvp::PersistentStoreCoordinator>> extraCoordinators;
};

}  // namespace kvtest
