/*
 * Builds a small tree of ISystem objects and checks that each one joins its parent's children in
 * construction order. Leaving the scope then destroys them in reverse order, and each prints a
 * Released line and a Destroyed line to std::cout.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "core/System.h"

namespace {

class Overriding : public ISystem {
public:
    using ISystem::ISystem;
    void Release() override { std::cout << "overridden\n"; }
};

}  // namespace

TEST(ISystem, ChildrenInConstructionOrderAndTeardownLines) {
    std::ostringstream out;
    // std::cout is pointed at out, so the teardown lines can be compared once the scope has
    // closed.
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    {
        ISystem root("App", nullptr);
        ISystem renderer("Renderer", &root);
        Overriding db("DB", &root);
        ISystem ovr("OVRMgr", &renderer);
        ASSERT_EQ(root.children.size(), 2u);
        EXPECT_EQ(root.children.front(), &renderer);
        EXPECT_EQ(root.children.back(), &db);
        EXPECT_EQ(renderer.children.front(), &ovr);
        EXPECT_EQ(ovr.parent, &renderer);
        EXPECT_EQ(root.parent, nullptr);
    }
    std::cout.rdbuf(old);
    // Destruction uses the base Release whatever the class overrides.
    EXPECT_EQ(out.str(),
              "Released system OVRMgr\nDestroyed system OVRMgr\n"
              "Released system DB\nDestroyed system DB\n"
              "Released system Renderer\nDestroyed system Renderer\n"
              "Released system App\nDestroyed system App\n");
}
