// The load context of an edit names where a refused value sits the way the loader does
// ("Gun:Turret.FireRate: expected a number, got ..."); a failed load may have changed part of
// the field before it stopped, so the value read before the edit is loaded back.
#include "app/field_editing.h"

#include "platform/base/log.h"
#include "platform/scene/component.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/type_info.h"

namespace app {
namespace {

struct EditRefused {
    std::string message;
};

class EditContext : public pf::LoadContext {
public:
    explicit EditContext(std::string where) : path_(std::move(where)) {}
    [[noreturn]] void Fail(const std::string& what) override {
        throw EditRefused{pf::OneLine(path_ + ": " + what)};
    }
    void PushPath(const std::string& segment) override {
        marks_.push_back(path_.size());
        path_ += segment;
    }
    void PopPath() override {
        path_.resize(marks_.back());
        marks_.pop_back();
    }
    void DeferLink(const std::string& link, LinkKind, std::function<void(pf::Object*)>) override {
        Fail("links are edited in the scene file, not here (got " + pf::Quoted(link) + ")");
    }

private:
    std::string path_;
    std::vector<size_t> marks_;
};

std::string FieldPath(const pf::Component& c, const pf::FieldInfo& field) {
    const pf::DumpContext paths(c.GetScene());
    return paths.PathOf(c.Owner()) + ":" + c.Type().Name() + "." + field.Name();
}

}  // namespace

nlohmann::json ReadField(const pf::Component& c, const pf::FieldInfo& field) {
    nlohmann::json out;
    field.Dump(&c, pf::DumpContext(c.GetScene()), out);  // writes out[name]
    return out[field.Name()];
}

bool WriteField(pf::Component& c, const pf::FieldInfo& field, const nlohmann::json& value,
                std::string* error) {
    const nlohmann::json before = ReadField(c, field);
    EditContext ctx(FieldPath(c, field));
    try {
        field.Load(&c, value, ctx);
        return true;
    } catch (const EditRefused& refused) {
        if (error) *error = refused.message;
    }
    try {
        field.Load(&c, before, ctx);
    } catch (const EditRefused&) {
        // What the field dumped it loads; nothing is left to restore otherwise.
    }
    return false;
}

}  // namespace app
