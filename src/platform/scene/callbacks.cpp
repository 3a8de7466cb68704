// Callback lists: binding entries from scene data, calling them, copying and remapping.
//
// Targets are weak refs, so an entry whose target is gone reads as empty and is skipped.
// The list is shared immutable data: a change builds a new list, and Invoke walks the one it
// started with, so a callee may change the list it was called from. Loading binds each entry
// when its target link resolves; only then is the target's type known, so that is where the
// operation is chosen among those of its name and the arguments are checked. Choosing tries
// each argument against a parameter without side effects (a probing load context), so the
// error of a real load comes only from the operation chosen.
#include "platform/scene/callbacks.h"

#include <cstdint>

#include "platform/base/log.h"
#include "platform/scene/field_codecs.h"

namespace pf {

namespace {

using List = std::vector<CallbackList::Entry>;

// The arguments as a scene entry writes them: "arg" (one) or "args" (a list).
struct WrittenArgs {
    std::vector<Json> values;
    bool plural = false;

    std::string PathOf(size_t i) const { return plural ? Indexed(".args", i) : ".arg"; }
};

// Loads into a throwaway: any failure only says that the value does not fit.
class ProbeContext final : public LoadContext {
public:
    struct Mismatch {};
    [[noreturn]] void Fail(const std::string&) override { throw Mismatch{}; }
    void PushPath(const std::string&) override {}
    void PopPath() override {}
    void DeferLink(const std::string&, LinkKind, std::function<void(Object*)>) override {}
};

bool Fits(const ParamInfo& p, const Json& j) {
    if (p.load) {
        ProbeContext probe;
        CallArg scratch;
        try {
            p.load(j, probe, scratch);
        } catch (const ProbeContext::Mismatch&) {
            return false;
        }
        return true;
    }
    switch (p.kind) {
        case ArgKind::Bool:
            return j.is_boolean();
        case ArgKind::Int:
            return j.is_number_integer();
        case ArgKind::Float:
            return j.is_number();
        case ArgKind::String:
            return j.is_string();
        case ArgKind::Object:
            return j.is_string() || j.is_null();
        default:
            return false;
    }
}

// How many of the written arguments, from the first, the operation's parameters take.
size_t FittingPrefix(const OperationInfo& op, const WrittenArgs& written) {
    size_t i = 0;
    while (i < written.values.size() && Fits(op.params[i], written.values[i])) ++i;
    return i;
}

const OperationInfo& SetActiveOperation() {
    static const OperationInfo op = detail::MakeOperation<bool>(
        "SetActive",
        [](void* owner, bool active) { static_cast<SceneObject*>(owner)->SetActive(active); });
    return op;
}

// The operations of that name an entry may reach: the component's own, or for an object the
// first of its components that describes one (SetActive is the object's own), as messages
// carry at most one argument.
std::vector<const OperationInfo*> Candidates(Object* target, const std::string& call) {
    std::vector<const OperationInfo*> found;
    auto collect = [&](const TypeInfo& type, size_t maxParams) {
        for (const OperationInfo& op : type.Operations()) {
            if (op.name == call && op.params.size() <= maxParams) found.push_back(&op);
        }
    };
    if (auto* c = dynamic_cast<Component*>(target)) {
        collect(c->Type(), SIZE_MAX);
        return found;
    }
    if (call == "SetActive") return {&SetActiveOperation()};
    for (const auto& c : static_cast<SceneObject*>(target)->Components()) {
        collect(c->Type(), 1);
        if (!found.empty()) break;
    }
    return found;
}

// "no argument or a string "arg" or "args" (a string, a number, a number)"
std::string Alternatives(const std::vector<const OperationInfo*>& ops) {
    std::string s;
    for (const OperationInfo* op : ops) {
        if (!s.empty()) s += " or ";
        if (op->params.empty()) {
            s += "no argument";
        } else if (op->params.size() == 1) {
            s += op->params[0].what + " \"arg\"";
        } else {
            s += "\"args\" " + op->Signature();
        }
    }
    return s;
}

// A message nobody on the object describes yet: its argument keeps the kind it is written in.
CallArg InferArg(const Json& j, LoadContext& ctx) {
    if (j.is_boolean()) return j.get<bool>();
    if (j.is_number_integer()) return detail::LoadInt(j, ctx);
    if (j.is_number()) return detail::LoadFloat(j, ctx);
    if (j.is_string()) return j.get<std::string>();
    detail::Expected(ctx, "a bool, number or string", j);
}

void BindArg(const std::shared_ptr<List>& list, size_t index, size_t at, const ParamInfo& param,
             const Json& arg, LoadContext& ctx) {
    CallbackList::Entry& entry = (*list)[index];
    CallArg& out = entry.args[at];
    if (param.load) {
        param.load(arg, ctx, out);
        return;
    }
    if (!Fits(param, arg)) {
        ctx.Fail(entry.call + " takes " + param.what + ", got " + detail::JsonKindName(arg));
    }
    switch (param.kind) {
        case ArgKind::Bool:
            out = arg.get<bool>();
            break;
        case ArgKind::Int:
            out = detail::LoadInt(arg, ctx);
            break;
        case ArgKind::Float:
            out = detail::LoadFloat(arg, ctx);
            break;
        case ArgKind::String:
            out = arg.get<std::string>();
            break;
        case ArgKind::Object:
            out = Ref<SceneObject>();
            if (arg.is_null()) break;
            ctx.DeferLink(arg.get<std::string>(), LoadContext::LinkKind::Object,
                          [list, index, at](Object* target) {
                              (*list)[index].args[at] =
                                  Ref<SceneObject>(static_cast<SceneObject*>(target));
                          });
            break;
        default:
            break;
    }
}

void Bind(const std::shared_ptr<List>& list, size_t index, Object* target,
          const WrittenArgs& written, LoadContext& ctx) {
    CallbackList::Entry& entry = (*list)[index];
    entry.target = target;
    auto* component = dynamic_cast<Component*>(target);
    if (component && !component->Type().FindOperation(entry.call)) {
        ctx.Fail("unknown operation " + Quoted(entry.call) + " on " + component->Type().Name());
    }
    const size_t n = written.values.size();
    entry.args.resize(n);  // sized once: deferred links write into these places
    std::vector<const OperationInfo*> candidates = Candidates(target, entry.call);
    if (candidates.empty()) {
        if (n > 1) {
            ctx.Fail(
                "a message to an object carries at most one argument; name a component "
                "(\"@path:Type\") to call " +
                entry.call + " with several");
        }
        if (n == 1) {
            PathScope at(ctx, written.PathOf(0));
            entry.args[0] = InferArg(written.values[0], ctx);
        }
        return;
    }
    // The first that takes them all, else the one that takes most of them from the first,
    // so that the error names the first argument that fits none.
    const OperationInfo* chosen = nullptr;
    size_t best = 0;
    for (const OperationInfo* op : candidates) {
        if (op->params.size() != n) continue;
        size_t fitting = FittingPrefix(*op, written);
        if (!chosen || fitting > best) {
            chosen = op;
            best = fitting;
        }
        if (fitting == n) break;
    }
    if (!chosen) ctx.Fail(entry.call + " takes " + Alternatives(candidates));
    for (size_t i = 0; i < n; ++i) {
        PathScope at(ctx, written.PathOf(i));
        BindArg(list, index, i, chosen->params[i], written.values[i], ctx);
    }
}

// The arguments of a scene entry, checked for shape; the values are checked when bound.
WrittenArgs ReadArgs(const Json& e, LoadContext& ctx) {
    WrittenArgs written;
    if (e.contains("arg") && e.contains("args")) ctx.Fail("give \"arg\" or \"args\", not both");
    if (e.contains("arg")) written.values.push_back(e["arg"]);
    if (e.contains("args")) {
        PathScope at(ctx, ".args");
        const Json& args = e["args"];
        if (!args.is_array()) detail::Expected(ctx, "a list of arguments", args);
        written.values.assign(args.begin(), args.end());
        written.plural = true;
    }
    return written;
}

Json DumpArg(const CallArg& arg, const DumpContext& ctx) {
    Json out;
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, Ref<SceneObject>>) {
                out = a ? Json(ctx.LinkTo(a.Get())) : Json(nullptr);
            } else if constexpr (std::is_same_v<A, std::shared_ptr<ArgValue>>) {
                if (a) a->Dump(ctx, out);
            } else if constexpr (!std::is_same_v<A, std::monostate>) {
                out = a;
            }
        },
        arg);
    return out;
}

}  // namespace

void CallbackList::Add(Ref<Object> target, std::string call, CallArg arg) {
    std::vector<CallArg> args;
    if (!std::holds_alternative<std::monostate>(arg)) args.push_back(std::move(arg));
    Add(target, std::move(call), std::move(args));
}

void CallbackList::Add(Ref<Object> target, std::string call, std::vector<CallArg> args) {
    auto next = list_ ? std::make_shared<List>(*list_) : std::make_shared<List>();
    next->push_back({target, std::move(call), std::move(args), nullptr});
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
        if (const OperationInfo* op = c->Type().FindOperation(e.call, e.args)) {
            op->Invoke(c, e.args);
        } else {
            Log("Callback: " + c->Type().Name() + " has no operation " + e.call);
        }
        return;
    }
    auto* o = static_cast<SceneObject*>(target);
    if (e.call == "SetActive") {
        SetActiveOperation().Invoke(o, e.args);
    } else if (e.args.size() <= 1) {
        o->SendMessage(e.call, e.args.empty() ? CallArg{} : e.args[0]);
    } else {
        Log("Callback: a message to " + o->Name() + " carries at most one argument");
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
            if (key != "target" && key != "call" && key != "arg" && key != "args") {
                ctx.Fail("unknown key " + Quoted(key));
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
        WrittenArgs written = ReadArgs(e, ctx);
        ctx.DeferLink(e["target"].get<std::string>(), LoadContext::LinkKind::Component,
                      [list, i, written = std::move(written), &ctx](Object* target) {
                          Bind(list, i, target, written, ctx);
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
        if (e.args.size() == 1) {
            entry["arg"] = DumpArg(e.args[0], ctx);
        } else if (e.args.size() > 1) {
            Json& args = entry["args"] = Json::array();
            for (const CallArg& a : e.args) args.push_back(DumpArg(a, ctx));
        }
        out.push_back(std::move(entry));
    }
    return out;
}

void FieldCodec<CallbackList>::Copy(CallbackList& dst, const CallbackList& src) {
    dst.list_ = src.list_ ? std::make_shared<CallbackList::List>(*src.list_) : nullptr;
}

// Boxed arguments are shared with the original's entries, so each is cloned before remapping.
void FieldCodec<CallbackList>::Remap(CallbackList& v, const RemapTable& table) {
    if (!v.list_) return;
    if (v.list_.use_count() > 1) v.list_ = std::make_shared<CallbackList::List>(*v.list_);
    for (CallbackList::Entry& e : *v.list_) {
        if (Object* copy = table.Find(e.target.Get())) e.target = copy;
        for (CallArg& arg : e.args) {
            if (auto* a = std::get_if<Ref<SceneObject>>(&arg)) {
                if (Object* copy = table.Find(a->Get())) *a = static_cast<SceneObject*>(copy);
            } else if (auto* box = std::get_if<std::shared_ptr<ArgValue>>(&arg); box && *box) {
                *box = (*box)->Clone();
                (*box)->Remap(table);
            }
        }
    }
}

}  // namespace pf
