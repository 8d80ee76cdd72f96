/*
 * Drives CScene and CCursor together with fake elements. Scene::Update updates and hit-tests each
 * element, sets the cursor's hovered element from the hits, and then runs the cursor. Scene::Click
 * hit-tests until it finds a hit and clicks that element only in gaze mode; Draw renders the
 * elements, then a visible cursor. The cursor's dwell moves from Idle to Staring to Triggered, and
 * in gaze mode the time summed while Staring clicks the hovered element once it passes
 * m_threshold. FakeElement journals each call so the call order can be checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawing/Camera.h"
#include "drawing/Cursor.h"
#include "drawing/Scene.h"

namespace {

// An element that reports hits on demand and records what the scene asks of it.
struct FakeElement : CSceneElement {
    // Without a journal the element only counts calls and reports hits; the name prefixes each
    // journal entry.
    explicit FakeElement(std::vector<std::string>* journal = nullptr, std::string name = "")
        : journal(journal), name(std::move(name)) {}
    void Update(double) override {
        ++updates;
        Note("update");
    }
    void Render(ID3D11DeviceContext*, const DirectX::SimpleMath::Matrix*) override {
        Note("render");
    }
    void Click() override {
        ++clicks;
        Note("click");
    }
    bool HitTest(DirectX::XMFLOAT3) override {
        Note("hit");
        return hit;
    }
    void Note(const char* call) {
        if (journal) journal->push_back(name + "." + call);
    }

    std::vector<std::string>* journal;
    std::string name;
    bool hit = false;
    int updates = 0;
    int clicks = 0;
};

class SceneTest : public testing::Test {
protected:
    // Scene and cursor are linked both ways by hand, and the cursor looks down -z. Pointer mode is
    // the starting mode; tests switch to gaze mode by clearing m_pointerMode.
    SceneTest() : scene(nullptr) {
        scene.m_cursor = &cursor;
        cursor.m_scene = &scene;
        cursor.SetDirection({0, 0, -1});
    }
    // Runs gaze-mode updates until the cursor clicks; returns the update's number.
    int UpdatesUntilClick(FakeElement& element, int limit) {
        // Counting starts at 1, so a return of 0 means no click within limit updates; each update
        // advances 0.016 s.
        for (int i = 1; i <= limit; ++i) {
            int before = element.clicks;
            scene.Update(0.016);
            if (element.clicks != before) return i;
        }
        return 0;
    }

    CScene scene;
    CCursor cursor;
};

TEST_F(SceneTest, UpdateWithoutElementsStillRunsTheCursor) {
    cursor.m_state = Staring;
    scene.Update(0.016);
    EXPECT_EQ(cursor.m_hovered, nullptr);
    EXPECT_EQ(cursor.m_state, Idle);  // pointer mode, nothing hovered
}

TEST_F(SceneTest, HoverFollowsTheLatestHitTest) {
    FakeElement panel;
    scene.m_elements.insert(&panel);
    panel.hit = true;
    scene.Update(0.016);
    EXPECT_EQ(cursor.m_hovered, &panel);
    EXPECT_EQ(panel.updates, 1);
    panel.hit = false;
    scene.Update(0.016);
    EXPECT_EQ(cursor.m_hovered, nullptr);
}

TEST_F(SceneTest, ClickReachesTheElementOnlyInGazeMode) {
    FakeElement panel;
    scene.m_elements.insert(&panel);
    panel.hit = true;
    scene.Click();  // pointer mode: the input manager acts itself
    EXPECT_EQ(cursor.m_hovered, &panel);
    EXPECT_EQ(panel.clicks, 0);

    cursor.m_pointerMode = false;
    scene.Click();
    EXPECT_EQ(panel.clicks, 1);

    panel.hit = false;
    scene.Click();
    EXPECT_EQ(cursor.m_hovered, nullptr);
    EXPECT_EQ(panel.clicks, 1);
}

TEST_F(SceneTest, DrawsElementsThenTheVisibleCursorOnly) {
    std::vector<std::string> journal;
    FakeElement panel(&journal, "panel");
    scene.m_elements.insert(&panel);
    cursor.m_visible = false;  // a hidden cursor returns before touching the device
    // Draw needs a camera even though the cursor is hidden; the fake's Render ignores the null
    // context.
    CCamera camera({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    scene.Draw(&camera, nullptr);
    EXPECT_EQ(journal, std::vector<std::string>{"panel.render"});
}

// Update runs and hit-tests every element in the set's order, the last hit winning;
// Click hit-tests in the same order and stops at the first hit.
TEST_F(SceneTest, UpdateKeepsTheLastHitAndClickTheFirst) {
    std::vector<std::string> journal;
    FakeElement one(&journal, "one"), two(&journal, "two"), three(&journal, "three");
    one.hit = three.hit = true;
    // m_elements is a set, so iteration follows the set's order, not the order listed here; the
    // expected journal is built from that iteration order below.
    scene.m_elements = {&one, &two, &three};
    std::vector<FakeElement*> order;
    for (CSceneElement* element : scene.m_elements)
        order.push_back(static_cast<FakeElement*>(element));
    std::vector<FakeElement*> hits;
    for (FakeElement* element : order) {
        if (element->hit) hits.push_back(element);
    }

    scene.Update(0.016);
    std::vector<std::string> expected;
    for (FakeElement* element : order) {
        expected.push_back(element->name + ".update");
        expected.push_back(element->name + ".hit");
    }
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(cursor.m_hovered, hits.back());
    EXPECT_EQ(cursor.m_state, Staring);  // the cursor's own update saw the hover

    journal.clear();
    cursor.m_pointerMode = false;
    scene.Click();
    expected.clear();
    for (FakeElement* element : order) {
        expected.push_back(element->name + ".hit");
        if (element == hits.front()) break;
    }
    // Only that first hit is clicked, after its own hit test.
    expected.push_back(hits.front()->name + ".click");
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(cursor.m_hovered, hits.front());
}

struct DwellCase {
    float thresholdSeconds;
    int clickOnUpdate;
};
// Names the case in test listings (and so in ctest's test names).
void PrintTo(const DwellCase& c, std::ostream* out) { *out << c.thresholdSeconds << " s"; }

class DwellTest : public SceneTest, public testing::WithParamInterface<DwellCase> {};

TEST_P(DwellTest, GazeDwellClicksOnceWhenTheSummedTimeExceedsTheThreshold) {
    FakeElement panel;
    panel.hit = true;
    scene.m_elements.insert(&panel);
    cursor.m_pointerMode = false;
    // What the page's dwell announcement does.
    cursor.m_state = Staring;
    cursor.m_threshold = GetParam().thresholdSeconds;
    cursor.m_elapsed = 0.0f;
    testing::internal::CaptureStderr();
    // At 0.016 s per update, the summed time first exceeds 1 s on update 63 (62 x 0.016 = 0.992,
    // 63 x 0.016 = 1.008). It first exceeds 1.5 s on update 94 (93 gives 1.488, 94 gives 1.504).
    EXPECT_EQ(UpdatesUntilClick(panel, 200), GetParam().clickOnUpdate);
    EXPECT_EQ(cursor.m_state, Triggered);
    // Once Triggered, 200 more updates bring no second click while the hover stays.
    EXPECT_EQ(UpdatesUntilClick(panel, 200), 0);  // state 3 no longer counts
    std::string log = testing::internal::GetCapturedStderr();
    // The stderr log carries the frame time over the threshold, with the threshold formatted as
    // gtest prints a float.
    EXPECT_NE(log.find("0.016 / " + testing::PrintToString(GetParam().thresholdSeconds)),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, DwellTest,
                         testing::Values(DwellCase{1.0f, 63}, DwellCase{1.5f, 94}),
                         [](const testing::TestParamInfo<DwellCase>& info) {
                             // Instance names may not contain a dot, so each threshold becomes
                             // whole milliseconds: Ms1000 and Ms1500.
                             return "Ms" +
                                    std::to_string(std::lround(info.param.thresholdSeconds * 1000));
                         });

TEST_F(SceneTest, ShorterNewThresholdClicksOnTheNextUpdate) {
    FakeElement panel;
    panel.hit = true;
    scene.m_elements.insert(&panel);
    cursor.m_pointerMode = false;
    cursor.m_state = Staring;
    cursor.m_threshold = 1.0f;
    cursor.m_elapsed = 0.5f;
    // The 0.5 s already summed plus one 0.016 s step exceeds the new 0.2 s, so the first update
    // clicks.
    cursor.m_threshold = 0.2f;  // a new announcement keeps the elapsed time
    testing::internal::CaptureStderr();
    EXPECT_EQ(UpdatesUntilClick(panel, 5), 1);
    testing::internal::GetCapturedStderr();
}

TEST_F(SceneTest, PointerModeShowsFullOrEmptyProgressAndNeverClicks) {
    FakeElement panel;
    scene.m_elements.insert(&panel);
    panel.hit = true;
    // 100 updates sum 1.6 s, well past the dwell, yet pointer mode never clicks; the ring, elapsed
    // over threshold times 6.28, shows full.
    for (int i = 0; i < 100; ++i) scene.Update(0.016);
    EXPECT_EQ(cursor.m_state, Staring);
    EXPECT_FLOAT_EQ(cursor.m_elapsed / cursor.m_threshold * 6.28f, 6.28f);
    EXPECT_EQ(panel.clicks, 0);
    panel.hit = false;
    // Losing the hit drops the state to Idle and the elapsed time to zero, which is an empty ring.
    scene.Update(0.016);
    EXPECT_EQ(cursor.m_state, Idle);
    EXPECT_EQ(cursor.m_elapsed, 0.0f);
}

TEST_F(SceneTest, SwitchingToGazeWhileHoveredClicksAtOnce) {
    FakeElement panel;
    scene.m_elements.insert(&panel);
    panel.hit = true;
    scene.Update(0.016);  // pointer mode: state 2 with a full ring
    cursor.m_pointerMode = false;
    testing::internal::CaptureStderr();
    // The pointer-mode update left a full ring, elapsed equal to the threshold, so one more 0.016
    // s step passes it and clicks.
    EXPECT_EQ(UpdatesUntilClick(panel, 1), 1);
    testing::internal::GetCapturedStderr();
}

TEST_F(SceneTest, LosingTheHoverRestartsTheDwell) {
    FakeElement panel;
    scene.m_elements.insert(&panel);
    panel.hit = true;
    cursor.m_pointerMode = false;
    cursor.m_state = Staring;
    cursor.m_threshold = 1.0f;
    testing::internal::CaptureStderr();
    // 30 updates sum 0.48 s, short of the 1 s threshold, so no click happens before the hover is
    // lost.
    for (int i = 0; i < 30; ++i) scene.Update(0.016);
    panel.hit = false;
    scene.Update(0.016);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cursor.m_elapsed, 0.0f);
    EXPECT_EQ(cursor.m_state, Idle);
    EXPECT_EQ(panel.clicks, 0);
}

TEST(Cursor, SetDirectionPlacesASquareFacingTheOrigin) {
    CCursor cursor;
    cursor.SetDirection({0, 0, -2});
    // The stored direction is the argument normalised: (0, 0, -2) becomes (0, 0, -1).
    EXPECT_FLOAT_EQ(cursor.m_direction.z, -1.0f);
    // P = 4.47 x the unnormalised argument, R = (0.05, 0, 0), U = (0, 0.05, 0): the first
    // corner (texture origin) is top left as seen from the origin.
    const float expected[4][3] = {{-0.05f, 0.05f, -8.94f},
                                  {0.05f, 0.05f, -8.94f},
                                  {0.05f, -0.05f, -8.94f},
                                  {-0.05f, -0.05f, -8.94f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(cursor.m_quad[i].position.x, expected[i][0], 1e-5) << i;
        EXPECT_NEAR(cursor.m_quad[i].position.y, expected[i][1], 1e-5) << i;
        EXPECT_NEAR(cursor.m_quad[i].position.z, expected[i][2], 1e-5) << i;
    }
    EXPECT_EQ(cursor.m_quad[2].textureCoordinate.x, 1.0f);  // texture coordinates stay

    // Straight up the square collapses to a point; the aim stays valid.
    cursor.SetDirection({0, 1, 0});
    EXPECT_FLOAT_EQ(cursor.m_direction.y, 1.0f);
    // For (0, 1, 0) every corner sits at 4.47 x the argument, so all four share y = 4.47.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(cursor.m_quad[i].position.y, 4.47f, 1e-6);
    EXPECT_EQ(cursor.m_quad[0].position.x, cursor.m_quad[1].position.x);
}

}  // namespace
