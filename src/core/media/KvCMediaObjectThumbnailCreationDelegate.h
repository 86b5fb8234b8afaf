#pragma once

class KvCDMediaObject;

// Wants to hear, on the main thread, when the thumbnail of an attachment it asked for is made
// (or could not be made); it then asks again. Not owned by the manager; a requester that goes
// away calls removeDelegateForThumbnailCreation first.
class KvCMediaObjectThumbnailCreationDelegate {
 public:
  virtual ~KvCMediaObjectThumbnailCreationDelegate() = default;
  virtual void thumbnailCreationDidFinishForMediaObject(KvCDMediaObject* mediaObject) = 0;
};
