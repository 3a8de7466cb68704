// Navigation world on Recast (mesh build) and Detour (queries and crowd).
//
// Build: every box becomes 12 triangles in one heightfield; ground faces are walkable by
// slope, obstacle faces never. Because Recast merges touching spans and keeps the more
// walkable area of the two, an obstacle standing on the ground (or lower than the climb)
// would read as walkable where it sits, so after compaction each obstacle's footprint is
// marked unwalkable again through its full height; the erosion by the agent radius then
// carves the clearance around it. The result is one Detour tile, and a failed build
// leaves the world exactly as it was.
//
// Agents: slot i of agents_ is crowd agent i (the crowd fills the lowest free index and
// never moves an agent), so handles map to crowd indices without a table; every agent
// gets a fresh generation, so no later agent answers to an old handle. The crowd has no
// notion of arrival: after each update the world measures what is left along the agent's
// corners and, once the end of the path is within the stopping distance, halts the agent
// at once (velocity zeroed, target replaced by a zero velocity request). Braking for Stop
// and ResetPath is left to the crowd, at the agent's acceleration. The crowd's avoidance
// holds an agent a radius away from the mesh's walls, so a destination on a wall (where
// a point beyond the mesh snaps to) could never be reached: within two radii of the end
// of its path an agent steers straight at it, walls and neighbours left to the corridor
// and the collision pass. The crowd's mesh points float a fraction of a cell over the
// ground; reported positions take their height from the top face of the ground box below.
#include "platform/navigation/navigation.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace pf {

static_assert(sizeof(dtPolyRef) == sizeof(std::uint32_t), "poly refs are kept as 32 bits");

namespace {

constexpr int kMaxGridCells = 4096;        // per side; polygon vertices are 16-bit cells
constexpr int kVertsPerPoly = 6;           // at most DT_VERTS_PER_POLYGON
constexpr int kQueryNodes = 2048;          // search nodes of the world's own queries
constexpr float kArriveTolerance = 0.05f;  // metres; the crowd approaches a goal slowly
constexpr float kSameGoal = 0.01f;         // metres; a destination this close is the same
constexpr float kMinTurnSpeed = 0.05f;     // metres/s below which the facing holds
constexpr float kEdgeMaxLength = 12.0f;    // metres, longest polygon edge along walls
constexpr float kEdgeMaxError = 1.3f;      // cells a simplified contour may stray
constexpr int kMinRegionSide = 4;          // cells; smaller islands are dropped
constexpr int kMergeRegionSide = 20;       // cells; smaller regions join a neighbour
// The crowd sorts agents into a grid of cells three times the radius it is given; cells
// about the size of an agent's neighbour search (8 radii) keep that search to a few cells.
constexpr float kCrowdGridRadius = 1.5f;

struct RecastFree {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <class T>
using RecastPtr = std::unique_ptr<T, RecastFree>;

struct Footprint {
    std::vector<float> verts;  // convex hull on the ground plane, (x, y, z) each
    float minY = 0, maxY = 0;
};

struct Geometry {
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<unsigned char> areas;
    std::vector<Footprint> footprints;
};

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string Format(const char* format, double a, double b = 0, double c = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

std::array<Vector3, 8> Corners(const NavBox& box, const Quaternion& rotation) {
    std::array<Vector3, 8> corners;
    for (int i = 0; i < 8; ++i) {
        Vector3 local{(i & 1 ? 0.5f : -0.5f) * box.size.x, (i & 2 ? 0.5f : -0.5f) * box.size.y,
                      (i & 4 ? 0.5f : -0.5f) * box.size.z};
        corners[i] = box.center + rotation * local;
    }
    return corners;
}

std::string CheckBox(const NavBox& box, const char* list, std::size_t index) {
    std::string where = std::string(list) + "[" + std::to_string(index) + "]: ";
    if (!Finite(box.center)) return where + "centre is not finite";
    if (!Finite(box.size) || box.size.x <= 0 || box.size.y <= 0 || box.size.z <= 0) {
        return where + Format("size must be positive, got (%g, %g, %g)", box.size.x, box.size.y,
                              box.size.z);
    }
    const Quaternion& q = box.rotation;
    float length = std::sqrt(Dot(q, q));
    if (!std::isfinite(length) || length < kEpsilon) return where + "rotation is not a rotation";
    return {};
}

std::string CheckSettings(const NavBuildInput& in) {
    if (!(in.agentRadius >= 0 && in.agentRadius < 100)) {
        return Format("agentRadius must be in [0, 100) metres, got %g", in.agentRadius);
    }
    if (!(in.agentHeight > 0 && in.agentHeight < 1000)) {
        return Format("agentHeight must be in (0, 1000) metres, got %g", in.agentHeight);
    }
    if (!(in.maxClimb >= 0 && in.maxClimb < 1000)) {
        return Format("maxClimb must be in [0, 1000) metres, got %g", in.maxClimb);
    }
    if (!(in.maxSlope >= 0 && in.maxSlope < 90)) {
        return Format("maxSlope must be in [0, 90) degrees, got %g", in.maxSlope);
    }
    if (!(in.cellSize > 0.001f && in.cellHeight > 0.001f)) {
        return Format("cellSize and cellHeight must exceed 0.001 metres, got %g and %g",
                      in.cellSize, in.cellHeight);
    }
    if (in.agentRadius / in.cellSize >= 250) {
        return Format("agentRadius %g is over 250 cells of %g metres", in.agentRadius, in.cellSize);
    }
    if (in.maxAgents < 1) return Format("maxAgents must be at least 1, got %g", in.maxAgents);
    if (!(in.maxSnapDistance >= 0 && std::isfinite(in.maxSnapDistance))) {
        return Format("maxSnapDistance must be finite and not negative, got %g",
                      in.maxSnapDistance);
    }
    return {};
}

std::string CheckInput(const NavBuildInput& in) {
    if (in.ground.empty()) return "no ground boxes: nothing to walk on";
    for (std::size_t i = 0; i < in.ground.size(); ++i) {
        if (auto e = CheckBox(in.ground[i], "ground", i); !e.empty()) return e;
    }
    for (std::size_t i = 0; i < in.obstacles.size(); ++i) {
        if (auto e = CheckBox(in.obstacles[i], "obstacles", i); !e.empty()) return e;
    }
    return CheckSettings(in);
}

// Appends the 12 triangles of a box, each wound so that Recast's normal points out.
void AddBox(const std::array<Vector3, 8>& c, Vector3 center, Geometry* g) {
    int base = static_cast<int>(g->verts.size() / 3);
    for (const Vector3& p : c) g->verts.insert(g->verts.end(), {p.x, p.y, p.z});
    for (int axis = 0; axis < 3; ++axis) {
        int b = 1 << ((axis + 1) % 3), d = 1 << ((axis + 2) % 3);
        for (int side = 0; side < 2; ++side) {
            int s = side ? 1 << axis : 0;
            std::array<int, 4> q{s, s | b, s | b | d, s | d};
            Vector3 normal = Cross(c[q[1]] - c[q[0]], c[q[2]] - c[q[0]]);
            Vector3 out = (c[q[0]] + c[q[2]]) * 0.5f - center;
            if (Dot(normal, out) < 0) std::swap(q[1], q[3]);
            g->tris.insert(g->tris.end(), {base + q[0], base + q[1], base + q[2], base + q[0],
                                           base + q[2], base + q[3]});
        }
    }
}

// Convex hull of the corners seen from above (monotone chain), with the height range.
Footprint MakeFootprint(const std::array<Vector3, 8>& corners) {
    std::array<Vector3, 8> p = corners;
    std::sort(p.begin(), p.end(),
              [](Vector3 a, Vector3 b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
    auto turn = [](Vector3 o, Vector3 a, Vector3 b) {
        return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
    };
    std::array<Vector3, 16> hull;
    int k = 0;
    for (int i = 0; i < 8; ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
        hull[k++] = p[i];
    }
    for (int i = 6, lower = k + 1; i >= 0; --i) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
        hull[k++] = p[i];
    }
    Footprint f;
    f.minY = f.maxY = corners[0].y;
    for (const Vector3& c : corners) {
        f.minY = std::min(f.minY, c.y);
        f.maxY = std::max(f.maxY, c.y);
    }
    for (int i = 0; i + 1 < k; ++i) f.verts.insert(f.verts.end(), {hull[i].x, 0, hull[i].z});
    return f;
}

Geometry MakeGeometry(const NavBuildInput& in, rcContext* ctx) {
    Geometry g;
    for (const NavBox& box : in.ground)
        AddBox(Corners(box, box.rotation.Normalized()), box.center, &g);
    int groundTris = static_cast<int>(g.tris.size() / 3);
    g.areas.assign(groundTris, RC_NULL_AREA);
    rcMarkWalkableTriangles(ctx, in.maxSlope, g.verts.data(), static_cast<int>(g.verts.size() / 3),
                            g.tris.data(), groundTris, g.areas.data());
    for (const NavBox& box : in.obstacles) {
        auto corners = Corners(box, box.rotation.Normalized());
        AddBox(corners, box.center, &g);
        g.footprints.push_back(MakeFootprint(corners));
    }
    g.areas.resize(g.tris.size() / 3, RC_NULL_AREA);
    return g;
}

struct Cells {
    int height, climb, radius;
};

// Heightfield to compact heightfield with obstacles unwalkable and the radius eroded.
bool Voxelise(const NavBuildInput& in, const Geometry& g, Cells cells, rcContext* ctx,
              RecastPtr<rcCompactHeightfield>* out, std::string* error) {
    float bmin[3], bmax[3];
    int nverts = static_cast<int>(g.verts.size() / 3), w = 0, h = 0;
    rcCalcBounds(g.verts.data(), nverts, bmin, bmax);
    // Counted in double before any conversion to int: a far or huge box must not wrap the
    // count negative past the limit (nor reach the rasteriser's own conversions).
    const auto span = [&](int axis, float size) {
        return (double(bmax[axis]) - bmin[axis]) / size;
    };
    const double across = span(0, in.cellSize), along = span(2, in.cellSize);
    if (!(across <= kMaxGridCells && along <= kMaxGridCells)) {
        *error = Format("the level spans %g x %g cells (limit 4096 a side): raise cellSize", across,
                        along);
        return false;
    }
    if (const double high = span(1, in.cellHeight); !(high <= RC_SPAN_MAX_HEIGHT)) {
        *error = Format("the level spans %g cells of height (limit %g): raise cellHeight", high,
                        RC_SPAN_MAX_HEIGHT);
        return false;
    }
    rcCalcGridSize(bmin, bmax, in.cellSize, &w, &h);
    RecastPtr<rcHeightfield> hf(rcAllocHeightfield());
    if (!hf || !rcCreateHeightfield(ctx, *hf, w, h, bmin, bmax, in.cellSize, in.cellHeight) ||
        !rcRasterizeTriangles(ctx, g.verts.data(), nverts, g.tris.data(), g.areas.data(),
                              static_cast<int>(g.areas.size()), *hf, cells.climb)) {
        *error = "out of memory while rasterising";
        return false;
    }
    rcFilterLedgeSpans(ctx, cells.height, cells.climb, *hf);
    rcFilterWalkableLowHeightSpans(ctx, cells.height, *hf);
    out->reset(rcAllocCompactHeightfield());
    if (!*out || !rcBuildCompactHeightfield(ctx, cells.height, cells.climb, *hf, **out)) {
        *error = "out of memory while compacting the heightfield";
        return false;
    }
    for (const Footprint& f : g.footprints) {
        rcMarkConvexPolyArea(ctx, f.verts.data(), static_cast<int>(f.verts.size() / 3),
                             f.minY - in.cellHeight, f.maxY + in.cellHeight, RC_NULL_AREA, **out);
    }
    if (cells.radius > 0 && !rcErodeWalkableArea(ctx, cells.radius, **out)) {
        *error = "out of memory while eroding by the agent radius";
        return false;
    }
    return true;
}

bool Polygonise(const NavBuildInput& in, rcCompactHeightfield& chf, rcContext* ctx,
                RecastPtr<rcPolyMesh>* mesh, RecastPtr<rcPolyMeshDetail>* detail,
                std::string* error) {
    RecastPtr<rcContourSet> contours(rcAllocContourSet());
    mesh->reset(rcAllocPolyMesh());
    detail->reset(rcAllocPolyMeshDetail());
    int maxEdge = static_cast<int>(kEdgeMaxLength / in.cellSize);
    if (!contours || !*mesh || !*detail || !rcBuildDistanceField(ctx, chf) ||
        !rcBuildRegions(ctx, chf, 0, kMinRegionSide * kMinRegionSide,
                        kMergeRegionSide * kMergeRegionSide) ||
        !rcBuildContours(ctx, chf, kEdgeMaxError, maxEdge, *contours) ||
        !rcBuildPolyMesh(ctx, *contours, kVertsPerPoly, **mesh)) {
        *error = "could not trace the walkable area into polygons";
        return false;
    }
    if ((*mesh)->npolys == 0) {
        *error =
            "no walkable area: the ground is steeper than maxSlope, covered by obstacles "
            "or narrower than twice agentRadius";
        return false;
    }
    if (!rcBuildPolyMeshDetail(ctx, **mesh, chf, in.cellSize * 6, in.cellHeight, **detail)) {
        *error = "could not build the height detail of the polygons";
        return false;
    }
    for (int i = 0; i < (*mesh)->npolys; ++i) (*mesh)->flags[i] = 1;
    return true;
}

dtNavMesh* MakeNavMesh(const NavBuildInput& in, const rcPolyMesh& m, const rcPolyMeshDetail& d,
                       std::string* error) {
    dtNavMeshCreateParams p{};
    p.verts = m.verts;
    p.vertCount = m.nverts;
    p.polys = m.polys;
    p.polyFlags = m.flags;
    p.polyAreas = m.areas;
    p.polyCount = m.npolys;
    p.nvp = m.nvp;
    p.detailMeshes = d.meshes;
    p.detailVerts = d.verts;
    p.detailVertsCount = d.nverts;
    p.detailTris = d.tris;
    p.detailTriCount = d.ntris;
    p.walkableHeight = in.agentHeight;
    p.walkableRadius = in.agentRadius;
    p.walkableClimb = in.maxClimb;
    rcVcopy(p.bmin, m.bmin);
    rcVcopy(p.bmax, m.bmax);
    p.cs = m.cs;
    p.ch = m.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&p, &data, &size)) {
        *error =
            Format("the mesh has too many vertices (%g) for one tile: raise cellSize", m.nverts);
        return nullptr;
    }
    dtNavMesh* mesh = dtAllocNavMesh();
    if (!mesh || dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
        dtFree(data);
        dtFreeNavMesh(mesh);
        *error = "could not load the navigation mesh tile";
        return nullptr;
    }
    return mesh;
}

void SetAvoidance(dtCrowd* crowd) {
    dtObstacleAvoidanceParams p = *crowd->getObstacleAvoidanceParams(0);
    p.velBias = 0.5f;
    p.adaptiveDivs = 5;
    p.adaptiveRings = 2;
    p.adaptiveDepth = 2;
    crowd->setObstacleAvoidanceParams(0, &p);
}

// On the final approach an agent steers straight at its goal: avoiding walls would turn it
// off a goal beside one, and keeping apart from neighbours would hold it where the push from
// an agent standing near the goal balances its slowing pull toward it, short of the goal for
// good. Overlapping bodies are still pushed apart by the crowd's collision step.
dtCrowdAgentParams CrowdParams(const NavAgentParams& a, bool avoid) {
    float radius = std::max(a.radius, 0.0f);
    float reach = std::max(radius, 0.1f);
    dtCrowdAgentParams p{};
    p.radius = radius;
    p.height = std::max(a.height, 0.01f);
    p.maxAcceleration = std::max(a.acceleration, 0.0f);
    p.maxSpeed = std::max(a.speed, 0.0f);
    p.collisionQueryRange = reach * 8;
    p.pathOptimizationRange = reach * 30;
    p.separationWeight = 2;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    (avoid ? DT_CROWD_SEPARATION | DT_CROWD_OBSTACLE_AVOIDANCE : 0);
    return p;
}

}  // namespace

void NavWorld::Deleter::operator()(dtCrowd* p) const { dtFreeCrowd(p); }
void NavWorld::Deleter::operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
void NavWorld::Deleter::operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }

NavWorld::NavWorld() = default;
NavWorld::~NavWorld() = default;

bool NavWorld::Build(const NavBuildInput& in, std::string* error) {
    std::string message = CheckInput(in);
    auto fail = [&] {
        if (error) *error = "navigation build: " + message;
        return false;
    };
    if (!message.empty()) return fail();
    rcContext ctx(false);
    Geometry geometry = MakeGeometry(in, &ctx);
    Cells cells{static_cast<int>(std::ceil(in.agentHeight / in.cellHeight)),
                static_cast<int>(std::floor(in.maxClimb / in.cellHeight)),
                static_cast<int>(std::ceil(in.agentRadius / in.cellSize))};
    RecastPtr<rcCompactHeightfield> chf;
    RecastPtr<rcPolyMesh> polys;
    RecastPtr<rcPolyMeshDetail> detail;
    if (!Voxelise(in, geometry, cells, &ctx, &chf, &message) ||
        !Polygonise(in, *chf, &ctx, &polys, &detail, &message)) {
        return fail();
    }
    std::unique_ptr<dtNavMesh, Deleter> mesh(MakeNavMesh(in, *polys, *detail, &message));
    if (!mesh) return fail();
    std::unique_ptr<dtNavMeshQuery, Deleter> query(dtAllocNavMeshQuery());
    std::unique_ptr<dtCrowd, Deleter> crowd(dtAllocCrowd());
    if (!query || !crowd || dtStatusFailed(query->init(mesh.get(), kQueryNodes)) ||
        !crowd->init(in.maxAgents, kCrowdGridRadius, mesh.get())) {
        message = "out of memory while setting up the crowd";
        return fail();
    }
    SetAvoidance(crowd.get());

    crowd_.reset();  // the crowd and the query refer to the old mesh: they go first
    query_ = std::move(query);
    mesh_ = std::move(mesh);
    crowd_ = std::move(crowd);
    Reset(in);
    return true;
}

void NavWorld::Reset(const NavBuildInput& in) {
    agents_.assign(in.maxAgents, Agent{});
    agentCount_ = 0;
    snapDistance_ = in.maxSnapDistance;
    snapHeight_ = in.agentHeight + in.maxClimb;
    faceMargin_ = in.cellSize;
    ground_.clear();
    for (const NavBox& box : in.ground) ground_.push_back(TopFace(box));
}

NavWorld::GroundFace NavWorld::TopFace(const NavBox& box) {
    Quaternion q = box.rotation.Normalized();
    std::array<Vector3, 3> axes{q * Vector3::Right(), q * Vector3::Up(), q * Vector3::Forward()};
    std::array<float, 3> half{box.size.x * 0.5f, box.size.y * 0.5f, box.size.z * 0.5f};
    int up = 0;
    for (int i = 1; i < 3; ++i) {
        if (std::fabs(axes[i].y) > std::fabs(axes[up].y)) up = i;
    }
    GroundFace f;
    f.normal = axes[up].y >= 0 ? axes[up] : -axes[up];
    f.center = box.center + f.normal * half[up];
    f.u = axes[(up + 1) % 3];
    f.v = axes[(up + 2) % 3];
    f.halfU = half[(up + 1) % 3];
    f.halfV = half[(up + 2) % 3];
    return f;
}

Vector3 NavWorld::OnGround(const float* p) const {
    Vector3 best{p[0], p[1], p[2]};
    float bestGap = std::numeric_limits<float>::infinity();
    for (const GroundFace& f : ground_) {
        if (f.normal.y < 0.01f) continue;
        float y =
            f.center.y -
            (f.normal.x * (p[0] - f.center.x) + f.normal.z * (p[2] - f.center.z)) / f.normal.y;
        Vector3 d = Vector3{p[0], y, p[2]} - f.center;
        if (std::fabs(Dot(d, f.u)) > f.halfU + faceMargin_ ||
            std::fabs(Dot(d, f.v)) > f.halfV + faceMargin_) {
            continue;
        }
        if (float gap = std::fabs(y - p[1]); gap < bestGap) {
            bestGap = gap;
            best.y = y;
        }
    }
    return best;
}

bool NavWorld::Snap(Vector3 point, float* onMesh, std::uint32_t* poly) const {
    if (!query_ || !Finite(point)) return false;
    const float center[3] = {point.x, point.y, point.z};
    const float extents[3] = {snapDistance_, snapHeight_, snapDistance_};
    dtPolyRef ref = 0;
    query_->findNearestPoly(center, extents, crowd_->getFilter(0), &ref, onMesh);
    if (!ref || dtVdist2DSqr(center, onMesh) > snapDistance_ * snapDistance_ + kEpsilon) {
        return false;
    }
    *poly = ref;
    return true;
}

bool NavWorld::SamplePosition(Vector3 point, Vector3* onMesh) const {
    float p[3];
    std::uint32_t poly = 0;
    if (!Snap(point, p, &poly)) return false;
    *onMesh = OnGround(p);
    return true;
}

NavWorld::Agent* NavWorld::Find(NavAgentHandle h) {
    return const_cast<Agent*>(static_cast<const NavWorld*>(this)->Find(h));
}

const NavWorld::Agent* NavWorld::Find(NavAgentHandle h) const {
    if (h.generation == 0 || h.index >= agents_.size()) return nullptr;
    const Agent& a = agents_[h.index];
    return a.generation == h.generation ? &a : nullptr;
}

bool NavWorld::IsValid(NavAgentHandle h) const { return Find(h) != nullptr; }

NavAgentHandle NavWorld::AddAgent(Vector3 position, const NavAgentParams& params,
                                  std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "navigation agent: " + why;
        return NavAgentHandle{};
    };
    if (!crowd_) return fail("there is no navigation mesh");
    float p[3];
    std::uint32_t poly = 0;
    if (!Snap(position, p, &poly)) {
        return fail(Format("(%g, %g, %g) is not near the navigation mesh", position.x, position.y,
                           position.z));
    }
    dtCrowdAgentParams crowdParams = CrowdParams(params, true);
    int index = crowd_->addAgent(p, &crowdParams);
    if (index < 0) return fail(Format("all %g agent slots are in use", agents_.size()));
    Agent& a = agents_[index];
    a = Agent{};
    a.generation = ++lastGeneration_ == 0 ? ++lastGeneration_ : lastGeneration_;
    a.params = params;
    a.position = OnGround(p);
    ++agentCount_;
    return {static_cast<std::uint32_t>(index), a.generation};
}

void NavWorld::RemoveAgent(NavAgentHandle h) {
    Agent* a = Find(h);
    if (!a) return;
    crowd_->removeAgent(static_cast<int>(h.index));
    a->generation = 0;
    --agentCount_;
}

void NavWorld::ApplyParams(int index, const Agent& a) {
    dtCrowdAgentParams crowdParams = CrowdParams(a.params, !a.finalApproach);
    crowd_->updateAgentParameters(index, &crowdParams);
}

void NavWorld::RequestMove(int index, Agent& a) {
    if (a.finalApproach) {
        a.finalApproach = false;
        ApplyParams(index, a);
    }
    crowd_->requestMoveTarget(index, a.destinationPoly, &a.destination.x);
}

void NavWorld::Halt(int index, bool atOnce) {
    const float zero[3] = {0, 0, 0};
    crowd_->requestMoveVelocity(index, zero);
    if (!atOnce) return;
    dtCrowdAgent* ag = crowd_->getEditableAgent(index);
    dtVset(ag->vel, 0, 0, 0);
    dtVset(ag->nvel, 0, 0, 0);
    dtVset(ag->dvel, 0, 0, 0);
}

bool NavWorld::SetDestination(NavAgentHandle h, Vector3 point) {
    Agent* a = Find(h);
    float p[3];
    std::uint32_t poly = 0;
    if (!a || !Snap(point, p, &poly)) return false;
    if (a->hasDestination && poly == a->destinationPoly &&
        dtVdistSqr(p, &a->destination.x) <= kSameGoal * kSameGoal) {
        return true;
    }
    a->destination = {p[0], p[1], p[2]};
    a->destinationPoly = poly;
    a->hasDestination = true;
    a->arrived = false;
    a->remaining = kNoPath;
    if (!a->stopped) RequestMove(static_cast<int>(h.index), *a);
    return true;
}

void NavWorld::Stop(NavAgentHandle h) {
    Agent* a = Find(h);
    if (!a || a->stopped) return;
    a->stopped = true;
    Halt(static_cast<int>(h.index), false);
}

void NavWorld::Resume(NavAgentHandle h) {
    Agent* a = Find(h);
    if (!a || !a->stopped) return;
    a->stopped = false;
    if (a->hasDestination) RequestMove(static_cast<int>(h.index), *a);
}

void NavWorld::ResetPath(NavAgentHandle h) {
    Agent* a = Find(h);
    if (!a) return;
    a->hasDestination = false;
    a->arrived = false;
    a->remaining = kNoPath;
    Halt(static_cast<int>(h.index), false);
}

bool NavWorld::Warp(NavAgentHandle h, Vector3 position) {
    Agent* a = Find(h);
    float p[3];
    std::uint32_t poly = 0;
    if (!a || !Snap(position, p, &poly)) return false;
    // The crowd has no teleport; this resets the agent the way adding it does.
    int index = static_cast<int>(h.index);
    dtCrowdAgent* ag = crowd_->getEditableAgent(index);
    ag->corridor.reset(poly, p);
    ag->boundary.reset();
    ag->partial = false;
    ag->topologyOptTime = 0;
    ag->targetReplanTime = 0;
    ag->nneis = 0;
    ag->ncorners = 0;
    ag->desiredSpeed = 0;
    ag->state = DT_CROWDAGENT_STATE_WALKING;
    dtVcopy(ag->npos, p);
    Halt(index, true);
    a->position = OnGround(p);
    if (a->hasDestination) {
        a->remaining = kNoPath;
        if (!a->stopped) RequestMove(index, *a);
    }
    return true;
}

void NavWorld::SetParams(NavAgentHandle h, const NavAgentParams& params) {
    Agent* a = Find(h);
    if (!a) return;
    a->params = params;
    ApplyParams(static_cast<int>(h.index), *a);
}

void NavWorld::SetRotation(NavAgentHandle h, const Quaternion& rotation) {
    Agent* a = Find(h);
    if (!a) return;
    Vector3 forward = rotation * Vector3::Forward();
    if (forward.x * forward.x + forward.z * forward.z < kEpsilon) return;
    a->yaw = std::atan2(forward.x, forward.z) * kRad2Deg;
}

NavAgentParams NavWorld::Params(NavAgentHandle h) const {
    const Agent* a = Find(h);
    return a ? a->params : NavAgentParams{};
}

Vector3 NavWorld::Position(NavAgentHandle h) const {
    const Agent* a = Find(h);
    return a ? a->position : Vector3::Zero();
}

Quaternion NavWorld::Rotation(NavAgentHandle h) const {
    const Agent* a = Find(h);
    return a ? Quaternion::Euler(0, a->yaw, 0) : Quaternion::Identity();
}

Vector3 NavWorld::Velocity(NavAgentHandle h) const {
    if (!Find(h)) return Vector3::Zero();
    const float* v = crowd_->getAgent(static_cast<int>(h.index))->vel;
    return {v[0], v[1], v[2]};
}

Vector3 NavWorld::Destination(NavAgentHandle h) const {
    const Agent* a = Find(h);
    return a && (a->hasDestination || a->arrived) ? OnGround(&a->destination.x) : Vector3::Zero();
}

float NavWorld::RemainingDistance(NavAgentHandle h) const {
    const Agent* a = Find(h);
    return a ? a->remaining : kNoPath;
}

bool NavWorld::HasPath(NavAgentHandle h) const {
    const Agent* a = Find(h);
    return a && a->hasDestination;
}

bool NavWorld::PathPending(NavAgentHandle h) const {
    const Agent* a = Find(h);
    if (!a || !a->hasDestination || a->stopped) return false;
    unsigned char state = crowd_->getAgent(static_cast<int>(h.index))->targetState;
    return state == DT_CROWDAGENT_TARGET_REQUESTING ||
           state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

bool NavWorld::IsStopped(NavAgentHandle h) const {
    const Agent* a = Find(h);
    return a && a->stopped;
}

void NavWorld::Update(float dt) {
    if (!crowd_ || !(dt > 0)) return;
    crowd_->update(dt, nullptr);
    for (int i = 0; i < static_cast<int>(agents_.size()); ++i) {
        Agent& a = agents_[i];
        if (a.generation == 0) continue;
        const dtCrowdAgent* ag = crowd_->getAgent(i);
        a.position = OnGround(ag->npos);
        UpdateArrival(i, a);
        Turn(a, {ag->vel[0], ag->vel[1], ag->vel[2]}, dt);
    }
}

void NavWorld::UpdateArrival(int index, Agent& a) {
    if (!a.hasDestination || a.stopped) return;
    const dtCrowdAgent* ag = crowd_->getAgent(index);
    if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) {
        a.hasDestination = false;
        a.remaining = kNoPath;
        return;
    }
    if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) return;
    // Corners run from the agent toward the end of its corridor, at most four of them.
    const float* from = ag->npos;
    float left = 0;
    for (int c = 0; c < ag->ncorners; ++c) {
        left += dtVdist(from, &ag->cornerVerts[c * 3]);
        from = &ag->cornerVerts[c * 3];
    }
    bool atEnd = ag->ncorners == 0 || (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END);
    if (!atEnd || ag->ncorners == 0) left += dtVdist(from, ag->corridor.getTarget());
    a.remaining = left;
    if (atEnd && !a.finalApproach && left <= 2 * a.params.radius) {
        a.finalApproach = true;
        ApplyParams(index, a);
    }
    if (atEnd && left <= std::max(a.params.stoppingDistance, kArriveTolerance)) {
        a.hasDestination = false;
        a.arrived = true;
        Halt(index, true);
    }
}

void NavWorld::Turn(Agent& a, Vector3 velocity, float dt) {
    if (velocity.x * velocity.x + velocity.z * velocity.z < kMinTurnSpeed * kMinTurnSpeed) return;
    float target = std::atan2(velocity.x, velocity.z) * kRad2Deg;
    float step = std::max(a.params.angularSpeed, 0.0f) * dt;
    a.yaw = Repeat(a.yaw + Clamp(DeltaAngle(a.yaw, target), -step, step), 360.0f);
}

}  // namespace pf
