#pragma once

#include "../syntax/KvHBCIError.h"

#include <memory>

class KvHBCIMessage;
class KvHBCIMessageCreator;

// What a message creator tells its dialog: the message is complete, or it cannot be made.
class KvHBCIMessageCreatorProtocol {
 public:
  virtual ~KvHBCIMessageCreatorProtocol() = default;
  virtual void messageCreatorDidCreateMessage(KvHBCIMessageCreator* creator,
                                              const std::shared_ptr<KvHBCIMessage>& message) = 0;
  virtual void messageCreatorFailedWithError(KvHBCIMessageCreator* creator,
                                             const KvHBCIErrorPtr& error) = 0;
};
