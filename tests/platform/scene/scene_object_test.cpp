// Scene object transforms: the local-to-world map agrees with the level-by-level point
// transform, shear under a non-uniformly scaled parent included, and a walk down a chain
// gives exactly the maps and rotations each object gives alone.
#include "platform/scene/scene_object.h"
#include "../../support/expect_near.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/scene/scene.h"

namespace {

// Bit for bit: the walk must not drift from what each object computes alone.
void ExpectSame(const pf::TransformWalk::World& got, const pf::SceneObject& o) {
    const pf::Affine want = o.LocalToWorld();
    EXPECT_EQ(got.map.x, want.x);
    EXPECT_EQ(got.map.y, want.y);
    EXPECT_EQ(got.map.z, want.z);
    EXPECT_EQ(got.map.t, want.t);
    EXPECT_EQ(got.rotation, o.Rotation());
}

// A root scaled unevenly and turned, under which every level turns and scales again.
std::vector<pf::SceneObject*> MakeChain(pf::Scene& scene, int length) {
    std::vector<pf::SceneObject*> chain;
    pf::SceneObject* at = nullptr;
    for (int i = 0; i < length; ++i) {
        at = scene.CreateObject("Link", at);
        at->SetLocalPosition({0.5f * float(i), 1, -0.25f});
        at->SetLocalEulerAngles({5.0f * float(i), 30, -10});
        at->SetLocalScale(i == 0 ? pf::Vector3{2, 1, 0.5f} : pf::Vector3{1, 1.1f, 0.9f});
        chain.push_back(at);
    }
    return chain;
}

TEST(SceneObjectTransform, LocalToWorldMapsPointsAsTransformPointDoes) {
    pf::Scene scene;
    const std::vector<pf::SceneObject*> chain = MakeChain(scene, 4);
    for (const pf::SceneObject* o : chain) {
        const pf::Affine map = o->LocalToWorld();
        ExpectNear(map.t, o->Position());
        for (pf::Vector3 p :
             {pf::Vector3{1, 0, 0}, pf::Vector3{0, 2, 0}, pf::Vector3{-1, 0.5f, 3}}) {
            ExpectNear(map.Apply(p), o->TransformPoint(p));
        }
    }
}

TEST(SceneObjectTransform, AWalkDownAChainGivesWhatEachObjectGivesAlone) {
    pf::Scene scene;
    const std::vector<pf::SceneObject*> chain = MakeChain(scene, 6);
    pf::SceneObject* aside = scene.CreateObject("Aside", chain[2]);
    aside->SetLocalPosition({3, 0, 1});
    pf::TransformWalk walk;
    for (const pf::SceneObject* o : chain) ExpectSame(walk.Read(*o), *o);
    // Off the chain, back onto it past a gap, and the same object twice.
    ExpectSame(walk.Read(*aside), *aside);
    ExpectSame(walk.Read(*chain[4]), *chain[4]);
    ExpectSame(walk.Read(*chain[4]), *chain[4]);
    ExpectSame(walk.Read(*chain[5]), *chain[5]);
}

}  // namespace
