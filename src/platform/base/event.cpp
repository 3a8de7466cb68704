// The parameterless event, compiled once for every user.
#include "platform/base/event.h"

namespace pf {

template class EventOf<>;

}  // namespace pf
