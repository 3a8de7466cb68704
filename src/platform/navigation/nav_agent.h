// Navigation in the scene: the NavAgent component that walks its object over the navigation
// mesh, the NavSurface and NavObstacle markers the mesh is built from, and the NavService
// that owns the scene's NavWorld.
//
// The mesh is built once, when the scene has loaded (or, for a scene made in code, at the
// first frame that has an agent), from boxes taken from the scene:
//   - every enabled NavSurface on an active object is walkable ground (its top face);
//   - every enabled NavObstacle is an obstacle that agents keep their radius away from;
//   - a scene without any NavSurface walks on its static solid box colliders instead (not
//     triggers, no RigidBody on the object or an ancestor), minus those marked NavObstacle.
// The box of a marked object is its BoxCollider, else its MeshRenderer's shape box, else a
// unit box, placed by the object's world position, rotation and scale; a flat box (a
// plane) counts as a slab 0.1 thick under its surface.
//
// After the frame hooks the service steps the crowd and writes each agent's position and
// facing to its object, so game code reads poses where the agent stands this frame.
#pragma once

#include <string>
#include <vector>

#include "platform/navigation/navigation.h"
#include "platform/scene/scene.h"

namespace pf {

class NavService;

class NavAgent : public Component {
public:
    float speed = 3.5f;          // metres/s
    float angularSpeed = 120;    // degrees/s
    float acceleration = 8;      // metres/s²
    float stoppingDistance = 0;  // metres
    float radius = 0.5f;         // metres
    float height = 2;            // metres

    // Walks to the nearest point of the mesh. False, changing nothing, when the point is
    // off the mesh or the agent cannot be placed on one. Before the mesh is built the
    // destination is kept and walked to once the agent is placed.
    bool SetDestination(Vector3 point);
    bool SetDestinationTo(SceneObject* target);  // its position; for callback lists
    void Stop();                                 // brakes and holds, keeping the destination
    void Resume();                               // walks on after Stop
    void ResetPath();
    // Moves the agent and its object there at once, at rest; false when off the mesh.
    bool Warp(Vector3 position);

    // Read-outs, as of the last navigation step.
    Vector3 Velocity() const;
    float RemainingDistance() const;  // NavWorld::kNoPath without a path
    bool HasPath() const;             // a destination not yet reached
    bool PathPending() const;         // the path is still being found
    Vector3 Destination() const;
    bool IsStopped() const { return stopped_; }
    bool IsOnNavMesh() const;

    void OnEnable() override;
    void OnDisable() override;
    static void Describe(Describer<NavAgent>& d);

private:
    friend class NavService;
    NavService& Service() const;
    NavAgentParams Params() const;
    void Enter();                      // into the crowd at the object's position
    void BeforeStep(NavWorld& world);  // follows moves and field changes made by other code
    void AfterStep(NavWorld& world);   // the object takes the agent's pose

    NavAgentHandle handle_;
    NavAgentParams applied_;
    Vector3 written_;  // the object's pose as last written
    Quaternion writtenRotation_;
    Vector3 pendingDestination_;
    bool hasPending_ = false;  // a destination kept until the agent is placed
    bool stopped_ = false;
    uint32_t slot_ = 0;  // index in the service's list
};

// Marks its object's box as walkable ground.
class NavSurface : public Component {
public:
    void OnCreate() override;  // the scene then builds its mesh when it has loaded
};

// Marks its object's box as an obstacle: never walkable, kept clear by the agents' radius.
class NavObstacle : public Component {};

class NavService final : public SceneService {
public:
    explicit NavService(Scene& scene);

    NavWorld& World() { return world_; }
    // Builds the mesh from the scene as it stands and places every enabled agent again at
    // its object's position, keeping its destination. A failure is logged and keeps the
    // mesh and agents there were.
    bool Build();
    // The ground and obstacle boxes the rule above takes from the scene.
    NavBuildInput CollectInput() const;

    void OnSceneLoaded() override;
    void AfterFrameHooks(float dt) override;

private:
    friend class NavAgent;
    void Add(NavAgent& agent);
    void Remove(NavAgent& agent);

    Scene& scene_;
    NavWorld world_;
    std::vector<Ref<NavAgent>> agents_;  // enabled agents, in or out of the crowd
    bool attempted_ = false;             // a build ran (or failed)
};

}  // namespace pf
