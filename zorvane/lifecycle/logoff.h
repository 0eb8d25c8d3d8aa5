// The door's own logoff of a caller whose call it ends.
#pragma once

namespace zorvane {

void logoff_processing();

}  // namespace zorvane
