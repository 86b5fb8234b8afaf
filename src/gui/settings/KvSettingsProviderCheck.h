#pragma once

class KvCOnlineManager;

// Whether `provider` is still one of the database's online providers. It compares identities
// only, so it may be asked about a provider that was deleted (or whose database went) without
// touching it: a pane asks before every action that stores something. Main thread only.
namespace KvSettingsProviderCheck {
bool belongsToDatabase(KvCOnlineManager* onlineManager, const void* provider);
}
