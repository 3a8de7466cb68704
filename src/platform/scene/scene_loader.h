// Loading scene files (Scene::LoadFile and Scene::LoadJson are defined in scene_loader.cpp).
//
// Format 1, strict: every key must be known, every value of the right kind and every link
// must find its target, or the load stops with one message naming the file and the JSON
// path ("scenes/defence.json: objects[3].components[1] (BuildScript): unknown field
// \"Cots\""). A failed load leaves the scene empty and has run no creation hook.
//
// Links: "@A/B/C" from the scene root ("Name#1" for the second of equal sibling names),
// "@./Head" from the root of the tree the link is written in (inside a template: the
// template's root), ":Type" after the path for a component on that object, "$Enemy" (or
// "$Enemy/Head", "$Enemy:Type") for a template. An object with "from": "$Enemy" starts as a
// copy of the template; its own keys override, its "components" entries override the
// template's component of the same type (first not yet overridden) or are added, its
// "children" entries with the name of a template child override that child the same way,
// or are added.
#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/scene/describer.h"

namespace pf {

class Scene;

// A check that game code adds for rules the field codecs cannot see (duplicate pool tags):
// it runs after every object exists, every link is resolved and the roots are attached,
// before any creation hook, and rejects the scene through ctx.Fail.
using LoadCheck = std::function<void(Scene& scene, LoadContext& ctx)>;
void AddLoadCheck(LoadCheck check);

// The JSON path where an object or component was written ("objects[2].components[0]
// (ObjectPooler)"); a component copied from a template gives its object's path. For load
// checks: `PathScope at(ctx, LoadPathOf(ctx, *component));` before ctx.Fail. Empty when the
// context is not a scene load or the object was not loaded.
std::string LoadPathOf(const LoadContext& ctx, const Object& object);

}  // namespace pf
