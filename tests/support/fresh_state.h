// The process state a test of game components starts from: class-wide statics at their
// defaults, settings in a store of their own that no file or earlier test shares, and an
// empty log that keeps quiet on the console.
#pragma once

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/scene/type_info.h"

inline void FreshProcessState() {
    pf::ResetStatics();
    pf::SetPrefs(pf::StoredSettings::InMemory());
    pf::SetLogEcho(false);
    pf::ClearLog();
}
