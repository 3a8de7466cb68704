// The JSON state dump.
//
// Objects are walked from the roots, children in order, inactive ones included; templates
// are not in the scene's hierarchy and so are left out. The dump reads the scene only. Floats
// are rounded to 4 decimals as the last step, over the whole document, so every source of
// numbers (fields, statics, settings, the clock) reads the same from run to run.
//
// World rotations are carried down the walk, each object's the product of its parent's and
// its own local one, exactly as SceneObject::Rotation composes them, so a deep tree costs one
// product per object rather than one per object and ancestor.
#include "platform/scene/state_dump.h"

#include <cmath>
#include <fstream>

#include "platform/base/settings.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

namespace pf {

namespace {

void RoundFloats(Json& j) {
    if (j.is_number_float()) {
        // In place: assigning a new value would build and destroy a document node per number.
        double& v = j.get_ref<double&>();
        v = std::round(v * 1e4) / 1e4;
        if (v == 0) v = 0.0;  // no "-0.0"
    } else if (j.is_structured()) {
        for (Json& e : j) RoundFloats(e);
    }
}

Json DumpComponent(const Component& c, const DumpContext& ctx) {
    Json out = DumpDescribed(c.Type(), &c, ctx);
    out[c.Type().FindField("type") ? "component" : "type"] = c.Type().Name();
    out["enabled"] = c.Enabled();
    return out;
}

// Built in place: every object writes two of these, and an initialiser list would copy each
// number once more.
void PutTriple(Json& slot, Vector3 v) {
    slot = Json::array();
    Json::array_t& a = slot.get_ref<Json::array_t&>();
    a.reserve(3);
    a.emplace_back(v.x);
    a.emplace_back(v.y);
    a.emplace_back(v.z);
}

// Most objects hold no turn at all; theirs is written without the trigonometry.
Vector3 EulerDegrees(const Quaternion& q) {
    return q == Quaternion::Identity() ? Vector3::Zero() : q.EulerAngles();
}

void DumpObject(const SceneObject& o, const Quaternion& above, const DumpContext& ctx, Json& list) {
    if (o.IsDestroyed()) return;
    const Quaternion rotation =
        above == Quaternion::Identity() ? o.LocalRotation() : above * o.LocalRotation();
    Json entry;
    entry["path"] = ctx.PathOf(o);
    entry["name"] = o.Name();
    entry["tag"] = o.Tag();
    entry["active"] = o.ActiveSelf();
    PutTriple(entry["position"], o.Position());
    PutTriple(entry["rotation"], EulerDegrees(rotation));
    Json components = Json::array();
    for (const auto& c : o.Components()) {
        if (!c->IsDestroyed()) components.push_back(DumpComponent(*c, ctx));
    }
    entry["components"] = std::move(components);
    list.push_back(std::move(entry));
    for (const SceneObject* child : o.Children()) DumpObject(*child, rotation, ctx, list);
}

Json DumpStatics(const DumpContext& ctx) {
    Json out = Json::object();
    for (const TypeInfo* type : RegisteredTypes()) {
        Json values = Json::object();
        for (const StaticInfo& s : type->Statics()) {
            if (s.dump) s.dump(ctx, values);
        }
        if (!values.empty()) out[type->Name()] = std::move(values);
    }
    return out;
}

Json DumpSettings() {
    Json out = Json::object();
    for (const StoredSettings::Entry& e : Prefs().All()) {
        std::visit([&](const auto& v) { out[e.key] = v; }, e.value);
    }
    return out;
}

}  // namespace

Json DumpState(const Scene& scene) {
    DumpContext ctx(scene);
    Json out;
    out["time"] = scene.Clock().time;
    out["frames"] = scene.Clock().frameCount;
    Json objects = Json::array();
    for (const SceneObject* root : scene.Roots()) {
        DumpObject(*root, Quaternion::Identity(), ctx, objects);
    }
    out["objects"] = std::move(objects);
    out["static"] = DumpStatics(ctx);
    out["settings"] = DumpSettings();
    RoundFloats(out);
    return out;
}

bool WriteStateDump(const Scene& scene, const std::string& path, std::string* error) {
    // Names and settings may hold any bytes; invalid UTF-8 is written as U+FFFD.
    const std::string text =
        DumpState(scene).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out << text;
    if (out) out.close();
    if (!out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace pf
