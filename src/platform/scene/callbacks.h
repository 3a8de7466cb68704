// Callback lists: the lists of calls a level designer attaches to a component (a button's
// "onClick", a trigger's "onEnter"), and entries code adds.
//
// A scene file writes one as a list of entries, each a target and an operation by name with
// an optional argument:
//   [{"target": "@Gun1:MachinGunScript", "call": "Destroyed"},
//    {"target": "@Door", "call": "SetActive", "arg": false}]
// A component target calls the operation its type describes; loading checks that it
// exists and that the argument fits it. An object target takes "SetActive" (a bool) itself
// and sends any other name as a message to its components. Invoke calls the entries in
// order and skips those whose target no longer exists. Template copies remap targets (and
// object arguments) inside the copied tree.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/describer.h"

namespace pf {

class CallbackList {
public:
    struct Entry {
        Ref<Object> target;  // a scene object or a component; empty for code entries
        std::string call;    // the operation's name
        CallArg arg;
        std::function<void()> code;  // set for entries added by code
    };

    // An entry bound by name, as a scene file binds it.
    void Add(Ref<Object> target, std::string call, CallArg arg = {});
    void Add(std::function<void()> code);
    // Entries added or removed during an Invoke apply from the next one.
    void Invoke() const;
    size_t Count() const { return list_ ? list_->size() : 0; }
    void Clear() { list_.reset(); }
    // Valid until the list next changes.
    const std::vector<Entry>& Entries() const;

private:
    friend struct FieldCodec<CallbackList>;
    using List = std::vector<Entry>;
    static void Call(const Entry& entry);

    std::shared_ptr<List> list_;  // replaced as a whole on change; Invoke holds its own
};

template <>
struct FieldCodec<CallbackList> {
    static void Load(CallbackList& v, const Json& j, LoadContext& ctx);
    static Json Dump(const CallbackList& v, const DumpContext& ctx);
    static void Copy(CallbackList& dst, const CallbackList& src);
    static void Remap(CallbackList& v, const RemapTable& table);
};

}  // namespace pf
