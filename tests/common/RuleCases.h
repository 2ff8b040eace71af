// Checks the names that single rule lines give one file.
#pragma once

#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"

#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

#include <initializer_list>

namespace testutil {

struct RuleName {
    const char* rule;  // one rule line as the rule builder writes it
    const char* name;  // the new name in the file's own folder
};

inline void ExpectRuleNames(const QString& path, std::initializer_list<RuleName> cases)
{
    static RenameEngine engine;
    const QString folder = path.left(path.lastIndexOf(u'/') + 1);
    for (const RuleName& c : cases)
        EXPECT_EQ(ApplyRenameRules({QString::fromUtf8(c.rule)}, &engine, path, 0), folder + QString::fromUtf8(c.name))
            << c.rule;
}

}  // namespace testutil
