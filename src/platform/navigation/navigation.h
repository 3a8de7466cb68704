// Navigation world: a navigation mesh built once from boxes, and a crowd of agents that
// walk it toward their destinations, steer around each other, stop at a distance from
// their destination and turn their facing toward where they move at a limited rate.
//
// Positions given to the world may be anywhere near the mesh; positions it reports sit on
// the ground, at the height of the ground boxes' top faces (the mesh itself floats a
// fraction of a cell above them).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/math.h"

class dtCrowd;
class dtNavMesh;
class dtNavMeshQuery;

namespace pf {

// A box in world space: centre, full size along its own axes, and rotation.
struct NavBox {
    Vector3 center;
    Vector3 size = Vector3::One();  // metres, full extents along the box's own axes
    Quaternion rotation;
};

struct NavBuildInput {
    std::vector<NavBox> ground;     // the top face of each is walkable (up to maxSlope)
    std::vector<NavBox> obstacles;  // never walkable; the mesh keeps agentRadius from them
    float agentRadius = 0.5f;       // metres kept free between the mesh and walls or edges
    float agentHeight = 2.0f;       // metres of clearance an agent needs above the ground
    float maxClimb = 0.4f;          // metres an agent steps up or down
    float maxSlope = 45.0f;         // degrees
    float cellSize = 0.3f;          // metres, horizontal voxel size
    float cellHeight = 0.2f;        // metres, vertical voxel size
    int maxAgents = 256;
    float maxSnapDistance = 3.0f;  // metres: how far off the mesh a point may be and still be
                                   // moved onto it (destinations, agent placement, warps)
};

struct NavAgentParams {
    float speed = 3.5f;             // metres/s, top speed
    float acceleration = 8.0f;      // metres/s², how fast the velocity may change
    float angularSpeed = 120.0f;    // degrees/s, how fast the facing turns toward the velocity
    float stoppingDistance = 0.0f;  // metres: the agent stops this close to its destination
    float radius = 0.5f;            // metres, the body other agents keep clear of
    float height = 2.0f;            // metres
    bool operator==(const NavAgentParams&) const = default;
};

// Names one agent of a world. It reads as invalid once the agent is removed, or after the
// world is built again; a later agent never answers to an old handle.
struct NavAgentHandle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  // 0: no agent

    explicit operator bool() const { return generation != 0; }
    constexpr bool operator==(const NavAgentHandle&) const = default;
};

class NavWorld {
public:
    static constexpr float kNoPath = std::numeric_limits<float>::infinity();

    NavWorld();
    ~NavWorld();
    NavWorld(const NavWorld&) = delete;
    NavWorld& operator=(const NavWorld&) = delete;

    // Builds the mesh and an empty crowd. On success every previous agent is gone; on
    // failure the error says why and the world is left as it was.
    bool Build(const NavBuildInput& input, std::string* error);
    bool HasMesh() const { return crowd_ != nullptr; }
    // The nearest point of the mesh within maxSnapDistance, on the ground.
    bool SamplePosition(Vector3 point, Vector3* onMesh) const;

    // Places an agent at the nearest point of the mesh; an empty handle (and a message in
    // `error` when given) when there is no mesh, no free slot or no mesh near `position`.
    NavAgentHandle AddAgent(Vector3 position, const NavAgentParams& params = {},
                            std::string* error = nullptr);
    void RemoveAgent(NavAgentHandle agent);
    bool IsValid(NavAgentHandle agent) const;
    int AgentCount() const { return agentCount_; }

    // Moves the destination to the nearest point of the mesh and starts finding a path to
    // it. Returns false, changing nothing, for an invalid agent or a point farther than
    // maxSnapDistance from the mesh. A destination the agent cannot reach (another island)
    // makes it walk to the reachable point closest to it and stop there. Asking again for
    // the destination it is walking to keeps the path it has (game code asks every frame).
    bool SetDestination(NavAgentHandle agent, Vector3 point);
    // Stop brakes the agent (at its acceleration) and holds it, keeping its destination;
    // Resume walks on. ResetPath drops the destination and brakes.
    void Stop(NavAgentHandle agent);
    void Resume(NavAgentHandle agent);
    void ResetPath(NavAgentHandle agent);
    // Moves the agent at once to the nearest point of the mesh, at rest; it keeps its
    // destination and finds a new path there. False, changing nothing, when off the mesh.
    bool Warp(NavAgentHandle agent, Vector3 position);
    void SetParams(NavAgentHandle agent, const NavAgentParams& params);
    void SetRotation(NavAgentHandle agent, const Quaternion& rotation);  // keeps the yaw only

    // Read-outs; an invalid handle reads as defaults (zero, identity, kNoPath, false).
    NavAgentParams Params(NavAgentHandle agent) const;
    Vector3 Position(NavAgentHandle agent) const;
    Quaternion Rotation(NavAgentHandle agent) const;
    Vector3 Velocity(NavAgentHandle agent) const;
    Vector3 Destination(NavAgentHandle agent) const;
    // Metres left along the path, as of the last Update: exact while the rest of the path
    // has at most four corners, beyond that the straight line from the fourth corner is
    // counted. Once arrived, what was left when the agent stopped (at most the stopping
    // distance, about 0 without one); kNoPath with no destination or while a path is found.
    float RemainingDistance(NavAgentHandle agent) const;
    bool HasPath(NavAgentHandle agent) const;      // a destination not yet reached
    bool PathPending(NavAgentHandle agent) const;  // the path is still being found
    bool IsStopped(NavAgentHandle agent) const;

    // One crowd step of `dt` seconds, then arrivals and turning. Allocates nothing.
    void Update(float dt);

private:
    struct Agent {
        std::uint32_t generation = 0;  // of the agent living here; 0: free slot
        NavAgentParams params;
        Vector3 position;     // on the ground
        float yaw = 0;        // degrees about +y; 0 faces +z
        Vector3 destination;  // on the mesh
        std::uint32_t destinationPoly = 0;
        bool hasDestination = false;  // set and neither reached nor reset
        bool arrived = false;
        bool stopped = false;
        bool finalApproach = false;  // steering straight at the end, ignoring walls and others
        float remaining = kNoPath;
    };
    // The walkable top face of a ground box.
    struct GroundFace {
        Vector3 center, normal, u, v;
        float halfU = 0, halfV = 0;
    };
    struct Deleter {
        void operator()(dtCrowd* p) const;
        void operator()(dtNavMesh* p) const;
        void operator()(dtNavMeshQuery* p) const;
    };

    static GroundFace TopFace(const NavBox& box);
    void Reset(const NavBuildInput& input);  // empty slots and the ground of a new mesh
    Agent* Find(NavAgentHandle agent);
    const Agent* Find(NavAgentHandle agent) const;
    bool Snap(Vector3 point, float* onMesh, std::uint32_t* poly) const;
    Vector3 OnGround(const float* meshPoint) const;
    void ApplyParams(int index, const Agent& agent);
    void RequestMove(int index, Agent& agent);
    void Halt(int index, bool atOnce);
    void UpdateArrival(int index, Agent& agent);
    void Turn(Agent& agent, Vector3 velocity, float dt);

    std::unique_ptr<dtNavMesh, Deleter> mesh_;
    std::unique_ptr<dtNavMeshQuery, Deleter> query_;
    std::unique_ptr<dtCrowd, Deleter> crowd_;
    std::vector<GroundFace> ground_;
    std::vector<Agent> agents_;  // slot i is crowd agent i
    int agentCount_ = 0;
    std::uint32_t lastGeneration_ = 0;
    float snapDistance_ = 0;
    float snapHeight_ = 0;
    float faceMargin_ = 0;  // metres a mesh point may lie outside a ground face's edge
};

}  // namespace pf
