// Scene file loading: every strict error with its exact message, links inside template copies
// (at load and at run time), overrides of "from" objects, creation hook order, and that a
// failed load leaves nothing behind and has run no hook.
#include "platform/scene/scene_loader.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/base/settings.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "platform/scene/state_dump.h"

namespace {

// Global because the loader builds the recorders from JSON, which leaves a test no chance to hand
// them a list to write to.
std::vector<std::string> gHooks;

class LdTarget : public pf::Component {
public:
    // The default differs from the values the files set (1, 4 and 9), so a value that was never
    // applied shows up.
    int hp = 10;
    static void Describe(pf::Describer<LdTarget>& d) { d.PF_FIELD(hp); }
};
// Registration is what lets a file name the type in "type" or in a link such as
// "@E1/Head:LdTarget". A name that is not registered is reported as an unknown component type.
PF_REGISTER(LdTarget);

// Has one field for each kind of value the loader must check: integer, string, list, object link,
// component link and template link. The error cases and the copy tests both draw on it.
class LdGun : public pf::Component {
public:
    int ammo = 0;
    std::string label;
    std::vector<int> costs;
    pf::Ref<pf::SceneObject> target;
    pf::Ref<LdTarget> aim;
    pf::Ref<pf::SceneObject> prefab;
    // The described names are the keys a file may use for this type. A key outside them, such as
    // "Cots", fails the load instead of being skipped.
    static void Describe(pf::Describer<LdGun>& d) {
        d.PF_FIELD(ammo).PF_FIELD(label).PF_FIELD(costs).PF_FIELD(target).PF_FIELD(aim).PF_FIELD(
            prefab);
    }
};
PF_REGISTER(LdGun);

// String-keyed lists of links.
class LdBook : public pf::Component {
public:
    // Links two containers deep. Loading, dumping and remapping in copies must all reach the refs
    // inside the lists, not just plain Ref fields.
    std::map<std::string, std::deque<pf::Ref<pf::SceneObject>>> pages;
    static void Describe(pf::Describer<LdBook>& d) { d.PF_FIELD(pages); }
};
PF_REGISTER(LdBook);

// Records its creation hooks, and whether its link was already resolved when they ran.
class LdRecorder : public pf::Component {
public:
    std::string label;
    pf::Ref<pf::SceneObject> peer;
    static void Describe(pf::Describer<LdRecorder>& d) { d.PF_FIELD(label).PF_FIELD(peer); }
    void OnCreate() override { Note("Create"); }
    void OnEnable() override { Note("Enable"); }
    void Note(const char* hook) {
        // The peer's name is added only if the link resolves at that moment: "a1.Create(C)" shows
        // that linking came before the hook, while "a2.Create" belongs to a recorder without a
        // peer.
        gHooks.push_back(label + "." + hook + (peer ? "(" + peer->Name() + ")" : ""));
    }
};
PF_REGISTER(LdRecorder);

// A component whose creation changes stored settings.
class LdSettingWriter : public pf::Component {
public:
    // Leaves its mark outside the scene, so a hook that ran during a failed load can still be
    // detected after the scene has been emptied.
    void OnCreate() override { pf::Prefs().SetInt("LdTouched", 1); }
};
PF_REGISTER(LdSettingWriter);

class LdPool : public pf::Component {
public:
    std::string tag;
    static void Describe(pf::Describer<LdPool>& d) { d.PF_FIELD(tag); }
};
PF_REGISTER(LdPool);

// A test-local load check: LdPool tags must be unique in the scene.
[[maybe_unused]] const bool kPoolCheck =
    (pf::AddLoadCheck([](pf::Scene& scene, pf::LoadContext& ctx) {
         // Registered during static initialisation, before any test runs, and without naming a
         // scene. It therefore also applies to the other scenes this program loads, and their
         // LdPool tags must be unique too.
         std::vector<std::string> seen;
         for (LdPool* p : scene.FindComponents<LdPool>(true)) {
             // The first holder of a tag passes and the later one is reported, so the message
             // points at the second "Money", in objects[1].
             if (std::find(seen.begin(), seen.end(), p->tag) != seen.end()) {
                 // The two scopes build the error path piece by piece: the component's place in
                 // the file, then the field. They are named variables because both must still be
                 // in force when Fail composes its message.
                 pf::PathScope at(ctx, pf::LoadPathOf(ctx, *p));
                 pf::PathScope field(ctx, ".tag");
                 ctx.Fail("duplicate pool tag \"" + p->tag + "\"");
             }
             seen.push_back(p->tag);
         }
     }),
     true);

// A component with a field called "type", written with "component" for its own type.
class LdTyped : public pf::Component {
public:
    std::string type;
    static void Describe(pf::Describer<LdTyped>& d) { d.PF_FIELD(type); }
};
PF_REGISTER(LdTyped);

class SceneLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before each test, so hook records left by an earlier one cannot satisfy or spoil an
        // expectation here.
        gHooks.clear();
        // Fresh settings held in memory keep the "LdTouched" value written in one test from
        // reaching another, and keep the tests off any stored settings.
        pf::SetPrefs(pf::StoredSettings::InMemory());
    }

    // Loads the text or fails the test with the loader's message.
    void Load(const std::string& json) {
        std::string error;
        // ASSERT_TRUE returns from this helper alone. The test is marked as failed, but its body
        // carries on after the call, so look-ups there may then return null.
        ASSERT_TRUE(scene.LoadJson(json, "t.json", &error)) << error;
    }

    template <class T>
    T* Get(const char* path) {
        pf::SceneObject* o = scene.Find(path);
        return o ? o->GetComponent<T>() : nullptr;
    }

    pf::Scene scene;
};

struct ErrorCase {
    // Printed with each failed expectation, since every row goes through the same three checks and
    // the line number alone would not tell them apart.
    const char* what;
    std::string json;
    std::string message;
};

// A scene file around a list of objects, with an optional list of templates.
std::string Scene(const std::string& objects, const std::string& templates = "") {
    // Without templates the key is left out altogether rather than written as an empty list, so
    // most cases also show that "templates" is optional.
    return R"({"format": 1, )" +
           (templates.empty() ? std::string() : R"("templates": [)" + templates + "], ") +
           R"("objects": [)" + objects + "]}";
}

TEST_F(SceneLoaderTest, EveryErrorNamesTheFileThePathAndTheProblem) {
    // A shared neighbour for the link cases. Its Gun has no components, which is what lets the
    // cases ask for a type the object lacks. Placed first, it also moves the faulty object to
    // objects[1], so the index in the path is really tested.
    const std::string level = R"({"name": "Level", "children": [{"name": "Gun"}]})";
    // Messages give the file, then the path with indices from zero and the component type in
    // brackets, then the problem. Where a row holds two bad values the first is reported: of [1,
    // -2147483649, 18446744073709551615] that is costs[1]. Limits are tried just outside their
    // range: layer 32 with 31 the highest, and "@L/G#16" with sixteen G's, numbered 0 to 15.
    const ErrorCase cases[] = {
        {"not JSON", "{\"format\": 1,\n  \"objects\": [}",
         "t.json: not JSON: line 2, column 15: syntax error while parsing value - unexpected "
         "'}'; expected '[', '{', or a literal"},
        {"empty", "",
         "t.json: not JSON: line 1, column 1: syntax error while parsing value - unexpected end "
         "of input; expected '[', '{', or a literal"},
        {"too deep", std::string(300, '[') + std::string(300, ']'),
         "t.json: nested deeper than 200 levels"},
        {"not a scene", "[1]", "t.json: expected a scene {\"format\": 1, ...}, got a list"},
        {"format missing", R"({"objects": []})", "t.json: missing \"format\": 1"},
        {"format wrong", R"({"format": 2})", "t.json: format: expected 1, got 2"},
        {"top-level key", R"({"format": 1, "object": []})",
         "t.json: unknown top-level key \"object\""},
        {"physics key", R"({"format": 1, "physics": {"gravty": [0, 0, 0]}})",
         "t.json: physics: unknown key \"gravty\""},
        {"physics step", R"({"format": 1, "physics": {"step": -1}})",
         "t.json: physics.step: expected a positive number of seconds, got -1"},
        {"ignored layer pair",
         R"({"format": 1, "physics": {"ignoreLayerCollisions": [[8, 8], [8, 32]]}})",
         "t.json: physics.ignoreLayerCollisions[1]: expected a pair of layers [a, b] in 0..31, got "
         "[8,32]"},
        {"physics step a float cannot hold", R"({"format": 1, "physics": {"step": 1e-50}})",
         "t.json: physics.step: expected a positive number of seconds, got 1e-50, which is 0 "
         "as a float"},
        {"physics step beyond float", R"({"format": 1, "physics": {"step": 1e39}})",
         "t.json: physics.step: expected a number within the float range (3.4e38 either way), "
         "got 1e+39"},
        {"physics step kind", R"({"format": 1, "physics": {"step": "0.02"}})",
         "t.json: physics.step: expected a positive number of seconds, got \"0.02\""},
        {"objects kind", R"({"format": 1, "objects": {}})",
         "t.json: objects: expected a list, got an object"},
        {"object key", Scene(R"({"name": "A"}, {"name": "B", "postion": [0, 0, 0]})"),
         "t.json: objects[1]: unknown key \"postion\""},
        {"key with controls", Scene(R"({"name": "A", "postion\n\u001b[2J": [0, 0, 0]})"),
         R"(t.json: objects[0]: unknown key "postion\n\u001b[2J")"},
        {"field with a quote and a C1 control",
         Scene(R"({"name": "A", "components": [{"type": "LdGun", "x\"\u009b": 1}]})"),
         R"(t.json: objects[0].components[0] (LdGun): unknown field "x\"\u009b")"},
        {"link with a line break", Scene(R"({"name": "A", "components": [{"type": "LdGun",
                                                             "target": "@A\r\nB"}]})"),
         R"(t.json: objects[0].components[0] (LdGun).target: link "@A\r\nB" finds no object)"},
        {"position kind", Scene(R"({"name": "A", "position": [0, 0]})"),
         "t.json: objects[0].position: expected [x, y, z], got [0,0]"},
        {"layer range", Scene(R"({"name": "A", "layer": 32})"),
         "t.json: objects[0].layer: expected a layer 0 to 31, got 32"},
        {"child kind", Scene(R"({"name": "A", "children": [{"name": "B"}, 3]})"),
         "t.json: objects[0].children[1]: expected an object, got an integer"},
        {"component type missing", Scene(R"({"name": "A", "components": [{"ammo": 1}]})"),
         "t.json: objects[0].components[0]: missing \"type\""},
        {"component type", Scene(R"({"name": "A", "components": [{"type": "LdGun"},
                                                               {"type": "Nope"}]})"),
         "t.json: objects[0].components[1]: unknown component type \"Nope\""},
        {"unknown field", Scene(level + R"(, {"name": "B", "children": [{"name": "C",
              "components": [{"type": "LdGun", "Cots": 3}]}]})"),
         "t.json: objects[1].children[0].components[0] (LdGun): unknown field \"Cots\""},
        {"wrong kind", Scene(R"({"name": "A", "components": [{"type": "LdGun", "ammo": "5"}]})"),
         "t.json: objects[0].components[0] (LdGun).ammo: expected an integer, got a string"},
        {"integer beyond int", Scene(R"({"name": "A", "components": [{"type": "LdGun",
                                                                 "ammo": 4294967297}]})"),
         "t.json: objects[0].components[0] (LdGun).ammo: expected an integer from -2147483648 "
         "to 2147483647, got 4294967297"},
        {"integer beyond int in a list", Scene(R"({"name": "A", "components": [{"type": "LdGun",
                                                "costs": [1, -2147483649, 18446744073709551615]}]})"),
         "t.json: objects[0].components[0] (LdGun).costs[1]: expected an integer from "
         "-2147483648 to 2147483647, got -2147483649"},
        {"number beyond float", Scene(R"({"name": "A", "position": [0, 1e39, 0]})"),
         "t.json: objects[0].position: expected a number within the float range (3.4e38 either "
         "way), got 1e+39"},
        {"wrong kind in a list",
         Scene(R"({"name": "A", "components": [{"type": "LdGun", "costs": [1, 2, 2.5]}]})"),
         "t.json: objects[0].components[0] (LdGun).costs[2]: expected an integer, got a number"},
        {"wrong kind in a map of lists",
         Scene(R"({"name": "A", "components": [{"type": "LdBook", "pages": {"x": [null, 2]}}]})"),
         "t.json: objects[0].components[0] (LdBook).pages.x[1]: expected a link string or null, "
         "got an integer"},
        {"enabled kind", Scene(R"({"name": "A", "components": [{"type": "LdGun", "enabled": 1}]})"),
         "t.json: objects[0].components[0] (LdGun).enabled: expected a bool, got an integer"},
        {"link syntax", Scene(R"({"name": "A", "components": [{"type": "LdGun",
                                                             "target": "Level/Gun"}]})"),
         "t.json: objects[0].components[0] (LdGun).target: expected a link \"@path\", "
         "\"@path:Type\" or \"$Template\", got \"Level/Gun\""},
        {"link finds nothing", Scene(level + R"(, {"name": "A", "components": [{"type": "LdGun",
                                                              "target": "@Level/Gunn"}]})"),
         "t.json: objects[1].components[0] (LdGun).target: link \"@Level/Gunn\" finds no object"},
        {"second of a name", Scene(level + R"(, {"name": "A", "components": [{"type": "LdGun",
                                                             "target": "@Level/Gun#1"}]})"),
         "t.json: objects[1].components[0] (LdGun).target: link \"@Level/Gun#1\" finds no "
         "object"},
        {"ordinal beyond a long list", Scene(R"({"name": "L", "children": [
             {"name": "G"}, {"name": "G"}, {"name": "G"}, {"name": "G"}, {"name": "G"},
             {"name": "G"}, {"name": "G"}, {"name": "G"}, {"name": "G"}, {"name": "G"},
             {"name": "G"}, {"name": "G"}, {"name": "G"}, {"name": "G"}, {"name": "G"},
             {"name": "G"}], "components": [{"type": "LdGun", "target": "@L/G#16"}]})"),
         "t.json: objects[0].components[0] (LdGun).target: link \"@L/G#16\" finds no object"},
        {"ordinal beyond any number", Scene(level + R"(, {"name": "A", "components": [{"type":
                                      "LdGun", "target": "@Level/Gun#99999999999999999999"}]})"),
         "t.json: objects[1].components[0] (LdGun).target: link "
         "\"@Level/Gun#99999999999999999999\" finds no object"},
        {"component where an object is wanted",
         Scene(level + R"(, {"name": "A", "components": [{"type": "LdGun",
                                                         "target": "@Level/Gun:LdTarget"}]})"),
         "t.json: objects[1].components[0] (LdGun).target: expected an object link, got the "
         "component link \"@Level/Gun:LdTarget\""},
        {"component the object lacks",
         Scene(level + R"(, {"name": "A", "components": [{"type": "LdGun",
                                                         "aim": "@Level/Gun:LdTarget"}]})"),
         "t.json: objects[1].components[0] (LdGun).aim: link \"@Level/Gun:LdTarget\" finds no "
         "LdTarget on Gun"},
        {"object without the linked type",
         Scene(level + R"(, {"name": "A", "components": [{"type": "LdGun",
                                                         "aim": "@Level/Gun"}]})"),
         "t.json: objects[1].components[0] (LdGun).aim: the linked object has no LdTarget"},
        {"unknown type in a link", Scene(level + R"(, {"name": "A", "components": [{"type": "LdGun",
                                                         "aim": "@Level/Gun:Nope"}]})"),
         "t.json: objects[1].components[0] (LdGun).aim: link \"@Level/Gun:Nope\" names an "
         "unknown component type"},
        {"template link", Scene(R"({"name": "A", "components": [{"type": "LdGun",
                                                             "prefab": "$Enemy"}]})"),
         "t.json: objects[0].components[0] (LdGun).prefab: link \"$Enemy\" finds no template"},
        {"template name", Scene(R"({"name": "A"}, {"from": "$Enemy"})", R"({"name": "Bullet"})"),
         "t.json: objects[1].from: template \"$Enemy\" does not exist"},
        {"template order", Scene("", R"({"name": "A", "from": "$B"}, {"name": "B"})"),
         "t.json: templates[0].from: template \"$B\" comes later in the file; a template starts "
         "from earlier ones only"},
        {"template from itself",
         Scene("", R"({"name": "B"}, {"name": "A", "children": [{"from": "$A"}]}, {"name": "A"})"),
         "t.json: templates[1].children[0].from: template \"$A\" is the one being defined; a "
         "template cannot start from itself"},
        {"template without name", Scene("", R"({"tag": "Enemy"})"),
         "t.json: templates[0]: a template needs a \"name\""},
        {"template twice", Scene("", R"({"name": "E"}, {"name": "E"})"),
         "t.json: templates[1]: a template named \"E\" exists already"},
        {"template field", Scene("", R"({"name": "E", "children": [{"name": "Head",
                                         "components": [{"type": "LdGun", "ammo": true}]}]})"),
         "t.json: templates[0].children[0].components[0] (LdGun).ammo: expected an integer, "
         "got a bool"},
        {"duplicate pool tag",
         Scene(R"({"name": "P", "components": [{"type": "LdPool", "tag": "Money"}]},
                  {"name": "Q", "children": [{"name": "R",
                       "components": [{"type": "LdPool", "tag": "Money"}]}]})"),
         "t.json: objects[1].children[0].components[0] (LdPool).tag: duplicate pool tag "
         "\"Money\""},
    };
    // All cases share one scene, so each load also starts from whatever the previous failure left
    // behind.
    for (const ErrorCase& c : cases) {
        std::string error;
        EXPECT_FALSE(scene.LoadJson(c.json, "t.json", &error)) << c.what;
        // The whole text is compared, not a part of it, so any change to the wording or the path
        // format in the loader has to be made here as well.
        EXPECT_EQ(error, c.message) << c.what;
        // Many of these errors, such as a link that finds nothing, depend on objects described
        // elsewhere in the file. The scene must still end up empty.
        EXPECT_EQ(scene.ObjectCount(), 0u) << c.what;
    }
}

TEST_F(SceneLoaderTest, UnreadableFile) {
    std::string error;
    EXPECT_FALSE(scene.LoadFile("/nonexistent/level.json", &error));
    EXPECT_EQ(error, "cannot read /nonexistent/level.json");
    // FIXTURES_DIR is a folder. On some platforms opening a folder succeeds and only reading from
    // it fails, so this covers a different failure from the missing file above.
    EXPECT_FALSE(scene.LoadFile(FIXTURES_DIR, &error));
    EXPECT_EQ(error, std::string("cannot read ") + FIXTURES_DIR);
}

// A template whose root links inside itself, to another template and to the scene; two
// copies made at load (one overriding) and one at run time.
const char* const kTemplates = R"(
  {"name": "Bullet"},
  {"name": "Enemy", "tag": "Enemy", "components": [
     {"type": "LdGun", "ammo": 3, "label": "enemy", "target": "@./Head", "prefab": "$Bullet",
      "aim": "@Level/Goal"}],
   "children": [{"name": "Head", "components": [{"type": "LdTarget", "hp": 4}]},
                {"name": "Legs"}]},
  {"name": "Squad", "children": [{"from": "$Enemy", "name": "Lead"}]})";

// E1 changes one field, adds a component of a new type, changes the child Head and adds the child
// Tail. E2 replaces the very link that copying would remap. S nests one template copy in another,
// and Spotter links into E1 from outside. The template's "@Level/Goal" points at an object that is
// listed after the templates.
const char* const kObjects = R"(
  {"name": "Level", "children": [{"name": "Goal", "components": [{"type": "LdTarget"}]}]},
  {"from": "$Enemy", "name": "E1", "position": [5, 0, 0],
   "components": [{"type": "LdGun", "ammo": 7}, {"type": "LdTarget", "hp": 1}],
   "children": [{"name": "Head", "tag": "Weak", "components": [{"type": "LdTarget", "hp": 9}]},
                {"name": "Tail"}]},
  {"from": "$Enemy", "name": "E2", "components": [{"type": "LdGun", "target": "@Level/Goal"}]},
  {"from": "$Squad", "name": "S"},
  {"name": "Spotter", "components": [{"type": "LdGun", "target": "@E1/Head",
                                      "aim": "@E1/Head:LdTarget"}]})";

TEST_F(SceneLoaderTest, TemplateCopiesRemapInnerLinksAndKeepOuterOnes) {
    Load(Scene(kObjects, kTemplates));
    pf::SceneObject* goal = scene.Find("Level/Goal");
    pf::SceneObject* bullet = scene.FindTemplate("Bullet");
    pf::SceneObject* enemy = scene.FindTemplate("Enemy");
    ASSERT_TRUE(goal && bullet && enemy);

    // The template itself links into its own tree and never runs.
    auto* tg = enemy->GetComponent<LdGun>();
    // The "@./" link has to land in the template's own tree; every copy below is then compared
    // with its own Head in the same way.
    EXPECT_EQ(tg->target.Get(), enemy->Find("Head"));
    EXPECT_EQ(tg->aim.Get(), goal->GetComponent<LdTarget>());
    // Being a template holds for the whole tree, so the child is checked as well as the root.
    EXPECT_TRUE(enemy->IsTemplate() && enemy->Find("Head")->IsTemplate());
    EXPECT_FALSE(enemy->ActiveInHierarchy());

    // E1: own keys, an overridden field, the rest from the template with links remapped.
    pf::SceneObject* e1 = scene.Find("E1");
    auto* g1 = e1->GetComponent<LdGun>();
    EXPECT_EQ(e1->Tag(), "Enemy");
    EXPECT_EQ(e1->Position(), pf::Vector3(5, 0, 0));
    // The entry for LdGun changes the gun that came from the template: ammo goes from 3 to 7, and
    // the label, which the entry does not mention, stays "enemy".
    EXPECT_EQ(g1->ammo, 7);
    EXPECT_EQ(g1->label, "enemy");
    EXPECT_EQ(g1->target.Get(), e1->Find("Head"));
    // Bullet lies outside Enemy's tree, so the link still names the template itself and not some
    // copy of it.
    EXPECT_EQ(g1->prefab.Get(), bullet);
    EXPECT_EQ(g1->aim.Get(), goal->GetComponent<LdTarget>());
    // An entry of a type the root lacks is added; a named child is overridden, others added.
    EXPECT_EQ(e1->GetComponent<LdTarget>()->hp, 1);
    // Head and Legs come from the template and keep their order. The entry named Head matches an
    // existing child and changes it, while Tail matches none and is added at the end.
    ASSERT_EQ(e1->ChildCount(), 3);
    EXPECT_EQ(e1->Child(0)->Name(), "Head");
    EXPECT_EQ(e1->Child(0)->Tag(), "Weak");
    EXPECT_EQ(e1->Child(0)->GetComponent<LdTarget>()->hp, 9);
    // One component, not two: the LdTarget entry changed the existing one's hp from 4 to 9 instead
    // of adding another.
    EXPECT_EQ(e1->Child(0)->Components().size(), 1u);
    EXPECT_EQ(e1->Child(1)->Name(), "Legs");
    EXPECT_EQ(e1->Child(2)->Name(), "Tail");
    EXPECT_FALSE(e1->IsTemplate());

    // E2 overrides the link itself: the override stays, the other inner link is remapped.
    pf::SceneObject* e2 = scene.Find("E2");
    // The override gives an absolute path and must survive the copying; remapping it afterwards
    // would turn it back into E2's own Head.
    EXPECT_EQ(e2->GetComponent<LdGun>()->target.Get(), goal);
    EXPECT_EQ(e2->GetComponent<LdGun>()->ammo, 3);
    EXPECT_EQ(e2->Find("Head")->GetComponent<LdTarget>()->hp, 4);

    // A template copied inside a template, then copied into the scene.
    pf::SceneObject* lead = scene.Find("S/Lead");
    ASSERT_TRUE(lead);
    // This link has been through two copies, from Enemy to Squad/Lead and from there to S/Lead,
    // and has to be remapped in both.
    EXPECT_EQ(lead->GetComponent<LdGun>()->target.Get(), lead->Find("Head"));
    // The middle stage keeps a link into its own tree, so the second copy did not disturb its
    // source.
    EXPECT_EQ(scene.FindTemplate("Squad/Lead")->GetComponent<LdGun>()->target.Get(),
              scene.FindTemplate("Squad/Lead/Head"));

    // Links into a copy from outside it.
    auto* spotter = scene.Find("Spotter")->GetComponent<LdGun>();
    // A link from outside finds E1's Head, which exists only because the template was copied, so
    // links are resolved against the finished copies.
    EXPECT_EQ(spotter->target.Get(), e1->Find("Head"));
    EXPECT_EQ(spotter->aim.Get(), e1->Find("Head")->GetComponent<LdTarget>());

    // At run time, Instantiate does the same.
    pf::SceneObject* e3 = scene.Instantiate(*enemy);
    auto* g3 = e3->GetComponent<LdGun>();
    EXPECT_EQ(g3->target.Get(), e3->Find("Head"));
    EXPECT_EQ(g3->prefab.Get(), bullet);
    EXPECT_EQ(g3->aim.Get(), goal->GetComponent<LdTarget>());
    // The copy of a template is a running object, although the template it came from is never
    // active.
    EXPECT_TRUE(e3->ActiveInHierarchy());
    // The template's own link is read again after the run-time copy: remapping must change the
    // copy and leave the source alone.
    EXPECT_EQ(tg->target.Get(), enemy->Find("Head"));
}

TEST_F(SceneLoaderTest, MapsOfLinkListsLoadDumpAndRemapInCopies) {
    Load(Scene(R"({"name": "Goal"}, {"from": "$Shelf", "name": "S"})",
               R"({"name": "Shelf", "children": [{"name": "Top"}],
                   "components": [{"type": "LdBook",
                                   "pages": {"in": ["@./Top", null], "out": ["@Goal"]}}]})"));
    pf::SceneObject* s = scene.Find("S");
    pf::SceneObject* goal = scene.Find("Goal");
    const auto& pages = s->GetComponent<LdBook>()->pages;
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(pages.at("in").size(), 2u);
    EXPECT_EQ(pages.at("in")[0].Get(), s->Find("Top"));
    // A null entry stays in the list as an empty ref. Dropping it would shift the positions of the
    // links after it.
    EXPECT_FALSE(pages.at("in")[1]);
    EXPECT_EQ(pages.at("out")[0].Get(), goal);

    // Binding a reference is fine here because the map belongs to a component of the new object,
    // which the scene keeps; it is not a temporary.
    const auto& copied = scene.Instantiate(*s)->GetComponent<LdBook>()->pages;
    // Comparing with the original's Top comes first, since the name alone could not tell the two
    // apart: both are called "Top".
    EXPECT_NE(copied.at("in")[0].Get(), s->Find("Top"));
    EXPECT_EQ(copied.at("in")[0]->Name(), "Top");
    EXPECT_EQ(copied.at("out")[0].Get(), goal);

    const nlohmann::json dump = pf::DumpState(scene);
    // Index 1 is S, with Goal before it; the copy made above is a later root. The file's relative
    // "@./Top" comes out as the full path "@S/Top", and the empty ref comes out as null again.
    EXPECT_EQ(dump["objects"][1]["components"][0]["pages"],
              nlohmann::json::parse(R"({"in": ["@S/Top", null], "out": ["@Goal"]})"));
}

TEST_F(SceneLoaderTest, RelativeAndRepeatedNameLinks) {
    // A long list of siblings (C, D, C, D...) is looked up through an index.
    std::string pile = R"({"name": "Pile", "components": [{"type": "LdGun", "target": "@Pile/C#9",
                                                             "prefab": "@Pile/D#9"}], "children": [)";
    // Even positions are C and odd ones D, so C#9 is child 18 and D#9 is child 19. A look-up that
    // mixed up ordinals and child positions would return child 9 instead.
    for (int i = 0; i < 20; ++i) pile += i % 2 ? R"({"name": "D"}, )" : R"({"name": "C"}, )";
    // The closing E takes no comma, which ends the list as valid JSON after the loop's trailing
    // one.
    pile += R"({"name": "E"}]})";
    Load(Scene(R"({"name": "Row", "children": [{"name": "Gun"}, {"name": "Gun"},
                  {"name": "Ctl", "components": [{"type": "LdGun", "target": "@./Gun#1",
                                                  "prefab": "@Row/Gun#2"}]}, {"name": "Gun"}]},
                  {"name": "Row"}, {"name": "Row", "children": [{"name": "Gun"}]}, )" +
                   pile,
               R"({"name": "T", "children": [{"name": "X"}, {"name": "X"}]})"));
    pf::SceneObject* row = scene.Find("Row");
    auto* gun = scene.Find("Row/Ctl")->GetComponent<LdGun>();
    // The link sits on Ctl, which has no children: "./" starts from Row, the root of its tree.
    // "Gun#1" is the second Gun, counted from zero.
    EXPECT_EQ(gun->target.Get(), row->Child(1));
    // Ordinals count siblings of the same name only. Ctl stands between the second and third Gun,
    // so Gun#2 is child 3.
    EXPECT_EQ(gun->prefab.Get(), row->Child(3));
    pf::SceneObject* heap = scene.Find("Pile");
    EXPECT_EQ(heap->GetComponent<LdGun>()->target.Get(), heap->Child(18));
    EXPECT_EQ(heap->GetComponent<LdGun>()->prefab.Get(), heap->Child(19));

    // Every path names its object and finds it again, asked for in any order.
    pf::SceneObject* t = scene.FindTemplate("T");
    // The first of a name is written without an ordinal, so "Row/Gun" and not "Row/Gun#0". Roots
    // are numbered by the same rule, and the pairs jump between parents and go backwards on
    // purpose.
    const std::pair<const pf::SceneObject*, const char*> paths[] = {
        {row->Child(3), "Row/Gun#2"}, {scene.Roots()[2]->Child(0), "Row#2/Gun"},
        {row->Child(0), "Row/Gun"},   {row->Child(1), "Row/Gun#1"},
        {scene.Roots()[1], "Row#1"},  {t->Child(1), "T/X#1"},
    };
    // One helper answers all the queries, so anything it remembers from one object must not change
    // its answer for the next. PathOf is asked separately and has to agree.
    pf::ScenePaths each(scene);
    for (const auto& [object, path] : paths) {
        EXPECT_EQ(each.Of(*object), path);
        EXPECT_EQ(scene.PathOf(*object), path);
        // Templates are looked up apart from scene objects, so a path has to go to the finder that
        // matches the object's kind.
        EXPECT_EQ(object->IsTemplate() ? scene.FindTemplate(path) : scene.Find(path), object);
    }
    EXPECT_EQ(scene.Find("Row/Gun#3"), nullptr);
    // Twenty digits do not fit in 64 bits. Such an ordinal must find nothing instead of wrapping
    // round to a small number that happens to exist.
    EXPECT_EQ(scene.Find("Row/Gun#99999999999999999999"), nullptr);
}

TEST_F(SceneLoaderTest, CreationHooksRunAfterLinkingInFileOrderDepthFirst) {
    Load(Scene(R"(
      {"name": "A", "components": [{"type": "LdRecorder", "label": "a1", "peer": "@C"},
                                   {"type": "LdRecorder", "label": "a2"}],
       "children": [{"name": "B", "components": [{"type": "LdRecorder", "label": "b1"}]},
                    {"name": "Off", "active": false,
                     "components": [{"type": "LdRecorder", "label": "off"}]}]},
      {"name": "C", "components": [{"type": "LdRecorder", "label": "c1", "enabled": false},
                                   {"type": "LdRecorder", "label": "c2"}]},
      {"from": "$T", "name": "Copy"})",
               R"({"name": "T", "components": [{"type": "LdRecorder", "label": "t"}]})"));
    // a1 already sees C, which comes later in the file, so all links were resolved before the
    // first hook. Hooks go down into A's child B before reaching C. The disabled c1 gets Create
    // alone, "off" waits for its object, and "t" appears once, for the copy and not for the
    // template.
    const std::vector<std::string> expected = {
        "a1.Create(C)", "a1.Enable(C)", "a2.Create", "a2.Enable", "b1.Create", "b1.Enable",
        "c1.Create",    "c2.Create",    "c2.Enable", "t.Create",  "t.Enable"};
    EXPECT_EQ(gHooks, expected);

    gHooks.clear();
    // An object loaded as inactive follows the usual rule: its components are created on first
    // activation.
    scene.Find("A/Off")->SetActive(true);
    EXPECT_EQ(gHooks, (std::vector<std::string>{"off.Create", "off.Enable"}));
}

TEST_F(SceneLoaderTest, FailedLoadLeavesNothingAndRunsNoHook) {
    Load(Scene(R"({"name": "Old", "components": [{"type": "LdRecorder", "label": "old"}]})"));
    // Forgets the hooks of the first load, so anything found later must come from the failing one.
    gHooks.clear();
    // A value that is neither the default nor the file's 0.05, so the final check can tell a real
    // reset from a step that was simply left alone.
    scene.Clock().fixedDeltaTime = 0.5f;

    std::string error;
    // The bad link is in the last object, so everything before it is valid: a template, a copy of
    // it, and components with visible creation hooks. The failure has to undo all of that.
    EXPECT_FALSE(scene.LoadJson(
        R"({"format": 1, "physics": {"step": 0.05},
            "templates": [{"name": "T", "components": [{"type": "LdRecorder", "label": "t"}]}],
            "objects": [{"name": "A", "components": [{"type": "LdRecorder", "label": "a"},
                                                     {"type": "LdSettingWriter"}]},
                        {"from": "$T"},
                        {"name": "B", "components": [{"type": "LdGun", "target": "@Nowhere"}]}]})",
        "t.json", &error));
    EXPECT_EQ(error,
              "t.json: objects[2].components[0] (LdGun).target: link \"@Nowhere\" finds "
              "no object");
    EXPECT_EQ(scene.ObjectCount(), 0u);
    EXPECT_TRUE(scene.Roots().empty());
    EXPECT_TRUE(scene.Templates().empty());
    // The old scene said goodbye; nothing of the new one was created.
    EXPECT_TRUE(gHooks.empty());
    EXPECT_FALSE(pf::Prefs().HasKey("LdTouched"));
    // Back at the default: neither the old scene's 0.5 nor the 0.05 from the file that failed.
    EXPECT_FLOAT_EQ(scene.Clock().fixedDeltaTime, 0.02f);

    // The scene stays usable.
    Load(Scene(R"({"name": "A", "components": [{"type": "LdSettingWriter"}]})"));
    // Shows that the component does write the setting when a load succeeds, which gives the
    // earlier check for a missing key its meaning.
    EXPECT_EQ(pf::Prefs().GetInt("LdTouched"), 1);
}

TEST_F(SceneLoaderTest, PhysicsSettingsAndObjectKeys) {
    Load(R"({"format": 1, "physics": {"step": 0.05, "gravity": [0, -20, 0]},
             "objects": [{"name": "P", "tag": "Player", "layer": 8, "active": false,
                          "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
                          "children": [{"name": "Child", "position": [0, 0, 1]}]}]})");
    EXPECT_FLOAT_EQ(scene.Clock().fixedDeltaTime, 0.05f);
    EXPECT_EQ(scene.Gravity(), pf::Vector3(0, -20, 0));
    pf::SceneObject* p = scene.Find("P");
    EXPECT_EQ(p->Tag(), "Player");
    EXPECT_EQ(p->Layer(), 8);
    EXPECT_FALSE(p->ActiveSelf());
    // The child's offset (0, 0, 1) is doubled by the scale to (0, 0, 2), turned by 90 degrees
    // about y to (2, 0, 0), and moved by (1, 2, 3) to give (3, 2, 3). The tolerance covers the
    // rounding in the rotation. P being inactive makes no difference.
    EXPECT_TRUE(pf::ApproxEqual(scene.Find("P/Child")->Position(), {3, 2, 3}, 1e-4f));
    EXPECT_EQ(scene.SourceFile(), "t.json");

    Load(Scene(R"({"name": "Q"})"));
    // The second file has no "physics" key, so gravity returns to its default instead of keeping
    // the -20 of the scene before.
    EXPECT_EQ(scene.Gravity(), pf::Vector3(0, -9.81f, 0));
    EXPECT_EQ(scene.Find("P"), nullptr);
}

TEST_F(SceneLoaderTest, SmokeFixtureLoads) {
    std::string error;
    ASSERT_TRUE(scene.LoadFile(FIXTURES_DIR "/smoke.json", &error)) << error;
    EXPECT_NE(scene.Find("Level"), nullptr);
    EXPECT_NE(scene.FindTemplate("Crate"), nullptr);
    EXPECT_FALSE(scene.FindAllWithTag("Crate").empty());
}

}  // namespace

TEST_F(SceneLoaderTest, AComponentWithATypeFieldNamesItselfUnderComponent) {
    Load(Scene(R"({"name": "C", "components": [{"component": "LdTyped", "type": "Money"}]})"));
    auto* typed = scene.Find("C")->GetComponent<LdTyped>();
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->type, "Money");
    // Held by value: the dump is a temporary, and a reference to an element inside it would dangle
    // after this statement.
    const pf::Json dumped = pf::DumpState(scene)["objects"][0]["components"][0];
    // The dump makes the same split as the file: "component" names the type, which leaves "type"
    // free for the field's own value.
    EXPECT_EQ(dumped["component"], "LdTyped");
    EXPECT_EQ(dumped["type"], "Money");
}
