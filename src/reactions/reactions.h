// Reactions: comment lines shown on prepared screen labels, emoji spawned by name from pools
// of their own, the manager that picks the next good or bad comment or emoji from designer
// lists, and two recolouring components for callback lists.
#pragma once

#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/render/render.h"
#include "platform/render/widgets.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"

class CommentSystem : public pf::Component {
public:
    static inline pf::Ref<CommentSystem> Com;

    std::vector<pf::Ref<pf::TextLabel>> CommentText;  // addressed by index

    // Shows Com on label C (label 0 when C is not an index, logged), restarting whatever
    // the label plays when it is shown.
    void Comment(const std::string& Com, int C);

    void OnCreate() override { CommentSystem::Com = this; }
    static void Describe(pf::Describer<CommentSystem>& d);
};

class Emoji : public pf::Component {
public:
    static inline pf::Ref<Emoji> inst;

    std::vector<pf::Ref<pf::SceneObject>> Templates;  // one pool of 3 each, by lower-case name
    std::vector<std::string> Names;                   // the templates' names in lower case

    void SetEmojie(const std::string& Name, pf::Vector3 Pos);
    void SetEmojie(const std::string& Name, pf::Vector3 Pos, pf::Quaternion Rot);
    // FromPosToCamera: Pos is a world point, spawned at its screen point (screen-space
    // emoji); otherwise Pos is a screen point with depth, spawned at its world point.
    void SetEmojie(const std::string& Name, pf::Vector3 Pos, bool FromPosToCamera);

    // Registers the pools before the pooler's first frame, which fills them.
    void OnCreate() override;
    static void Describe(pf::Describer<Emoji>& d);

private:
    // The pool tag of an emoji name in any case; empty (logged) when no template has it.
    std::string PoolTag(const std::string& Name) const;
};

struct Comments_Emojies {
    std::vector<std::string> GoodComments, BadComments;
    std::vector<std::string> GoodEmojy, BadEmojy;  // emoji names

    static void Describe(pf::Describer<Comments_Emojies>& d);
};

class ReactionsManager : public pf::Component {
public:
    static inline pf::Ref<ReactionsManager> init;

    Comments_Emojies Com_Emo;
    bool RandomChoosing = false;  // otherwise each list is walked in turn from its start

    // The next good or bad comment, on label CommentIndex.
    void CommentType(bool GoodComment, int CommentIndex);
    // The next good or bad emoji, at world position P.
    void EmojyType(bool isGoodEmojy, pf::Vector3 P);

    void OnCreate() override { init = this; }
    static void Describe(pf::Describer<ReactionsManager>& d);

private:
    // The entry chosen from the list; its counter moves on. Null for an empty list.
    const std::string* Choose(const std::vector<std::string>& list, int& counter);

    int goodComments_ = 0, badComments_ = 0, goodEmojy_ = 0, badEmojy_ = 0;
};

class EffectColor : public pf::Component {
public:
    std::vector<pf::Ref<pf::ParticleEffect>> effects;

    void SetColor(pf::Color C);  // the start colour of every effect
    static void Describe(pf::Describer<EffectColor>& d);
};

struct Palette {
    std::vector<pf::Color> Colors;

    static void Describe(pf::Describer<Palette>& d);
};

class GameColorPalette : public pf::Component {
public:
    std::vector<pf::Ref<pf::MeshRenderer>> Mats;  // the renderers whose materials are recoloured
    std::vector<Palette> palettes;

    // Material i takes colour i of the palette, white where the palette is short; an index
    // outside the palettes changes nothing.
    void SetPalette(int Index);
    static void Describe(pf::Describer<GameColorPalette>& d);
};
