// A comment restarts its label by switching the label's object off and on, so the label's
// appearance (a tween that plays when enabled) runs again with the new text. Emoji names are
// matched in lower case against the templates' names; each emoji has a fixed pool of three
// under the emoji component's object, registered on creation so the pooler's deferred
// filling picks them up with the rest. Choices walk each list with a counter of its own,
// which moves after every choice, at random or in turn.
#include "reactions/reactions.h"

#include <algorithm>
#include <cctype>

#include "core/object_pooler.h"
#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/render/camera.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

namespace {

constexpr int kEmojiPoolSize = 3;

std::string Lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

ObjectPooler* Pooler(const std::string& what) {
    ObjectPooler* pooler = ObjectPooler::Instance.Get();
    if (!pooler) pf::Log("No ObjectPooler: " + what + " not spawned");
    return pooler;
}

}  // namespace

// ---- CommentSystem

void CommentSystem::Comment(const std::string& Com, int C) {
    // A bad index is logged and falls back to the first label: with 3 labels, index 3 becomes 0.
    // With no labels every index is bad, and the null label below ends the call.
    if (C < 0 || size_t(C) >= CommentText.size()) {
        pf::Log("Text Index Is not Avielable");
        C = 0;
    }
    pf::TextLabel* label = CommentText.empty() ? nullptr : CommentText[size_t(C)].Get();
    if (!label) return;
    label->Owner().SetActive(false);
    // The text changes while the object is off, so whatever runs on enabling already sees the new
    // text.
    label->SetText(Com);
    label->Owner().SetActive(true);
}

void CommentSystem::Describe(pf::Describer<CommentSystem>& d) {
    d.PF_FIELD(CommentText).Static("Com", &CommentSystem::Com);
}
PF_REGISTER(CommentSystem);

// ---- Emoji

void Emoji::OnCreate() {
    inst = this;
    // The pooler must have set Instance before this runs; the pools are added only here, so one
    // that appears later gets none from this component.
    ObjectPooler* pooler = ObjectPooler::Instance.Get();
    for (const pf::Ref<pf::SceneObject>& original : Templates) {
        if (!original) continue;
        // Names are recorded even without a pooler, so PoolTag still knows them and a later spawn
        // reports the missing pooler rather than an unknown name. Empty template links are
        // skipped, so positions in Names need not match those in Templates.
        Names.push_back(Lower(original->Name()));
        if (!pooler) continue;
        Pool record;
        // The tag must be built exactly as in PoolTag, or spawning asks for a pool that does not
        // exist. A template named "Happy" gives the name "happy" and the tag "happy_Emo".
        record.tag = Names.back() + "_Emo";
        record.Template = original;
        record.size = kEmojiPoolSize;
        record.StartT = StartingTime::Start;
        record.parentType = ParentType::Manual;
        record.expansion = Expansion::None;
        record.Parent = &Owner();
        pooler->Pools.push_back(record);
    }
    if (!pooler && !Templates.empty()) pf::Log("No ObjectPooler: the emoji have no pools");
}

std::string Emoji::PoolTag(const std::string& Name) const {
    const std::string name = Lower(Name);
    // An unknown name returns an empty tag, which each SetEmojie overload takes as the signal to
    // stop. A known name cannot give one, because of the suffix.
    if (std::find(Names.begin(), Names.end(), name) == Names.end()) {
        pf::Log("No Emoji With This Name");
        return {};
    }
    return name + "_Emo";
}

void Emoji::SetEmojie(const std::string& Name, pf::Vector3 Pos) {
    const std::string tag = PoolTag(Name);
    if (tag.empty()) return;
    if (ObjectPooler* pooler = Pooler(tag)) pooler->Instantiat(tag, Pos);
}

void Emoji::SetEmojie(const std::string& Name, pf::Vector3 Pos, pf::Quaternion Rot) {
    const std::string tag = PoolTag(Name);
    if (tag.empty()) return;
    if (ObjectPooler* pooler = Pooler(tag)) pooler->Instantiat(tag, Pos, Rot);
}

void Emoji::SetEmojie(const std::string& Name, pf::Vector3 Pos, bool FromPosToCamera) {
    const std::string tag = PoolTag(Name);
    if (tag.empty()) return;
    const pf::Camera* camera = pf::Camera::Main();
    if (!camera) {
        pf::Log("No main camera: " + tag + " not placed");
        return;
    }
    // The flag picks the direction of the conversion: true takes Pos as a world point and spawns
    // at its screen point, false takes Pos as a screen point and spawns at its world point.
    const pf::Vector3 at =
        FromPosToCamera ? camera->WorldToScreenPoint(Pos) : camera->ScreenToWorldPoint(Pos);
    if (ObjectPooler* pooler = Pooler(tag)) pooler->Instantiat(tag, at);
}

void Emoji::Describe(pf::Describer<Emoji>& d) {
    d.PF_FIELD(Templates).PF_FIELD(Names).Static("inst", &Emoji::inst);
}
PF_REGISTER(Emoji);

// ---- ReactionsManager

void Comments_Emojies::Describe(pf::Describer<Comments_Emojies>& d) {
    d.PF_FIELD(GoodComments).PF_FIELD(BadComments).PF_FIELD(GoodEmojy).PF_FIELD(BadEmojy);
}

const std::string* ReactionsManager::Choose(const std::vector<std::string>& list, int& counter) {
    // Leaving early on an empty list also keeps the remainder below from dividing by zero, and the
    // counter stays where it was.
    if (list.empty()) return nullptr;
    const int n = int(list.size());
    // In turn, a list of 3 with the counter at 4 gives index 1. The random index is used
    // unchecked, so it relies on Range leaving out its upper end n. The counter moves in random
    // mode too, so switching to turns continues from the number of choices made so far.
    const int i = RandomChoosing ? pf::Rng().Range(0, n) : counter % n;
    ++counter;
    return &list[size_t(i)];
}

void ReactionsManager::CommentType(bool GoodComment, int CommentIndex) {
    // CommentIndex selects the label, not the text. The choice is made before the comment system
    // is looked up, so the list's counter advances even when nothing can be shown.
    const std::string* text = GoodComment ? Choose(Com_Emo.GoodComments, goodComments_)
                                          : Choose(Com_Emo.BadComments, badComments_);
    // Shown whenever the comment system is there to show it.
    if (text && CommentSystem::Com) CommentSystem::Com->Comment(*text, CommentIndex);
}

void ReactionsManager::EmojyType(bool isGoodEmojy, pf::Vector3 P) {
    // Only the chosen list's counter moves. P is handed on unchanged to the overload without a
    // camera conversion, so it must already be in the space where the emoji is spawned.
    const std::string* name =
        isGoodEmojy ? Choose(Com_Emo.GoodEmojy, goodEmojy_) : Choose(Com_Emo.BadEmojy, badEmojy_);
    if (name && Emoji::inst) Emoji::inst->SetEmojie(*name, P);
}

void ReactionsManager::Describe(pf::Describer<ReactionsManager>& d) {
    d.PF_FIELD(Com_Emo).PF_FIELD(RandomChoosing).Static("init", &ReactionsManager::init);
}
PF_REGISTER(ReactionsManager);

// ---- Recolouring

void EffectColor::SetColor(pf::Color C) {
    for (const pf::Ref<pf::ParticleEffect>& effect : effects) {
        if (effect) effect->SetStartColor(C);
    }
}

void EffectColor::Describe(pf::Describer<EffectColor>& d) { d.PF_FIELD(effects); }
PF_REGISTER(EffectColor);

// Palette is described so that it can be a record inside palettes, but it is not registered, so
// FindType does not find it by name.
void Palette::Describe(pf::Describer<Palette>& d) { d.PF_FIELD(Colors); }

void GameColorPalette::SetPalette(int Index) {
    // An index outside the list is ignored without a log, and the materials keep their present
    // colours.
    if (Index < 0 || size_t(Index) >= palettes.size()) return;
    const std::vector<pf::Color>& colors = palettes[size_t(Index)].Colors;
    for (size_t i = 0; i < Mats.size(); ++i) {
        // Colours pair with Mats by position, and an empty link still uses up its colour. With 3
        // materials and 2 colours the third turns white instead of keeping the previous palette's
        // colour; surplus colours are unused.
        if (Mats[i]) Mats[i]->material.color = i < colors.size() ? colors[i] : pf::Color::White();
    }
}

void GameColorPalette::Describe(pf::Describer<GameColorPalette>& d) {
    d.PF_FIELD(Mats).PF_FIELD(palettes).Op("SetPalette", &GameColorPalette::SetPalette);
}
PF_REGISTER(GameColorPalette);
