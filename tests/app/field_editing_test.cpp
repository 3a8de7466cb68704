/*
 * Edits fields of live components the way an inspector does, by name and as JSON, and checks what
 * the components hold afterwards. The fixture loads a scene with one object, and its helper looks
 * the field up in the component's type description, writes the value and reads it back. A good
 * value has to show both in the JSON read back and in the C++ member; a refused one has to leave
 * the member as it was.
 */
#include "app/field_editing.h"

#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/render/render.h"
#include "platform/render/widgets.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/type_info.h"

namespace {

using Json = nlohmann::json;

class FieldEditing : public ::testing::Test {
protected:
    void SetUp() override {
        pf::SetLogEcho(false);
        std::string error;
        // The label is given only its text here, so its other fields start at their defaults,
        // which the refusal test counts on.
        ASSERT_TRUE(scene_.LoadJson(R"({"format": 1, "objects": [{"name": "Sign", "components": [
            {"type": "MeshRenderer"}, {"type": "TextLabel", "text": "Shop"}]}]})",
                                    "edit.json", &error))
            << error;
        sign_ = scene_.Roots()[0];
    }
    // Writes `value` into the field and reads it back; "refused: ..." when it is refused.
    Json Edit(pf::Component& c, const char* field, const Json& value) {
        // The field is found by the name used in scene files, from the component's run-time type,
        // so one helper serves labels and meshes alike.
        const pf::FieldInfo* f = c.Type().FindField(field);
        EXPECT_NE(f, nullptr) << field;
        std::string error;
        if (!app::WriteField(c, *f, value, &error)) return "refused: " + error;
        return app::ReadField(c, *f);
    }
    pf::Scene scene_;
    pf::SceneObject* sign_ = nullptr;
};

// Each kind of field the inspector edits goes through its description, with its checks.
TEST_F(FieldEditing, EditsGoThroughTheLoadersDescriptions) {
    auto& label = *sign_->GetComponent<pf::TextLabel>();
    auto& mesh = *sign_->GetComponent<pf::MeshRenderer>();
    // JSON numbers compare by value, so it makes no difference whether 48 comes back as a whole
    // number or as 48.0.
    EXPECT_EQ(Edit(label, "fontSize", 48), 48.0);
    EXPECT_EQ(label.fontSize, 48);
    EXPECT_EQ(Edit(label, "text", "Armoury"), "Armoury");
    EXPECT_EQ(label.text, "Armoury");
    EXPECT_EQ(Edit(label, "alignment", "Right"), "Right");
    EXPECT_EQ(label.alignment, pf::TextAlignment::Right);
    EXPECT_EQ(Edit(label, "color", Json::array({1, 0.5, 0, 1})), Json::array({1, 0.5, 0, 1}));
    EXPECT_EQ(label.color.g, 0.5f);
    EXPECT_EQ(Edit(mesh, "visible", false), false);
    EXPECT_FALSE(mesh.visible);
}

TEST_F(FieldEditing, ARefusedValueKeepsTheFieldAndNamesWhere) {
    auto& label = *sign_->GetComponent<pf::TextLabel>();
    const pf::Color before = label.color;
    // The color's bad part comes third, after two good ones, so the refusal has to hold for the
    // color as a whole.
    const std::pair<const char*, Json> cases[] = {
        {"fontSize", "big"}, {"alignment", "Sideways"}, {"color", Json::array({1, 0, "x", 1})}};
    for (const auto& [field, value] : cases) {
        const Json seen = Edit(label, field, value);
        ASSERT_TRUE(seen.is_string()) << field;
        // A search with rfind from position 0 matches only at the start, so the message has to
        // open with object, component and field, such as "refused: Sign:TextLabel.color"; what
        // follows is left open.
        EXPECT_EQ(seen.get<std::string>().rfind(std::string("refused: Sign:TextLabel.") + field, 0),
                  0u)
            << seen;
    }
    // 36 and Center are the label's defaults, as the scene sets neither.
    EXPECT_EQ(label.fontSize, 36);
    EXPECT_EQ(label.alignment, pf::TextAlignment::Center);
    EXPECT_EQ(label.color.r, before.r);
    EXPECT_EQ(label.color.b, before.b);
}

}  // namespace
