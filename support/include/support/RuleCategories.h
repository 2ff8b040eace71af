// The rule categories: favourite rule files are grouped by the first of these words their name
// holds, in this order, in the desktop's category list (after "all") and the extension's menu.
#pragma once

#include <array>

namespace support {

inline constexpr std::array<const char16_t*, 26> kRuleCategories = {
    u"EXIF",         u"mp3",          u"prefix",        u"suffix",    u"insert",        u"truncate", u"number series",
    u"shell detail", u"edit picture", u"convert",       u"date",      u"picture",       u"rename",   u"remove",
    u"delete",       u"replace",      u"uppercase",     u"lowercase", u"word document", u"encrypt",  u"decrypt",
    u"hash",         u"random",       u"reverse order", u"audio",     u"video",
};

}  // namespace support
