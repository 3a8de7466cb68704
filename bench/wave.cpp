// One whole frame of the defence loop: N enemies (body, trigger, health bar that faces the
// camera and hides itself) walk at 3 units/s towards a target that circles the origin at
// radius 5 and 0.5 rad/s; 10 plugged machine guns on a circle of radius 16, facing outward,
// with a range of 12 and a sector of ±22.5°, fire pooled bullets at them from one station
// whose box never runs dry. An enemy that dies or arrives comes back on a ring 20 to 60
// units from the target. Each benchmark iteration is one frame of exactly one physics step
// (0.02 s): physics-step hooks, the collision step and its events, frame hooks, routines,
// tweens, late-frame hooks and deferred work.
//
// Counters per frame: trigger enters and exits of the collision world, shots, kills, and
// heap allocations (counted by a global operator new), after a warm-up of 30 s of play.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/object_pooler.h"
#include "defence/ammo_link.h"
#include "defence/bullet.h"
#include "defence/enemy.h"
#include "defence/health.h"
#include "defence/machine_gun.h"
#include "feedback/audio_system.h"
#include "platform/audio/audio.h"
#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/motion/rope.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/widgets.h"
#include "platform/scene/scene.h"
#include "stacking/drop_area.h"
#include "ui/currency_counters.h"

#include "counting_new.h"

namespace {

using pf::SceneObject;
using pf::Vector3;

constexpr float kStep = 0.02f;
// The target moves at 5 x 0.5 = 2.5 units/s, slower than the enemies' 3, so an enemy behind it can
// still catch up.
constexpr float kTargetRadius = 5, kTargetSpeed = 0.5f;  // units, radians per second
constexpr float kWalkSpeed = 3;                          // units per second
constexpr float kRingNear = 20, kRingFar = 60;           // units from the target
constexpr float kArrived = 1.5f;                         // units from the target
constexpr int kGuns = 10;
constexpr float kGunCircle = 16, kGunRange = 12, kGunSector = 22.5f;
constexpr float kWarmSeconds = 30;
constexpr int kEnemyLayer = 8;  // enemies' triggers do not meet one another

// Moves the target around its circle and brings back enemies that died or arrived.
class WaveDriver : public pf::Component {
public:
    // Holds every enemy of the pool, filled by Wave's constructor, so an enemy that is switched
    // off stays within the driver's reach.
    std::vector<pf::Ref<EnemyScript>> enemies;
    pf::Ref<SceneObject> target;
    // Counts enemies found switched off in the late frame; arrivals are not included.
    uint64_t kills = 0;

    void OnFrame() override {
        // The angle comes from the scene's time and is not summed frame by frame, so no error
        // builds up. At time 0 the target is at {5, 0, 0}, and a lap takes about 12.6 s.
        const float a = float(pf::Time::TimeSinceStart()) * kTargetSpeed;
        target->SetPosition({kTargetRadius * std::cos(a), 0, kTargetRadius * std::sin(a)});
    }
    // After the guns' frame: a gun has dropped an enemy that died before it comes back.
    void OnLateFrame() override {
        const Vector3 centre = target->Position();
        for (const pf::Ref<EnemyScript>& ref : enemies) {
            EnemyScript& enemy = *ref;
            SceneObject& o = enemy.Owner();
            // An arrival is switched back on within the same call, so an enemy found inactive here
            // was switched off by something else since the last pass, and that is taken as a kill.
            if (!o.ActiveSelf()) {
                ++kills;
                Respawn(enemy, centre);
            } else if (pf::Distance(o.Position(), centre) < kArrived) {
                // Respawn ends by switching the object on. Switching it off first gives an arrival
                // the same off and on cycle as an enemy that died.
                o.SetActive(false);
                Respawn(enemy, centre);
            }
        }
    }
    // Expects an inactive object: it is moved first and switched on afterwards, so it becomes
    // active at its new place and not where it fell.
    void Respawn(EnemyScript& enemy, Vector3 centre) {
        pf::Random& rng = pf::Rng();
        const float angle = rng.Range(0.0f, 2 * pf::kPi);
        // The radius is drawn evenly, not by area, so enemies are denser near the inner edge: half
        // of them land between 20 and 40 units, which is only 3/8 of the ring's area.
        const float r = rng.Range(kRingNear, kRingFar);
        SceneObject& o = enemy.Owner();
        o.SetPositionAndRotation(centre + Vector3{r * std::cos(angle), 0, r * std::sin(angle)},
                                 pf::Quaternion::Euler(0, rng.Range(0.0f, 360.0f), 0));
        o.SetActive(true);
        enemy.SetEnemy(nullptr, 10);
    }
};

// Builds the whole scene in its constructor and then advances it one frame at a time. The two
// pointers refer to components on objects of the scene member, so they must not be used after the
// Wave is gone.
struct Wave {
    pf::Scene scene;
    WaveDriver* driver = nullptr;
    AmmoManager* station = nullptr;

    // Returns the object inactive, so the caller can add components and fill in links before it
    // goes live. The caller must switch it on; the pool templates are left off.
    SceneObject* Make(const char* name, Vector3 at = {}, SceneObject* parent = nullptr) {
        SceneObject* o = scene.CreateObject(name, parent);
        o->SetActive(false);
        o->SetPosition(at);
        return o;
    }
    static pf::SphereCollider* Trigger(SceneObject* o, float radius) {
        auto* t = o->AddComponent<pf::SphereCollider>();
        t->isTrigger = true;
        t->radius = radius;
        return t;
    }
    // The script sits on the owner and the slider on a canvas below it. The one flag sets both
    // camera facing and hiding: enemies pass true, guns false.
    HealthScript* Bar(SceneObject* owner, bool facing) {
        SceneObject* visuals = scene.CreateObject("Visuals", owner);
        visuals->AddComponent<pf::Canvas>()->space = pf::CanvasSpace::World;
        auto* bar = owner->AddComponent<HealthScript>();
        bar->HealthBar = scene.CreateObject("Slider", visuals)->AddComponent<pf::Slider>();
        bar->LookAtCamera = facing;
        bar->AutoHide = facing;
        bar->ShowDelay = 2;
        return bar;
    }

    // The order matters: the pools must exist before the enemy queue is read, and the station
    // before the guns, because each gun plugs into it as it is built.
    explicit Wave(int count) {
        // Must equal the time that Frame passes. With 0.01 here, a frame of 0.02 s would cover two
        // physics steps.
        scene.Clock().fixedDeltaTime = kStep;
        pf::Physics::IgnoreLayerCollision(kEnemyLayer, kEnemyLayer);
        Camera();
        Pools(count);
        SceneObject* target = scene.CreateObject("Target");
        Station();
        for (int i = 0; i < kGuns; ++i) Gun(2 * pf::kPi * float(i) / kGuns);
        SceneObject* d = Make("Driver");
        driver = d->AddComponent<WaveDriver>();
        // Set before the driver is switched on, since both of its hooks follow this link without a
        // check.
        driver->target = target;
        d->SetActive(true);
        // Relies on Pools having switched the pooler on, with its pools marked to start at Awake.
        // A missing tag would make at() throw.
        const PoolQueue& queue = ObjectPooler::Instance->poolDictionary.at("Enemy");
        for (size_t i = 0; i < queue.Size(); ++i) {
            // The enemies are read in place and never taken out of the queue; from here on the
            // driver alone brings them back. The target is given to each copy because it is
            // created after the template has been pooled.
            auto* enemy = queue.At(i)->GetComponent<EnemyScript>();
            enemy->Target = target;
            driver->enemies.emplace_back(enemy);
            driver->Respawn(*enemy, {});
        }
    }

    void Camera() {
        SceneObject* o = scene.CreateObject("Camera");
        o->SetPosition({0, 40, -30});
        o->SetEulerAngles({50, 0, 0});
        o->AddComponent<pf::Camera>();
        SceneObject* audio = Make("Audio");
        // Maps the sound name Shoot to the clip WaveShoot, which the benchmark loads before it
        // constructs the Wave.
        audio->AddComponent<AudioSystem>()->Audios = {{"Shoot", "WaveShoot", 1, 1}};
        audio->SetActive(true);
    }

    SceneObject* EnemyTemplate() {
        SceneObject* o = Make("Enemy");
        o->SetTag("Enemy");
        o->SetLayer(kEnemyLayer);
        auto* body = o->AddComponent<pf::RigidBody>();
        // Nothing in this scene serves as a floor, so gravity would have nothing to stop a fall.
        body->useGravity = false;
        body->constraints = pf::BodyConstraints(pf::kFreezeRotation);
        // Raised by its own radius, so the sphere spans heights 0 to 1 and touches the plane the
        // enemy walks on.
        Trigger(o, 0.5f)->center = {0, 0.5f, 0};
        auto* enemy = o->AddComponent<EnemyScript>();
        // Divides out the script's own factor, so that the product of the two is the walking
        // speed: a factor of 2 would give 1.5 here. The factor must not be zero.
        enemy->MovementSpeed = kWalkSpeed / enemy->RotationMultiplayer;
        SceneObject* barObject = scene.CreateObject("Health", o);
        barObject->SetLocalPosition({0, 2, 0});
        HealthScript* bar = Bar(barObject, true);
        // The bar and the enemy refer to each other: the bar's Dead list calls the enemy's
        // operation of that name, and healthScript leads back to the bar.
        bar->Dead.Add(pf::Ref<pf::Object>(enemy), "Dead");
        enemy->healthScript = bar;
        return o;
    }

    // Only the enemy pool grows with the benchmark's argument; bullets, effects and numbers keep
    // fixed sizes at every enemy count.
    void Pools(int enemies) {
        SceneObject* bullet = Make("Bullet");
        bullet->AddComponent<pf::RigidBody>()->isKinematic = true;
        Trigger(bullet, 0.2f);
        bullet->AddComponent<BulletScript>();
        SceneObject* number = Make("Number");
        number->AddComponent<pf::Canvas>()->space = pf::CanvasSpace::World;
        number->AddComponent<ShowScore>()->_Text = number->AddComponent<pf::TextLabel>();
        SceneObject* o = Make("Pooler");
        auto* pooler = o->AddComponent<ObjectPooler>();
        auto add = [&](const char* tag, SceneObject* original, int size) {
            pooler->Pools.push_back({.tag = tag,
                                     .Template = original,
                                     .size = size,
                                     .Parent = {},
                                     .StartT = StartingTime::Awake});
        };
        add("Enemy", EnemyTemplate(), enemies);
        add("Bullet", bullet, 120);
        add("Muzzle", Make("Muzzle"), 40);
        add("Hit", Make("Hit"), 60);
        add("+1", number, 60);
        // The pooler goes live only after all five pools are listed, because they are marked to be
        // filled at Awake.
        o->SetActive(true);
    }

    // One box and rounds enough for the whole run; the cable's ends stay at the station.
    void Station() {
        SceneObject* o = Make("Station", {0, 0, -3});
        auto* area = o->AddComponent<DropArea>();
        area->Bricks.emplace_back(scene.CreateObject("Box"));
        area->Bricks.emplace_back(scene.CreateObject("Box"));
        station = o->AddComponent<AmmoManager>();
        station->_DropArea = area;
        // One billion still fits a 32-bit int, whose limit is about 2.147 billion; the benchmark
        // reads the ammo count into an int.
        station->MaxAmmoCount = 1'000'000'000;
        station->ReloadTime = 0;
        station->Pin0 = scene.CreateObject("Pin0", o);
        // Unlike Pin0, this pin is a root object and not a child of the station, so it becomes
        // active at once while the station is still off.
        SceneObject* pin = Make("Pin1", {0, 0.5f, -2});
        pin->AddComponent<pf::RigidBody>()->isKinematic = true;
        Trigger(pin, 0.3f);
        pin->AddComponent<PinTrigger>()->_ammoManager = station;
        pin->SetActive(true);
        auto* rope = o->AddComponent<pf::Rope>();
        rope->start = station->Pin0;
        rope->end = pin;
        station->RopeScript = rope;
        station->Pin1 = pin;
        // Switched on last, when the drop area, both pins and the rope are linked.
        o->SetActive(true);
    }

    // The gun at angle 0 stands at {16, 0, 0} and looks along +x, so its range ends at x = 28. The
    // next one is 36 degrees further round the circle.
    void Gun(float angle) {
        const Vector3 out{std::cos(angle), 0, std::sin(angle)};
        SceneObject* o = Make("Gun", out * kGunCircle);
        o->SetRotation(pf::Quaternion::LookRotation(out));
        // The trigger's radius and MaxTargetDistance come from the same constant, so the two
        // limits stay equal when the range is changed.
        Trigger(o, kGunRange);
        auto* gun = o->AddComponent<MachinGunScript>();
        gun->MaxTargetDistance = kGunRange;
        gun->DettectAngle = kGunSector;
        SceneObject* sway = scene.CreateObject("Sway", o);
        gun->AngleHolder = sway;
        SceneObject* head = scene.CreateObject("Head", sway);
        head->SetLocalPosition({0, 1, 0});
        gun->HeadHolder = head;
        gun->GunHead = scene.CreateObject("Barrel", head);
        gun->Nuzzel = scene.CreateObject("Muzzle", head);
        // Muzzle and barrel hang below the head, and the head below the sway object, so they
        // follow any turn of either. At rest the first gun's muzzle is at {17, 1, 0}.
        gun->Nuzzel->SetLocalPosition({0, 0, 1});
        SceneObject* area = scene.CreateObject("Area", o);
        gun->AreaHolder = area;
        for (const char* side : {"Left", "Right"}) {
            gun->AwareAreas.emplace_back(scene.CreateObject(side, area)->AddComponent<pf::Image>());
        }
        SceneObject* body = scene.CreateObject("Body", o);
        body->SetTag("MachineGun");
        gun->MainGunCollider = body->AddComponent<pf::BoxCollider>();
        gun->_health = Bar(body, false);
        gun->_health->InitHealth = 1'000'000;
        SceneObject* connector = scene.CreateObject("Plug", o);
        connector->SetTag("AmmoConnector");
        Trigger(connector, 0.3f);
        gun->plug = connector->AddComponent<PlugScript>();
        o->SetActive(true);
        // Plugged in after the gun is active, with a station that has already been built.
        gun->plug->Plug(true, station);
    }

    void Frame() { scene.Frame(kStep); }
};

void BM_WaveFrame(benchmark::State& state) {
    pf::SetLogEcho(false);
    std::vector<float> silence(800, 0.0f);
    pf::Audio().LoadClip("WaveShoot", silence, 8000);
    Wave wave(int(state.range(0)));
    // 30 / 0.02 gives 1,500 untimed frames.
    for (int i = 0; i < int(kWarmSeconds / kStep); ++i) wave.Frame();
    pf::PhysicsWorld& world = wave.scene.Service<pf::PhysicsService>().World();
    uint64_t allocated = 0, enters = 0, exits = 0;
    // Ammo and kills run on from the warm-up, so their values are noted here and subtracted at the
    // end.
    const int ammoBefore = wave.station->_AmmoCount;
    const uint64_t killsBefore = wave.driver->kills;
    for (auto _ : state) {
        const uint64_t before = AllocationCount();
        wave.Frame();
        // The count is read right around the frame, which leaves out allocations by the loop
        // itself. The event scan below is not counted but does fall within the measured time.
        allocated += AllocationCount() - before;
        // With one physics step in each frame, reading the list once per frame covers every step.
        for (const pf::PhysicsEvent& e : world.Events()) {
            enters += e.kind == pf::PhysicsEventKind::TriggerEnter;
            exits += e.kind == pf::PhysicsEventKind::TriggerExit;
        }
    }
    auto perFrame = [&](double v) {
        // The library divides the total by the number of iterations: 50 shots in 100 frames show
        // as 0.5.
        return benchmark::Counter(v, benchmark::Counter::kAvgIterations);
    };
    state.counters["allocs"] = perFrame(double(allocated));
    state.counters["enters"] = perFrame(double(enters));
    state.counters["exits"] = perFrame(double(exits));
    // Shots are the drop in the station's ammo, so a refill during the timed frames would lower
    // this figure.
    state.counters["shots"] = perFrame(double(ammoBefore - wave.station->_AmmoCount));
    state.counters["kills"] = perFrame(double(wave.driver->kills - killsBefore));
    // The static pointer would outlive the scene, which is destroyed when this function returns.
    // The run with the next enemy count builds a pooler of its own.
    ObjectPooler::Instance = nullptr;
}

BENCHMARK(BM_WaveFrame)
    ->ArgName("enemies")
    ->Arg(100)
    ->Arg(1'000)
    ->Arg(5'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
