// The table of drop-file kinds: which kind a file name is (in any case), the node a name
// carries, and the names a directory is searched for.
#include "zorvane/lifecycle/drop_kinds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zorvane;

TEST(DropKinds, AFileNamedOnTheCommandLine) {
    struct Case {
        const char* file;
        const char* kind;  // nullptr: no drop file
        int node;
    } cases[] = {
        {"DOOR32.SYS", "DOOR32.SYS", 0},
        {"door32.sys", "DOOR32.SYS", 0},
        {"DOOR.SYS", "DOOR.SYS", 0},
        {"Door.Sys", "DOOR.SYS", 0},
        {"DORINFO1.DEF", "DORINFO#.DEF", 1},
        {"dorinfo3.def", "DORINFO#.DEF", 3},
        {"DORINFOA.DEF", "DORINFO#.DEF", 10},  // Synchronet, node 10
        {"DORINFOa.DEF", "DORINFO#.DEF", 11},  // ENiGMA, node 11
        {"DORINFO.DEF", nullptr, 0},
        {"DOOR32.SYS.bak", nullptr, 0},
        {"DOOR3.SYS", nullptr, 0},
        {"PCBOARD.SYS", nullptr, 0},  // found only as a host's file in a directory
        {"", nullptr, 0},
    };
    for (const Case& c : cases) {
        int node = -1;
        const DropKind* k = drop_kind_named(c.file, &node);
        if (!c.kind) {
            EXPECT_EQ(k, nullptr) << c.file;
            continue;
        }
        ASSERT_NE(k, nullptr) << c.file;
        EXPECT_STREQ(k->name, c.kind) << c.file;
        EXPECT_EQ(node, c.node) << c.file;
    }
}

TEST(DropKinds, TheNodeANameCarries) {
    struct Case {
        const char* file;
        std::optional<int> node;
    } cases[] = {
        {"NODE1.DEF", 1},
        {"node9.def", 9},
        {"NODE0.DEF", 10},  // ENiGMA's node 10
        {"NODEA.DEF", 10},  // Synchronet: hexadecimal, in the name's case
        {"nodef.def", 15},  // Synchronet's lower-case names
        {"NODEa.DEF", 11},  // ENiGMA: lower-case letters from 11 in an upper-case name
        {"NODEc.DEF", 13},
        {"NODE-.DEF", std::nullopt},
        {"NODE12.DEF", std::nullopt},
        {"NOTE1.DEF", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(drop_name_node("NODE#.DEF", c.file), c.node) << c.file;
    EXPECT_EQ(drop_name_node("DOOR.SYS", "door.sys"), 0);
}

TEST(DropKinds, EveryRowIsWhole) {
    // A directory is searched in the table's order: a host's PCBOARD.SYS decides first, as a
    // PCBoard system directory has one.
    ASSERT_FALSE(drop_kinds().empty());
    EXPECT_EQ(drop_kinds().front().found, DropFound::host_pcboard_sys);
    for (const DropKind& k : drop_kinds()) {
        const std::vector<std::string> names = drop_names_to_try(k);
        ASSERT_FALSE(names.empty()) << k.name;
        for (const std::string& n : names) EXPECT_TRUE(drop_name_node(k.name, n)) << n;
        // A reader for every kind found by name; PCBOARD.SYS has its own loader.
        EXPECT_EQ(k.read == nullptr, k.found == DropFound::host_pcboard_sys) << k.name;
        EXPECT_EQ(k.found == DropFound::by_name, drop_kind_named(names.front()) == &k) << k.name;
    }
    EXPECT_EQ(drop_names_to_try({"X#.Y", DropFound::by_name, nullptr, DropLine::standard,
                                 DropWriteBack::none, false})
                  .size(),
              36u);
    EXPECT_EQ(drop_kind_names(), "PCBOARD.SYS, DOOR32.SYS, DOOR.SYS or DORINFOn.DEF");
}

}  // namespace
