/*
 * Checks that core::applicationTitle takes the last path component up to its first dot, keeps the
 * first letter's case and lowers the rest; ".hidden" gives nothing.
 */
#include "core/Title.h"

#include <gtest/gtest.h>

namespace {

TEST(ApplicationTitle, FollowsTheNameRule)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/progs/ABC.DEF.EXE", "Abc" },
        { "/usr/bin/irka", "irka" },
        { "/opt/x/myEDITOR", "myeditor" },
        { "IRKA", "Irka" },
        { "/a.b/c", "c" },
        { "/tmp/.hidden", "" },
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(core::applicationTitle(path), title) << path;
}

} // namespace
