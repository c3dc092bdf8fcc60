#pragma once

// The page bridge on the core's side: page messages become routed calls, and their answers go back to the page.

namespace calyvex::framework {

class AppCore;

// Makes the core answer the page messages of the bridge: each message becomes one CommandCall routed by the core.
// A call from a page not of our origin is refused with "Command {} not allowed by ACL". Every answer travels back
// through the main-thread queue, behind whatever was emitted before it. A message that arrives while another call
// is being delivered (a synchronous command running a nested loop) waits and is delivered afterwards, in order.
void install_bridge(AppCore& core);

}  // namespace calyvex::framework
