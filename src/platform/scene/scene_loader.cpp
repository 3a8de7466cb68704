// Scene file loading, format 1.
//
// The loader builds in phases so that creation hooks see a complete, linked scene:
//   1. templates, then scene objects, in file order and depth first, detached from the scene
//      while hooks are suspended; links are only recorded, each with its JSON path and the
//      root of the tree it was written in;
//   2. links resolve once every object exists;
//   3. a copy made for "from" takes the template's fields again, now that the template's
//      own links are resolved, remapped into the copy (fields the object overrides stay);
//   4. roots are attached (hooks still suspended) and the game's load checks run;
//   5. hooks resume: each root's creation hooks in file order, then the services hear of it.
// Every failure before phase 5 throws out to Load, which tears the half-built scene down. No
// hook has run by then, so no component has touched anything outside the scene.
#include "platform/scene/scene_loader.h"

#include <exception>
#include <optional>
#include <unordered_map>

#include "platform/base/json_text.h"
#include "platform/base/log.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

namespace pf {

namespace {

// Thrown by Fail and caught only in Load. The message already carries file and path, so Load
// passes it on unchanged, while a std::exception still needs both added.
struct LoadFailure {
    std::string message;
};

// A function-local static is built on first use, so a check may be registered from another file's
// static initialiser, whatever the initialisation order.
std::vector<LoadCheck>& Checks() {
    static std::vector<LoadCheck> checks;
    return checks;
}

// ApplyObjectKeys has no branch for "components", "children" and "from", because Fill and
// BuildObject handle those. A key added here without a branch there would be accepted and silently
// ignored.
bool IsObjectKey(const std::string& key) {
    static const char* const kKeys[] = {"name",     "tag",   "layer",      "active",   "position",
                                        "rotation", "scale", "components", "children", "from"};
    for (const char* k : kKeys) {
        if (key == k) return true;
    }
    return false;
}

// A component with a field called "type" names its own type under "component" instead.
const char* TypeKey(const Json& entry) {
    // For {"component": "Door", "type": "oak"} the key is "component", so Door is the type name
    // and "type" goes through LoadFields as an ordinary field.
    return entry.contains("component") ? "component" : "type";
}

}  // namespace

// The list is shared by the whole process: a check added here runs in every later load that gets
// through phase 3, including the check-only ones.
void AddLoadCheck(LoadCheck check) { Checks().push_back(std::move(check)); }

// One loader serves one load. Roots, copies, overrides and paths pile up in the members and are
// not reset, so LoadJson and CheckFile each construct a new one.
class SceneLoader final : public LoadContext {
public:
    // checkOnly: the load stops before the first hook and leaves the scene empty either way.
    SceneLoader(Scene& scene, std::string fileName, bool checkOnly = false)
        : scene_(scene), file_(std::move(fileName)), checkOnly_(checkOnly) {}

    bool Load(const std::string& text, std::string* error);

    // Being noreturn lets callers treat it as the end of a branch. Resolve relies on this and ends
    // in a Fail with no return after it.
    [[noreturn]] void Fail(const std::string& what) override;
    void PushPath(const std::string& segment) override { path_.push_back(segment); }
    void PopPath() override;
    void DeferLink(const std::string& link, LinkKind kind,
                   std::function<void(Object* target)> assign) override;

    std::string SourcePathOf(const Object& object) const;

private:
    struct PendingLink {
        std::string link;
        std::function<void(Object*)> assign;
        // Copied from path_ when the link is recorded, so a link that fails in phase 2 is still
        // reported at the place where it was written.
        std::vector<std::string> path;
        const SceneObject* base;  // where "@./" starts
    };
    // A tree copied from a template for "from": original and copy of each component.
    struct TemplateCopy {
        // Filled by CopyTree with template objects and their duplicates. It must live until phase
        // 3, where Remap uses it to redirect links into the copy.
        RemapTable table;
        std::vector<std::pair<const Component*, Component*>> components;
    };

    void Build(const Json& root);
    void LoadPhysics(const Json& j);
    void LoadLayerPairs(const Json& j);
    void LoadTemplates(const Json& list);
    SceneObject* BuildObject(const Json& j, SceneObject* parent);
    void Fill(SceneObject* o, const Json& j, bool overriding);
    void ApplyObjectKeys(SceneObject* o, const Json& j);
    void LoadComponents(SceneObject* o, const Json& list, bool overriding);
    void LoadChildren(SceneObject* o, const Json& list, bool overriding);
    void LoadFields(const TypeInfo& type, Component* c, const Json& j, bool overriding);
    SceneObject* CopyTemplate(const Json& from);
    static void MarkTemplate(SceneObject& o);
    void ResolveLinks();
    Object* Resolve(const PendingLink& link);
    void RefreshCopies();
    bool IsOverridden(const Component* c, const std::string& field) const;
    std::string JoinedPath() const;

    Scene& scene_;
    std::string file_;
    bool checkOnly_ = false;
    // Points at the document held in Load's local variable, so it is valid only while that call
    // runs.
    const Json* root_ = nullptr;
    // Segments bring their own separators (".step", ".from"), since JoinedPath adds none.
    std::vector<std::string> path_;
    std::optional<std::string> pathAtThrow_;  // where a foreign exception left the load
    std::vector<PendingLink> links_;
    NameIndex names_;  // for resolving links, once every object exists
    std::vector<std::unique_ptr<TemplateCopy>> copies_;  // in creation order
    // Keyed by the copied component, with the field names that the file set on it. Only components
    // matched to one from the template get an entry.
    std::unordered_map<const Component*, std::vector<std::string>> overridden_;
    // Holds entries only for objects and components that have their own JSON entry. Anything else
    // is located through its owner or parent in SourcePathOf.
    std::unordered_map<const Object*, std::string> sourcePaths_;
    std::vector<SceneObject*> roots_;        // built scene roots, in file order
    const SceneObject* treeRoot_ = nullptr;  // root of the tree being built
    const Json* building_ = nullptr;         // the template being built
    // The physics settings wait here and reach the scene only once the load has succeeded. These
    // initial values apply when the file leaves a setting out; 0.02 seconds means 50 steps a
    // second.
    float step_ = 0.02f;
    Vector3 gravity_{0, -9.81f, 0};
    std::vector<std::pair<int, int>> ignoredLayers_;
};

// Gives an empty string when the context is not a scene loader, so a caller must cope with having
// no path.
std::string LoadPathOf(const LoadContext& ctx, const Object& object) {
    auto* loader = dynamic_cast<const SceneLoader*>(&ctx);
    return loader ? loader->SourcePathOf(object) : std::string();
}

// ---------------------------------------------------------------------------------------
// The load context

std::string SceneLoader::JoinedPath() const {
    std::string joined;
    // "physics" followed by ".step" gives "physics.step".
    for (const std::string& s : path_) joined += s;
    return joined;
}

// Builds "file: path: what", leaving out the middle part when no path is open. pathAtThrow_ is set
// before the throw, so the pops during unwinding have nothing left to record.
void SceneLoader::Fail(const std::string& what) {
    std::string path = JoinedPath();
    pathAtThrow_ = path;
    throw LoadFailure{OneLine(file_ + ": " + (path.empty() ? "" : path + ": ") + what)};
}

// The first pop during unwinding still sees the full path. Later pops find pathAtThrow_ set and
// leave it alone, otherwise the innermost segments would be lost.
void SceneLoader::PopPath() {
    // Unwinding pops the scopes before the catch sees the exception: keep where it was.
    if (!pathAtThrow_ && std::uncaught_exceptions() > 0) pathAtThrow_ = JoinedPath();
    path_.pop_back();
}

void SceneLoader::DeferLink(const std::string& link, LinkKind kind,
                            std::function<void(Object* target)> assign) {
    // The shortest link is the sign and one more character, so "@" alone is refused here. Whether
    // the target exists is not known until phase 2.
    if (link.size() < 2 || (link[0] != '@' && link[0] != '$')) {
        Fail("expected a link \"@path\", \"@path:Type\" or \"$Template\", got " + Quoted(link));
    }
    // In an object link any colon counts as the start of a type name, so an object with a colon in
    // its name cannot be linked this way.
    if (kind == LinkKind::Object && link.find(':') != std::string::npos) {
        Fail("expected an object link, got the component link " + Quoted(link));
    }
    // path_ and treeRoot_ are stored with the link because both will have moved on by the time it
    // resolves.
    links_.push_back({link, std::move(assign), path_, treeRoot_});
}

std::string SceneLoader::SourcePathOf(const Object& object) const {
    const Object* at = &object;
    // Climbs from a component to its owner and from an object to its parent until an entry is
    // found. A child that exists only through "from" thus reports the nearest ancestor written in
    // the file. The static_cast relies on every Object that is not a Component being a
    // SceneObject.
    while (at) {
        auto it = sourcePaths_.find(at);
        if (it != sourcePaths_.end()) return it->second;
        if (auto* c = dynamic_cast<const Component*>(at)) {
            at = &c->Owner();
        } else {
            at = static_cast<const SceneObject*>(at)->Parent();
        }
    }
    return {};
}

// ---------------------------------------------------------------------------------------
// Phase 1: building

void SceneLoader::Build(const Json& root) {
    // Kept for CopyTemplate, which looks through the raw template list to explain why a name was
    // not found.
    root_ = &root;
    if (!root.is_object()) {
        Fail(std::string("expected a scene {\"format\": 1, ...}, got ") +
             detail::JsonKindName(root));
    }
    // Unknown keys are refused before anything is built, so a misspelt "object" is an error and
    // not an empty scene.
    for (const auto& [key, value] : root.items()) {
        if (key != "format" && key != "physics" && key != "templates" && key != "objects") {
            Fail("unknown top-level key " + Quoted(key));
        }
    }
    if (!root.contains("format")) Fail("missing \"format\": 1");
    {
        PathScope scope(*this, "format");
        const Json& format = root["format"];
        // The number must be written as an integer: 1.0 is refused although it equals 1.
        if (!format.is_number_integer() || format.get<int64_t>() != 1) {
            Fail("expected 1, got " + format.dump());
        }
    }
    // The order is fixed here and does not follow the file: templates must be built before
    // objects, because a "from" copies the finished template.
    if (root.contains("physics")) LoadPhysics(root["physics"]);
    if (root.contains("templates")) LoadTemplates(root["templates"]);
    if (root.contains("objects")) {
        const Json& objects = root["objects"];
        if (!objects.is_array()) {
            // The scope is opened only for this error. Around the loop it would put "objects" into
            // the path twice, since each indexed segment already starts with it.
            PathScope scope(*this, "objects");
            detail::Expected(*this, "a list", objects);
        }
        for (size_t i = 0; i < objects.size(); ++i) {
            PathScope scope(*this, Indexed("objects", i));
            roots_.push_back(BuildObject(objects[i], nullptr));
        }
    }
}

void SceneLoader::LoadPhysics(const Json& j) {
    PathScope scope(*this, "physics");
    if (!j.is_object()) detail::Expected(*this, "an object", j);
    for (const auto& [key, value] : j.items()) {
        if (key == "step") {
            PathScope at(*this, ".step");
            // The frame steps by the float: a step positive only as a double would never run.
            const float step = value.is_number() ? detail::LoadFloat(value, *this) : 0;
            // Written as a negated comparison so that NaN is refused too, which step <= 0 would
            // let through. A value that is not a number was read as 0 and fails here as well; the
            // message then shows the original JSON.
            if (!(step > 0)) {
                Fail("expected a positive number of seconds, got " + value.dump() +
                     (value.is_number() && value.get<double>() > 0 ? ", which is 0 as a float"
                                                                   : ""));
            }
            step_ = step;
        } else if (key == "gravity") {
            PathScope at(*this, ".gravity");
            FieldCodec<Vector3>::Load(gravity_, value, *this);
        } else if (key == "ignoreLayerCollisions") {
            PathScope at(*this, ".ignoreLayerCollisions");
            LoadLayerPairs(value);
        } else {
            Fail("unknown key " + Quoted(key));
        }
    }
}

// A list of [a, b] layer pairs, each layer 0..31.
void SceneLoader::LoadLayerPairs(const Json& j) {
    if (!j.is_array()) detail::Expected(*this, "a list of [layer, layer] pairs", j);
    for (size_t i = 0; i < j.size(); ++i) {
        PathScope entry(*this, Indexed("", i));
        const Json& pair = j[i];
        auto layer = [](const Json& v) {
            return v.is_number_integer() && v.get<int>() >= 0 && v.get<int>() < 32;
        };
        if (!pair.is_array() || pair.size() != 2 || !layer(pair[0]) || !layer(pair[1])) {
            Fail("expected a pair of layers [a, b] in 0..31, got " + pair.dump());
        }
        // Pairs are kept as written: [2, 5] and [5, 2] both stay in the list, and [3, 3] is
        // accepted.
        ignoredLayers_.emplace_back(pair[0].get<int>(), pair[1].get<int>());
    }
}

// Must run after the whole tree is built, so that it also reaches the children that came from a
// nested "from" or from the template's own "children".
void SceneLoader::MarkTemplate(SceneObject& o) {
    o.isTemplate_ = true;
    for (SceneObject* child : o.children_) MarkTemplate(*child);
}

void SceneLoader::LoadTemplates(const Json& list) {
    if (!list.is_array()) {
        PathScope scope(*this, "templates");
        detail::Expected(*this, "a list", list);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        PathScope scope(*this, Indexed("templates", i));
        const Json& t = list[i];
        if (!t.is_object()) detail::Expected(*this, "an object", t);
        // The name is required here, though other objects may omit it, because "$Name" is how a
        // template is reached.
        if (!t.contains("name") || !t["name"].is_string()) Fail("a template needs a \"name\"");
        const std::string name = t["name"].get<std::string>();
        // Only the names of template roots are compared, so a child inside another template may
        // share the name.
        for (const SceneObject* other : scene_.templates_) {
            if (other->Name() == name) Fail("a template named " + Quoted(name) + " exists already");
        }
        // CopyTemplate compares this address with the entries of the file's template list, which
        // works because t is a reference into that same list.
        building_ = &t;
        SceneObject* root = BuildObject(t, nullptr);
        building_ = nullptr;
        MarkTemplate(*root);
        // Registered only when complete. While a template is being built, "from" can therefore
        // find earlier templates but not this one.
        scene_.templates_.push_back(root);
    }
}

SceneObject* SceneLoader::BuildObject(const Json& j, SceneObject* parent) {
    if (!j.is_object()) detail::Expected(*this, "an object", j);
    // Also decides how the rest of the entry is read: on a copy, components and children are first
    // matched with those the template brought, while on a new object they are all added.
    const bool fromTemplate = j.contains("from");
    SceneObject* o = nullptr;
    if (fromTemplate) {
        PathScope scope(*this, ".from");
        o = CopyTemplate(j["from"]);
    } else {
        // The name stays "Object" unless the entry has a "name".
        o = scene_.NewObject("Object");
    }
    if (parent) {
        o->SetParent(parent, false);
    } else {
        // Only a root moves treeRoot_, and it must do so before Fill, where links are recorded. A
        // child with its own "from" keeps the outer root, so "@./" in it starts at the top of the
        // enclosing tree.
        treeRoot_ = o;
    }
    Fill(o, j, fromTemplate);
    return o;
}

void SceneLoader::Fill(SceneObject* o, const Json& j, bool overriding) {
    // All keys are checked before the first one is applied, so the error names the unknown key and
    // not a later consequence of it.
    for (const auto& [key, value] : j.items()) {
        if (!IsObjectKey(key)) Fail("unknown key " + Quoted(key));
    }
    // A template child matched by name also passes through here and gets the path of the entry
    // that overrides it.
    sourcePaths_[o] = JoinedPath();
    ApplyObjectKeys(o, j);
    if (j.contains("components")) LoadComponents(o, j["components"], overriding);
    if (j.contains("children")) LoadChildren(o, j["children"], overriding);
}

void SceneLoader::ApplyObjectKeys(SceneObject* o, const Json& j) {
    // Only keys present in the entry are applied, so a copy keeps the template's value for the
    // rest.
    for (const auto& [key, value] : j.items()) {
        PathScope scope(*this, "." + key);
        if (key == "name" || key == "tag") {
            std::string text;
            FieldCodec<std::string>::Load(text, value, *this);
            if (key == "name") {
                o->SetName(std::move(text));
            } else {
                o->SetTag(std::move(text));
            }
        } else if (key == "layer") {
            // Read as 64 bits for the range test: as an int, 4294967296 could shrink to 0 and pass
            // as a layer.
            if (!value.is_number_integer() || value.get<int64_t>() < 0 ||
                value.get<int64_t>() > 31) {
                Fail("expected a layer 0 to 31, got " + value.dump());
            }
            o->SetLayer(value.get<int>());
        } else if (key == "active") {
            bool active = true;
            FieldCodec<bool>::Load(active, value, *this);
            o->SetActive(active);
        } else if (key == "position" || key == "scale") {
            Vector3 v;
            FieldCodec<Vector3>::Load(v, value, *this);
            if (key == "position") {
                o->SetLocalPosition(v);
            } else {
                o->SetLocalScale(v);
            }
        } else if (key == "rotation") {
            Quaternion q;
            FieldCodec<Quaternion>::Load(q, value, *this);
            o->SetLocalRotation(q);
        }
    }
}

// When overriding, each entry takes the first unused component of its type, and a new one is added
// when none is left. If the template has one Light, the entries [Light, Light] change that one and
// add a second.
void SceneLoader::LoadComponents(SceneObject* o, const Json& list, bool overriding) {
    if (!list.is_array()) {
        PathScope scope(*this, ".components");
        detail::Expected(*this, "a list", list);
    }
    const size_t existing = o->Components().size();
    std::vector<bool> used(existing, false);
    for (size_t k = 0; k < list.size(); ++k) {
        const std::string segment = Indexed(".components", k);
        const Json& e = list[k];
        const TypeInfo* type = nullptr;
        {
            // The type is not known yet, so errors in this block carry the bare index. Once it is
            // found, a second scope adds the type name to the path.
            PathScope scope(*this, segment);
            if (!e.is_object()) detail::Expected(*this, "an object", e);
            const char* key = TypeKey(e);
            if (!e.contains(key)) Fail("missing \"type\"");
            if (!e[key].is_string()) detail::Expected(*this, "a type name", e[key]);
            const std::string name = e[key].get<std::string>();
            type = FindType(name);
            if (!type) Fail("unknown component type " + Quoted(name));
            if (!type->IsComponent()) Fail(Quoted(name) + " is not a component type");
        }
        PathScope scope(*this, segment + " (" + type->Name() + ")");
        Component* c = nullptr;
        for (size_t i = 0; overriding && i < existing && !c; ++i) {
            // Type records are compared by address, so a component of a derived type does not
            // match an entry for its base.
            if (!used[i] && &o->Components()[i]->Type() == type) {
                used[i] = true;
                c = o->Components()[i].get();
            }
        }
        // Only a matched component has an original to refresh from. An added one has none, so its
        // fields need no override record.
        const bool matched = c != nullptr;
        if (!c) c = o->AddComponent(*type);
        sourcePaths_[c] = JoinedPath();
        // Without the key a copied component keeps its state. LoadFields skips "enabled", so it is
        // handled only here.
        if (e.contains("enabled")) {
            PathScope at(*this, ".enabled");
            bool enabled = true;
            FieldCodec<bool>::Load(enabled, e["enabled"], *this);
            c->SetEnabled(enabled);
        }
        LoadFields(*type, c, e, matched);
    }
}

void SceneLoader::LoadFields(const TypeInfo& type, Component* c, const Json& j, bool overriding) {
    for (const auto& [key, value] : j.items()) {
        if (key == TypeKey(j) || key == "enabled") continue;
        const FieldInfo* f = type.FindField(key);
        if (!f) Fail("unknown field " + Quoted(key));
        // Recorded so that phase 3 leaves the field alone. Without it RefreshCopies would put the
        // template's value back over the one loaded below.
        if (overriding) overridden_[c].push_back(key);
        PathScope scope(*this, "." + key);
        f->Load(c, value, *this);
    }
}

// When overriding, entries pair with the template's children by name, each child at most once.
// With two children called Wheel, the first two Wheel entries change them in order and a third
// adds a new child.
void SceneLoader::LoadChildren(SceneObject* o, const Json& list, bool overriding) {
    if (!list.is_array()) {
        PathScope scope(*this, ".children");
        detail::Expected(*this, "a list", list);
    }
    const size_t existing = size_t(o->ChildCount());
    std::vector<bool> used(existing, false);
    for (size_t i = 0; i < list.size(); ++i) {
        PathScope scope(*this, Indexed(".children", i));
        const Json& e = list[i];
        SceneObject* match = nullptr;
        // An entry with "from" is always a new child, even if its name matches. A malformed entry
        // is not matched either, so BuildObject or the name's codec reports it.
        if (overriding && e.is_object() && !e.contains("from") && e.contains("name") &&
            e["name"].is_string()) {
            const std::string name = e["name"].get<std::string>();
            for (size_t c = 0; c < existing && !match; ++c) {
                if (!used[c] && o->Child(int(c))->Name() == name) {
                    used[c] = true;
                    match = o->Child(int(c));
                }
            }
        }
        if (match) {
            Fill(match, e, true);
        } else {
            BuildObject(e, o);
        }
    }
}

SceneObject* SceneLoader::CopyTemplate(const Json& from) {
    if (!from.is_string() || from.get<std::string>().size() < 2 ||
        from.get<std::string>()[0] != '$') {
        Fail("expected a template \"$Name\", got " + from.dump());
    }
    const std::string name = from.get<std::string>().substr(1);
    // Searches only templates already registered, which is what limits "from" to earlier ones.
    const SceneObject* original = scene_.FindRecursive(scene_.templates_, name);
    if (!original) {
        // From here on the load has already failed; the file is searched only to choose the most
        // helpful message.
        if (root_->contains("templates") && root_->at("templates").is_array()) {
            for (const Json& t : root_->at("templates")) {
                // A missing name reads as null, which equals no string, so such an entry is passed
                // over.
                if (!t.is_object() || t.value("name", Json()) != name) continue;
                if (&t == building_) {
                    Fail("template " + from.dump() +
                         " is the one being defined; a template "
                         "cannot start from itself");
                }
                Fail("template " + from.dump() +
                     " comes later in the file; a template starts from earlier ones only");
            }
        }
        Fail("template " + from.dump() + " does not exist");
    }
    auto copy = std::make_unique<TemplateCopy>();
    SceneObject* o = scene_.CopyTree(*original, copy->table);
    // Pairs every template component with its duplicate, through the table. The lambda takes
    // itself as an argument because a lambda has no name of its own to call for recursion.
    auto collect = [&](auto& self, const SceneObject& src) -> void {
        for (const auto& c : src.Components()) {
            if (Object* dup = copy->table.Find(c.get())) {
                copy->components.emplace_back(c.get(), static_cast<Component*>(dup));
            }
        }
        for (const SceneObject* child : src.Children()) self(self, *child);
    };
    collect(collect, *original);
    copies_.push_back(std::move(copy));
    return o;
}

// ---------------------------------------------------------------------------------------
// Phases 2 and 3: links

void SceneLoader::ResolveLinks() {
    // Index loop: resolving one link may record another (a callback's object argument).
    for (size_t i = 0; i < links_.size(); ++i) {
        // Moved out of the list because assign may append to links_, and the growing vector would
        // invalidate a reference to the element.
        PendingLink link = std::move(links_[i]);
        // Restores the state in which the link was written, so that Fail reports the right place
        // and a link recorded by assign gets the same starting object.
        path_ = link.path;
        treeRoot_ = link.base;
        link.assign(Resolve(link));
    }
    links_.clear();
    // Otherwise a failure in a later load check would be reported at the path of the last link.
    path_.clear();
}

Object* SceneLoader::Resolve(const PendingLink& link) {
    std::string_view body = std::string_view(link.link).substr(1);
    std::string_view typeName;
    // Splits at the last colon: "@Hall/Door:Lock" gives the type name "Lock" and the path
    // "Hall/Door".
    if (size_t colon = body.rfind(':'); colon != std::string_view::npos) {
        typeName = body.substr(colon + 1);
        body = body.substr(0, colon);
    }
    SceneObject* o = nullptr;
    if (link.link[0] == '$') {
        // names_ is filled during phase 2, so links must not be resolved while objects are still
        // being created or renamed.
        o = scene_.FindRecursive(scene_.templates_, body, &names_);
        if (!o) Fail("link " + Quoted(link.link) + " finds no template");
    } else {
        // Only "." alone or a leading "./" is relative. A name that merely starts with a dot, such
        // as ".hidden", is looked up from the scene roots.
        if (body == "." || body.substr(0, 2) == "./") {
            o = link.base ? link.base->Find(body, &names_) : nullptr;
        } else {
            // Searches the loader's own list because the roots are not attached to the scene until
            // phase 4.
            o = scene_.FindRecursive(roots_, body, &names_);
        }
        if (!o) Fail("link " + Quoted(link.link) + " finds no object");
    }
    if (typeName.empty()) return o;
    const TypeInfo* type = FindType(typeName);
    if (!type) Fail("link " + Quoted(link.link) + " names an unknown component type");
    // If several components fit, the first in the object's list wins.
    for (const auto& c : o->Components()) {
        if (type->Is(*c)) return c.get();
    }
    Fail("link " + Quoted(link.link) + " finds no " + type->Name() + " on " + o->Name());
}

bool SceneLoader::IsOverridden(const Component* c, const std::string& field) const {
    auto it = overridden_.find(c);
    if (it == overridden_.end()) return false;
    for (const std::string& f : it->second) {
        if (f == field) return true;
    }
    return false;
}

void SceneLoader::RefreshCopies() {
    // In creation order: a template copied inside an earlier template is refreshed before
    // the objects copied from that one.
    for (const auto& copy : copies_) {
        // Takes the template's values as they are after phase 2. A link to one of the template's
        // own objects still points into the template at this stage.
        for (const auto& [original, dup] : copy->components) {
            for (const auto& f : original->Type().Fields()) {
                if (!IsOverridden(dup, f->Name())) f->Copy(dup, original);
            }
        }
        // Redirects those links into the copy: if a template's Door links to its own Handle, the
        // copied Door ends up with the copied Handle. Overridden fields are left out, so a link
        // the file set there stays as written.
        for (const auto& [original, dup] : copy->components) {
            for (const auto& f : original->Type().Fields()) {
                if (!IsOverridden(dup, f->Name())) f->Remap(dup, copy->table);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// The whole load

bool SceneLoader::Load(const std::string& text, std::string* error) {
    Json root;
    std::string parseError;
    // A syntax error returns before the scene is made current or changed, so there is nothing to
    // tear down.
    if (!ParseJsonText(text, &root, &parseError)) {
        *error = OneLine(file_ + ": " + parseError);
        return false;
    }
    scene_.MakeCurrent();
    std::optional<std::string> failure;
    // A counter and not a flag, so it must be lowered exactly once for this load. Both handlers
    // below fall through to the line that does so.
    ++scene_.suspendHooks_;
    try {
        Build(root);
        ResolveLinks();
        RefreshCopies();
        for (SceneObject* r : roots_) scene_.AttachRoot(r);
        // Checks see the linked and attached scene, but no hook has run. One that rejects the
        // scene through Fail takes the same way out as a build error.
        for (const LoadCheck& check : Checks()) check(scene_, *this);
    } catch (const LoadFailure& f) {
        failure = f.message;
    } catch (const std::exception& e) {
        // Scopes have usually been popped by now, so the saved path comes first. The fallback
        // matters in ResolveLinks, which sets path_ directly without a scope, so nothing is popped
        // and path_ is still whole.
        std::string path = pathAtThrow_.value_or(JoinedPath());
        failure =
            OneLine(file_ + ": " + (path.empty() ? "" : path + ": ") + JsonErrorText(e.what()));
    }
    --scene_.suspendHooks_;
    // A check-only load is torn down even when it succeeds, and then returns true with the scene
    // empty.
    if (failure || checkOnly_) {
        scene_.Teardown();
        if (failure) *error = *failure;
        return !failure;
    }
    // Set before the activations below, so the first creation hooks already see the file's step,
    // gravity and layer pairs.
    scene_.clock_.fixedDeltaTime = step_;
    scene_.gravity_ = gravity_;
    scene_.ignoredLayers_ = ignoredLayers_;
    scene_.sourceFile_ = file_;
    // The try block is over: an exception from a hook or a service is not turned into an error
    // message but leaves Load.
    for (SceneObject* r : roots_) scene_.RunPendingActivation(*r);
    // Index loop: a service may create another one when it hears of the load.
    for (size_t i = 0; i < scene_.services_.size(); ++i) {
        scene_.services_[i].second->OnSceneLoaded();
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Scene entry points

bool Scene::LoadJson(const std::string& text, const std::string& fileName, std::string* error) {
    // The old scene goes before the text is even parsed, so a failed load does not bring it back.
    if (!objects_.empty()) Teardown();
    SceneLoader loader(*this, fileName);
    // Load writes to a local string, so a caller of LoadJson may pass a null error.
    std::string message;
    if (loader.Load(text, &message)) return true;
    if (error) *error = message;
    return false;
}

// Runs phases 1 to 4 on a temporary scene, so links and load checks are tested as well as syntax,
// while no creation hook runs.
bool Scene::CheckFile(const std::string& path, std::string* error) {
    std::string text;
    if (!ReadTextFile(path, &text)) {
        if (error) *error = OneLine("cannot read " + path);
        return false;
    }
    // Remembered because Load makes the temporary scene current.
    Scene* current = Current();
    bool ok = false;
    {
        // The inner block destroys the temporary scene before the previous one is made current
        // again.
        Scene scratch;
        ok = SceneLoader(scratch, path, true).Load(text, error);
    }
    if (current) current->MakeCurrent();
    return ok;
}

bool Scene::LoadFile(const std::string& path, std::string* error) {
    std::string text;
    if (!ReadTextFile(path, &text)) {
        // An unreadable file empties the scene too, just as LoadJson does with text it cannot
        // load, so callers find the same state after either failure.
        if (!objects_.empty()) Teardown();
        if (error) *error = OneLine("cannot read " + path);
        return false;
    }
    return LoadJson(text, path, error);
}

}  // namespace pf
