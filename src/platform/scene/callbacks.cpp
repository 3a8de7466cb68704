// Callback lists: binding entries from scene data, calling them, copying and remapping.
//
// Targets are weak refs, so an entry whose target is gone reads as empty and is skipped.
// The list is shared immutable data: a change builds a new list, and Invoke walks the one it
// started with, so a callee may change the list it was called from. Loading binds each entry
// when its target link resolves; only then is the target's type known, so that is where the
// operation and the argument are checked.
#include "platform/scene/callbacks.h"

#include <optional>

#include "platform/base/log.h"
#include "platform/scene/field_codecs.h"

namespace pf {

namespace {

const char* WithArticle(ArgKind kind) {
    switch (kind) {
        case ArgKind::None:
            return "no argument";
        case ArgKind::Bool:
            return "a bool";
        case ArgKind::Int:
            return "an integer";
        case ArgKind::Float:
            return "a number";
        case ArgKind::String:
            return "a string";
        case ArgKind::Object:
            return "an object link";
    }
    return "";
}

// The operation an entry will reach on its target, when the target's types say.
const OperationInfo* FindTargetOperation(Object* target, const std::string& call) {
    if (auto* c = dynamic_cast<Component*>(target)) return c->Type().FindOperation(call);
    for (const auto& c : static_cast<SceneObject*>(target)->Components()) {
        if (const OperationInfo* op = c->Type().FindOperation(call)) return op;
    }
    return nullptr;
}

// A message nobody on the object describes yet: its argument keeps the kind it is written in.
CallArg InferArg(const Json& j, LoadContext& ctx) {
    if (j.is_boolean()) return j.get<bool>();
    if (j.is_number_integer()) return j.get<int>();
    if (j.is_number()) return j.get<float>();
    if (j.is_string()) return j.get<std::string>();
    detail::Expected(ctx, "a bool, number or string", j);
}

void BindArg(std::shared_ptr<std::vector<CallbackList::Entry>> list, size_t index, ArgKind wanted,
             const Json& arg, LoadContext& ctx) {
    CallbackList::Entry& entry = (*list)[index];
    auto mismatch = [&] {
        ctx.Fail(entry.call + " takes " + WithArticle(wanted) + ", got " +
                 detail::JsonKindName(arg));
    };
    switch (wanted) {
        case ArgKind::None:
            mismatch();
            break;
        case ArgKind::Bool:
            if (!arg.is_boolean()) mismatch();
            entry.arg = arg.get<bool>();
            break;
        case ArgKind::Int:
            if (!arg.is_number_integer()) mismatch();
            entry.arg = arg.get<int>();
            break;
        case ArgKind::Float:
            if (!arg.is_number()) mismatch();
            entry.arg = arg.get<float>();
            break;
        case ArgKind::String:
            if (!arg.is_string()) mismatch();
            entry.arg = arg.get<std::string>();
            break;
        case ArgKind::Object:
            entry.arg = Ref<SceneObject>();
            if (arg.is_null()) break;
            if (!arg.is_string()) mismatch();
            ctx.DeferLink(arg.get<std::string>(), LoadContext::LinkKind::Object,
                          [list, index](Object* target) {
                              (*list)[index].arg =
                                  Ref<SceneObject>(static_cast<SceneObject*>(target));
                          });
            break;
    }
}

void Bind(std::shared_ptr<std::vector<CallbackList::Entry>> list, size_t index, Object* target,
          const Json* arg, LoadContext& ctx) {
    CallbackList::Entry& entry = (*list)[index];
    entry.target = target;
    auto* component = dynamic_cast<Component*>(target);
    const OperationInfo* op = FindTargetOperation(target, entry.call);
    std::optional<ArgKind> wanted;
    if (op) wanted = op->arg;
    if (!component && entry.call == "SetActive") wanted = ArgKind::Bool;
    if (component && !op) {
        ctx.Fail("unknown operation \"" + entry.call + "\" on " + component->Type().Name());
    }
    if (!wanted) {
        if (arg) {
            PathScope at(ctx, ".arg");
            entry.arg = InferArg(*arg, ctx);
        }
        return;
    }
    if (*wanted == ArgKind::None) {
        if (arg) ctx.Fail(entry.call + " takes no argument");
        return;
    }
    if (!arg) ctx.Fail(entry.call + " takes " + WithArticle(*wanted) + " \"arg\"");
    PathScope at(ctx, ".arg");
    BindArg(std::move(list), index, *wanted, *arg, ctx);
}

}  // namespace

void CallbackList::Add(Ref<Object> target, std::string call, CallArg arg) {
    auto next = list_ ? std::make_shared<List>(*list_) : std::make_shared<List>();
    next->push_back({target, std::move(call), std::move(arg), nullptr});
    list_ = std::move(next);
}

void CallbackList::Add(std::function<void()> code) {
    auto next = list_ ? std::make_shared<List>(*list_) : std::make_shared<List>();
    next->push_back({{}, {}, {}, std::move(code)});
    list_ = std::move(next);
}

const std::vector<CallbackList::Entry>& CallbackList::Entries() const {
    static const List kEmpty;
    return list_ ? *list_ : kEmpty;
}

void CallbackList::Invoke() const {
    std::shared_ptr<List> list = list_;
    if (!list) return;
    for (const Entry& e : *list) Call(e);
}

void CallbackList::Call(const Entry& e) {
    if (e.code) {
        e.code();
        return;
    }
    Object* target = e.target.Get();
    if (!target) return;
    if (auto* c = dynamic_cast<Component*>(target)) {
        if (const OperationInfo* op = c->Type().FindOperation(e.call)) {
            op->invoke(c, e.arg);
        } else {
            Log("Callback: " + c->Type().Name() + " has no operation " + e.call);
        }
        return;
    }
    auto* o = static_cast<SceneObject*>(target);
    if (e.call != "SetActive") {
        o->SendMessage(e.call, e.arg);
    } else if (std::holds_alternative<bool>(e.arg)) {
        o->SetActive(std::get<bool>(e.arg));
    } else {
        detail::LogArgMismatch(e.call, ArgKind::Bool, e.arg);
    }
}

// ---------------------------------------------------------------------------------------
// The field codec

void FieldCodec<CallbackList>::Load(CallbackList& v, const Json& j, LoadContext& ctx) {
    if (!j.is_array()) detail::Expected(ctx, "a list of {\"target\", \"call\"} entries", j);
    auto list = std::make_shared<CallbackList::List>(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        PathScope scope(ctx, Indexed("", i));
        const Json& e = j[i];
        if (!e.is_object()) detail::Expected(ctx, "an object {\"target\", \"call\"}", e);
        for (const auto& [key, value] : e.items()) {
            if (key != "target" && key != "call" && key != "arg") {
                ctx.Fail("unknown key \"" + key + "\"");
            }
        }
        if (!e.contains("target")) ctx.Fail("missing \"target\"");
        if (!e.contains("call")) ctx.Fail("missing \"call\"");
        {
            PathScope at(ctx, ".call");
            FieldCodec<std::string>::Load((*list)[i].call, e["call"], ctx);
        }
        if (!e["target"].is_string()) {
            PathScope at(ctx, ".target");
            detail::Expected(ctx, "a link string", e["target"]);
        }
        // Kept by value: the scene's JSON is gone by the time links resolve.
        std::optional<Json> arg;
        if (e.contains("arg")) arg = e["arg"];
        ctx.DeferLink(e["target"].get<std::string>(), LoadContext::LinkKind::Component,
                      [list, i, arg, &ctx](Object* target) {
                          Bind(list, i, target, arg ? &*arg : nullptr, ctx);
                      });
    }
    v.list_ = std::move(list);
}

Json FieldCodec<CallbackList>::Dump(const CallbackList& v, const DumpContext& ctx) {
    Json out = Json::array();
    for (const CallbackList::Entry& e : v.Entries()) {
        if (e.code) {
            out.push_back({{"code", true}});
            continue;
        }
        Json entry;
        Object* target = e.target.Get();
        if (auto* c = dynamic_cast<Component*>(target)) {
            entry["target"] = ctx.LinkTo(c);
        } else if (target) {
            entry["target"] = ctx.LinkTo(static_cast<SceneObject*>(target));
        } else {
            entry["target"] = nullptr;
        }
        entry["call"] = e.call;
        std::visit(
            [&](const auto& a) {
                using A = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<A, Ref<SceneObject>>) {
                    entry["arg"] = a ? Json(ctx.LinkTo(a.Get())) : Json(nullptr);
                } else if constexpr (!std::is_same_v<A, std::monostate>) {
                    entry["arg"] = a;
                }
            },
            e.arg);
        out.push_back(std::move(entry));
    }
    return out;
}

void FieldCodec<CallbackList>::Copy(CallbackList& dst, const CallbackList& src) {
    dst.list_ = src.list_ ? std::make_shared<CallbackList::List>(*src.list_) : nullptr;
}

void FieldCodec<CallbackList>::Remap(CallbackList& v, const RemapTable& table) {
    if (!v.list_) return;
    if (v.list_.use_count() > 1) v.list_ = std::make_shared<CallbackList::List>(*v.list_);
    for (CallbackList::Entry& e : *v.list_) {
        if (Object* copy = table.Find(e.target.Get())) e.target = copy;
        if (auto* a = std::get_if<Ref<SceneObject>>(&e.arg)) {
            if (Object* copy = table.Find(a->Get())) *a = static_cast<SceneObject*>(copy);
        }
    }
}

}  // namespace pf
