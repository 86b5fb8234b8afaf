#pragma once

namespace kvp {

// A request a context hands to a store: a fetch (`FetchRequest`) or a save
// (`SaveChangesRequest`). `IncrementalStore::executeRequest` tells them apart by type.
class PersistentStoreRequest {
 public:
  enum class RequestType { Fetch = 1, Save = 2 };

  virtual ~PersistentStoreRequest() = default;
  virtual RequestType requestType() const = 0;

 protected:
  PersistentStoreRequest() = default;
  PersistentStoreRequest(const PersistentStoreRequest&) = default;
  PersistentStoreRequest& operator=(const PersistentStoreRequest&) = default;
};

}  // namespace kvp
