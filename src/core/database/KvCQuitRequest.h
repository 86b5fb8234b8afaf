#pragma once

// Who asked for the quit the program is carrying out: the user (the Quit command, Ctrl+Q), who
// may still be told something before it happens, or the system (SIGTERM, SIGINT), when nobody
// may be there to answer. The application sets it with each request, before the windows of the
// open databases end their prompts for it (KvCObjectToCloseOnDatabaseCloseProtocol's
// cancelPromptForQuit); they read it there. Main thread only.
class KvCQuitRequest {
 public:
  static bool isAskedByUser();
  static void setAskedByUser(bool byUser);
};
