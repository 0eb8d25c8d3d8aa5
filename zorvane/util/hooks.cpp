#include "zorvane/util/hooks.h"

namespace zorvane {

Hooks hooks;

}  // namespace zorvane
