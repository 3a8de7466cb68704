// The debug key. A key name that the input does not know stops the scene's load.
#include "camera/debug_key.h"

#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

// Stores a key as its name instead of the form PlainCodec would use. The specialization has to
// precede Describe, whose PF_FIELD(Key) needs it.
template <>
struct pf::FieldCodec<pf::KeyCode> : pf::PlainCodec<pf::KeyCode> {
    static void Load(pf::KeyCode& v, const Json& j, LoadContext& ctx) {
        std::optional<pf::KeyCode> key;
        if (j.is_string()) key = pf::KeyFromName(j.get<std::string>());
        // Catches both a value that is not a string and an unknown name; the dereference below
        // relies on Fail not returning.
        if (!key) ctx.Fail("expected a key name such as \"F1\" or \"G\", got " + j.dump());
        v = *key;
    }
    static Json Dump(const pf::KeyCode& v, const DumpContext&) {
        return std::string(pf::KeyName(v));
    }
};

void DebugKey::OnFrame() {
    if (!pf::Inputs().GetKeyDown(Key)) return;
    for (const pf::Ref<pf::SceneObject>& o : Objects) {
        // Flips the object's own flag, so an object listed twice ends up unchanged.
        if (o) o->SetActive(!o->ActiveSelf());
    }
    for (const pf::Ref<pf::Component>& c : Components) {
        if (c) c->SetEnabled(!c->Enabled());
    }
    OnPress.Invoke();
}

void DebugKey::Describe(pf::Describer<DebugKey>& d) {
    d.PF_FIELD(Key).PF_FIELD(Objects).PF_FIELD(Components).PF_FIELD(OnPress);
}

PF_REGISTER(DebugKey);
