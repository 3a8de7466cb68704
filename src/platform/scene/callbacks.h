// Callback lists: the lists of calls a level designer attaches to a component (a button's
// "onClick", a trigger's "onEnter"), and entries code adds.
//
// A scene file writes one as a list of entries, each a target and an operation by name with
// its arguments: "arg" for one, "args" for several.
//   [{"target": "@Gun1:MachinGunScript", "call": "Destroyed"},
//    {"target": "@Door", "call": "SetActive", "arg": false},
//    {"target": "@Audio:AudioSystem", "call": "PlaySound", "args": ["Key", 0.5, 1.2]}]
// A component target calls the operation its type describes; loading picks, among the
// operations of that name, the first whose parameters take the written arguments, and checks
// them. An object target takes "SetActive" (a bool) itself and sends any other name as a
// message to its components, with at most one argument. Invoke calls the entries in order and
// skips those whose target no longer exists. Template copies remap targets (and links among
// the arguments) inside the copied tree.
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
        std::vector<CallArg> args;
        std::function<void()> code;  // set for entries added by code
    };

    // An entry bound by name, as a scene file binds it (an empty `arg` passes none).
    void Add(Ref<Object> target, std::string call, CallArg arg = {});
    void Add(Ref<Object> target, std::string call, std::vector<CallArg> args);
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
